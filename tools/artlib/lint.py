"""Checks the generated sheet against what the game's self-tests measure on it.

The shape rules (alpha >= 128 silhouette, 4-neighbour erosion, rounded
centroid, outline, radius, turned point containment) are emulated here so a
change of art that would fail a self-test is caught before the build."""

import math

import numpy as np

from .palette import OPEN_FIRST, PALETTE
from .sheet import CELL, HEIGHT, WIDTH

# The game's byte-angle tables hold single-precision values.
_SIN = [float(np.float32(math.sin(2.0 * math.pi * a / 256.0))) for a in range(256)]
_COS = [float(np.float32(math.cos(2.0 * math.pi * a / 256.0))) for a in range(256)]


class Shape:
    def __init__(self, idx, rect, pivot=(31, 31), inset=0):
        x0, y0, w, h = rect
        m = idx[y0:y0 + h, x0:x0 + w] != 0
        for _ in range(inset):
            c = m.copy()
            k = np.zeros_like(m)
            k[1:-1, 1:-1] = (c[1:-1, 1:-1] & c[1:-1, :-2] & c[1:-1, 2:] & c[:-2, 1:-1] & c[2:, 1:-1])
            m = k
        self.mask = m
        self.px, self.py = pivot
        ys, xs = np.nonzero(m)
        self.area = len(xs)
        if self.area:
            self.cx = float(np.mean(xs - self.px))
            self.cy = float(np.mean(ys - self.py))
        else:
            self.cx = self.cy = 0.0
        self.rx = math.floor(self.cx + 0.5)
        self.ry = math.floor(self.cy + 0.5)
        pad = np.pad(m, 1)
        edge = m & ~(pad[1:-1, :-2] & pad[1:-1, 2:] & pad[:-2, 1:-1] & pad[2:, 1:-1])
        ys, xs = np.nonzero(edge)   # row order, left to right
        self.points = [(int(x) - self.rx - self.px, int(y) - self.ry - self.py) for y, x in zip(ys, xs)]
        self.radius = max((math.sqrt(x * x + y * y) for x, y in self.points), default=0.0)

    def _grid(self):
        """Signed distance grid in 1/16 px, as the game stores it."""
        if getattr(self, "dist", None) is not None:
            return self.dist
        m = self.mask
        h, w = m.shape
        ys, xs = np.mgrid[0:h, 0:w]
        ins = np.argwhere(m)
        outs = np.argwhere(~m)
        dist = np.zeros((h, w), dtype=np.int64)

        def nearest(targets, sel):
            pts = np.argwhere(sel)
            best = np.full(len(pts), 1e18)
            for k in range(0, len(targets), 512):
                t = targets[k:k + 512]
                dy = pts[:, None, 0] - t[None, :, 0]
                dx = pts[:, None, 1] - t[None, :, 1]
                best = np.minimum(best, (dx * dx + dy * dy).min(axis=1))
            return pts, np.sqrt(best)

        if len(ins) and len(outs):
            pts, d = nearest(ins, ~m)
            dist[pts[:, 0], pts[:, 1]] = np.trunc(np.minimum(64.0, d) * 16.0).astype(np.int64)
            pts, d = nearest(outs, m)
            dist[pts[:, 0], pts[:, 1]] = np.trunc(-np.minimum(64.0, d) * 16.0).astype(np.int64)
        self.dist = dist
        return dist

    def sample(self, ix, iy):
        g = self._grid()
        h, w = g.shape
        cx = min(max(ix, 0), w - 1)
        cy = min(max(iy, 0), h - 1)
        v = g[cy, cx] / 16.0
        if cx == ix and cy == iy:
            return v
        return math.sqrt((ix - cx) ** 2 + (iy - cy) ** 2) + max(0.0, v)

    def surface_at(self, px, py, bx, by, a=0):
        """Depth and outward normal at a point, or None (the game's penetration query)."""
        dx, dy = px - bx, py - by
        if dx * dx + dy * dy > (self.radius + 2.0) ** 2:
            return None
        c, s = _COS[a & 255], _SIN[a & 255]
        lx = math.floor(s * dy + c * dx + 0.5) + self.px + self.rx
        ly = math.floor(c * dy - s * dx + 0.5) + self.py + self.ry
        v = self.sample(lx, ly)
        if v >= 0:
            return None
        f = self.sample
        gx = (f(lx + 1, ly - 1) + 2 * f(lx + 1, ly) + f(lx + 1, ly + 1)) - \
             (f(lx - 1, ly - 1) + 2 * f(lx - 1, ly) + f(lx - 1, ly + 1))
        gy = (f(lx - 1, ly + 1) + 2 * f(lx, ly + 1) + f(lx + 1, ly + 1)) - \
             (f(lx - 1, ly - 1) + 2 * f(lx, ly - 1) + f(lx + 1, ly - 1))
        ln = math.sqrt(gx * gx + gy * gy)
        if ln < 1e-9:
            return None
        nx, ny = (gx * c - gy * s) / ln, (gx * s + gy * c) / ln
        return -v, nx, ny

    def contains(self, px, py, bx, by, a):
        dx, dy = px - bx, py - by
        if dx * dx + dy * dy > (self.radius + 1.0) ** 2:
            return False
        c, s = _COS[a & 255], _SIN[a & 255]
        lx = math.floor(s * dy + c * dx + 0.5) + self.px + self.rx
        ly = math.floor(c * dy - s * dx + 0.5) + self.py + self.ry
        h, w = self.mask.shape
        return 0 <= lx < w and 0 <= ly < h and bool(self.mask[ly, lx])


def _cell_rect(t):
    return ((t % 10) * CELL, (t // 10) * CELL, CELL, CELL)


def _touch(a, b, start=60.0, stop=2.0):
    """Largest centre distance along x at which two upright silhouettes share a pixel."""
    s = start
    while s > stop:
        for (x, y) in a.points:
            # a point of A (placed at 0,0) inside B placed at (s, 0)?
            if b.contains(float(x), float(y), s, 0.0, 0):
                return s
        s -= 0.5
    return 0.0


def check_sheet(idx):
    """Returns a list of (label, ok, detail)."""
    res = []

    def check(label, ok, detail=""):
        res.append((label, bool(ok), detail))

    pal = PALETTE.colours
    check("sheet is 640 x 416", idx.shape == (HEIGHT, WIDTH), str(idx.shape))
    check("palette index 0 is black", tuple(pal[0]) == (0, 0, 0))
    check("no sheet colour is the test background 0x102030", (0x10, 0x20, 0x30) not in [tuple(c) for c in pal])
    n = idx.size
    clear = int((idx == 0).sum())
    solid = int((idx < OPEN_FIRST).sum())
    check("clear and opaque pixels both over 1000", clear > 1000 and n - clear > 1000, "%d clear" % clear)
    # against the whole program-wide plane of 640 x 1248, whose lower rows are empty (open)
    plane = WIDTH * 1248
    check("solid and open pixels both over 1000", solid > 1000 and solid < plane - 1000, "%d solid" % solid)
    opens = set(int(v) for v in np.unique(idx) if v >= OPEN_FIRST)
    check("open colours fit in 56 entries", len(opens) <= 56, "%d used" % len(opens))

    def cell(t):
        x, y, w, h = _cell_rect(t)
        return idx[y:y + h, x:x + w]

    for t in range(40):
        if (cell(t) == 0).any():
            check("cell %d is opaque" % t, False)
    check("cells 0-39 are opaque throughout", all(not (cell(t) == 0).any() for t in range(40)))
    c0 = cell(0)
    check("tile 0 has open ground", (c0 >= OPEN_FIRST).any(), "%d open" % int((c0 >= OPEN_FIRST).sum()))
    check("tile 0 has plenty of wall right of x 17", int((c0[:, 17:] < OPEN_FIRST).sum()) >= 1001,
          "%d solid" % int((c0[:, 17:] < OPEN_FIRST).sum()))
    check("tile 1 is solid throughout", (cell(1) < OPEN_FIRST).all())
    c2 = cell(2)
    rr, cc = np.mgrid[0:64, 0:64]
    check("tile 2 is solid exactly where column < row", ((c2 < OPEN_FIRST) == (cc < rr)).all())
    check("tile 4 is open throughout", (cell(4) >= OPEN_FIRST).all())
    check("tile 4 has no black", all(tuple(pal[i]) != (0, 0, 0) for i in np.unique(cell(4))))
    for t in range(30, 37):
        check("tile %d is open throughout" % t, (cell(t) >= OPEN_FIRST).all())
    for t in range(40):
        sh = Shape(idx, _cell_rect(t), inset=2)
        if not sh.points:
            check("cell %d yields a shape with inset 2" % t, False)

    # objects: every opaque pixel within 32 px of the pivot
    for t in range(40, 70):
        x, y, w, h = _cell_rect(t)
        h = min(h, HEIGHT - y)
        if t >= 60 or t == 58:   # 58, the overhead pipe, spans the cell so lengths join
            continue
        ys, xs = np.nonzero(idx[y:y + h, x:x + w])
        far = [(int(a), int(b)) for a, b in zip(xs, ys) if (a - 31) ** 2 + (b - 31) ** 2 > 32 * 32]
        check("cell %d stays within 32 px of its pivot" % t, not far, str(far[:3]))

    ship = Shape(idx, _cell_rect(48), inset=1)
    drum = Shape(idx, _cell_rect(44), inset=0)
    rock = Shape(idx, _cell_rect(46), inset=0)
    check("ship outline 20..400 points", 20 < len(ship.points) < 400, "%d" % len(ship.points))
    check("ship radius in (8, 32)", 8 < ship.radius < 32, "%.2f" % ship.radius)
    check("ship mass rounds onto the pivot", (ship.rx, ship.ry) == (0, 0),
          "centroid %.2f,%.2f" % (ship.cx, ship.cy))
    inside = sum(1 for a in range(256) if ship.contains(100 - 16 * _SIN[a], 100 + 16 * _COS[a], 100, 100, a))
    check("exhaust point 16 px astern is outside at every heading", inside == 0, "%d inside" % inside)
    best = None
    for (x, y) in ship.points:
        if best is None or x * x + y * y > best[0] * best[0] + best[1] * best[1]:
            best = (x, y)
    px, py = best
    ok2 = ship.contains(100 + px, 100 + py, 100, 100, 0)
    tx = 100 + px * _COS[64] - py * _SIN[64]
    ty = 100 + px * _SIN[64] + py * _COS[64]
    ok3 = ship.contains(tx, ty, 100, 100, 64)
    ok4 = not ship.contains(100 + px, 100 + py, 100, 100, 64)
    check("ship's furthest pixel turns with it", ok2 and ok3 and ok4, "furthest %r" % (best,))
    check("ship covers over 100 pixels", int((cell(48) != 0).sum()) > 100, "%d" % int((cell(48) != 0).sum()))

    check("drum origin x is off centre", drum.rx != 0, "origin %d,%d" % (drum.rx, drum.ry))
    check("drum outline >= 151 points", len(drum.points) >= 151, "%d" % len(drum.points))
    check("drum radius <= 30", drum.radius <= 30.0, "%.2f" % drum.radius)
    cnt = sum(1 for dy in range(-32, 32) for dx in range(-32, 32) if drum.contains(100 + dx, 100 + dy, 100, 100, 0))
    check("drum covers >= 801 points", cnt >= 801, "%d" % cnt)
    right = max((x for (x, y) in drum.points if abs(y) <= 10), default=0)
    check("drum's right extent near its centre line is under 34", right < 34, "%d" % right)
    samples = wrong = 0
    for i in range(0, len(drum.points), 3):
        x, y = drum.points[i]
        r1 = drum.surface_at(100.0 + x, 100.0 + y, 100.0, 100.0)
        if r1 is None:
            continue
        samples += 1
        d1, nx, ny = r1
        r2 = drum.surface_at(100.0 + x - 1.5 * nx, 100.0 + y - 1.5 * ny, 100.0, 100.0)
        if r2 is None or d1 - 0.01 > r2[0]:
            wrong += 1
    check("drum edge has usable normals (>= 51 samples)", samples >= 51, "%d" % samples)
    check("and hardly any point the wrong way", wrong * 20 < samples, "%d wrong" % wrong)
    nonormal = 0
    approaches = 0
    for k in range(0, 256, 8):
        sx, sy = _SIN[k], -_COS[k]
        x0, y0, x1, y1 = 100 - 40 * sx, 100 - 40 * sy, 100 + 5 * sx, 100 + 5 * sy
        n = 1 + int(math.sqrt((x1 - x0) ** 2 + (y1 - y0) ** 2) / 2)
        for i in range(1, n + 1):
            px, py = x0 + i * (x1 - x0) / n, y0 + i * (y1 - y0) / n
            if drum.contains(px, py, 100.0, 100.0, 0):
                approaches += 1
                if drum.surface_at(px, py, 100.0, 100.0) is None:
                    nonormal += 1
                break
    check("every approach to the drum finds a normal", approaches >= 21 and nonormal == 0,
          "%d approaches, %d without" % (approaches, nonormal))
    t = _touch(ship, drum)
    check("ship meets drum before centres are 16 apart", t > 16, "%.1f" % t)
    t = _touch(rock, drum)
    check("rock and drum meet at 30 px", t >= 30, "%.1f" % t)
    check("rock radius 18..24", 18 <= rock.radius <= 24, "%.2f" % rock.radius)
    return res, dict(ship=ship, drum=drum, rock=rock)
