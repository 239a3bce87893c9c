"""Cells 0-39: the tiles levels are built from. Every pixel opaque; rock and
machinery are solid palette shades, ground and pads open ones."""

import numpy as np

from .fields import (PI, atan2, clamp, cos, fbm, gradient, hash01, lambert, pfbm, pnoise, sin,
                     smoothstep, voronoi)
from .sheet import cell_grid, pick, shade
from .shapes2d import trefoil

FULL = -1000.0   # signed distance that means "deep inside the rock"
EMPTY = 1000.0


# ---------------------------------------------------------------- shapes ----
# Signed distance to the rock's face in px: negative inside rock, positive in
# the open. Pixel centres are at k + 0.5.

def sd_full(X, Y):
    return np.full(X.shape, FULL)


def sd_empty(X, Y):
    return np.full(X.shape, EMPTY)


def sd_halfplane(nx, ny, c):
    """Rock where nx*x + ny*y < c (n need not be unit length)."""
    inv = 1.0 / np.sqrt(nx * nx + ny * ny)
    return lambda X, Y: (nx * X + ny * Y - c) * inv


def sd_disc_rock(cx, cy, r):
    """Rock inside a disc."""
    return lambda X, Y: np.sqrt((X - cx) * (X - cx) + (Y - cy) * (Y - cy)) - r


def sd_disc_hole(cx, cy, r):
    """Rock everywhere but a disc."""
    return lambda X, Y: r - np.sqrt((X - cx) * (X - cx) + (Y - cy) * (Y - cy))


def sd_union(*fs):
    return lambda X, Y: np.minimum.reduce([f(X, Y) for f in fs])


# ---------------------------------------------------------------- rock ------

def rock_light(X, Y, sd, extra_height=None):
    """Value in [0, 1] for rock pixels: a rough surface that bevels down to
    its face, lit from the upper left. X, Y carry one pixel of padding."""
    depth = clamp(-sd, 0.0, 40.0)
    # warp the lookup a little so the grain does not run along the axes
    wx = X + 5.0 * pnoise(X, Y, 16, 41)
    wy = Y + 5.0 * pnoise(X, Y, 16, 43)
    n = pfbm(wx, wy, 1, (16, 8, 4, 2), (0.25, 0.35, 0.25, 0.15))
    r = pfbm(wx, wy, 2, (32, 16), (0.6, 0.4))
    crack = smoothstep(0.022, 0.0, np.abs(r)) * smoothstep(-0.1, 0.25, pnoise(X, Y, 32, 44))
    bevel = smoothstep(0.0, 9.0, depth)
    h = 11.0 * bevel + 6.0 * n - 1.6 * crack
    if extra_height is not None:
        h = h + extra_height
    gx, gy = gradient(h)
    lit = lambert(gx, gy, 1.0)
    c = (slice(1, -1), slice(1, -1))
    alb = 0.66 + 0.25 * pfbm(X, Y, 3, (16, 8), (0.6, 0.4))[c]
    alb = alb * (1.0 - 0.5 * crack[c])
    v = alb * (0.06 + 0.95 * clamp(lit, 0.0, 1.0))
    # a bright lip where the rock meets the open, on the faces turned to the light
    d = depth[c]
    lip = (d < 2.5) & (lit > 0.7)
    v = np.where(lip, v + 0.28, v)
    dark = (d < 1.0) & (lit < 0.4)
    v = np.where(dark, v * 0.5, v)
    return clamp(v)


def floor_light(X, Y, sd):
    """Value in [0, 1] for the open cave floor, darkened where rock is near
    and in the shadow rock casts down and to the right."""
    g = fbm(X, Y, 11, (16, 8, 4, 2), (0.35, 0.3, 0.2, 0.15))
    f1, f2, cid = voronoi(X, Y, 7, 13, jitter=0.9)
    pr = 1.2 + 1.8 * hash01(cid, 1, 21)
    keep = hash01(cid, 2, 22) > 0.35
    peb = keep & (f1 < pr)
    v = 0.30 + 0.22 * g
    v = np.where(peb, v + 0.16 * (1.0 - f1 / pr), v)
    crack = smoothstep(0.0, 0.9, f2 - f1)
    v = v - 0.06 * (1.0 - crack)
    ao = 0.45 + 0.55 * smoothstep(0.0, 9.0, sd)
    return clamp(v * ao)


def rock_cell(sd_fn, shadow=(3.0, 3.0), extra=None):
    """A terrain tile: rock where sd_fn < 0, cave floor elsewhere."""
    X, Y = cell_grid(1)
    sd = sd_fn(X, Y)
    ex = extra(X, Y) if extra is not None else None
    rv = rock_light(X, Y, sd, ex)
    c = (slice(1, -1), slice(1, -1))
    Xc, Yc, sdc = X[c], Y[c], sd[c]
    fv = floor_light(Xc, Yc, sdc)
    if shadow:
        sh = sd_fn(Xc - shadow[0], Yc - shadow[1]) < 0
        fv = np.where(sh, fv * 0.62, fv)
    rock = shade(rv, "rock", Xc, Yc)
    flo = shade(fv, "floor", Xc, Yc, dither=0.8, lo=1)
    return np.where(sdc < 0, rock, flo)


def floor_cell():
    X, Y = cell_grid()
    fv = floor_light(X, Y, np.full(X.shape, EMPTY))
    return shade(fv, "floor", X, Y, dither=0.8, lo=1)


# ---------------------------------------------------------------- metal -----

def box_depth(X, Y, x0, y0, x1, y1):
    """Distance inside an axis-aligned box (negative outside)."""
    return np.minimum(np.minimum(X - x0, x1 - X), np.minimum(Y - y0, y1 - Y))


def dome(X, Y, cx, cy, r):
    q = r * r - (X - cx) * (X - cx) - (Y - cy) * (Y - cy)
    return np.sqrt(np.maximum(q, 0.0))


def brushed(X, Y, seed):
    """Fine horizontal streaks for worked metal; repeats every tile."""
    return pnoise(X, 4.0 * Y, 32, seed) + 0.5 * pnoise(2.0 * X, 8.0 * Y, 32, seed + 1)


def lit_value(H, albedo, ambient=0.14, strength=1.0):
    """Light a padded height field; albedo is unpadded."""
    gx, gy = gradient(H)
    lit = lambert(gx, gy, strength)
    return clamp(albedo * (ambient + (1.0 - ambient) * clamp(lit, 0.0, 1.0) * 1.25))


def rivets(X, Y, points, r=2.2):
    h = np.zeros_like(X)
    for (cx, cy) in points:
        h = np.maximum(h, dome(X, Y, cx, cy, r))
    return h


def metal_block():
    """Armoured machine housing: a raised frame round a recessed panel."""
    X, Y = cell_grid(1)
    outer = smoothstep(0.0, 2.5, box_depth(X, Y, 0, 0, 64, 64))
    inner = smoothstep(0.0, 2.0, box_depth(X, Y, 9, 9, 55, 55))
    H = 4.0 * outer - 1.6 * inner
    H = H + rivets(X, Y, [(5, 5), (59, 5), (5, 59), (59, 59), (32, 5), (32, 59), (5, 32), (59, 32)])
    # a shallow diagonal brace across the panel
    bd = np.abs((X - Y)) * 0.7071
    H = H + 1.2 * smoothstep(3.5, 1.5, bd) * (box_depth(X, Y, 9, 9, 55, 55) > 0)
    c = (slice(1, -1), slice(1, -1))
    alb = 0.62 + 0.06 * brushed(X, Y, 61)[c]
    v = lit_value(H, alb)
    Xc, Yc = X[c], Y[c]
    return shade(v, "steel", Xc, Yc, dither=0.6, lo=1)


def pipe_wall():
    """Machine wall with a fat copper pipe running through it left to right."""
    X, Y = cell_grid(1)
    outer = smoothstep(0.0, 2.5, box_depth(X, Y, 0, 0, 64, 64))
    H = 3.0 * outer
    H = H + rivets(X, Y, [(6, 6), (58, 6), (6, 58), (58, 58)])
    c = (slice(1, -1), slice(1, -1))
    Xc, Yc = X[c], Y[c]
    alb = 0.55 + 0.06 * brushed(X, Y, 63)[c]
    plate = shade(lit_value(H, alb), "steel", Xc, Yc, dither=0.6, lo=1)
    # the pipe: a cylinder of radius 11 on y = 32 with a flange at each tile edge
    pr = np.where((np.abs(X - 0.0) < 4.0) | (np.abs(X - 64.0) < 4.0), 13.0, 11.0)
    Hp = dome(X, Y, X, 32.0, pr) * 1.0
    on_pipe = (np.abs(Yc - 32.0) < pr[c])
    pv = lit_value(Hp + 3.0, 0.9 + 0.05 * brushed(X, Y, 65)[c], ambient=0.12, strength=1.4)
    pipe = shade(pv, "bronze", Xc, Yc, dither=0.6)
    # shadow the pipe drops onto the plate below and right of it
    sh = (np.abs(Yc - 3.0 - 32.0) < pr[c]) & ~on_pipe
    plate = np.where(sh, shade(lit_value(H, alb)[...] * 0.45, "steel", Xc, Yc, dither=0.6, lo=1), plate)
    return np.where(on_pipe, pipe, plate)


def machine_panel():
    """Machinery face: vent slots, status lamps and a hazard band."""
    X, Y = cell_grid(1)
    outer = smoothstep(0.0, 2.5, box_depth(X, Y, 0, 0, 64, 64))
    H = 3.5 * outer
    # vent slots: five recessed slits
    slots = np.zeros_like(X)
    for k in range(5):
        y0 = 10 + k * 6
        slots = np.maximum(slots, smoothstep(0.0, 1.2, box_depth(X, Y, 10, y0, 40, y0 + 3)))
    H = H - 2.5 * slots
    # lamp bezels
    lamps = [(50, 12, "red"), (50, 22, "glow"), (50, 32, "hazard")]
    for (cx, cy, _) in lamps:
        H = H + 0.8 * dome(X, Y, cx, cy, 4.0)
    H = H + rivets(X, Y, [(5, 5), (59, 5), (5, 59), (59, 59)])
    c = (slice(1, -1), slice(1, -1))
    Xc, Yc = X[c], Y[c]
    alb = 0.58 + 0.06 * brushed(X, Y, 67)[c]
    v = lit_value(H, alb)
    out = shade(v, "steel", Xc, Yc, dither=0.6, lo=1)
    out = np.where(slots[c] > 0.5, pick("steel", 0), out)
    for (cx, cy, ramp) in lamps:
        d = np.sqrt((Xc - cx) * (Xc - cx) + (Yc - cy) * (Yc - cy))
        lv = clamp(1.05 - d / 3.0 - 0.25 * ((Xc - cx + Yc - cy) > 1.0))
        out = np.where(d < 2.8, shade(lv, ramp, Xc, Yc, dither=0.0), out)
    # hazard band along the bottom: diagonal stripes
    band = (Yc > 46) & (Yc < 56) & (Xc > 4) & (Xc < 60)
    stripe = (np.floor((Xc + Yc) / 6.0).astype(np.int64) & 1) == 0
    hz = np.where(stripe, pick("hazard", -2), pick("steel", 1))
    edge = band & ((Yc < 47.5) | (Yc > 54.5))
    out = np.where(band, np.where(edge, pick("steel", 2), hz), out)
    return out


# ---------------------------------------------------------------- floors ----

def floor_plates():
    """Open deck: four riveted plates with bevelled seams."""
    X, Y = cell_grid(1)
    lx = np.mod(X, 32.0)
    ly = np.mod(Y, 32.0)
    H = 2.5 * smoothstep(0.0, 2.0, box_depth(lx, ly, 0, 0, 32, 32))
    H = H + 0.7 * rivets(lx, ly, [(4, 4), (28, 4), (4, 28), (28, 28)], r=1.8)
    # diamond tread on two of the plates
    q = (np.floor(X / 32.0) + np.floor(Y / 32.0)) % 2 == 0
    tx = np.mod(X + Y, 6.0)
    ty = np.mod(X - Y, 6.0)
    tread = (np.abs(tx - 3.0) < 0.9) & (np.abs(ty - 3.0) < 2.2) & (box_depth(lx, ly, 0, 0, 32, 32) > 6)
    H = H + 0.8 * (q & tread)
    c = (slice(1, -1), slice(1, -1))
    Xc, Yc = X[c], Y[c]
    alb = 0.52 + 0.08 * brushed(X, Y, 71)[c] + 0.05 * pnoise(X, Y, 16, 72)[c]
    v = lit_value(H, alb, ambient=0.2)
    return shade(v, "plate", Xc, Yc, dither=0.6, lo=1)


def grating():
    """Open grating over a dark pit."""
    X, Y = cell_grid(1)
    bar_y = np.mod(Y, 8.0) < 2.5
    bar_x = np.mod(X, 16.0) < 2.5
    H = 2.0 * (bar_y | bar_x) + 0.8 * smoothstep(0.0, 2.0, box_depth(X, Y, 0, 0, 64, 64))
    c = (slice(1, -1), slice(1, -1))
    Xc, Yc = X[c], Y[c]
    bars = (bar_y | bar_x)[c]
    v = lit_value(H, 0.62 + 0.05 * brushed(X, Y, 73)[c], ambient=0.25)
    metal = shade(v, "plate", Xc, Yc, dither=0.5, lo=1)
    # the pit below: dark, with the bars' shadow falling down and to the right
    under = shade(0.12 + 0.08 * pnoise(Xc, Yc, 16, 74), "floor", Xc, Yc, dither=0.7)
    shadow = (np.mod(Yc - 2.0, 8.0) < 2.5) | (np.mod(Xc - 2.0, 16.0) < 2.5)
    under = np.where(shadow, pick("floor", 0), under)
    return np.where(bars, metal, under)


def hazard_floor():
    """Open deck striped in warning yellow and black, scuffed."""
    X, Y = cell_grid()
    stripe = np.mod(X + Y, 16.0) < 8.0
    wear = pfbm(X, Y, 75, (16, 8, 4, 2), (0.3, 0.3, 0.25, 0.15))
    scuff = wear > 0.22
    edge = np.mod(X + Y, 8.0)
    yel = np.where(edge < 1.0, pick("stripe", 2), pick("stripe", 3))
    yel = np.where(wear > 0.12, pick("stripe", 2), yel)
    blk = pick("stripe", 0)
    out = np.where(stripe, yel, blk)
    return np.where(scuff, pick("stripe", 1), out)


def ice_floor():
    X, Y = cell_grid()
    n = pfbm(X, Y, 81, (32, 16, 8), (0.5, 0.3, 0.2))
    r = pfbm(X, Y, 82, (32, 16), (0.6, 0.4))
    crack = np.abs(r) < 0.012
    sheen = np.mod(X - Y + 6.0 * n, 32.0)
    v = 0.40 + 0.30 * n + 0.18 * (np.abs(sheen - 16.0) < 1.0)
    out = shade(clamp(v), "ice", X, Y, dither=0.7, lo=1, hi=3)
    return np.where(crack, pick("ice", -1), out)


def water_floor():
    X, Y = cell_grid()
    wx = X + 4.0 * pnoise(X, Y, 32, 91)
    wy = Y + 4.0 * pnoise(X, Y, 32, 92)
    n = pfbm(wx, wy, 93, (32, 16, 8), (0.5, 0.3, 0.2))
    r = pfbm(wx, wy, 94, (16, 8), (0.6, 0.4))
    ripple = np.abs(r) < 0.03
    v = 0.45 + 0.4 * n
    out = shade(clamp(v), "pool", X, Y, dither=0.8, hi=2)
    out = np.where(ripple & (n > -0.05), pick("pool", 3), out)
    return out


def drain_floor():
    """Cave floor with a round drain grate set into it."""
    X, Y = cell_grid(1)
    c = (slice(1, -1), slice(1, -1))
    Xc, Yc = X[c], Y[c]
    d = np.sqrt((Xc - 32.0) * (Xc - 32.0) + (Yc - 32.0) * (Yc - 32.0))
    sd = d - 23.0
    fv = floor_light(Xc, Yc, np.full(Xc.shape, EMPTY))
    fv = np.where((sd > 0) & (sd < 3.0), fv * 0.6, fv)
    out = shade(fv, "floor", Xc, Yc, dither=0.8, lo=1)
    dd = np.sqrt((X - 32.0) * (X - 32.0) + (Y - 32.0) * (Y - 32.0))
    rim = smoothstep(17.0, 18.5, dd) * smoothstep(23.0, 21.5, dd)
    bars = (np.abs(np.mod(X, 6.0) - 3.0) > 1.6) & (dd < 18.0)
    H = 2.5 * rim + 1.5 * bars + 1.5 * (dd < 3.5)
    v = lit_value(H, 0.62, ambient=0.25)
    metal = shade(v, "plate", Xc, Yc, dither=0.5, lo=1)
    hole = (dd[c] < 18.0) & ~bars[c] & (dd[c] >= 3.5)
    out = np.where(d < 23.0, metal, out)
    return np.where(hole, pick("floor", 0), out)


def rubble_floor():
    """Cave floor strewn with grit and small stones."""
    X, Y = cell_grid(1)
    c = (slice(1, -1), slice(1, -1))
    Xc, Yc = X[c], Y[c]
    fv = floor_light(Xc, Yc, np.full(Xc.shape, EMPTY))
    f1, f2, cid = voronoi(X, Y, 5, 101, jitter=0.9)
    r = 2.0 + 2.5 * hash01(cid, 3, 102)
    keep = hash01(cid, 4, 103) > 0.3
    stone = keep & (f1 < r)
    H = np.where(stone, np.sqrt(np.maximum(r * r - f1 * f1, 0.0)), 0.0)
    gx, gy = gradient(H)
    lit = lambert(gx, gy)
    sv = clamp(0.50 + 0.5 * lit)
    out = shade(fv, "floor", Xc, Yc, dither=0.8, lo=1)
    sh = np.roll(np.roll(stone, 1, 0), 1, 1)[c] & ~stone[c]
    out = np.where(sh, pick("floor", 0), out)
    return np.where(stone[c], shade(sv, "floor", Xc, Yc, dither=0.5, lo=4), out)


# ---------------------------------------------------------------- pads ------

def drum_marker(frame):
    """Where a drum waits: a ring of beacon lights round a warning sign,
    on plain cave floor. frame 0..2 brightens the beacons."""
    X, Y = cell_grid()
    fv = floor_light(X, Y, np.full(X.shape, EMPTY))
    out = shade(fv, "floor", X, Y, dither=0.8, lo=1)
    dx = X - 32.0
    dy = Y - 32.0
    d = np.sqrt(dx * dx + dy * dy)
    a = atan2(dy, dx)
    glow = (0.45, 0.7, 1.0)[frame]
    # a dark painted disc with a worn yellow ring
    disc = d < 29.0
    out = np.where(disc, shade(0.12 + 0.12 * fv, "beacon", X, Y, dither=0.7, hi=1), out)
    ring = (d > 24.0) & (d < 27.5)
    seg = np.mod(a * (12.0 / (2.0 * PI)) + 0.5, 1.0) < 0.62
    lamp_v = clamp(0.35 + 0.65 * glow * (1.0 - 0.4 * np.abs(d - 25.75) / 1.75))
    out = np.where(ring & seg, shade(lamp_v, "beacon", X, Y, dither=0.5, lo=3), out)
    out = np.where(ring & ~seg, pick("beacon", 1), out)
    # a faint halo inside the ring that swells with the beat
    halo = (d > 21.5 - 1.5 * frame) & (d <= 24.0)
    out = np.where(halo, pick("beacon", 1 + (frame > 0)), out)
    sign = trefoil(X, Y, 32.0, 32.0, 5.5, 16.0, 3.5)
    out = np.where(sign, shade(clamp(0.62 + 0.3 * glow - 0.008 * d), "beacon", X, Y, dither=0.4, lo=4), out)
    return out


def finish_pad(frame):
    """The waste collector: a deck plate with a central intake and chevron
    lights that run inward, one row per frame."""
    X, Y = cell_grid(1)
    c = (slice(1, -1), slice(1, -1))
    Xc, Yc = X[c], Y[c]
    H = 3.0 * smoothstep(0.0, 2.0, box_depth(X, Y, 0, 0, 64, 64))
    H = H + rivets(X, Y, [(4, 4), (60, 4), (4, 60), (60, 60)], r=1.8)
    dd = np.sqrt((X - 32.0) * (X - 32.0) + (Y - 32.0) * (Y - 32.0))
    H = H - 2.0 * smoothstep(11.0, 9.0, dd) - 1.5 * smoothstep(6.0, 4.0, dd)
    v = lit_value(H, 0.56 + 0.05 * brushed(X, Y, 111)[c], ambient=0.22)
    out = shade(v, "plate", Xc, Yc, dither=0.6, lo=1)
    d = dd[c]
    # a painted green border round the pad
    bd = box_depth(Xc, Yc, 0, 0, 64, 64)
    out = np.where((bd > 4.0) & (bd < 5.2), pick("pad", 2), out)
    # intake: a dark throat with a green glow rising from it
    throat = d < 5.0
    out = np.where((d < 10.0) & (d >= 8.5), pick("pad", 1), out)
    out = np.where(throat, pick("pad", 2 + (frame % 2)), out)
    # chevrons: four rows, pointing at the centre from each side
    ax = np.abs(Xc - 32.0)
    ay = np.abs(Yc - 32.0)
    side_lr = ax >= ay
    along = np.where(side_lr, ax, ay)          # distance from the centre toward the side
    across = np.where(side_lr, ay, ax)         # distance off the side's middle line
    for row in range(4):
        base = 25.5 - 4.5 * row
        ch = (along - across * 0.8 > base - 1.6) & (along - across * 0.8 < base) & (across < 8.0)
        lit_row = (3 - row) == frame
        trail = (3 - row) == (frame + 3) % 4
        col = pick("pad", -1) if lit_row else (pick("pad", 4) if trail else pick("pad", 2))
        out = np.where(ch, col, out)
    # corner posts with lamps
    for (px, py) in [(9, 9), (55, 9), (9, 55), (55, 55)]:
        pd = np.sqrt((Xc - px) * (Xc - px) + (Yc - py) * (Yc - py))
        out = np.where(pd < 2.6, pick("pad", 4 if frame % 2 == 0 else 3), out)
        out = np.where((pd >= 2.6) & (pd < 3.6), pick("plate", 1), out)
    return out


# ---------------------------------------------------------------- rock art --

def veined_rock():
    """Rock shot through with ochre mineral veins."""
    X, Y = cell_grid(1)
    c = (slice(1, -1), slice(1, -1))
    Xc, Yc = X[c], Y[c]
    rv = rock_light(X, Y, sd_full(X, Y))
    out = shade(rv, "rock", Xc, Yc)
    r = pfbm(Xc, Yc, 121, (32, 16, 8), (0.55, 0.3, 0.15))
    # veins thin out toward the cell's sides so the tile sits among plain rock
    edge = clamp(box_depth(Xc, Yc, 0, 0, 64, 64) / 10.0)
    vein = np.abs(r) < 0.035 * edge
    halo = (np.abs(r) < 0.07 * edge) & ~vein
    vv = clamp(0.35 + 1.2 * rv)
    out = np.where(vein, shade(vv, "vein", Xc, Yc, dither=0.6), out)
    return np.where(halo, shade(rv * 0.8, "rock", Xc, Yc), out)


def crystal_rock():
    """Rock with clusters of pale cyan crystals growing out of it."""
    X, Y = cell_grid(1)
    c = (slice(1, -1), slice(1, -1))
    Xc, Yc = X[c], Y[c]
    rv = rock_light(X, Y, sd_full(X, Y))
    out = shade(rv, "rock", Xc, Yc)
    shards = [(18, 21, 9, 0.35), (25, 15, 7, -0.7), (13, 27, 6, 1.2), (21, 27, 5, 2.2),
              (44, 43, 10, -0.25), (51, 49, 7, 0.75), (37, 48, 6, -1.1), (47, 15, 5, 0.3)]
    for (cx, cy, ln, ang) in shards:
        ux, uy = cos(ang), sin(ang)
        dx = Xc - cx
        dy = Yc - cy
        along = dx * ux + dy * uy
        across = -dx * uy + dy * ux
        w = 0.45 * ln * (1.0 - np.abs(along) / ln)
        inside = (np.abs(along) < ln) & (np.abs(across) < w)
        facet = across > 0
        tip = along > 0.45 * ln
        val = np.where(facet, 0.75, 0.42) + np.where(tip, 0.2, 0.0)
        shadow = (np.abs(along - 1.5) < ln) & (np.abs(across - 1.0) < w + 1.0) & ~inside
        out = np.where(shadow & (out < pick("rock", 8)), pick("rock", 1), out)
        out = np.where(inside, shade(clamp(val), "crystal", Xc, Yc, dither=0.3), out)
    return out


# ---------------------------------------------------------------- table -----

def draw_terrain(sheet):
    # 0: rock with a small hollow in it (the classic wall with a pocket)
    sheet.put(0, rock_cell(sd_disc_hole(11.0, 11.0, 6.5)))
    sheet.put(1, rock_cell(sd_full))
    # 2: ramp, rock where column < row; 3: its mirror
    sheet.put(2, rock_cell(sd_halfplane(1.0, -1.0, 0.0)))
    sheet.put(3, rock_cell(sd_halfplane(-1.0, -1.0, -64.0)))
    sheet.put(4, floor_cell())
    sheet.put(5, floor_plates())
    sheet.put(6, grating())
    sheet.put(7, hazard_floor())
    sheet.put(8, veined_rock())
    sheet.put(9, crystal_rock())
    # 10, 11: the ramps turned over (rock above)
    sheet.put(10, rock_cell(sd_halfplane(-1.0, 1.0, 0.0)))
    sheet.put(11, rock_cell(sd_halfplane(1.0, 1.0, 64.0)))
    # 12-15 round outer corners: a quarter disc of rock from one corner
    for k, (cx, cy) in enumerate([(0, 64), (64, 64), (64, 0), (0, 0)]):
        sheet.put(12 + k, rock_cell(sd_disc_rock(cx, cy, 64.0)))
    # 16-19 round inner corners: rock but for a quarter disc from one corner
    for k, (cx, cy) in enumerate([(64, 0), (0, 0), (0, 64), (64, 64)]):
        sheet.put(16 + k, rock_cell(sd_disc_hole(cx, cy, 64.0)))
    # 20-23 half tiles: rock in the lower, upper, left, right half
    sheet.put(20, rock_cell(sd_halfplane(0.0, -1.0, -32.0)))
    sheet.put(21, rock_cell(sd_halfplane(0.0, 1.0, 32.0)))
    sheet.put(22, rock_cell(sd_halfplane(1.0, 0.0, 32.0)))
    sheet.put(23, rock_cell(sd_halfplane(-1.0, 0.0, -32.0)))
    sheet.put(24, metal_block())
    sheet.put(25, pipe_wall())
    sheet.put(26, machine_panel())
    sheet.put(27, ice_floor())
    sheet.put(28, water_floor())
    sheet.put(29, drain_floor())
    for f in range(3):
        sheet.put(30 + f, drum_marker(f))
    for f in range(4):
        sheet.put(33 + f, finish_pad(f))
    sheet.put(39, rubble_floor())
    # 37, 38 gentle slope in two tiles (rock below a line that climbs 32 px per tile)
    sheet.put(37, rock_cell(sd_halfplane(-0.5, -1.0, -64.0)))
    sheet.put(38, rock_cell(sd_halfplane(-0.5, -1.0, -32.0)))
