"""Coordinate fields, noise and a little maths built from exact operations.

Library sine, exponential and power functions may differ in the last bit
between processors; a pixel that sits on a shading threshold would then
change colour. These helpers use only + - * / sqrt floor and integer
hashing, which IEEE arithmetic makes the same everywhere.
"""

import math

import numpy as np

PI = 3.141592653589793
TAU = 6.283185307179586
TILE = 64


def grid(w, h, x0=0, y0=0):
    """Pixel-centre coordinates (X, Y) of a w x h block whose corner is (x0, y0)."""
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float64)
    return xs + (x0 + 0.5), ys + (y0 + 0.5)


def clamp(v, lo=0.0, hi=1.0):
    return np.minimum(np.maximum(v, lo), hi)


def smoothstep(e0, e1, v):
    t = clamp((v - e0) / (e1 - e0))
    return t * t * (3.0 - 2.0 * t)


def _wrap_pi(x):
    return x - TAU * np.floor(x / TAU + 0.5)


def sin(x):
    """sin to about 1e-7, from a folded odd polynomial."""
    x = _wrap_pi(np.asarray(x, dtype=np.float64))
    x = np.where(x > PI / 2, PI - x, np.where(x < -PI / 2, -PI - x, x))
    x2 = x * x
    return x * (1.0 + x2 * (-1.0 / 6 + x2 * (1.0 / 120 + x2 * (-1.0 / 5040 + x2 * (1.0 / 362880 - x2 / 39916800.0)))))


def cos(x):
    return sin(np.asarray(x, dtype=np.float64) + PI / 2)


def atan2(y, x):
    """atan2 to about 1e-5 (minimax polynomial on [0, 1])."""
    y = np.asarray(y, dtype=np.float64)
    x = np.asarray(x, dtype=np.float64)
    ax, ay = np.abs(x), np.abs(y)
    mx = np.maximum(ax, ay)
    mn = np.minimum(ax, ay)
    a = np.where(mx > 0, mn / np.where(mx > 0, mx, 1.0), 0.0)
    s = a * a
    r = ((((-0.0046496475 * s + 0.0240955300) * s - 0.0542593860) * s + 0.0898960950) * s
         - 0.1424794300) * s
    r = (r * s + 0.1997110300) * s
    r = (r - 0.3333262400) * s * a + a
    r = np.where(ay > ax, PI / 2 - r, r)
    r = np.where(x < 0, PI - r, r)
    return np.where(y < 0, -r, r)


def hash_u32(ix, iy, seed):
    """Integer hash of lattice coordinates to 32 bits."""
    m = np.uint64(0xFFFFFFFF)
    h = (np.asarray(ix, dtype=np.int64).astype(np.uint64) * np.uint64(374761393)
         + np.asarray(iy, dtype=np.int64).astype(np.uint64) * np.uint64(668265263)
         + np.uint64((seed * 2246822519) & 0xFFFFFFFF)) & m
    h = ((h ^ (h >> np.uint64(13))) * np.uint64(1274126177)) & m
    h = (h ^ (h >> np.uint64(16))) & m
    return h


def hash01(ix, iy, seed):
    return hash_u32(ix, iy, seed).astype(np.float64) / 4294967296.0


def vnoise(X, Y, spacing, seed, period=TILE):
    """Value noise in [0, 1) with lattice spacing `spacing`, repeating every `period` px."""
    n = max(1, int(round(period / spacing)))
    u = X / spacing
    v = Y / spacing
    i0 = np.floor(u)
    j0 = np.floor(v)
    fu = u - i0
    fv = v - j0
    fu = fu * fu * (3.0 - 2.0 * fu)
    fv = fv * fv * (3.0 - 2.0 * fv)
    i0 = i0.astype(np.int64)
    j0 = j0.astype(np.int64)
    i1 = i0 + 1
    j1 = j0 + 1
    a = hash01(i0 % n, j0 % n, seed)
    b = hash01(i1 % n, j0 % n, seed)
    c = hash01(i0 % n, j1 % n, seed)
    d = hash01(i1 % n, j1 % n, seed)
    top = a + (b - a) * fu
    bot = c + (d - c) * fu
    return top + (bot - top) * fv


def fbm(X, Y, seed, spacings=(32, 16, 8, 4), weights=(0.45, 0.28, 0.17, 0.10), period=TILE):
    out = np.zeros_like(X)
    for k, (s, w) in enumerate(zip(spacings, weights)):
        out = out + w * vnoise(X, Y, s, seed * 31 + k, period)
    return out / sum(weights)


def voronoi(X, Y, cells, seed, period=TILE, jitter=0.8):
    """Distances to the nearest and second-nearest feature point; the points
    sit one per cell of a cells x cells grid that repeats every `period` px.
    Also returns the id (hash) of the nearest cell."""
    size = period / cells
    ci = np.floor(X / size).astype(np.int64)
    cj = np.floor(Y / size).astype(np.int64)
    f1 = np.full(X.shape, 1e9)
    f2 = np.full(X.shape, 1e9)
    idn = np.zeros(X.shape, dtype=np.int64)
    for dj in (-1, 0, 1):
        for di in (-1, 0, 1):
            gi = ci + di
            gj = cj + dj
            wi = gi % cells
            wj = gj % cells
            px = (gi + 0.5 + jitter * (hash01(wi, wj, seed) - 0.5)) * size
            py = (gj + 0.5 + jitter * (hash01(wi, wj, seed + 7) - 0.5)) * size
            d = np.sqrt((X - px) * (X - px) + (Y - py) * (Y - py))
            closer = d < f1
            f2 = np.where(closer, f1, np.minimum(f2, d))
            idn = np.where(closer, wj * cells + wi, idn)
            f1 = np.where(closer, d, f1)
    return f1, f2, idn


BAYER4 = np.array([[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]], dtype=np.float64)


def bayer(X, Y):
    """Ordered-dither threshold in (0, 1) at pixel centres X, Y."""
    xi = np.floor(X).astype(np.int64) & 3
    yi = np.floor(Y).astype(np.int64) & 3
    return (BAYER4[yi, xi] + 0.5) / 16.0


def gradient(H):
    """Central differences of a padded height field; returns arrays one pixel
    smaller on every side."""
    gx = (H[1:-1, 2:] - H[1:-1, :-2]) * 0.5
    gy = (H[2:, 1:-1] - H[:-2, 1:-1]) * 0.5
    return gx, gy


LIGHT = (-0.55, -0.68, 0.48)
_ll = math.sqrt(LIGHT[0] * LIGHT[0] + LIGHT[1] * LIGHT[1] + LIGHT[2] * LIGHT[2])
LIGHT = (LIGHT[0] / _ll, LIGHT[1] / _ll, LIGHT[2] / _ll)


def lambert(gx, gy, strength=1.0):
    """Light falling on a height field with slope (gx, gy), from the upper left."""
    nx = -gx * strength
    ny = -gy * strength
    inv = 1.0 / np.sqrt(nx * nx + ny * ny + 1.0)
    return (nx * LIGHT[0] + ny * LIGHT[1] + LIGHT[2]) * inv


_R = 0.7071067811865476
_GX = np.array([1.0, -1.0, 0.0, 0.0, _R, -_R, _R, -_R])
_GY = np.array([0.0, 0.0, 1.0, -1.0, _R, _R, -_R, -_R])


def pnoise(X, Y, spacing, seed, period=TILE):
    """Gradient noise, about [-0.7, 0.7], repeating every `period` px."""
    n = max(1, int(round(period / spacing)))
    u = X / spacing
    v = Y / spacing
    i0 = np.floor(u)
    j0 = np.floor(v)
    fu = u - i0
    fv = v - j0
    i0 = i0.astype(np.int64)
    j0 = j0.astype(np.int64)

    def corner(di, dj):
        g = (hash_u32((i0 + di) % n, (j0 + dj) % n, seed) >> np.uint64(8)).astype(np.int64) & 7
        return _GX[g] * (fu - di) + _GY[g] * (fv - dj)

    su = fu * fu * fu * (fu * (fu * 6.0 - 15.0) + 10.0)
    sv = fv * fv * fv * (fv * (fv * 6.0 - 15.0) + 10.0)
    a, b, c, d = corner(0, 0), corner(1, 0), corner(0, 1), corner(1, 1)
    top = a + (b - a) * su
    bot = c + (d - c) * su
    return top + (bot - top) * sv


def pfbm(X, Y, seed, spacings=(16, 8, 4), weights=(0.5, 0.3, 0.2), period=TILE):
    out = np.zeros_like(X)
    for k, (s, w) in enumerate(zip(spacings, weights)):
        # shift each octave so their lattices (where gradient noise is 0) do not line up
        ox = s * (0.37 + 0.23 * k + 0.11 * (seed % 5))
        oy = s * (0.61 + 0.17 * k + 0.07 * (seed % 3))
        out = out + w * pnoise(X + ox, Y + oy, s, seed * 31 + k, period)
    return out / sum(weights)
