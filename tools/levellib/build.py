"""Level documents from level sources: tiles, shaped corners and things."""

import zlib

from . import objects, tiles
from .source import MAP_TILES, SourceError, Thing

CREATED = "2025-06-01"
MODIFIED = "2025-06-01"
LEVEL_EDITION = "1.0"

# Shaped corners, by which two sides of a rock cell are open:
# (up, right, down, left) -> tile.
OUTER_ROUND = {(1, 1, 0, 0): 12, (1, 0, 0, 1): 13, (0, 0, 1, 1): 14, (0, 1, 1, 0): 15}
OUTER_RAMP = {(1, 1, 0, 0): 2, (1, 0, 0, 1): 3, (0, 0, 1, 1): 10, (0, 1, 1, 0): 11}
INNER_ROUND = {(1, 1, 0, 0): 16, (1, 0, 0, 1): 17, (0, 0, 1, 1): 18, (0, 1, 1, 0): 19}
# The two diagonal neighbours that decide outer corner or hollow, per pattern:
# for an open top and right, up-left and down-right.
DIAGONALS = {(1, 1, 0, 0): ((-1, -1), (1, 1)), (1, 0, 0, 1): ((1, -1), (-1, 1)),
             (0, 0, 1, 1): ((1, -1), (-1, 1)), (0, 1, 1, 0): ((-1, -1), (1, 1))}


def cell_hash(*parts):
    """A stable small hash for texture choices (the same on every machine)."""
    return zlib.crc32("/".join(str(p) for p in parts).encode("utf-8")) & 0xFFFFFFFF


class Level:
    """What the lint needs to know of a built level, beside its document."""

    def __init__(self, pack, source):
        self.pack = pack
        self.source = source
        self.id = source.id
        self.width = 0
        self.height = 0
        self.grid = []  # rows of tile ids
        self.ships = []  # Thing, player order
        self.drums = []  # Thing, row-major order
        self.things = []  # every other thing, document order
        self.document = None


def _is_rock_letter(ch, puts):
    if ch in puts:
        return False
    if ch == "#":
        return True
    tile = MAP_TILES.get(ch)
    return tile is not None and tiles.is_solid(tile)


def build_level(pack, src):
    rows = src.rows
    if not rows:
        raise SourceError("%s: level %s has no map" % (src.line, src.id))
    width = len(rows[0])
    height = len(rows)
    for y, r in enumerate(rows):
        if len(r) != width:
            raise SourceError("%s: level %s: map row %d is %d letters, the first %d" % (src.line, src.id, y, len(r), width))
    for y, r in enumerate(rows):
        for x, ch in enumerate(r):
            if ch not in MAP_TILES and ch != "#" and ch not in src.puts:
                raise SourceError("%s: level %s: unknown map letter %r at %d,%d" % (src.line, src.id, ch, x, y))

    def rock(x, y):
        if x < 0 or y < 0 or x >= width or y >= height:
            return True
        return _is_rock_letter(rows[y][x], src.puts)

    lv = Level(pack, src)
    lv.width, lv.height = width, height
    grid = []
    for y in range(height):
        row = []
        for x in range(width):
            ch = rows[y][x]
            if ch in src.puts:
                row.append(MAP_TILES[src.puts[ch][3] or src.floor])
                continue
            if ch in "SsR":
                row.append(MAP_TILES[src.floor])
                continue
            if ch == "#":
                row.append(_shape_rock(src, x, y, rock))
                continue
            row.append(MAP_TILES[ch])
        grid.append(row)
    lv.grid = grid

    # Things from the map, then from "thing" lines.
    ships0, ships, drums, others = [], [], [], []
    for y in range(height):
        for x in range(width):
            ch = rows[y][x]
            px, py = x * 64 + 32, y * 64 + 32
            where = "%s (%s, cell %d,%d)" % (src.line, src.id, x, y)
            if ch == "S":
                ships0.append(Thing("ship", px, py, src.ship_dir, [], where))
            elif ch == "s":
                ships.append(Thing("ship", px, py, src.ship_dir, [], where))
            elif ch in "MC":
                fields = []
                if ch == "C":
                    fields.append(("object", "coolant-drum"))
                elif src.drum_object:
                    fields.append(("object", src.drum_object))
                drums.append(Thing("drum", px, py, 0, fields, where))
            elif ch == "R":
                others.append(Thing("rock", px, py, 0, [], where))
            elif ch in src.puts:
                type_, dir_, fields, _ = src.puts[ch]
                others.append(Thing(type_, px, py, dir_, list(fields), where))
    if len(ships0) != 1:
        raise SourceError("%s: level %s has %d first-ship starts (S); it needs one" % (src.line, src.id, len(ships0)))
    lv.ships = ships0 + ships
    for i, ship in enumerate(lv.ships):
        if i:
            ship.fields.insert(0, ("player", i))
    if not src.coop:
        for i, drum in enumerate(drums):
            if i:
                drum.fields.insert(0, ("player", i))
    lv.drums = drums
    lv.things = others + list(src.things)

    lv.document = level_document(lv)
    return lv


def _shape_rock(src, x, y, rock):
    """The tile of a rock cell: a shaped corner where two sides meet open
    ground, else plain rock with now and then a vein or a crystal."""
    opens = (int(not rock(x, y - 1)), int(not rock(x + 1, y)), int(not rock(x, y + 1)), int(not rock(x - 1, y)))
    style = src.corners
    if style != "square" and opens in OUTER_ROUND:
        (ax, ay), (bx, by) = DIAGONALS[opens]
        hollow = rock(x + ax, y + ay) and rock(x + bx, y + by)
        if style == "mixed":
            style = "round" if cell_hash(src.id, "corner", x, y) % 2 else "ramp"
        if hollow:
            return INNER_ROUND[opens] if style == "round" else OUTER_RAMP[opens]
        return OUTER_ROUND[opens] if style == "round" else OUTER_RAMP[opens]
    h = cell_hash(src.id, "rock", x, y) % 100
    if h < 6:
        return 8
    if h < 9:
        return 9
    return 1


def _entity(thing):
    e = {"type": thing.type, "pos": [thing.x, thing.y]}
    if thing.dir:
        e["dir"] = thing.dir
    for key, value in thing.fields:
        e[key] = value
    return e


def level_document(lv):
    src = lv.source
    doc = {
        "format": "fyq-level",
        "version": 1,
        "id": src.id,
        "name": src.name,
        "edition": LEVEL_EDITION,
        "author": lv.pack.author,
    }
    if src.description:
        doc["description"] = " ".join(src.description)
    doc["created"] = CREATED
    doc["modified"] = MODIFIED
    doc["tileset"] = "classic"
    doc["size"] = [lv.width, lv.height]
    doc["par"] = 0.0  # filled in once the route is known
    doc["timeLimit"] = float(src.time_limit)
    if src.coop:
        doc["mode"] = "coop"
    doc["entities"] = [_entity(t) for t in lv.ships + lv.drums + lv.things]
    doc["grid"] = [list(r) for r in lv.grid]
    return doc


def set_par(lv, seconds):
    """Par in whole seconds; a level without one leaves the member out."""
    doc = lv.document
    if seconds and seconds > 0:
        doc["par"] = float(seconds)
    else:
        del doc["par"]


def pack_document(pack):
    doc = {
        "format": "fyq-pack",
        "version": 1,
        "id": pack.id,
        "title": pack.title,
        "edition": pack.edition,
    }
    if pack.author:
        doc["author"] = pack.author
    if pack.description:
        doc["description"] = " ".join(pack.description)
    doc["levels"] = [lv.id for lv in pack.levels]
    return doc


def tileset_document(pack):
    return objects.tileset_document(pack.objects, pack.exhaust)
