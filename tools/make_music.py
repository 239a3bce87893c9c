#!/usr/bin/python3
"""Writes the menu tune, "Cold Storage", as a standard MIDI file.

    tools/make_music.py             write assets/music/menu.mid, and menu.mids beside it
    tools/make_music.py --out FILE  write the MIDI file somewhere else (and FILE's .mids)
    tools/make_music.py --check     regenerate into a temporary folder and compare both
                                    byte for byte with the committed files

The build makes the game's resource from menu.mid with midi_to_mids.py; the
committed menu.mids is a reference copy, so that a change in the converter's
output shows up in the check.

The score below is the source. D minor, 92 beats a minute, 36 bars (about 94 s):
intro, theme, a darker middle, the theme again over a muted-guitar pulse, a
bridge that thins out to bells and choir, and a turnaround on A that falls back
into the intro, so the loop has no seam.

Only General MIDI programs, controllers 7 (volume) and 10 (pan) are used. The
game sets controller 11 itself for the player's music volume, so the tune must
never send 11, "reset all controllers" or a reset SysEx.
"""

import os
import struct
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
OUT_FILE = os.path.join(ROOT, "assets", "music", "menu.mid")
sys.path.insert(0, HERE)
import midi_to_mids  # noqa: E402

PPQ = 480
BPM = 92
EIGHTH = PPQ // 2
SIXTEENTH = PPQ // 4
BAR = PPQ * 4

# --------------------------------------------------------------------------
# The score
# --------------------------------------------------------------------------

# One chord per bar.
FORM = [
    ("intro", ["Dm", "Bb", "Dm", "Bb"]),
    ("theme", ["Dm", "Bb", "F", "C", "Dm", "Bb", "F", "C"]),
    ("middle", ["Gm", "Dm", "Bb", "A", "Gm", "Dm", "Eb", "A"]),
    ("theme2", ["Dm", "Bb", "F", "C", "Dm", "Bb", "F", "A"]),
    ("bridge", ["Bb", "C", "Dm", "Dm"]),
    ("turn", ["Gm", "Bb", "A", "A"]),
]

CHORDS = {
    "Dm": (2, (0, 3, 7)), "Bb": (10, (0, 4, 7)), "F": (5, (0, 4, 7)),
    "C": (0, (0, 4, 7)), "Gm": (7, (0, 3, 7)), "A": (9, (0, 4, 7)),
    "Eb": (3, (0, 4, 7)),
}

# Melodies: note/length in eighths ("-" is a rest), one line per bar.
THEME = """
D5/2 A4/2 F4 G4 A4/2
F4/3 D4 F4/2 Bb4/2
A4/3 C5 A4/2 G4/2
G4/6 -/2
D5/2 A4/2 F4 G4 A4/2
D5/3 C5 Bb4/2 A4/2
C5/3 A4 F4/2 G4/2
E4/6 -/2
"""

MIDDLE = """
Bb4/4 A4/2 G4/2
F4/4 A4/4
D5/4 C5/2 Bb4/2
C#5/6 -/2
D5/4 Bb4/2 G4/2
A4/4 F4/2 A4/2
G4/4 Bb4/2 Eb5/2
E5/4 C#5/2 A4/2
"""

THEME2 = """
D5/2 A4/2 F4 G4 A4/2
F4/3 D4 F4/2 Bb4/2
A4/3 C5 A4/2 G4/2
G4/6 -/2
D5/2 A4/2 F4 G4 A4/2
D5/3 C5 Bb4/2 A4/2
C5/3 A4 F4/2 E4/2
C#4/6 -/2
"""

# Channels: (channel, name, GM program, volume, pan)
PARTS = {
    "pad": (0, "pad", 89, 78, 64),          # Pad 2 (warm)
    "bass": (1, "bass", 38, 96, 64),        # Synth Bass 1
    "lead": (2, "vibes", 11, 100, 52),      # Vibraphone
    "pulse": (3, "pulse", 28, 66, 84),      # Electric Guitar (muted)
    "choir": (4, "choir", 52, 70, 44),      # Choir Aahs
    "bells": (5, "bells", 14, 62, 76),      # Tubular Bells
    "drums": (9, "drums", 0, 92, 64),       # GM percussion
}

KICK, RIM, SNARE, CLAP, HAT, OPEN_HAT, RIDE_BELL, SHAKER, LOW_TOM = 36, 37, 38, 39, 42, 46, 53, 70, 45

NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def pitch(text):
    """'C#5' -> MIDI note (C4 = 60)."""
    n = NAMES[text[0]]
    i = 1
    while text[i] in "#b":
        n += 1 if text[i] == "#" else -1
        i += 1
    return n + 12 * (int(text[i:]) + 1)


class Humaniser:
    """Small fixed velocity wobble (an LCG, so the file never changes)."""

    def __init__(self, seed):
        self.state = seed

    def __call__(self, v, spread=4):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        v += (self.state >> 16) % (2 * spread + 1) - spread
        return max(1, min(127, v))


class Part:
    def __init__(self, key):
        self.channel, self.name, self.program, self.volume, self.pan = PARTS[key]
        self.notes = []   # (start, length, note, velocity)

    def add(self, start, length, note, velocity):
        self.notes.append((start, length, note, velocity))


def section_starts():
    at, out = 0, []
    for name, chords in FORM:
        out.append((name, at, chords))
        at += BAR * len(chords)
    return out, at


def voicing(chord, previous):
    """Closest triad voicing to the previous one, kept between G3 and G5."""
    root, shape = CHORDS[chord]
    tones = [(root + s) % 12 for s in shape]
    best = None
    for inv in range(3):
        order = tones[inv:] + tones[:inv]
        for low in range(55, 67):
            if low % 12 != order[0]:
                continue
            v = [low]
            for pc in order[1:]:
                n = v[-1] + 1
                while n % 12 != pc:
                    n += 1
                v.append(n)
            if v[-1] > 79:
                continue
            cost = sum(abs(x - y) for x, y in zip(v, previous)) if previous else abs(v[0] - 62)
            if best is None or (cost, v) < best:
                best = (cost, v)
    return best[1]


def melody(part, text, start, vel, hum, octave=0):
    at = start
    for line in text.strip().splitlines():
        for tok in line.split():
            note, _, dur = tok.partition("/")
            length = EIGHTH * (int(dur) if dur else 1)
            if note != "-":
                accent = 8 if (at % BAR) in (0, BAR // 2) else 0
                part.add(at, length - 20, pitch(note) + 12 * octave, hum(vel + accent))
            at += length


def compose():
    parts = {k: Part(k) for k in PARTS}
    hum = Humaniser(20240611)
    sections, end = section_starts()

    prev = None
    for name, s0, chords in sections:
        for b, chord in enumerate(chords):
            at = s0 + b * BAR
            root, shape = CHORDS[chord]
            v = voicing(chord, prev)
            prev = v

            # Pad: the chord held for the bar, softer in the intro.
            pv = 58 if name == "intro" else (62 if name in ("middle", "bridge") else 56)
            for n in v:
                parts["pad"].add(at, BAR - 30, n, hum(pv, 3))

            # Bass: a steady detached eighth pulse on the root, the fifth late in the bar.
            r = 36 + root % 12
            if r > 45:
                r -= 12
            steps = [r, r, r, r, r, r, r + 7, r]
            accents = [100, 64, 84, 70, 96, 64, 84, 72]
            if chord == "A" and b == len(chords) - 1:
                steps = [r, r, r, r, r + 7, r + 7, r + 4, r + 4]   # lean into the D
            if name == "bridge":
                steps, accents = [r, None, None, r, None, None, r, None], [96, 0, 0, 70, 0, 0, 80, 0]
            for i, n in enumerate(steps):
                if n is None:
                    continue
                length = EIGHTH * 3 - 40 if name == "bridge" else EIGHTH - 50
                base = accents[i] - (12 if name == "intro" and b < 2 else 0)
                parts["bass"].add(at + i * EIGHTH, length, n, hum(base, 3))

            # Muted-guitar pulse: sixteenths climbing the chord, in the second theme and turn.
            if name in ("theme2", "turn"):
                cyc = [0, 1, 2, 3, 2, 1, 2, 3]
                tones = sorted(60 + (root + s) % 12 for s in shape)
                tones.append(tones[0] + 12)
                for i in range(16):
                    n = tones[cyc[i % 8]]
                    acc = 70 if i % 4 == 0 else 52
                    parts["pulse"].add(at + i * SIXTEENTH, SIXTEENTH - 30, n, hum(acc, 5))

            # Choir: the top of the pad an octave up, in the dark middle and the bridge.
            if name in ("middle", "bridge"):
                parts["choir"].add(at, BAR - 40, v[-1] + 12 if v[-1] < 67 else v[-1], hum(58, 3))
                if name == "bridge":
                    parts["choir"].add(at, BAR - 40, v[0] + 12, hum(50, 3))

            # Bells: a toll on the root at the bridge and at each theme's start.
            if name == "bridge" or (name in ("theme", "theme2") and b in (0, 4)):
                parts["bells"].add(at, BAR - 60, 60 + root % 12 + (12 if root % 12 < 5 else 0),
                                   hum(62 if name == "bridge" else 54, 3))

            drums(parts["drums"], name, b, len(chords), at, hum)

    s_at = {n: a for n, a, _ in sections}
    melody(parts["lead"], THEME, s_at["theme"], 86, hum)
    melody(parts["lead"], MIDDLE, s_at["middle"], 80, hum)
    melody(parts["lead"], THEME2, s_at["theme2"], 90, hum)
    # The turnaround recalls the theme's first phrase, softly, to lead home.
    melody(parts["lead"], "D5/2 A4/2 F4 G4 A4/2\nBb4/3 A4 G4/2 F4/2\nE4/8\n-/8",
           s_at["turn"], 64, hum)
    return parts, end


def drums(part, name, b, bars, at, hum):
    def hit(pos16, note, vel, spread=4):
        part.add(at + pos16 * SIXTEENTH, SIXTEENTH - 20, note, hum(vel, spread))

    last = b == bars - 1
    if name == "intro":
        for i in range(0, 16, 2):
            hit(i, HAT, 50 if i % 4 else 60)
        if b >= 2:
            hit(0, KICK, 84)
            hit(8, KICK, 74)
        if last:
            hit(12, SNARE, 60)
            hit(14, SNARE, 74)
            hit(15, SNARE, 86)
        return
    if name == "bridge":
        hit(0, KICK, 86)
        for q in range(4):
            hit(q * 4, RIDE_BELL, 46 if q else 58)
        if b == 1 or b == 3:
            hit(10, LOW_TOM, 60)
        return

    # The groove: kick 1, 2-and, 3; snare on 2 and 4; hats on the eighths.
    hit(0, KICK, 104)
    hit(6, KICK, 70)
    hit(8, KICK, 94)
    if b % 2 == 1:
        hit(11, KICK, 66)
    hit(4, SNARE, 92)
    hit(12, SNARE, 96)
    if name == "middle":
        hit(4, CLAP, 64)
        hit(12, CLAP, 70)
        for i in range(16):
            hit(i, SHAKER, 44 if i % 2 else 56, 6)
    for i in range(0, 16, 2):
        if i == 14 and b % 2 == 1:
            hit(i, OPEN_HAT, 64)
        else:
            hit(i, HAT, 70 if i % 4 == 0 else 52)
    if b % 4 == 0:
        hit(0, RIDE_BELL, 60)
    if b % 4 == 3:
        hit(15, RIM, 58)
    if name == "turn" and last:
        # fill back into the intro: sixteenth snares rising over the last two beats
        for i in range(8, 16):
            hit(i, SNARE, 56 + 7 * (i - 8), 2)


# --------------------------------------------------------------------------
# Standard MIDI file writing
# --------------------------------------------------------------------------

def varlen(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.append(0x80 | (v & 0x7F))
        v >>= 7
    return bytes(reversed(out))


def track_bytes(events):
    """events: (tick, order, bytes); note-offs sort before note-ons at one tick."""
    events.sort(key=lambda e: (e[0], e[1]))
    data, now = bytearray(), 0
    for tick, _, msg in events:
        data += varlen(tick - now) + msg
        now = tick
    return b"MTrk" + struct.pack(">I", len(data)) + bytes(data)


def meta(kind, payload):
    return bytes([0xFF, kind]) + varlen(len(payload)) + payload


def smf_bytes(parts, end):
    tempo = 60000000 // BPM
    head = [
        (0, 0, meta(0x03, b"Cold Storage")),
        (0, 1, meta(0x58, bytes([4, 2, 24, 8]))),
        (0, 2, meta(0x51, tempo.to_bytes(3, "big"))),
        (end, 9, meta(0x2F, b"")),
    ]
    tracks = [track_bytes(head)]
    for key in PARTS:
        p = parts[key]
        ch = p.channel
        ev = [(0, 0, meta(0x03, p.name.encode("ascii")))]
        if ch != 9:
            ev.append((0, 1, bytes([0xC0 | ch, p.program])))
        ev.append((0, 2, bytes([0xB0 | ch, 7, p.volume])))
        ev.append((0, 3, bytes([0xB0 | ch, 10, p.pan])))
        for start, length, note, vel in p.notes:
            stop = start + length
            assert 0 <= note < 128 and 0 < vel < 128 and 0 < length and stop <= end, (key, start, note)
            ev.append((start, 6, bytes([0x90 | ch, note, vel])))
            ev.append((stop, 5, bytes([0x80 | ch, note, 64])))
        ev.append((end, 9, meta(0x2F, b"")))
        tracks.append(track_bytes(ev))
    header = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), PPQ)
    return header + b"".join(tracks)


def tune_problems(smf):
    """What the game and the loop need of the tune, checked on the file itself."""
    division, events, end = midi_to_mids.parse_smf(smf)
    problems = []
    played = [e for e in events if e[1] != "meta" or e[2][0] == 0x51]
    if not played or played[0][1] != "meta" or played[0][0] != 0:
        problems.append("the stream does not open with a tempo at tick 0")
    seconds, tempo, last = 0.0, 500000, 0
    sounding = {}
    for tick, kind, value in events:
        seconds += (tick - last) * tempo / 1e6 / division
        last = tick
        if kind == "meta" and value[0] == 0x51:
            tempo = int.from_bytes(value[1], "big")
        elif kind == "sysex":
            problems.append("a SysEx message at tick %d" % tick)
        elif kind == "short":
            status, d1, d2 = value
            k, ch = status & 0xF0, status & 0x0F
            if k == 0xB0 and d1 not in (7, 10):
                problems.append("controller %d at tick %d" % (d1, tick))
            elif k == 0x90 and d2 > 0:
                sounding[(ch, d1)] = sounding.get((ch, d1), 0) + 1
            elif k == 0x80 or (k == 0x90 and d2 == 0):
                sounding[(ch, d1)] = sounding.get((ch, d1), 0) - 1
    seconds += (end - last) * tempo / 1e6 / division
    if any(sounding.values()):
        problems.append("notes still sound at the end")
    if not 60.0 <= seconds <= 180.0:
        problems.append("%.1f s long, not 1 to 3 minutes" % seconds)
    return problems


def mids_path(path):
    return os.path.splitext(path)[0] + ".mids"


def build(path):
    parts, end = compose()
    data = smf_bytes(parts, end)
    mids = midi_to_mids.convert(data)
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    with open(mids_path(path), "wb") as f:
        f.write(mids)
    return data, mids, end


def main(argv):
    if "--check" in argv:
        with tempfile.TemporaryDirectory() as tmp:
            data, mids, _ = build(os.path.join(tmp, "menu.mid"))
            for fresh, path in ((data, OUT_FILE), (mids, mids_path(OUT_FILE))):
                old = open(path, "rb").read() if os.path.exists(path) else None
                if old != fresh:
                    print("make_music: regenerated %s differs from the committed file"
                          % os.path.basename(path))
                    return 1
            report = midi_to_mids.verify(mids)
            problems = tune_problems(data)
            if problems:
                print("make_music: " + "; ".join(problems))
                return 1
            print("make_music: menu.mid and menu.mids regenerate byte for byte; " + report)
            return 0
    out = OUT_FILE
    if "--out" in argv:
        out = argv[argv.index("--out") + 1]
    data, mids, end = build(out)
    problems = tune_problems(data)
    seconds = end / PPQ * 60.0 / BPM
    print("%s: %d bytes, %d bars, %.1f s; %s: %d bytes%s" % (
        out, len(data), end // BAR, seconds, os.path.basename(mids_path(out)), len(mids),
        "" if not problems else "; PROBLEM: " + "; ".join(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
