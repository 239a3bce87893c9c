"""The window icon and the camera-drag cursor, in the sheet's colours."""

import numpy as np

from .fields import PI, atan2, grid
from .palette import PALETTE

SS = 4  # sub-samples per axis for the icon's soft edges


def _rgb(ramp, k):
    return PALETTE.colours[PALETTE[ramp][k]]


def _icon_layers(X, Y, size):
    """Paint the emblem at sample points; returns (rgb array, alpha array)."""
    s = size / 256.0
    rgb = np.zeros(X.shape + (3,), dtype=np.int64)
    a = np.zeros(X.shape, dtype=bool)

    def put(mask, colour):
        nonlocal a
        rgb[mask] = colour
        a = a | mask

    cx, cy, R = 104.0 * s, 154.0 * s, 88.0 * s
    dx = X - cx
    dy = Y - cy
    d = np.sqrt(dx * dx + dy * dy)
    # the ship, towing: it sits up and to the right, nose away from the drum
    sx, sy = 206.0 * s, 52.0 * s
    ux, uy = sx - cx, sy - cy
    ul = np.sqrt(ux * ux + uy * uy)
    ux, uy = ux / ul, uy / ul
    # tow rod from the drum's eye to the ship's tail
    t = np.clip((dx * ux + dy * uy) / ul, 0.0, 1.0)
    qx = dx - t * ux * ul
    qy = dy - t * uy * ul
    rod = np.sqrt(qx * qx + qy * qy) < max(4.5 * s, 0.9)
    put(rod & (d > R), _rgb("steel", 17))
    # drum: dark rim, yellow body, glowing seam, black trefoil, steel eye
    put(d < R + 7.0 * s, _rgb("drum", 1))
    put(d < R, _rgb("drum", 6))
    put((d < R) & (dx + dy < -40.0 * s), _rgb("drum", 8))
    put((d > R * 0.72) & (d < R * 0.80), _rgb("glow", 7))
    ang = atan2(dy, dx)
    k = np.mod(ang + PI / 2.0 + PI / 6.0, 2.0 * PI / 3.0)
    blade = (k < PI / 3.0) & (d > R * 0.22) & (d < R * 0.66)
    put(blade | (d < R * 0.15), _rgb("steel", 0))
    put(d < R * 0.08, _rgb("steel", 14))
    px = X - sx
    py = Y - sy
    lx = px * -uy + py * ux          # across the ship
    ly = -(px * ux + py * uy)        # along it, nose at negative ly
    L = 44.0 * s
    hull = (ly > -L) & (ly < 0.5 * L) & (np.abs(lx) < (ly + L) * 0.40) & (np.abs(lx) < 0.58 * L)
    put(hull & (np.abs(lx) >= (ly + L) * 0.40 - 3.0 * s - 0.6) | (hull & (ly > 0.5 * L - 3.0 * s - 0.6)),
        _rgb("hull", 1))
    inner = hull & (np.abs(lx) < (ly + L) * 0.40 - 3.0 * s) & (ly < 0.5 * L - 3.0 * s)
    put(inner, _rgb("hull", 8))
    put(inner & (lx < -0.12 * L), _rgb("hull", 6))
    cu = lx / (0.12 * L)
    cv = (ly + 0.45 * L) / (0.24 * L)
    put(cu * cu + cv * cv < 1.0, _rgb("canopy", 3))
    flame = (ly >= 0.5 * L) & (ly < 0.85 * L) & (np.abs(lx) < 0.2 * L * (0.85 * L - ly) / (0.35 * L))
    put(flame, _rgb("flame", 1))
    return rgb, a


def icon_rgba(size):
    """A size x size RGBA icon, anti-aliased by averaging sub-samples."""
    n = size * SS
    X, Y = grid(n, n)
    X = X / SS
    Y = Y / SS
    rgb, a = _icon_layers(X, Y, size)
    # integer box filter of the sub-samples, colour weighted by coverage
    A = a.astype(np.int64).reshape(size, SS, size, SS).sum(axis=(1, 3))
    out = np.zeros((size, size, 4), dtype=np.uint8)
    for ch in range(3):
        v = (rgb[:, :, ch] * a).reshape(size, SS, size, SS).sum(axis=(1, 3))
        out[:, :, ch] = np.where(A > 0, (v + A // 2) // np.maximum(A, 1), 0)
    out[:, :, 3] = (A * 255 + (SS * SS) // 2) // (SS * SS)
    return out


CURSOR_SIZE = 32
CURSOR_HOTSPOT = (16, 18)   # the palm's centre


def cursor_rgba():
    """A closed hand for dragging the camera: white, outlined in black."""
    X, Y = grid(CURSOR_SIZE, CURSOR_SIZE)

    def rrect(x0, y0, x1, y1, r):
        qx = np.maximum(np.maximum(x0 + r - X, X - (x1 - r)), 0.0)
        qy = np.maximum(np.maximum(y0 + r - Y, Y - (y1 - r)), 0.0)
        return (qx * qx + qy * qy <= r * r) & (X >= x0) & (X <= x1) & (Y >= y0) & (Y <= y1)

    palm = rrect(8.0, 12.0, 25.0, 27.0, 4.0)
    fingers = [rrect(8.0 + 4.3 * i, 7.0 + (1.0 if i in (0, 3) else 0.0), 11.9 + 4.3 * i, 15.0, 1.9) for i in range(4)]
    thumb = rrect(4.0, 15.0, 10.0, 21.0, 2.6)
    hand = palm | thumb
    for f in fingers:
        hand = hand | f
    pad = np.pad(hand, 1)
    near = np.zeros_like(hand)
    for oy in range(3):
        for ox in range(3):
            near |= pad[oy:oy + CURSOR_SIZE, ox:ox + CURSOR_SIZE]
    outline = near & ~hand
    out = np.zeros((CURSOR_SIZE, CURSOR_SIZE, 4), dtype=np.uint8)
    white = (250, 250, 252)
    shade_c = (196, 200, 210)
    out[hand] = white + (255,)
    # creases between the fingers and along the palm's lower edge
    xi = np.floor(X).astype(np.int64)
    yi = np.floor(Y).astype(np.int64)
    crease = np.zeros_like(hand)
    for i in range(1, 4):
        crease |= (xi == 8 + int(4.3 * i) - 1) & (yi >= 8) & (yi <= 14)
    crease |= (yi == 15) & (xi >= 9) & (xi <= 23)
    crease &= hand
    out[crease] = shade_c + (255,)
    out[outline] = (0, 0, 0, 255)
    return out
