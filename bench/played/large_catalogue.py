# The 1,085 folder packs of bench/LargeCatalogue.h, written into a packs folder:
#   large_catalogue.py PACKS_FOLDER TILESET
import os, sys, shutil
root = sys.argv[1]
tiles = sys.argv[2]
def level(pack, lv):
    w, h = 32, 24
    rows = []
    for y in range(h):
        rows.append("[" + ",".join("0" if (x == 0 or y == 0 or x == w-1 or y == h-1 or (x*7 + y*3 + lv) % 11 == 0) else "4" for x in range(w)) + "]")
    grid = "[" + ",".join(rows) + "]"
    i = "p%d-level-%d" % (pack, lv)
    return ('{"format": "fyq-level", "version": 1, "id": "%s", "name": "Level %s", "edition": "1.0", "size": [32, 24], "grid": %s'
            ', "entities": [{"type": "ship", "pos": [160, 160], "dir": 64}, {"type": "drum", "pos": [1600, 1200]}]}\n') % (i, i, grid)
for p in range(1085):
    f = os.path.join(root, "pack-%d" % p); os.makedirs(f, exist_ok=True)
    open(os.path.join(f, "pack.json"), "w").write('{"format": "fyq-pack", "version": 1, "id": "large-%d", "title": "Pack %d", "edition": "1.0"}\n' % (p, p))
    shutil.copy(tiles, os.path.join(f, "classic.tiles.json"))
    for l in range(10 if p < 235 else 9):
        open(os.path.join(f, "level-%d.fyq.json" % l), "w").write(level(100000 + p, l))
