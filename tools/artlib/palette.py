"""The sheet's one palette.

Index 0 is transparent black and solid; 1-199 are opaque and solid;
200-255 are opaque and open. Every colour lives in a named ramp, dark to
light, so drawing code picks shades by ramp position rather than by number.
"""

SOLID_FIRST, SOLID_LAST = 1, 199
OPEN_FIRST, OPEN_LAST = 200, 255

# (name, number of shades, key colours spread evenly along the ramp)
SOLID_RAMPS = [
    ("rock", 24, [(13, 12, 17), (30, 28, 35), (52, 47, 52), (80, 71, 68), (114, 100, 86),
                  (152, 134, 108), (196, 178, 140)]),
    ("vein", 6, [(58, 36, 22), (122, 78, 36), (204, 150, 66)]),
    ("crystal", 7, [(16, 40, 58), (40, 120, 160), (90, 210, 230), (220, 255, 255)]),
    ("steel", 20, [(14, 17, 22), (36, 42, 52), (70, 80, 94), (116, 126, 140), (170, 180, 192),
                   (228, 234, 240)]),
    ("rust", 6, [(46, 22, 14), (104, 48, 24), (170, 86, 40)]),
    ("hazard", 5, [(84, 60, 8), (178, 132, 18), (252, 204, 44)]),
    ("red", 5, [(64, 12, 10), (150, 30, 22), (240, 76, 52)]),
    ("drum", 10, [(44, 34, 8), (110, 86, 14), (190, 156, 30), (240, 206, 60), (255, 244, 170)]),
    ("glow", 9, [(12, 36, 10), (30, 100, 18), (80, 200, 40), (170, 255, 90), (236, 255, 200)]),
    ("cool", 8, [(10, 26, 56), (30, 90, 180), (90, 170, 255), (210, 240, 255)]),
    ("hull", 10, [(44, 48, 58), (96, 102, 116), (160, 166, 178), (222, 226, 232), (250, 250, 252)]),
    ("canopy", 6, [(8, 30, 50), (24, 100, 150), (80, 190, 235), (210, 248, 255)]),
    ("accent", 6, [(84, 26, 10), (180, 64, 20), (246, 122, 36), (255, 200, 120)]),
    ("flame", 4, [(255, 130, 30), (255, 190, 70), (255, 236, 160), (255, 255, 230)]),
    ("wood", 10, [(40, 24, 14), (84, 52, 28), (136, 92, 50), (186, 136, 78), (226, 184, 120)]),
    ("snow", 7, [(84, 104, 130), (150, 172, 198), (210, 226, 240), (250, 252, 255)]),
    ("stone", 8, [(54, 48, 42), (100, 90, 76), (150, 138, 114), (206, 196, 170)]),
    ("bronze", 8, [(46, 28, 12), (110, 70, 28), (176, 122, 52), (238, 196, 116)]),
    ("water", 7, [(10, 36, 70), (30, 96, 156), (90, 170, 220), (200, 240, 255)]),
    ("lamp", 6, [(90, 66, 24), (200, 160, 70), (255, 224, 130), (255, 252, 226)]),
    ("moss", 5, [(20, 34, 16), (44, 70, 30), (92, 124, 52)]),
]

OPEN_RAMPS = [
    ("floor", 11, [(16, 17, 25), (24, 26, 36), (35, 37, 50), (50, 52, 66), (74, 76, 92),
                   (104, 106, 120)]),
    ("plate", 9, [(24, 28, 36), (50, 57, 68), (86, 94, 108), (128, 136, 150), (180, 186, 198)]),
    ("stripe", 4, [(20, 20, 22), (120, 90, 16), (200, 156, 30), (246, 200, 48)]),
    ("ice", 6, [(52, 84, 112), (110, 160, 196), (170, 214, 236), (232, 248, 255)]),
    ("pool", 6, [(8, 24, 48), (16, 46, 86), (30, 86, 136), (110, 180, 226)]),
    ("beacon", 9, [(42, 32, 10), (96, 70, 14), (170, 126, 20), (240, 190, 40), (255, 236, 150)]),
    ("pad", 9, [(10, 36, 24), (20, 76, 44), (34, 140, 74), (90, 230, 130), (214, 255, 226)]),
]


def _ramp(n, keys):
    out = []
    for i in range(n):
        t = i * (len(keys) - 1) / (n - 1) if n > 1 else 0.0
        k = min(int(t), len(keys) - 2)
        f = t - k
        a, b = keys[k], keys[k + 1]
        out.append(tuple(int(a[c] + (b[c] - a[c]) * f + 0.5) for c in range(3)))
    return out


class Palette:
    def __init__(self):
        self.colours = [(0, 0, 0)] * 256
        self.ramps = {}
        nxt = SOLID_FIRST
        for name, n, keys in SOLID_RAMPS:
            self._place(name, nxt, _ramp(n, keys))
            nxt += n
        assert nxt - 1 <= SOLID_LAST, "solid colours overflow: %d" % (nxt - 1)
        self.solid_used = nxt - 1
        nxt = OPEN_FIRST
        for name, n, keys in OPEN_RAMPS:
            self._place(name, nxt, _ramp(n, keys))
            nxt += n
        assert nxt - 1 <= OPEN_LAST, "open colours overflow: %d" % (nxt - 1)
        self.open_used = nxt - OPEN_FIRST
        # Spare entries repeat the darkest floor shade so nothing reads as pure black.
        for i in range(self.solid_used + 1, OPEN_FIRST):
            self.colours[i] = self.colours[self.ramps["rock"][0]]
        for i in range(nxt, 256):
            self.colours[i] = self.colours[self.ramps["floor"][0]]
        # Test scenes paint their background 0x102030; no sheet colour may equal it.
        assert (0x10, 0x20, 0x30) not in self.colours

    def _place(self, name, first, cols):
        assert name not in self.ramps
        self.ramps[name] = list(range(first, first + len(cols)))
        for i, c in enumerate(cols):
            self.colours[first + i] = c

    def __getitem__(self, name):
        return self.ramps[name]

    def is_open_ramp(self, name):
        return self.ramps[name][0] >= OPEN_FIRST


PALETTE = Palette()
