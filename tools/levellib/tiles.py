"""The terrain cells of the built-in sheet as level tiles, and their collision.

Collision comes from the sheet's mask (assets/art/braxo.mask.png): a pixel is
solid when the mask is bright and opaque there, as the game reads it.
"""

import os

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MASK_PATH = os.path.join(ROOT, "assets", "art", "braxo.mask.png")

TILE = 64

# id: (name, anim) for the tiles a pack's tileset defines (cells 0-39; the
# rows below are object art and half-height decor, never level tiles).
NAMES = {
    0: "rock-hollow", 1: "rock", 2: "ramp-lower-left", 3: "ramp-lower-right",
    4: "floor", 5: "deck-plates", 6: "grating", 7: "hazard-deck",
    8: "rock-veins", 9: "rock-crystals",
    10: "ramp-upper-right", 11: "ramp-upper-left",
    12: "corner-lower-left", 13: "corner-lower-right", 14: "corner-upper-right", 15: "corner-upper-left",
    16: "hollow-upper-right", 17: "hollow-upper-left", 18: "hollow-lower-left", 19: "hollow-lower-right",
    20: "half-lower", 21: "half-upper", 22: "half-left", 23: "half-right",
    24: "machine-housing", 25: "pipe-wall", 26: "machine-panel",
    27: "ice", 28: "water", 29: "drain",
    30: "drum-marker", 31: "drum-marker-f1", 32: "drum-marker-f2",
    33: "finish", 34: "finish-f1", 35: "finish-f2", 36: "finish-f3",
    37: "slope-lower", 38: "slope-upper", 39: "grit",
}
ROLES = {30: "drumStart", 33: "finish"}
ANIMS = {30: (3, 100, "pingpong"), 33: (4, 200, "loop")}

MARKER = 30
FINISH = 33

_MASKS = None


def masks():
    """{tile id: (64, 64) bool array, True where solid} for ids 0-39."""
    global _MASKS
    if _MASKS is None:
        from PIL import Image

        rgba = np.array(Image.open(MASK_PATH).convert("RGBA")).astype(np.int32)
        solid = (rgba[:, :, 3] >= 128) & (rgba[:, :, :3].sum(axis=2) >= 384)
        _MASKS = {}
        for t in range(40):
            y, x = (t // 10) * TILE, (t % 10) * TILE
            _MASKS[t] = solid[y:y + TILE, x:x + TILE].copy()
    return _MASKS


def surface_of(tile):
    """Editors' hint: wall for solid cells, floor for open ones, auto else."""
    m = masks()[tile]
    if m.all():
        return "wall"
    if not m.any():
        return "floor"
    return "auto"


def kind_of(tile):
    """'S' for an all-solid cell, 'O' for an all-open one, else the id."""
    m = masks()[tile]
    if m.all():
        return "S"
    if not m.any():
        return "O"
    return tile


def is_open(tile):
    return not masks()[tile].any()


def is_solid(tile):
    return bool(masks()[tile].all())
