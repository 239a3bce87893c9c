#!/usr/bin/python3
"""Development aid: writes enlarged views of the sheet and a mock cave
(transparent pixels shown as a purple checker). Not part of the build."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import numpy as np
from PIL import Image
from artlib.palette import PALETTE
from artlib import build

out = sys.argv[1] if len(sys.argv) > 1 else "/tmp/artprev"
os.makedirs(out, exist_ok=True)
sheet = build.build_sheet()
pal = np.array(PALETTE.colours, dtype=np.uint8)
rgb = pal[sheet.idx]
# show transparent as magenta-ish checker so it is visible
tr = sheet.idx == 0
ys, xs = np.mgrid[0:rgb.shape[0], 0:rgb.shape[1]]
chk = ((xs // 8 + ys // 8) & 1).astype(bool)
rgb[tr & chk] = (70, 40, 70)
rgb[tr & ~chk] = (90, 55, 90)
Image.fromarray(rgb).save(out + "/sheet1x.png")
Image.fromarray(rgb).resize((rgb.shape[1] * 2, rgb.shape[0] * 2), Image.NEAREST).save(out + "/sheet2x.png")
# a small mock cave built from the tiles, to judge how they sit together
MOCK_LEVEL = [
    [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1],
    [1, 1, 11, 21, 21, 21, 10, 1, 24, 25, 25, 26],
    [1, 11, 4, 4, 4, 4, 4, 19, 21, 21, 21, 21],
    [1, 22, 4, 30, 4, 39, 4, 4, 5, 5, 33, 34],
    [9, 22, 4, 4, 13, 4, 4, 6, 5, 7, 35, 36],
    [1, 2, 4, 12, 1, 14, 27, 27, 28, 28, 5, 5],
    [8, 1, 2, 20, 0, 20, 37, 38, 18, 20, 20, 20],
    [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1],
]
MOCK_OBJECTS = [(48, 300, 200), (44, 224, 224), (46, 420, 180), (49, 390, 280), (40, 160, 180),
                (43, 480, 360), (53, 470, 240), (58, 544, 160), (58, 608, 160)]
L = MOCK_LEVEL
h, w = len(L), len(L[0])
img = np.zeros((h * 64, w * 64, 3), np.uint8)
for r, row in enumerate(L):
    for c, t in enumerate(row):
        x0, y0 = (t % 10) * 64, (t // 10) * 64
        img[r*64:(r+1)*64, c*64:(c+1)*64] = pal[sheet.idx[y0:y0+64, x0:x0+64]]
for (t, x, y) in MOCK_OBJECTS:
    x0, y0 = (t % 10) * 64, (t // 10) * 64
    cell = sheet.idx[y0:y0+64, x0:x0+64]
    m = cell != 0
    sub = img[y-32:y+32, x-32:x+32]
    sub[m] = pal[cell][m]
Image.fromarray(img).save(out + "/mock1x.png")
Image.fromarray(img).resize((img.shape[1]*2, img.shape[0]*2), Image.NEAREST).save(out + "/mock2x.png")
print("written", out)
