"""Vector shapes evaluated at pixel centres: polygons, discs, boxes, and the
distance to their edges (for bevels)."""

import numpy as np

from .fields import PI, atan2


def in_polygon(X, Y, pts):
    """Even-odd rule."""
    inside = np.zeros(X.shape, dtype=bool)
    n = len(pts)
    for i in range(n):
        x0, y0 = pts[i]
        x1, y1 = pts[(i + 1) % n]
        if y0 == y1:
            continue
        cond = (Y >= min(y0, y1)) & (Y < max(y0, y1))
        xc = x0 + (Y - y0) * (x1 - x0) / (y1 - y0)
        inside ^= cond & (X < xc)
    return inside


def seg_dist(X, Y, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy
    if ll == 0.0:
        return np.sqrt((X - ax) * (X - ax) + (Y - ay) * (Y - ay))
    t = np.clip(((X - ax) * dx + (Y - ay) * dy) / ll, 0.0, 1.0)
    qx = ax + t * dx - X
    qy = ay + t * dy - Y
    return np.sqrt(qx * qx + qy * qy)


def polygon_sd(X, Y, pts):
    """Signed distance to a polygon: negative inside."""
    d = np.full(X.shape, 1e9)
    n = len(pts)
    for i in range(n):
        d = np.minimum(d, seg_dist(X, Y, pts[i], pts[(i + 1) % n]))
    return np.where(in_polygon(X, Y, pts), -d, d)


def disc_sd(X, Y, cx, cy, r):
    return np.sqrt((X - cx) * (X - cx) + (Y - cy) * (Y - cy)) - r


def ellipse_inside(X, Y, cx, cy, rx, ry):
    u = (X - cx) / rx
    v = (Y - cy) / ry
    return u * u + v * v <= 1.0


def box_sd(X, Y, x0, y0, x1, y1):
    """Signed distance (Chebyshev-style inside, Euclidean outside) to a box."""
    dx = np.maximum(x0 - X, X - x1)
    dy = np.maximum(y0 - Y, Y - y1)
    outside = np.sqrt(np.maximum(dx, 0.0) * np.maximum(dx, 0.0) + np.maximum(dy, 0.0) * np.maximum(dy, 0.0))
    inside = np.minimum(np.maximum(dx, dy), 0.0)
    return outside + inside


def mirror_x(pts, cx):
    """A half outline (listed nose to tail on the left) closed by its mirror image."""
    right = [(2 * cx - x, y) for (x, y) in reversed(pts) if x != cx]
    return list(pts) + right


def trefoil(X, Y, cx, cy, r_in, r_out, r_hub):
    """Radiation sign: three 60-degree blades and a hub (True where inked)."""
    dx = X - cx
    dy = Y - cy
    d = np.sqrt(dx * dx + dy * dy)
    a = atan2(dy, dx)
    # blades centred on -90, 30 and 150 degrees
    k = np.mod(a + PI / 2.0 + PI / 6.0, 2.0 * PI / 3.0)
    blade = (k < PI / 3.0) & (d > r_in) & (d < r_out)
    return blade | (d < r_hub)
