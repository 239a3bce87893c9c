"""Cells 40-69: bodies, movers and scenery on a transparent ground (index 0).

Objects stay within 32 px of the cell's pivot (31, 31), the reach of the
rotating blitter. Alpha is all or nothing, so edges are shaped by pixels
alone."""

import numpy as np

from .fields import (PI, atan2, clamp, cos, gradient, grid, hash01, lambert, pfbm, pnoise, sin,
                     smoothstep)
from .sheet import CELL, pick, shade
from .shapes2d import box_sd, disc_sd, ellipse_inside, in_polygon, mirror_x, polygon_sd, trefoil

C = (slice(1, -1), slice(1, -1))


def pgrid(h=CELL):
    """Padded grid (one pixel round) for lighting, and the cell grid."""
    X, Y = grid(CELL + 2, h + 2, -1, -1)
    return X, Y, X[C], Y[C]


def light(H, strength=1.0):
    gx, gy = gradient(H)
    return lambert(gx, gy, strength)


def dome_height(sd, width, height):
    """Height that rises over `width` px inside a shape's edge (sd < 0 inside)."""
    t = clamp(-sd / width)
    return height * np.sqrt(t * (2.0 - t))


def paint(out, mask, values):
    return np.where(mask, values, out)


# ------------------------------------------------------------------ ship ----

SHIP_CX = 31.5     # symmetric about pixel column 31 so the mass sits on the pivot's column
SHIP_NOSE = 11.5   # y of the nose tip, chosen so the mass rounds onto the pivot


def ship_outline(cy0):
    """Left half, nose to tail, then mirrored. y offsets from the nose."""
    c = SHIP_CX
    half = [(c, cy0 + 0.0),
            (c - 2.2, cy0 + 5.0),
            (c - 4.2, cy0 + 11.0),
            (c - 5.0, cy0 + 14.0),
            (c - 11.5, cy0 + 22.5),
            (c - 12.0, cy0 + 25.5),
            (c - 9.5, cy0 + 27.0),
            (c - 8.8, cy0 + 30.5),
            (c - 4.5, cy0 + 30.5),
            (c - 4.0, cy0 + 28.0),
            (c - 1.8, cy0 + 28.0)]
    return mirror_x(half, c)


def draw_ship(dy=0.0):
    X, Y, Xc, Yc = pgrid()
    top = SHIP_NOSE + dy
    outline = ship_outline(top)
    sd = polygon_sd(X, Y, outline)
    body = sd < 0
    c = SHIP_CX
    # fuselage spine and engine pods are raised above the wings
    spine = polygon_sd(X, Y, mirror_x([(c, top + 1.0), (c - 3.2, top + 10.0), (c - 3.8, top + 27.5)], c))
    pods = np.minimum(box_sd(X, Y, c - 9.0, top + 19.0, c - 5.0, top + 30.5),
                      box_sd(X, Y, c + 5.0, top + 19.0, c + 9.0, top + 30.5))
    H = dome_height(sd, 3.0, 2.0) + dome_height(spine, 2.5, 2.5) + dome_height(pods, 2.0, 2.0)
    lit = light(H, 1.2)
    v = clamp(0.25 + 0.8 * clamp(lit, 0.0, 1.0))
    out = np.zeros(Xc.shape, dtype=np.int64)
    out = paint(out, body[C], shade(v, "hull", Xc, Yc, dither=0.5, lo=2))
    # a dark keel line round the hull keeps it readable on pale ground
    rim = body[C] & (sd[C] > -0.9)
    out = paint(out, rim, np.where(lit[...] > 0.75, pick("hull", 3), pick("hull", 0)))
    # orange flashes on the wings and a nose stripe
    wing = in_polygon(Xc, Yc, [(c - 6.0, top + 16.5), (c - 10.5, top + 22.5), (c - 10.8, top + 24.0), (c - 6.0, top + 19.5)])
    wing |= in_polygon(Xc, Yc, [(c + 6.0, top + 16.5), (c + 10.5, top + 22.5), (c + 10.8, top + 24.0), (c + 6.0, top + 19.5)])
    out = paint(out, wing & body[C], shade(clamp(v[...] * 0.9 + 0.1), "accent", Xc, Yc, dither=0.4, lo=1))
    # canopy
    can = ellipse_inside(Xc, Yc, c, top + 10.0, 2.2, 4.6)
    cv = clamp(0.35 + 0.6 * ((Xc - c) < -0.6) + 0.25 * ((Yc - top) < 8.5))
    out = paint(out, can, shade(cv, "canopy", Xc, Yc, dither=0.0, lo=1))
    # engine nozzles glowing at the tail
    for sx in (-7.0, 7.0):
        noz = (np.abs(Xc - (c + sx)) < 1.6) & (Yc > top + 28.0) & (Yc < top + 30.5)
        out = paint(out, noz & body[C], pick("flame", 1))
        hot = (np.abs(Xc - (c + sx)) < 0.6) & (Yc > top + 29.0) & (Yc < top + 30.5)
        out = paint(out, hot & body[C], pick("flame", 3))
    return out


# ------------------------------------------------------------------ drum ----

DRUM_CX, DRUM_CY, DRUM_R = 32.5, 31.5, 25.5   # body; the tow eye sits on the pivot (31, 31)
VALVE = (51.5, 23.5, 62.0, 39.5)               # pump housing on the right: why the mass is off centre


def drum_silhouette(X, Y):
    """Round body, a carrying lug top and bottom, and the pump housing."""
    body = disc_sd(X, Y, DRUM_CX, DRUM_CY, DRUM_R)
    lug_t = box_sd(X, Y, DRUM_CX - 4.0, DRUM_CY - DRUM_R - 3.5, DRUM_CX + 4.0, DRUM_CY - DRUM_R + 3.0)
    lug_b = box_sd(X, Y, DRUM_CX - 4.0, DRUM_CY + DRUM_R - 3.0, DRUM_CX + 4.0, DRUM_CY + DRUM_R + 3.5)
    valve = box_sd(X, Y, VALVE[0] + 1.0, VALVE[1] + 1.0, VALVE[2] - 1.0, VALVE[3] - 1.0) - 1.0
    return np.minimum(np.minimum(body, valve), np.minimum(lug_t, lug_b))


def draw_drum(paint_ramp="drum", glow_ramp="glow"):
    X, Y, Xc, Yc = pgrid()
    sd = drum_silhouette(X, Y)
    inside = sd < 0
    d = np.sqrt((X - DRUM_CX) * (X - DRUM_CX) + (Y - DRUM_CY) * (Y - DRUM_CY))
    R = DRUM_R
    # rolled rim, a groove, and the lid
    H = 3.0 * smoothstep(R + 0.5, R - 2.0, d) - 1.2 * smoothstep(R - 5.0, R - 6.0, d) * smoothstep(R - 7.5, R - 6.5, d)
    H = H + 1.2 * smoothstep(R - 3.0, R - 2.0, d) * smoothstep(R - 0.5, R - 1.5, d)
    lugs = (d > R - 3.0) & (np.abs(X - DRUM_CX) < 4.0)
    valve_sd = box_sd(X, Y, VALVE[0] + 1.0, VALVE[1] + 1.0, VALVE[2] - 1.0, VALVE[3] - 1.0) - 1.0
    valve = (valve_sd < 0) & (d > R - 4.0)
    H = np.where(lugs & inside, 2.5, H)
    H = np.where(valve, 3.0 + 1.5 * smoothstep(0.0, 2.0, -valve_sd), H)
    lit = light(H, 1.1)
    dc = d[C]
    v = clamp(0.30 + 0.75 * clamp(lit, 0.0, 1.0) + 0.05 * pnoise(X, Y, 8, 141)[C])
    out = np.zeros(Xc.shape, dtype=np.int64)
    out = paint(out, inside[C], shade(v, paint_ramp, Xc, Yc, dither=0.5, lo=1))
    out = paint(out, (lugs & inside)[C] | valve[C], shade(v * 0.85, "steel", Xc, Yc, dither=0.5, lo=3))
    # the pump's vent glows with what is inside
    vent = (np.abs(Yc - 31.5) < 4.5) & (Xc > 55.0) & (Xc < 59.5)
    slat = np.mod(Yc, 3.0) < 1.0
    out = paint(out, vent, np.where(slat, pick("steel", 2), pick(glow_ramp, -2)))
    # glowing seam where the lid meets the body: the contents show through
    seam = (dc > R - 6.6) & (dc < R - 5.2)
    out = paint(out, seam, shade(clamp(0.7 + 0.3 * pnoise(Xc, Yc, 8, 143)), glow_ramp, Xc, Yc, dither=0.5, lo=4))
    # radiation sign on the lid, round the tow eye
    sign = trefoil(Xc, Yc, 31.5, 31.5, 5.5, 15.5, 3.8)
    out = paint(out, sign, pick("steel", 1))
    # glowing ooze that has welled up through the lid and run over the edge
    ooze = ooze_mask(Xc, Yc)
    ov = clamp(0.55 + 0.45 * smoothstep(3.0, 0.0, ooze_depth(Xc, Yc)))
    out = paint(out, ooze & inside[C], shade(ov, glow_ramp, Xc, Yc, dither=0.5, lo=3))
    # the tow eye on the pivot
    e = np.sqrt((Xc - 31.5) * (Xc - 31.5) + (Yc - 31.5) * (Yc - 31.5))
    out = paint(out, e < 3.3, pick("steel", 5))
    out = paint(out, e < 2.2, pick("steel", 14))
    out = paint(out, e < 1.2, pick("steel", 2))
    return out


_OOZE = [(41.5, 44.0, 3.4), (39.0, 46.5, 2.6), (44.0, 46.5, 2.8), (46.0, 49.0, 2.4), (47.5, 51.5, 2.0),
         (48.5, 53.5, 1.6), (37.0, 43.0, 1.8), (20.0, 18.5, 2.0), (18.5, 16.5, 1.4)]


def ooze_depth(X, Y):
    d = np.full(X.shape, 1e9)
    for (cx, cy, r) in _OOZE:
        d = np.minimum(d, np.sqrt((X - cx) * (X - cx) + (Y - cy) * (Y - cy)) - r)
    return -d


def ooze_mask(X, Y):
    return ooze_depth(X, Y) > 0


# ------------------------------------------------------------------ rock ----

def wobbly_radius(a, base, seed, amp):
    r = np.full(a.shape, float(base))
    for k, f in enumerate((2, 3, 5, 7)):
        ph = 6.283185307179586 * hash01(np.array(k), np.array(f), seed)
        r = r + amp / (k + 1.0) * sin(f * a + ph)
    return r


def draw_boulder(cx, cy, base, seed, ramp="rock", lo=6, amp=1.6):
    X, Y, Xc, Yc = pgrid()
    dx = X - cx
    dy = Y - cy
    d = np.sqrt(dx * dx + dy * dy)
    a = atan2(dy, dx)
    R = wobbly_radius(a, base, seed, amp)
    sd = d - R
    inside = sd < 0
    rough = pfbm(X, Y, seed + 3, (8, 4, 2), (0.5, 0.3, 0.2))
    crack = np.abs(pfbm(X, Y, seed + 5, (16, 8), (0.6, 0.4))) < 0.03
    H = dome_height(sd, base * 0.9, base * 0.7) + 2.5 * rough - 1.0 * crack
    lit = light(H, 1.0)
    v = clamp(0.12 + 0.9 * clamp(lit, 0.0, 1.0))
    v = np.where(crack[C], v * 0.6, v)
    out = np.zeros(Xc.shape, dtype=np.int64)
    return paint(out, inside[C], shade(v, ramp, Xc, Yc, dither=0.7, lo=lo))


# ---------------------------------------------------------- breakables -----

def draw_crate(half, seed):
    """Wooden crate seen from above: planks in a frame, nailed, already split."""
    X, Y, Xc, Yc = pgrid()
    x0, x1 = 31.5 - half, 31.5 + half
    sd = box_sd(X, Y, x0, x0, x1, x1)
    inside = sd < 0
    frame = 4.5 if half > 16 else 3.5
    inner = box_sd(X, Y, x0 + frame, x0 + frame, x1 - frame, x1 - frame)
    plank_w = 7.0 if half > 16 else 5.5
    plank = np.mod(X - x0 - frame, plank_w)
    seam = (plank < 0.9) & (inner < 0)
    brace = (np.abs((X - x0) - (Y - x0)) < 3.2) & (inner < 0)
    H = 2.0 * smoothstep(0.0, 1.5, -sd) + 1.5 * (inner >= 0) + 1.5 * brace - 0.8 * seam
    grain = pnoise(X, 6.0 * Y, 16, seed)
    lit = light(H, 1.0)
    alb = 0.62 + 0.10 * grain[C] + 0.08 * hash01(np.floor((X[C] - x0) / plank_w).astype(np.int64), 1, seed)
    v = clamp(alb * (0.35 + 0.8 * clamp(lit, 0.0, 1.0)))
    out = np.zeros(Xc.shape, dtype=np.int64)
    out = paint(out, inside[C], shade(v, "wood", Xc, Yc, dither=0.5, lo=1))
    out = paint(out, seam[C] & ~brace[C], pick("wood", 0))
    # nails at the frame corners
    for (nx, ny) in [(x0 + 2.2, x0 + 2.2), (x1 - 2.2, x0 + 2.2), (x0 + 2.2, x1 - 2.2), (x1 - 2.2, x1 - 2.2)]:
        nd = np.sqrt((Xc - nx) * (Xc - nx) + (Yc - ny) * (Yc - ny))
        out = paint(out, nd < 1.0, pick("steel", 12))
    # splits: dark jagged cracks that say it will not take another knock
    # one split across the planks, jagged, with a lighter broken edge
    t = (Xc - x0) / (2.0 * half)
    yline = x0 + 2.0 * half * (0.62 - 0.25 * t) + 1.6 * (np.mod(np.floor(Xc * 0.5), 2.0) - 0.5)
    split = (np.abs(Yc - yline) < 0.7) & (inner[C] < -0.5) & (t > 0.12) & (t < 0.78)
    out = paint(out, split, pick("wood", 0))
    out = paint(out, (np.abs(Yc - yline - 1.2) < 0.5) & split.any() & (inner[C] < -0.5) & (t > 0.12) & (t < 0.78),
                pick("wood", 8))
    return out


def draw_barrel():
    """Steel barrel seen from above: ribbed lid, a bung, a painted band."""
    X, Y, Xc, Yc = pgrid()
    d = np.sqrt((X - 31.5) * (X - 31.5) + (Y - 31.5) * (Y - 31.5))
    inside = d < 17.0
    H = 2.5 * smoothstep(17.0, 14.5, d) - 0.8 * smoothstep(12.0, 11.0, d) * smoothstep(9.0, 10.0, d)
    bung = np.sqrt((X - 25.5) * (X - 25.5) + (Y - 26.5) * (Y - 26.5))
    H = H + 1.2 * smoothstep(3.0, 2.0, bung)
    lit = light(H, 1.1)
    v = clamp(0.3 + 0.75 * clamp(lit, 0.0, 1.0))
    out = np.zeros(Xc.shape, dtype=np.int64)
    out = paint(out, inside[C], shade(v, "steel", Xc, Yc, dither=0.5, lo=3))
    band = (d[C] > 12.0) & (d[C] < 14.0)
    out = paint(out, band, shade(v * 0.9, "red", Xc, Yc, dither=0.4, lo=1))
    return out


def draw_snow_heap():
    """A drift of packed snow: soft lumps, blue in the shade."""
    X, Y, Xc, Yc = pgrid()
    H = np.zeros_like(X)
    inside = np.zeros(X.shape, dtype=bool)
    for (cx, cy, r) in [(31.5, 31.5, 17.0), (22.0, 26.0, 10.0), (40.0, 24.0, 11.0), (38.0, 41.0, 11.5),
                        (24.0, 40.0, 9.5), (31.5, 18.0, 8.0), (46.5, 33.0, 7.5)]:
        dd = np.sqrt((X - cx) * (X - cx) + (Y - cy) * (Y - cy))
        H = np.maximum(H, np.sqrt(np.maximum(r * r - dd * dd, 0.0)) * 0.8)
        inside |= dd < r
    H = H + 0.8 * pfbm(X, Y, 161, (8, 4), (0.6, 0.4))
    lit = light(H, 0.9)
    v = clamp(0.15 + 0.95 * clamp(lit, 0.0, 1.0))
    out = np.zeros(Xc.shape, dtype=np.int64)
    return paint(out, inside[C], shade(v, "snow", Xc, Yc, dither=0.8))


def draw_stone_block():
    """A dressed stone block, chisel-marked and cracked across."""
    X, Y, Xc, Yc = pgrid()
    sd = box_sd(X, Y, 12.0, 12.0, 51.0, 51.0) - 1.5
    inside = sd < 0
    rough = pfbm(X, Y, 171, (8, 4, 2), (0.4, 0.35, 0.25))
    H = 3.0 * smoothstep(0.0, 3.0, -sd) + 1.6 * rough
    crack = (np.abs(pfbm(X, Y, 173, (32, 16), (0.6, 0.4))) < 0.02) & (sd < -2.0)
    lit = light(H, 1.0)
    v = clamp(0.2 + 0.85 * clamp(lit, 0.0, 1.0))
    out = np.zeros(Xc.shape, dtype=np.int64)
    out = paint(out, inside[C], shade(v, "stone", Xc, Yc, dither=0.6))
    return paint(out, crack[C], pick("stone", 0))


# -------------------------------------------------------------- machinery ----

def draw_gear():
    """A spinning cog: ten teeth, four lightening holes, a hub."""
    X, Y, Xc, Yc = pgrid()
    dx = X - 31.5
    dy = Y - 31.5
    d = np.sqrt(dx * dx + dy * dy)
    a = atan2(dy, dx)
    teeth = 10.0
    ph = np.mod(a * teeth / (2.0 * PI), 1.0)
    tooth = np.abs(ph - 0.5) < 0.22
    R = np.where(tooth, 29.5, 24.5)
    holes = np.zeros(X.shape, dtype=bool)
    for k in range(4):
        ang = PI / 4.0 + k * PI / 2.0
        hx, hy = 31.5 + 14.5 * cos(ang), 31.5 + 14.5 * sin(ang)
        holes |= np.sqrt((X - hx) * (X - hx) + (Y - hy) * (Y - hy)) < 5.0
    inside = (d < R) & ~holes & ~(d < 2.0)
    H = 2.0 * smoothstep(0.0, 1.5, R - d) + 1.5 * smoothstep(9.0, 7.5, d) - 1.0 * (d > 20.0) * (d < 22.0)
    H = np.where(holes, 0.0, H)
    lit = light(H, 1.0)
    v = clamp(0.3 + 0.75 * clamp(lit, 0.0, 1.0))
    out = np.zeros(Xc.shape, dtype=np.int64)
    out = paint(out, inside[C], shade(v, "bronze", Xc, Yc, dither=0.5, lo=1))
    axle = (d[C] < 4.0) & (d[C] >= 2.0)
    return paint(out, axle, pick("steel", 3))


def draw_gate_bar():
    """A swinging barrier: a striped beam on a central hub."""
    X, Y, Xc, Yc = pgrid()
    beam = box_sd(X, Y, 3.5, 26.0, 59.5, 37.0) - 1.0
    hub = np.sqrt((X - 31.5) * (X - 31.5) + (Y - 31.5) * (Y - 31.5))
    inside = (beam < 0) | (hub < 8.5)
    H = 2.0 * smoothstep(0.0, 2.0, -beam) + 2.5 * smoothstep(8.5, 6.0, hub)
    lit = light(H, 1.2)
    v = clamp(0.3 + 0.75 * clamp(lit, 0.0, 1.0))
    out = np.zeros(Xc.shape, dtype=np.int64)
    stripe = np.mod(Xc + Yc, 12.0) < 6.0
    face = (beam[C] < -1.0) & (hub[C] > 9.5)
    yel = shade(v, "hazard", Xc, Yc, dither=0.4)
    blk = shade(v * 0.5, "steel", Xc, Yc, dither=0.4)
    out = paint(out, inside[C], shade(v, "steel", Xc, Yc, dither=0.5, lo=2))
    out = paint(out, face, np.where(stripe, yel, blk))
    cap = hub[C] < 3.0
    return paint(out, cap, pick("steel", 15))


def draw_piston():
    """A sliding ram: a heavy block with striped ends and guide grooves."""
    X, Y, Xc, Yc = pgrid()
    sd = box_sd(X, Y, 8.0, 16.0, 55.0, 47.0) - 0.5
    inside = sd < 0
    groove = (np.abs(Y - 24.0) < 1.0) | (np.abs(Y - 39.0) < 1.0)
    H = 3.0 * smoothstep(0.0, 2.5, -sd) - 1.0 * (groove & (sd < -3.0))
    lit = light(H, 1.1)
    v = clamp(0.3 + 0.75 * clamp(lit, 0.0, 1.0) + 0.04 * pnoise(X, 6.0 * Y, 16, 181)[C])
    out = np.zeros(Xc.shape, dtype=np.int64)
    out = paint(out, inside[C], shade(v, "steel", Xc, Yc, dither=0.5, lo=2))
    ends = ((Xc < 14.0) | (Xc > 49.0)) & (sd[C] < -1.5)
    stripe = np.mod(Xc + Yc, 8.0) < 4.0
    out = paint(out, ends, np.where(stripe, shade(v, "hazard", Xc, Yc, dither=0.3), pick("steel", 1)))
    for (bx, by) in [(20, 20), (43, 20), (20, 43), (43, 43)]:
        bd = np.sqrt((Xc - bx - 0.5) * (Xc - bx - 0.5) + (Yc - by - 0.5) * (Yc - by - 0.5))
        out = paint(out, bd < 1.5, pick("steel", 16))
    return out


def draw_vent_grate():
    """Round vent in the floor: a rim and radial slots into the dark."""
    X, Y, Xc, Yc = pgrid()
    dx = X - 31.5
    dy = Y - 31.5
    d = np.sqrt(dx * dx + dy * dy)
    a = atan2(dy, dx)
    inside = d < 22.5
    slot = (np.mod(a * 16.0 / (2.0 * PI), 1.0) < 0.45) & (d > 7.0) & (d < 18.5)
    H = 2.0 * smoothstep(22.5, 20.5, d) - 1.5 * smoothstep(19.5, 18.5, d) + 1.5 * smoothstep(7.0, 5.5, d)
    H = np.where(slot, -2.0, H)
    lit = light(H, 1.0)
    v = clamp(0.3 + 0.7 * clamp(lit, 0.0, 1.0))
    out = np.zeros(Xc.shape, dtype=np.int64)
    out = paint(out, inside[C], shade(v, "steel", Xc, Yc, dither=0.5, lo=2))
    return paint(out, slot[C], pick("steel", 0))


def draw_nozzle():
    """A vent nozzle: a squat housing with a flared mouth facing up."""
    X, Y, Xc, Yc = pgrid()
    body = box_sd(X, Y, 20.0, 30.0, 43.0, 52.0) - 1.0
    mouth = polygon_sd(X, Y, [(24.0, 30.5), (18.0, 11.0), (45.0, 11.0), (39.0, 30.5)])
    inside = (body < 0) | (mouth < 0)
    throat = polygon_sd(X, Y, [(27.0, 27.0), (22.5, 13.5), (40.5, 13.5), (36.0, 27.0)])
    H = 2.5 * smoothstep(0.0, 2.0, -np.minimum(body, mouth)) - 2.5 * (throat < 0)
    lit = light(H, 1.0)
    v = clamp(0.3 + 0.75 * clamp(lit, 0.0, 1.0))
    out = np.zeros(Xc.shape, dtype=np.int64)
    out = paint(out, inside[C], shade(v, "steel", Xc, Yc, dither=0.5, lo=2))
    out = paint(out, (throat[C] < 0), shade(clamp(0.2 + 0.02 * (30.0 - Yc)), "rust", Xc, Yc, dither=0.6))
    out = paint(out, (body[C] < -2.0) & (np.abs(Yc - 46.0) < 2.5) & (np.mod(Xc + Yc, 6.0) < 3.0),
                pick("hazard", -2))
    return out


def draw_turntable():
    """A turning floor disc with a striped rim and spokes."""
    X, Y, Xc, Yc = pgrid()
    dx = X - 31.5
    dy = Y - 31.5
    d = np.sqrt(dx * dx + dy * dy)
    a = atan2(dy, dx)
    inside = d < 29.5
    spoke = np.abs(np.mod(a * 6.0 / (2.0 * PI) + 0.5, 1.0) - 0.5) * d < 1.6
    H = 2.0 * smoothstep(29.5, 27.5, d) + 1.0 * (spoke & (d < 24.0)) + 2.0 * smoothstep(7.0, 5.0, d)
    lit = light(H, 1.0)
    v = clamp(0.3 + 0.7 * clamp(lit, 0.0, 1.0))
    out = np.zeros(Xc.shape, dtype=np.int64)
    out = paint(out, inside[C], shade(v, "steel", Xc, Yc, dither=0.5, lo=2))
    rim = (d[C] > 24.5) & (d[C] < 27.5)
    stripe = np.mod(a[C] * 24.0 / (2.0 * PI), 1.0) < 0.5
    out = paint(out, rim, np.where(stripe, pick("hazard", -1), pick("steel", 1)))
    return out


# ----------------------------------------------------------------- scenery ----

def draw_whirlpool():
    """Spiral streaks of foam for a whirlpool drawn under the bodies."""
    X, Y, Xc, Yc = pgrid()
    dx = Xc - 31.5
    dy = Yc - 31.5
    d = np.sqrt(dx * dx + dy * dy)
    a = atan2(dy, dx)
    # three arms of a log-like spiral: phase grows with the distance
    ph = np.mod((a + d * 0.22) * 3.0 / (2.0 * PI), 1.0)
    arm = (np.abs(ph - 0.5) < 0.13 + 0.002 * d) & (d < 30.0) & (d > 3.0)
    out = np.zeros(Xc.shape, dtype=np.int64)
    val = clamp(1.0 - d / 34.0)
    out = paint(out, arm, shade(val, "water", Xc, Yc, dither=0.6, lo=2))
    return paint(out, d < 3.0, pick("water", 0))


def draw_river_arrows():
    """Chevrons pointing downstream (to the right) for a river current."""
    X, Y, Xc, Yc = pgrid()
    out = np.zeros(Xc.shape, dtype=np.int64)
    for k, x0 in enumerate((14.0, 28.0, 42.0)):
        u = Xc - x0
        w = np.abs(Yc - 31.5)
        chev = (u + 0.8 * w > -2.0) & (u + 0.8 * w < 3.0) & (w < 11.0)
        out = paint(out, chev, shade(np.full(Xc.shape, 0.45 + 0.25 * k), "water", Xc, Yc, dither=0.0, lo=3))
    return out


def draw_overhead_pipe():
    """A pipe passing overhead, flanged at both ends so lengths join up. It
    spans the whole cell, so it is meant to be drawn upright (or turned by
    quarter turns)."""
    X, Y, Xc, Yc = pgrid()
    flange = (np.abs(X - 0.0) < 3.0) | (np.abs(X - 64.0) < 3.0) | (np.abs(X - 32.0) < 1.5)
    r = np.where(flange, 8.5, 7.0)
    inside = np.abs(Y - 31.5) < r
    H = np.sqrt(np.maximum(r * r - (Y - 31.5) * (Y - 31.5), 0.0))
    lit = light(H, 1.3)
    v = clamp(0.15 + 0.9 * clamp(lit, 0.0, 1.0))
    out = np.zeros(Xc.shape, dtype=np.int64)
    return paint(out, inside[C], shade(v, "bronze", Xc, Yc, dither=0.5))


def draw_lamp():
    """A hanging lamp seen from above, its glow a dithered halo."""
    X, Y, Xc, Yc = pgrid()
    d = np.sqrt((Xc - 31.5) * (Xc - 31.5) + (Yc - 31.5) * (Yc - 31.5))
    out = np.zeros(Xc.shape, dtype=np.int64)
    xi = np.floor(Xc).astype(np.int64)
    yi = np.floor(Yc).astype(np.int64)
    checker = ((xi + yi) & 1) == 0
    sparse = ((xi & 1) == 0) & ((yi & 1) == 0)
    out = paint(out, (d < 22.0) & sparse, pick("lamp", 1))
    out = paint(out, (d < 16.0) & checker, pick("lamp", 2))
    out = paint(out, d < 10.5, pick("steel", 4))
    out = paint(out, d < 9.0, shade(clamp(1.0 - d / 12.0), "lamp", Xc, Yc, dither=0.5, lo=2))
    return out


# ---------------------------------------------------------- small decor ------

def half_grid():
    X, Y = grid(CELL + 2, 34, -1, -1)
    return X, Y, X[C], Y[C]


def draw_decor_row():
    """Cells 60-69 (32 px tall): small things to scatter on floors and walls."""
    cells = []
    X, Y, Xc, Yc = half_grid()

    def blank():
        return np.zeros(Xc.shape, dtype=np.int64)

    # 60 bolted plate
    o = blank()
    sd = box_sd(X, Y, 20.0, 9.0, 44.0, 23.0)
    v = clamp(0.35 + 0.7 * clamp(light(2.0 * smoothstep(0.0, 1.5, -sd)), 0.0, 1.0))
    o = paint(o, sd[C] < 0, shade(v, "steel", Xc, Yc, dither=0.5, lo=3))
    for bx in (23.0, 41.0):
        for by in (12.0, 20.0):
            o = paint(o, (Xc - bx) * (Xc - bx) + (Yc - by) * (Yc - by) < 1.6, pick("steel", 15))
    cells.append(o)
    # 61 cable snaking across
    o = blank()
    yc = 16.0 + 6.0 * sin(Xc * (2.0 * PI / 64.0))
    core = np.abs(Yc - yc) < 2.2
    o = paint(o, core, pick("steel", 1))
    o = paint(o, np.abs(Yc - yc + 0.9) < 0.6, pick("red", 2))
    cells.append(o)
    # 62 debris: pebbles and a twisted scrap of metal
    o = blank()
    for k in range(9):
        cx = 8.0 + 48.0 * hash01(np.array(k), np.array(1), 191)
        cy = 6.0 + 20.0 * hash01(np.array(k), np.array(2), 191)
        r = 1.5 + 2.0 * hash01(np.array(k), np.array(3), 191)
        dd = np.sqrt((Xc - cx) * (Xc - cx) + (Yc - cy) * (Yc - cy))
        lv = clamp(0.55 - 0.25 * ((Xc - cx) + (Yc - cy)) / r)
        o = paint(o, dd < r, shade(lv, "rock", Xc, Yc, dither=0.0, lo=6))
    scrap = polygon_sd(Xc, Yc, [(30.0, 12.0), (38.0, 10.0), (40.0, 14.0), (34.0, 15.0), (31.0, 19.0)]) < 0
    o = paint(o, scrap, pick("rust", 3))
    cells.append(o)
    # 63 warning sign: a yellow triangle with the radiation mark
    o = blank()
    tri = polygon_sd(Xc, Yc, [(31.5, 3.0), (45.0, 28.0), (18.0, 28.0)])
    o = paint(o, tri < 0, pick("steel", 1))
    o = paint(o, tri < -1.5, pick("hazard", -1))
    o = paint(o, trefoil(Xc, Yc, 31.5, 20.0, 2.0, 6.0, 1.3), pick("steel", 1))
    cells.append(o)
    # 64 painted floor arrow pointing right
    o = blank()
    arrow = polygon_sd(Xc, Yc, [(12.0, 12.0), (36.0, 12.0), (36.0, 6.0), (52.0, 16.0), (36.0, 26.0),
                                (36.0, 20.0), (12.0, 20.0)]) < 0
    o = paint(o, arrow, pick("hazard", 3))
    o = paint(o, arrow & (pfbm(Xc, Yc, 193, (8, 4), (0.5, 0.5)) > 0.18), pick("hazard", 1))
    cells.append(o)
    # 65 small wall lamp
    o = blank()
    d = np.sqrt((Xc - 31.5) * (Xc - 31.5) + (Yc - 15.5) * (Yc - 15.5))
    xi = np.floor(Xc).astype(np.int64)
    yi = np.floor(Yc).astype(np.int64)
    o = paint(o, (d < 13.0) & (((xi + yi) & 1) == 0), pick("lamp", 1))
    o = paint(o, d < 5.5, pick("steel", 4))
    o = paint(o, d < 4.2, shade(clamp(1.0 - d / 6.0), "lamp", Xc, Yc, dither=0.0, lo=2))
    cells.append(o)
    # 66 scorch mark
    o = blank()
    d = np.sqrt((Xc - 31.5) * (Xc - 31.5) + 2.2 * (Yc - 15.5) * (Yc - 15.5))
    n = pfbm(Xc, Yc, 195, (8, 4), (0.6, 0.4))
    o = paint(o, d + 8.0 * n < 16.0, pick("rock", 1))
    o = paint(o, d + 8.0 * n < 9.0, pick("rock", 0))
    cells.append(o)
    # 67 moss patch
    o = blank()
    n = pfbm(Xc, Yc, 197, (16, 8, 4), (0.5, 0.3, 0.2))
    d = np.sqrt((Xc - 31.5) * (Xc - 31.5) + 3.0 * (Yc - 15.5) * (Yc - 15.5))
    m = d + 14.0 * n < 20.0
    o = paint(o, m, shade(clamp(0.5 + 1.5 * n), "moss", Xc, Yc, dither=0.8))
    cells.append(o)
    # 68 gas canister (a small loose body)
    o = blank()
    sd = box_sd(Xc, Yc, 25.0, 6.0, 38.0, 26.0) - 2.0
    lv = clamp(0.75 - 0.04 * np.abs(Xc - 28.5) * 3.0)
    o = paint(o, sd < 0, shade(lv, "red", Xc, Yc, dither=0.5))
    cap = (Xc - 31.5) * (Xc - 31.5) + (Yc - 6.0) * (Yc - 6.0) < 6.0
    o = paint(o, cap, pick("steel", 12))
    cells.append(o)
    # 69 valve wheel
    o = blank()
    dx = Xc - 31.5
    dy = Yc - 15.5
    d = np.sqrt(dx * dx + dy * dy)
    a = atan2(dy, dx)
    rim = (d > 9.5) & (d < 12.5)
    spokes = (np.abs(np.mod(a * 4.0 / (2.0 * PI) + 0.5, 1.0) - 0.5) * d < 1.0) & (d < 10.0)
    o = paint(o, rim | spokes, shade(clamp(0.7 - 0.02 * (dx + dy)), "red", Xc, Yc, dither=0.0, lo=1))
    o = paint(o, d < 2.5, pick("steel", 14))
    cells.append(o)
    return cells


# --------------------------------------------------------------- table -----

def draw_objects(sheet):
    sheet.put(40, draw_crate(21.0, 131))
    sheet.put(41, draw_crate(13.0, 133))
    sheet.put(42, draw_barrel())
    sheet.put(43, draw_snow_heap())
    sheet.put(47, draw_stone_block())
    sheet.put(44, draw_drum())
    sheet.put(45, draw_drum("cool", "crystal"))
    sheet.put(46, draw_boulder(31.5, 31.5, 20.0, 151))
    sheet.put(48, draw_ship())
    sheet.put(49, draw_boulder(31.5, 31.5, 11.0, 157))
    sheet.put(50, draw_gear())
    sheet.put(51, draw_gate_bar())
    sheet.put(52, draw_piston())
    sheet.put(53, draw_vent_grate())
    sheet.put(54, draw_nozzle())
    sheet.put(55, draw_turntable())
    sheet.put(56, draw_whirlpool())
    sheet.put(57, draw_river_arrows())
    sheet.put(58, draw_overhead_pipe())
    sheet.put(59, draw_lamp())
    for k, block in enumerate(draw_decor_row()):
        sheet.put(60 + k, block)
