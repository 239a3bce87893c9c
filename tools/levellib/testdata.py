"""The self-tests' fixtures: the minimal pack and the table of player names."""

import os

import numpy as np

from . import tiles
from .jsontext import dump

MINIMAL_ID = "00000000-0000-4000-8000-000000000001"
SHEET_PATH = os.path.join(tiles.ROOT, "assets", "art", "braxo.png")


# -- player names -------------------------------------------------------------

MARKS = " '-._"


def check_player_name(text):
    """The server's rule for a player's name: empty when valid, else the
    first rule broken (UTF-16 characters are counted)."""
    units = len(text.encode("utf-16-le")) // 2
    if units < 3:
        return "A name is at least 3 characters"
    if units > 16:
        return "A name is at most 16 characters"
    letters = 0
    prev = None
    for i, ch in enumerate(text):
        is_letter = ("A" <= ch <= "Z") or ("a" <= ch <= "z")
        is_digit = "0" <= ch <= "9"
        if is_letter:
            letters += 1
        if not (is_letter or is_digit):
            if ch not in MARKS:
                return "A name is letters, numbers, spaces and - _ . ' only"
            if i == 0 or i == len(text) - 1:
                return "A name starts and ends with a letter or a number"
            if prev is not None and prev in " '-_":
                return "A name has no two spaces or marks together"
            if prev == "." and ch != " ":
                return "A name has no two spaces or marks together"
        prev = ch
    if letters == 0:
        return "A name has a letter in it"
    return ""


NAMES = [
    "Kit", "Joan", "Alex", "Idrel", "Anne-Marie", "O'Brien", "Jo Quarn", "Mr. Tow", "pilot_7", "x1y",
    "Drum-Hauler.99", "R2 Unit", "abcdefghijklmnop", "A.B", "Kit 2", "zed",
    "Ki", "abcdefghijklmnopq", "Nolé", "Zoë", "123", "9-9", " Kit", "Kit-", "_Kit", "Kit_", "-Jo", "Jo.",
    "Jo..Ann", "Jo  Ann", "Jo -Ann", "Jo'-Ann", "Jo_-Ann", "Jo.-Ann", "Kit!", "Kit@home", "Ki\tt",
    "Ann.Lee", "Ann. Lee", "a_b_c", "a__b", "Q", "Jo–Ann",
]


def names_table():
    lines = [
        "# Player names and the server's verdict on each: verdict, a tab, the name (UTF-8).",
        "# A name is 3 to 16 characters: letters, digits, space ' - . _; a mark neither first",
        "# nor last, never two together (but a space may follow a full stop); one letter at least.",
    ]
    for name in NAMES:
        verdict = "valid" if not check_player_name(name) else "invalid"
        lines.append("%s\t%s" % (verdict, name))
    return ("\n".join(lines) + "\n").encode("utf-8")


# -- the minimal pack -----------------------------------------------------------

def _sheet():
    from PIL import Image

    return np.array(Image.open(SHEET_PATH).convert("RGBA"))


def minimal_images():
    """tiles.png (192 x 64) and its mask: floor, wall, collector pad; a ship
    and a small drum sit in two corners of the pad's cell as object art."""
    sheet = _sheet()
    img = np.zeros((64, 192, 4), dtype=np.uint8)

    def cell(t):
        y, x = (t // 10) * 64, (t % 10) * 64
        return sheet[y:y + 64, x:x + 64]

    img[:, 0:64] = cell(4)
    img[:, 64:128] = cell(1)
    img[:, 128:192] = cell(33)
    img[0:32, 128:160] = 0
    img[32:64, 160:192] = 0
    ship = cell(48)[16:48, 16:48]  # the ship lies within 16 px of its pivot
    img[0:32, 128:160] = ship
    drum = cell(44)[2:62:2, 2:62:2]  # the drum at half size, 30 x 30
    img[33:63, 161:191] = drum
    mask = np.zeros((64, 192, 4), dtype=np.uint8)
    mask[:, :, 3] = 255
    mask[:, 64:128, :3] = 255
    return img, mask


def minimal_pack():
    """{file name: bytes} of Server/testdata/packs/minimal."""
    import sys

    sys.path.insert(0, os.path.join(tiles.ROOT, "tools"))
    from artlib.imageio import png_bytes

    pack = {
        "format": "fyq-pack",
        "version": 1,
        "id": MINIMAL_ID,
        "title": "Minimal",
        "edition": "1.0",
        "levels": ["tiny"],
    }
    tileset = {
        "format": "fyq-tileset",
        "version": 1,
        "name": "classic",
        "edition": "1.0",
        "bitmap": "braxo.bmp",
        "tileSize": 64,
        "images": [{"name": "tiles", "file": "tiles.png", "at": [0, 0], "size": [192, 64]}],
        "tiles": [
            {"id": 0, "name": "floor", "src": [0, 0], "surface": "floor"},
            {"id": 1, "name": "wall", "src": [64, 0], "surface": "wall"},
            {"id": 2, "name": "finish", "src": [128, 0], "surface": "floor", "role": "finish"},
        ],
        "objects": [
            {"name": "ship", "src": [128, 0, 32, 32], "mass": 1.0, "inset": 1, "anchor": [0, 0],
             "rotFriction": 0.007, "surface": {"restitution": 0.55, "friction": 0.35, "spin": 0.4}},
            {"name": "drum", "src": [160, 32, 32, 32], "mass": 1.5, "anchor": [0, 0], "rotFriction": 0.0005,
             "surface": {"restitution": 0.25, "friction": 0.45, "spin": 1.0},
             "fragile": True, "breakSpeed": 0.15, "breakBounce": 2.4,
             "shatters": True, "toughness": 0.3, "minFragment": 12},
        ],
    }
    level = {
        "format": "fyq-level",
        "version": 1,
        "id": "tiny",
        "name": "Tiny",
        "edition": "1.0",
        "author": "Quorvane",
        "description": "A corridor, a drum and a pad: the smallest pack there is.",
        "created": "2025-06-01",
        "modified": "2025-06-01",
        "tileset": "classic",
        "size": [6, 4],
        "timeLimit": 999.9,
        "entities": [
            {"type": "ship", "pos": [96, 96], "dir": 64},
            {"type": "drum", "pos": [160, 160]},
        ],
        "grid": [
            [1, 1, 1, 1, 1, 1],
            [1, 0, 0, 0, 0, 1],
            [1, 0, 0, 0, 2, 1],
            [1, 1, 1, 1, 1, 1],
        ],
    }
    img, mask = minimal_images()
    return {
        "pack.json": dump(pack),
        "classic.tiles.json": dump(tileset),
        "tiny.fyq.json": dump(level),
        "tiles.png": png_bytes(img),
        "tiles.mask.png": png_bytes(mask),
    }
