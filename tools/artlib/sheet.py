"""The sheet as an index map, and the helpers every cell drawing shares."""

import numpy as np

from .fields import bayer, clamp, grid
from .palette import OPEN_FIRST, PALETTE

WIDTH, HEIGHT, CELL = 640, 416, 64
CELLS = 70


class Sheet:
    def __init__(self):
        self.idx = np.zeros((HEIGHT, WIDTH), dtype=np.uint8)

    @staticmethod
    def origin(cell):
        return (cell % 10) * CELL, (cell // 10) * CELL

    def put(self, cell, block):
        x0, y0 = self.origin(cell)
        h = min(CELL, HEIGHT - y0)
        assert block.shape[1] == CELL and block.shape[0] >= h, (cell, block.shape)
        self.idx[y0:y0 + h, x0:x0 + CELL] = block[:h].astype(np.uint8)

    def cell(self, cell):
        x0, y0 = self.origin(cell)
        return self.idx[y0:y0 + min(CELL, HEIGHT - y0), x0:x0 + CELL]


def shade(v, ramp, X, Y, dither=1.0, lo=0, hi=None):
    """Palette indices for values v in [0, 1] along a ramp, with ordered dither."""
    r = PALETTE[ramp]
    n = len(r)
    hi = n - 1 if hi is None else hi
    t = v * (n - 1) + dither * (bayer(X, Y) - 0.5) + 0.5
    k = clamp(np.floor(t), lo, hi).astype(np.int64)
    return np.asarray(r, dtype=np.int64)[k]


def pick(ramp, k):
    """One shade of a ramp; negative k counts from the light end."""
    return PALETTE[ramp][k]


def cell_grid(pad=0):
    return grid(CELL + 2 * pad, CELL + 2 * pad, -pad, -pad)


def is_open_index(a):
    return np.asarray(a) >= OPEN_FIRST
