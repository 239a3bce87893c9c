"""Reading the pack sources (assets/packs/src/*.txt).

A source holds one pack: a head of "key value" lines, then its levels. Lines
starting with ";" are comments. A level starts with "level <id>", has its own
key lines, "put" lines that give a map letter a thing, one map between "map"
and "end", and "thing" lines for things placed by coordinates.

    pack quorvane                 folder name under assets/packs/
    id ca894f32-...               the pack's id
    title Quorvane
    edition 1.0
    author ...
    description ...               (may repeat; the lines are joined)
    objects ship drum rock ...    the tileset's objects, in order
    exhaust #FFFFFF #... (5)      the ship's plume colours (optional)

    level rock-garden
    name Rock Garden
    description ...               (may repeat)
    timeLimit 999.9               seconds (default 999.9)
    par 45                        seconds (default: worked out from the route)
    mode coop                     (default: a race)
    corners round                 how rock corners are shaped: round, ramp, mixed, square
    shipdir 0                     heading of every ship start, 1/256 turn
    drum hot-drum                 the object of the drums of "M" (default the plain drum)
    floor p                       the ground under S, s, R and "put" letters (default cave floor)
    put a gear dir=32 phase=0.5   map letter a: cave floor with that thing on it
    map ... end
    thing pipe 4,2 dir=64         a thing at cell coordinates (4,2 = centre of cell 4,2)

Map letters (every cell is one letter):
    #  rock, shaped at corners      X  rock, never shaped
    =  machine housing              -  wall with a copper pipe       H  machine panel
    .  cave floor                   :  gritty floor                  p  deck plates
    g  grating                      z  hazard deck                   i  ice
    ~  water                        o  drain
    M  drum marker with a drum      C  drum marker with a coolant drum
    F  collector pad                S  the first ship's start        s  another player's start
    R  a rock on cave floor
Letters given by "put" lines are ground (the level's floor, or "ground=<letter>")
with a thing on it.
"""

import re

MAP_TILES = {
    "X": 1, "=": 24, "-": 25, "H": 26,
    ".": 4, ":": 39, "p": 5, "g": 6, "z": 7, "i": 27, "~": 28, "o": 29,
    "M": 30, "C": 30, "F": 33, "S": 4, "s": 4, "R": 4,
}
FIXED_LETTERS = set(MAP_TILES) | {"#"}


class SourceError(Exception):
    pass


class Thing:
    def __init__(self, type_, x, y, dir_=0, fields=None, where=""):
        self.type = type_
        self.x = x
        self.y = y
        self.dir = dir_
        self.fields = fields or []  # [(key, value)] in document order
        self.where = where


class LevelSource:
    def __init__(self, level_id, line):
        self.id = level_id
        self.line = line
        self.name = ""
        self.description = []
        self.time_limit = 999.9
        self.par = None
        self.coop = False
        self.corners = "round"
        self.ship_dir = 0
        self.drum_object = None
        self.floor = "."
        self.puts = {}  # letter -> (type, dir, fields, ground letter)
        self.rows = []
        self.things = []  # from "thing" lines


class PackSource:
    def __init__(self, path):
        self.path = path
        self.folder = ""
        self.id = ""
        self.title = ""
        self.edition = "1.0"
        self.author = ""
        self.description = []
        self.objects = []
        self.exhaust = None
        self.levels = []


def _value(text):
    if text in ("true", "false"):
        return text == "true"
    if re.fullmatch(r"-?\d+", text):
        return int(text)
    if re.fullmatch(r"-?\d*\.\d+(e-?\d+)?|-?\d+e-?\d+", text):
        return float(text)
    return text


def _fields(words, where):
    dir_ = 0
    fields = []
    ground = None
    for word in words:
        if "=" not in word:
            raise SourceError("%s: expected key=value, found %r" % (where, word))
        key, text = word.split("=", 1)
        if key == "dir":
            dir_ = int(text) & 255
        elif key == "ground":
            ground = text
        else:
            fields.append((key, _value(text)))
    return dir_, fields, ground


def _cell_coord(text, where):
    try:
        return int(round(float(text) * 64 + 32))
    except ValueError:
        raise SourceError("%s: %r is not a coordinate" % (where, text))


def read_pack(path):
    pack = PackSource(path)
    level = None
    in_map = False
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, raw in enumerate(lines, 1):
        where = "%s:%d" % (path, number)
        line = raw.rstrip()
        if in_map:
            if line == "end":
                in_map = False
                continue
            level.rows.append(line)
            continue
        if not line.strip() or line.lstrip().startswith(";"):
            continue
        key, _, rest = line.strip().partition(" ")
        rest = rest.strip()
        if key == "level":
            level = LevelSource(rest, where)
            pack.levels.append(level)
            continue
        if level is None:
            if key == "pack":
                pack.folder = rest
            elif key == "id":
                pack.id = rest
            elif key == "title":
                pack.title = rest
            elif key == "edition":
                pack.edition = rest
            elif key == "author":
                pack.author = rest
            elif key == "description":
                pack.description.append(rest)
            elif key == "objects":
                pack.objects.extend(rest.split())
            elif key == "exhaust":
                pack.exhaust = [int(c.lstrip("#"), 16) for c in rest.split()]
            else:
                raise SourceError("%s: unknown pack key %r" % (where, key))
            continue
        if key == "name":
            level.name = rest
        elif key == "description":
            level.description.append(rest)
        elif key == "timeLimit":
            level.time_limit = float(rest)
        elif key == "par":
            level.par = float(rest)
        elif key == "mode":
            if rest not in ("coop", "race"):
                raise SourceError("%s: mode is coop or race" % where)
            level.coop = rest == "coop"
        elif key == "corners":
            if rest not in ("round", "ramp", "mixed", "square"):
                raise SourceError("%s: corners are round, ramp, mixed or square" % where)
            level.corners = rest
        elif key == "shipdir":
            level.ship_dir = int(rest) & 255
        elif key == "drum":
            level.drum_object = rest
        elif key == "floor":
            if rest not in MAP_TILES or rest in "MCFSsR":
                raise SourceError("%s: floor is a floor letter" % where)
            level.floor = rest
        elif key == "put":
            words = rest.split()
            if len(words) < 2 or len(words[0]) != 1:
                raise SourceError("%s: put <letter> <type> [key=value ...]" % where)
            letter = words[0]
            if letter in FIXED_LETTERS:
                raise SourceError("%s: %r already means something in a map" % (where, letter))
            dir_, fields, ground = _fields(words[2:], where)
            level.puts[letter] = (words[1], dir_, fields, ground)
        elif key == "thing":
            words = rest.split()
            if len(words) < 2:
                raise SourceError("%s: thing <type> <x>,<y> [key=value ...]" % where)
            xs, _, ys = words[1].partition(",")
            dir_, fields, _ = _fields(words[2:], where)
            level.things.append(Thing(words[0], _cell_coord(xs, where), _cell_coord(ys, where), dir_, fields, where))
        elif key == "map":
            in_map = True
        else:
            raise SourceError("%s: unknown level key %r" % (where, key))
    if in_map:
        raise SourceError("%s: a map has no end" % path)
    return pack
