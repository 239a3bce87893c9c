#!/usr/bin/python3
"""Builds Quorvane's four built-in level packs and the self-tests' fixtures.

  make_levels.py                 write every output into the repository
  make_levels.py --check         build into a temporary folder, compare byte for
                                 byte with the committed files, and lint every
                                 level (exit status 0 when all is well)
  make_levels.py --lint          only lint the levels
  make_levels.py --preview DIR   draw every level as a picture into DIR

Sources: assets/packs/src/<pack>.txt (the format is described in
tools/levellib/source.py). Outputs:
  assets/packs/<pack>/pack.json, classic.tiles.json, <level id>.fyq.json
  assets/testdata/names.txt
  assets/testdata/packs/minimal/ (pack.json, classic.tiles.json, tiny.fyq.json,
                                  tiles.png, tiles.mask.png)
The packs' pictures (tiles.png, objects.png, atlas.png and their masks) are
the art generator's (assets/art/pack/); the build puts them beside these
documents.
"""

import argparse
import math
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from levellib import build, lint, objects, source, testdata, tiles  # noqa: E402
from levellib.jsontext import dump  # noqa: E402

ROOT = tiles.ROOT
SOURCES = os.path.join(ROOT, "assets", "packs", "src")
PACK_ORDER = ["quorvane", "clockwork", "deepfield", "reactor"]
BASE_PACK_ID = "ca894f32-3e64-4ac2-b503-087c9439dbf5"
FIRST_LEVEL = "rock-garden"
NAMED_LEVELS = {"the-original-and-best-2": "race", "overgrowth": None}

# The par is a good pilot's time: flying alone and towing (px per second),
# and the seconds it takes to line up, hook and settle each drum.
FREE_SPEED = 400.0
TOW_SPEED = 160.0
HOOK_TIME = 8.0


def par_of(lengths, coop, drums):
    to_drum, to_pad = lengths
    if not to_drum and not to_pad:
        return 0
    seconds = to_drum / FREE_SPEED + to_pad / TOW_SPEED + HOOK_TIME * (drums if coop else 1)
    return int(math.ceil(seconds / 5.0) * 5)


def build_all():
    """(files {relative path: bytes}, problems [text], packs)."""
    files = {}
    problems = []
    packs = []
    seen = {}
    for name in PACK_ORDER:
        path = os.path.join(SOURCES, name + ".txt")
        if not os.path.exists(path):
            problems.append("%s: no source" % name)
            continue
        pack = source.read_pack(path)
        if pack.folder != name:
            problems.append("%s: the pack is called %r" % (pack.path, pack.folder))
        object_names = set(pack.objects)
        built = []
        for src in pack.levels:
            lv = build.build_level(pack, src)
            found, lengths = lint.check_level(lv, object_names)
            problems.extend("%s/%s: %s" % (name, lv.id, p) for p in found)
            if src.par is not None:
                par = src.par
            else:
                par = par_of(lengths, src.coop, len(lv.drums))
            build.set_par(lv, par)
            if lv.id in seen:
                problems.append("%s/%s: the level id is %s's too" % (name, lv.id, seen[lv.id]))
            seen[lv.id] = name
            if not (1 <= len(lv.id) <= 64) or not all(c.isdigit() or "a" <= c <= "z" or c == "-" for c in lv.id) \
                    or lv.id.startswith("-") or lv.id.endswith("-") or "--" in lv.id:
                problems.append("%s/%s: not a level id" % (name, lv.id))
            built.append(lv)
        pack.levels = built
        if not 1 <= len(built) <= 32:
            problems.append("%s: %d levels, and a pack has 1 to 32" % (name, len(built)))
        for obj in pack.objects:
            if obj not in objects.LIBRARY:
                problems.append("%s: no object called %r" % (name, obj))
        if pack.objects[:3] != objects.CLASSIC:
            problems.append("%s: the tileset must begin with the classic ship, drum and rock" % name)
        folder = os.path.join("assets", "packs", name)
        files[os.path.join(folder, "pack.json")] = dump(build.pack_document(pack))
        files[os.path.join(folder, "classic.tiles.json")] = dump(build.tileset_document(pack))
        for lv in built:
            files[os.path.join(folder, lv.id + ".fyq.json")] = dump(lv.document)
        packs.append(pack)

    base = packs[0]
    if base.id != BASE_PACK_ID or base.title != "Quorvane":
        problems.append("quorvane: the base pack's id or title is wrong")
    if base.levels and base.levels[0].id != FIRST_LEVEL:
        problems.append("quorvane: the first level is %s, not %s" % (base.levels[0].id, FIRST_LEVEL))
    if base.levels:
        problems.extend("quorvane/%s: %s" % (base.levels[0].id, p) for p in lint.first_level_checks(base.levels[0]))
    for level_id, mode in NAMED_LEVELS.items():
        if level_id not in seen:
            problems.append("there is no level %s" % level_id)
        elif mode == "race":
            lv = next(lv for p in packs for lv in p.levels if lv.id == level_id)
            if lv.document.get("mode") == "coop":
                problems.append("%s must be a race" % level_id)
    for p in packs:
        if not (len(p.title) <= 48 and p.title and len(p.id) == 36):
            problems.append("%s: title or id" % p.folder)

    files[os.path.join("assets", "testdata", "names.txt")] = testdata.names_table()
    for name, data in testdata.minimal_pack().items():
        files[os.path.join("assets", "testdata", "packs", "minimal", name)] = data
    return files, problems, packs


def owned_files(root):
    """The files of the output folders that this generator owns."""
    out = set()
    for name in PACK_ORDER:
        folder = os.path.join(root, "assets", "packs", name)
        if os.path.isdir(folder):
            for f in os.listdir(folder):
                if f.endswith(".json"):
                    out.add(os.path.join("assets", "packs", name, f))
    minimal = os.path.join(root, "assets", "testdata", "packs", "minimal")
    if os.path.isdir(minimal):
        for f in os.listdir(minimal):
            out.add(os.path.join("assets", "testdata", "packs", "minimal", f))
    if os.path.exists(os.path.join(root, "assets", "testdata", "names.txt")):
        out.add(os.path.join("assets", "testdata", "names.txt"))
    return out


def write_files(root, files):
    for rel in owned_files(root) - set(files):
        os.remove(os.path.join(root, rel))
    for rel, data in sorted(files.items()):
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def check(files):
    bad = []
    with tempfile.TemporaryDirectory() as tmp:
        write_files(tmp, files)
        for rel in sorted(files):
            ours = os.path.join(ROOT, rel)
            if not os.path.exists(ours):
                bad.append("%s is missing" % rel)
                continue
            with open(ours, "rb") as a, open(os.path.join(tmp, rel), "rb") as b:
                if a.read() != b.read():
                    bad.append("%s differs from what the sources give" % rel)
    for rel in sorted(owned_files(ROOT) - set(files)):
        bad.append("%s is made by nothing" % rel)
    return bad


def preview(packs, folder, route=False):
    from PIL import Image, ImageDraw

    atlas = Image.open(os.path.join(ROOT, "assets", "art", "braxo.png")).convert("RGBA")
    cells = {}
    for t in range(40):
        cells[t] = atlas.crop(((t % 10) * 64, (t // 10) * 64, (t % 10) * 64 + 64, (t // 10) * 64 + 64))
    os.makedirs(folder, exist_ok=True)
    for pack in packs:
        for lv in pack.levels:
            img = Image.new("RGBA", (lv.width * 64, lv.height * 64), (0, 0, 0, 255))
            for y, row in enumerate(lv.grid):
                for x, t in enumerate(row):
                    img.paste(cells[t], (x * 64, y * 64))
            for e in lv.document["entities"]:
                name = e.get("object", "drum") if e["type"] == "drum" else e["type"]
                d = objects.LIBRARY.get(name)
                if d is None:
                    continue
                if "tile" in d:
                    t = d["tile"]
                    art = atlas.crop(((t % 10) * 64, (t // 10) * 64, (t % 10) * 64 + 64, (t // 10) * 64 + 64))
                    px, py = 31, 31
                else:
                    x, y, w, h = d["rect"]
                    art = atlas.crop((x, y, x + w, y + h))
                    px, py = (w - 1) // 2, (h - 1) // 2
                art = art.rotate(-360.0 * e.get("dir", 0) / 256.0, center=(px, py))
                img.alpha_composite(art, (e["pos"][0] - px, e["pos"][1] - py))
            if route:
                field = lint.route_field(lv.grid)
                draw = ImageDraw.Draw(img)
                for j, i in zip(*(field >= lint.ROUTE_CLEARANCE).nonzero()):
                    draw.point((int(i) * lint.LATTICE, int(j) * lint.LATTICE), fill=(0, 255, 0, 255))
            scale = 0.5 if lv.width * lv.height > 1200 else 1.0
            if scale != 1.0:
                img = img.resize((int(img.width * scale), int(img.height * scale)), Image.BILINEAR)
            ImageDraw.Draw(img).text((8, 8), "%s: %s" % (lv.id, lv.document["name"]), fill=(255, 255, 255, 255))
            img.convert("RGB").save(os.path.join(folder, "%s-%s.png" % (pack.folder, lv.id)))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--lint", action="store_true")
    ap.add_argument("--preview", metavar="DIR")
    ap.add_argument("--route", action="store_true", help="mark the route points on the previews")
    args = ap.parse_args()
    try:
        files, problems, packs = build_all()
    except source.SourceError as e:
        print("make_levels: %s" % e, file=sys.stderr)
        return 1
    for p in problems:
        print("make_levels: %s" % p, file=sys.stderr)
    if args.preview:
        preview(packs, args.preview, args.route)
    if args.lint:
        return 1 if problems else 0
    if args.check:
        bad = check(files)
        for b in bad:
            print("make_levels: %s" % b, file=sys.stderr)
        levels = sum(len(p.levels) for p in packs)
        if problems or bad:
            print("make_levels: %d problem(s)" % (len(problems) + len(bad)), file=sys.stderr)
            return 1
        print("make_levels: %d packs, %d levels, fixtures: all as committed, all checks pass" % (len(packs), levels))
        return 0
    if problems:
        print("make_levels: not written: fix the problems above", file=sys.stderr)
        return 1
    write_files(ROOT, files)
    print("make_levels: wrote %d files" % len(files))
    return 0


if __name__ == "__main__":
    sys.exit(main())
