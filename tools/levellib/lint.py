"""Checks on built levels and packs, emulating what the game measures.

- collision: a pixel is solid where the sheet's mask says so; the distance
  of a pixel is the distance between pixel centres to the nearest pixel of
  the other kind, kept in 1/16 px as the game keeps it.
- no slivers: every solid pixel within 3 px of open ground has a surface
  normal (a Sobel gradient of the distance values that is not zero).
- route: on a lattice of points 8 px apart (cell centres among them), every
  ship start, every drum and a collector pad are joined through points at
  least ROUTE_CLEARANCE from rock: a ship towing a drum fits with room.
"""

import math
from collections import deque

import numpy as np

from . import objects, tiles

ROUTE_CLEARANCE = 96.0  # px: a route 3 tiles wide
LATTICE = 8  # px between route points
SHIP_RADIUS = 17.0
DRUM_RADIUS = 28.86
START_CLEARANCE = 24.0  # what a ship start and its spawn spots need

_TABLE = None


def _edge_pixels(m):
    """Solid pixels of a cell that touch open ground or the cell's edge."""
    pad = np.pad(m, 1, constant_values=False)
    inner = pad[1:-1, 1:-1] & pad[:-2, 1:-1] & pad[2:, 1:-1] & pad[1:-1, :-2] & pad[1:-1, 2:]
    edge = m & ~inner
    ys, xs = np.nonzero(edge)
    return np.stack([xs, ys], axis=1).astype(np.float64)


def _route_table():
    """[tile, oy+2, ox+2, j, i]: squared distance from lattice point (8i, 8j)
    of a cell to the nearest solid pixel of that tile in the cell at offset
    (ox, oy); inf when the tile has none."""
    global _TABLE
    if _TABLE is None:
        n = 64 // LATTICE
        pts = np.array([(i * LATTICE, j * LATTICE) for j in range(n) for i in range(n)], dtype=np.float64)
        table = np.full((40, 5, 5, n, n), np.inf)
        for t in range(40):
            edge = _edge_pixels(tiles.masks()[t])
            if len(edge) == 0:
                continue
            for oy in range(-2, 3):
                for ox in range(-2, 3):
                    q = edge + np.array([64 * ox, 64 * oy])
                    d2 = ((pts[:, None, :] - q[None, :, :]) ** 2).sum(axis=2).min(axis=1)
                    table[t, oy + 2, ox + 2] = d2.reshape(n, n)
        _TABLE = table
    return _TABLE


def route_field(grid):
    """Distance from rock at every route point, (H*8, W*8), in px."""
    g = np.array(grid, dtype=np.int64)
    h, w = g.shape
    n = 64 // LATTICE
    table = _route_table()
    pad = np.pad(g, 2, constant_values=1)
    best = np.full((h, w, n, n), np.inf)
    for oy in range(-2, 3):
        for ox in range(-2, 3):
            ids = pad[2 + oy:2 + oy + h, 2 + ox:2 + ox + w]
            best = np.minimum(best, table[ids, oy + 2, ox + 2])
    # A point on a solid pixel is at distance 0.
    masks = np.stack([tiles.masks()[t][::LATTICE, ::LATTICE] for t in range(40)])
    best[masks[g]] = 0.0
    return np.sqrt(best.transpose(0, 2, 1, 3).reshape(h * n, w * n))


def flood(field, start, clearance):
    """Route points reachable from start (a lattice index) through points at
    least clearance from rock; returns the step count to each (-1 unreached)."""
    h, w = field.shape
    steps = np.full((h, w), -1, dtype=np.int64)
    ok = field >= clearance
    sy, sx = start
    if not ok[sy, sx]:
        return steps
    steps[sy, sx] = 0
    queue = deque([(sy, sx)])
    while queue:
        y, x = queue.popleft()
        s = steps[y, x] + 1
        for ny, nx in ((y, x + 1), (y, x - 1), (y + 1, x), (y - 1, x)):
            if 0 <= ny < h and 0 <= nx < w and ok[ny, nx] and steps[ny, nx] < 0:
                steps[ny, nx] = s
                queue.append((ny, nx))
    return steps


def point_index(x, y):
    return (y // LATTICE, x // LATTICE)


def exact_distance(grid, x, y, reach=128):
    """Distance from pixel (x, y) to the nearest solid pixel (0 when solid)."""
    h, w = len(grid), len(grid[0])
    best = float(reach)
    c0, c1 = (x - reach) // 64, (x + reach) // 64
    r0, r1 = (y - reach) // 64, (y + reach) // 64
    for cy in range(r0, r1 + 1):
        for cx in range(c0, c1 + 1):
            t = grid[cy][cx] if 0 <= cx < w and 0 <= cy < h else 1
            ys, xs = np.nonzero(tiles.masks()[t])
            if len(xs) == 0:
                continue
            d = np.sqrt(((xs + 64 * cx - x) ** 2 + (ys + 64 * cy - y) ** 2).min())
            best = min(best, float(d))
    return best


# -- surface normals --------------------------------------------------------

_OFFSETS = sorted((dx * dx + dy * dy, dx, dy) for dx in range(-7, 8) for dy in range(-7, 8)
                  if 0 < dx * dx + dy * dy <= 49)
_NORMAL_CACHE = {}


def _block(kinds):
    """The 192 x 192 solid map of a 3 x 3 block of cells by their kinds."""
    big = np.zeros((192, 192), dtype=bool)
    for j in range(3):
        for i in range(3):
            k = kinds[j * 3 + i]
            m = True if k == "S" else (False if k == "O" else tiles.masks()[k])
            big[64 * j:64 * j + 64, 64 * i:64 * i + 64] = m
    return big


def _missing_normals(kinds):
    """Surface pixels of the middle cell without a normal, as (x, y) in it."""
    if kinds in _NORMAL_CACHE:
        return _NORMAL_CACHE[kinds]
    big = _block(kinds)
    lo, hi = 63, 129  # the middle cell and one pixel round it
    here = big[lo:hi, lo:hi]
    d2 = np.full(here.shape, 10 ** 6, dtype=np.int64)
    for dist2, dx, dy in reversed(_OFFSETS):
        other = big[lo + dy:hi + dy, lo + dx:hi + dx] != here
        d2[other] = dist2
    dist = np.sqrt(d2.astype(np.float64))
    value = np.where(here, -np.trunc(np.minimum(2000.0, dist) * 16.0), np.trunc(np.minimum(64.0, dist) * 16.0))
    v = value.astype(np.int64)
    c = v[1:-1, 1:-1]
    gx = (v[:-2, 2:] + 2 * v[1:-1, 2:] + v[2:, 2:]) - (v[:-2, :-2] + 2 * v[1:-1, :-2] + v[2:, :-2])
    gy = (v[2:, :-2] + 2 * v[2:, 1:-1] + v[2:, 2:]) - (v[:-2, :-2] + 2 * v[:-2, 1:-1] + v[:-2, 2:])
    surface = (c >= -48) & (c < 0)
    bad = surface & (gx == 0) & (gy == 0)
    ys, xs = np.nonzero(bad)
    result = list(zip(xs.tolist(), ys.tolist()))
    _NORMAL_CACHE[kinds] = result
    return result


def missing_normals(grid):
    h, w = len(grid), len(grid[0])

    def kind(x, y):
        if 0 <= x < w and 0 <= y < h:
            return tiles.kind_of(grid[y][x])
        return "S"

    out = []
    for cy in range(h):
        for cx in range(w):
            kinds = tuple(kind(cx + i - 1, cy + j - 1) for j in range(3) for i in range(3))
            if kinds[4] == "O" or all(k == "S" for k in kinds):
                continue
            for x, y in _missing_normals(kinds):
                out.append((cx * 64 + x, cy * 64 + y))
    return out


# -- spawn spots (the game's rule for extra players without starts) ---------

def seat_spawn(grid, x, y, heading, spacing, clearance, n, taken):
    a = heading * math.pi / 128
    ux, uy = math.cos(a), math.sin(a)
    vx, vy = -math.sin(a), math.cos(a)
    found = 0
    for r in range(8):
        for k in (0, 1, -1, 2, -2, 3, -3):
            if r == 0 and k == 0:
                continue
            cx = x + k * spacing * ux + r * spacing * vx
            cy = y + k * spacing * uy + r * spacing * vy
            if exact_distance(grid, int(round(cx)), int(round(cy))) < clearance + 4:
                continue
            if any(math.hypot(cx - tx, cy - ty) < spacing - 1 for tx, ty in taken):
                continue
            found += 1
            if found == n:
                return (cx, cy)
    return None


# -- the checks ---------------------------------------------------------------

def check_level(lv, object_names):
    """Problems of one level as sentences (empty when it is good), and the
    route lengths in px (ship to drum, drum to pad) for its par."""
    problems = []
    say = problems.append
    doc = lv.document
    grid = lv.grid
    w, h = lv.width, lv.height
    if not (1 <= w <= 512 and 1 <= h <= 512):
        say("its size %d x %d tiles is not 1 to 512 a side" % (w, h))
    if not (0 < w * 64 < 20000 and 0 < h * 64 < 20000):
        say("it is %d x %d px, and a level is under 20000 a side" % (w * 64, h * 64))
    if not doc["name"] or len(doc["name"]) > 48:
        say("its name is empty or longer than 48 characters")
    if len(doc.get("author", "")) > 48 or len(doc.get("description", "")) > 1000:
        say("its author or description is too long")
    if len(doc["entities"]) > 2000:
        say("it places more than 2000 things")
    for x in range(w):
        for y in (0, h - 1):
            if not tiles.is_solid(grid[y][x]):
                say("its edge is open at cell %d,%d; a level is walled in" % (x, y))
    for y in range(h):
        for x in (0, w - 1):
            if not tiles.is_solid(grid[y][x]):
                say("its edge is open at cell %d,%d; a level is walled in" % (x, y))
    solid = any(tiles.masks()[t].any() for row in grid for t in row)
    open_ = any(not tiles.masks()[t].all() for row in grid for t in row)
    if not (solid and open_):
        say("it lacks solid or open ground")

    markers = [(x, y) for y in range(h) for x in range(w) if grid[y][x] == tiles.MARKER]
    pads = [(x, y) for y in range(h) for x in range(w) if grid[y][x] == tiles.FINISH]
    if not markers:
        say("it has no drum marker")
    if not pads:
        say("it has no collector pad")
    if not lv.drums:
        say("it has no drum")
    centres = [(x * 64 + 32, y * 64 + 32) for x, y in markers]
    for d in lv.drums:
        if (d.x, d.y) not in centres:
            say("a drum at %d,%d is not on the middle of a marker" % (d.x, d.y))
    if lv.drums and markers and (lv.drums[0].x, lv.drums[0].y) != centres[0]:
        say("its first drum is not on the first marker (row by row)")
    if len(markers) != len(lv.drums):
        say("it has %d markers and %d drums" % (len(markers), len(lv.drums)))
    coop = doc.get("mode") == "coop"
    if coop:
        if len(lv.drums) < 2:
            say("it is co-operative with fewer than two drums")
    elif len(lv.drums) != len(lv.ships):
        say("it is a race of %d starts and %d drums" % (len(lv.ships), len(lv.drums)))

    for t in lv.drums:
        name = dict(t.fields).get("object", "drum")
        if name not in object_names:
            say("its drum is %r, which the tileset does not define" % name)
    for t in lv.things:
        if t.type not in object_names and t.type not in ("ship", "drum", "finish", "alt-start"):
            say("%s: a %r, which the tileset does not define" % (t.where, t.type))
            continue
        if not (0 <= t.x < w * 64 and 0 <= t.y < h * 64):
            say("%s: a %r outside the level" % (t.where, t.type))
        keys = {k for k, _ in t.fields}
        if t.type in objects.LIBRARY:
            if keys & {"phase", "reverse"} and not objects.moves(t.type):
                say("%s: a %r given a phase or a reverse, and it does not move" % (t.where, t.type))
            if "seed" in keys and not objects.vents(t.type):
                say("%s: a %r given a seed, and it does not vent" % (t.where, t.type))
            if keys & {"length", "width", "radius", "speed", "anticlockwise", "surgeAt"} and \
                    not objects.is_current(t.type):
                say("%s: a %r given a current's size or speed, and it is not a current" % (t.where, t.type))
            body = objects.LIBRARY[t.type].get("layer", "body") == "body"
            if body and not objects.moves(t.type):
                d = exact_distance(grid, t.x, t.y, 64)
                if d < 24:
                    say("%s: a loose %r %.1f px from rock" % (t.where, t.type, d))

    for x, y in missing_normals(grid)[:5]:
        say("the rock at %d,%d has no surface normal (a sliver or a tip without rock behind it)" % (x, y))

    for s in lv.ships:
        d = exact_distance(grid, s.x, s.y, 64)
        if d < START_CLEARANCE:
            say("a ship starts %.1f px from rock at %d,%d" % (d, s.x, s.y))

    field = route_field(grid)
    lengths = (0, 0)
    if pads and lv.drums:
        # The first pad (row by row) is where the game's own checks aim.
        goal_points = [point_index(pads[0][0] * 64 + 32, pads[0][1] * 64 + 32)]
        routes = []
        for d in lv.drums:
            steps = flood(field, point_index(d.x, d.y), ROUTE_CLEARANCE)
            reach = [steps[p] for p in goal_points if steps[p] >= 0]
            if not reach:
                say("no route %d px wide joins the drum at %d,%d to a collector pad" %
                    (2 * ROUTE_CLEARANCE, d.x, d.y))
                routes.append(None)
                continue
            to_ships = [steps[point_index(s.x, s.y)] for s in lv.ships]
            for s, n in zip(lv.ships, to_ships):
                if n < 0:
                    say("no route %d px wide joins the ship at %d,%d to the drum at %d,%d" %
                        (2 * ROUTE_CLEARANCE, s.x, s.y, d.x, d.y))
            routes.append((min(reach), to_ships))
        if routes and routes[0] and routes[0][1] and routes[0][1][0] >= 0:
            lengths = (routes[0][1][0] * LATTICE, routes[0][0] * LATTICE)
        if coop and all(r for r in routes):
            lengths = (lengths[0], sum(r[0] for r in routes) * LATTICE * 2 - routes[0][0] * LATTICE)
    return problems, lengths


def first_level_checks(lv):
    """What the self-tests ask of the first level of the game's own pack."""
    problems = []
    say = problems.append
    doc = lv.document
    if doc.get("mode") == "coop":
        say("the first level must be a race")
    if len(lv.drums) != 1 or len(lv.ships) != 1:
        say("the first level must have one ship and one drum")
    if not lv.drums or not lv.ships:
        return problems
    ship, drum = lv.ships[0], lv.drums[0]
    taken = [(ship.x, ship.y)]
    for n in (1, 2):
        spot = seat_spawn(lv.grid, ship.x, ship.y, ship.dir, 48, 24, n, taken[:1])
        if spot is None or exact_distance(lv.grid, int(spot[0]), int(spot[1])) < 24:
            say("no clear spawn spot %d for a ship beside the start" % n)
    for n in (1, 2):
        spot = seat_spawn(lv.grid, drum.x, drum.y, drum.dir, 64, 24, n, [(drum.x, drum.y)])
        if spot is None or exact_distance(lv.grid, int(spot[0]), int(spot[1])) < 24:
            say("no clear spawn spot %d for a drum beside the marker" % n)
    for dx in (-64, -192):
        if exact_distance(lv.grid, drum.x + dx, drum.y) < DRUM_RADIUS:
            say("no room for a drum %d px beside the marker" % dx)
    return problems
