#!/usr/bin/python3
"""Draws Quorvane's built-in art and writes it into assets/art/.

  make_art.py                 write the files into assets/art/
  make_art.py --out DIR       write them into DIR instead
  make_art.py --check [DIR]   draw into a temporary folder and compare byte for
                              byte with DIR (default assets/art/); also re-check
                              what the game's self-tests measure on the sheet.
                              Exit status 0 when everything matches.

Outputs (one index map, every form cut from it):
  braxo.png, braxo.mask.png   the tile sheet as RGBA and its solidity mask
  braxo.bmp                   the same sheet as an 8-bit bottom-up DIB
  pack/                       tiles.png, objects.png, atlas.png and their
                              .mask.png, for a pack's own tileset
  icon.png, icon-48.png, icon-32.png, icon-16.png   the window icon
  drag-cursor.png             the camera-drag cursor (hot spot in its tEXt)
"""

import argparse
import os
import shutil
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from artlib import build, icons, lint  # noqa: E402
from artlib.imageio import bmp8_bytes, png_bytes  # noqa: E402
from artlib.palette import OPEN_FIRST, PALETTE  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_OUT = os.path.join(ROOT, "assets", "art")


def sheet_rgba(idx):
    pal = np.array(PALETTE.colours, dtype=np.uint8)
    rgba = np.zeros(idx.shape + (4,), dtype=np.uint8)
    rgba[:, :, :3] = pal[idx]
    rgba[:, :, 3] = np.where(idx == 0, 0, 255)
    return rgba


def mask_rgba(idx):
    """White and opaque where the sheet is solid (index below 200, the
    transparent index 0 included), opaque black where it is open."""
    m = np.zeros(idx.shape + (4,), dtype=np.uint8)
    solid = idx < OPEN_FIRST
    m[solid] = (255, 255, 255, 255)
    m[~solid] = (0, 0, 0, 255)
    return m


def outputs():
    """Every file as (relative path, bytes)."""
    sheet = build.build_sheet()
    idx = sheet.idx
    res, _ = lint.check_sheet(idx)
    bad = [r for r in res if not r[1]]
    if bad:
        for label, _, detail in bad:
            print("make_art: sheet check failed: %s %s" % (label, detail), file=sys.stderr)
        raise SystemExit(1)
    files = []
    rgba = sheet_rgba(idx)
    mask = mask_rgba(idx)
    files.append(("braxo.png", png_bytes(rgba)))
    files.append(("braxo.mask.png", png_bytes(mask)))
    files.append(("braxo.bmp", bmp8_bytes(idx, PALETTE.colours)))
    files.append(("pack/atlas.png", png_bytes(rgba)))
    files.append(("pack/atlas.mask.png", png_bytes(mask)))
    files.append(("pack/tiles.png", png_bytes(rgba[:256])))
    files.append(("pack/tiles.mask.png", png_bytes(mask[:256])))
    files.append(("pack/objects.png", png_bytes(rgba[256:])))
    files.append(("pack/objects.mask.png", png_bytes(mask[256:])))
    files.append(("icon.png", png_bytes(icons.icon_rgba(256))))
    for size in (48, 32, 16):
        files.append(("icon-%d.png" % size, png_bytes(icons.icon_rgba(size))))
    hx, hy = icons.CURSOR_HOTSPOT
    files.append(("drag-cursor.png", png_bytes(icons.cursor_rgba(), text=[("Hotspot", "%d,%d" % (hx, hy))])))
    return files, idx


def write(out_dir):
    files, _ = outputs()
    for rel, data in files:
        path = os.path.join(out_dir, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return files


def decoded_checks(files, idx):
    """Decode what was written, the way the game's two loaders do, and compare."""
    from io import BytesIO

    from PIL import Image

    got = dict(files)
    res = []
    png = np.asarray(Image.open(BytesIO(got["braxo.png"])).convert("RGBA")).astype(np.int64)
    msk = np.asarray(Image.open(BytesIO(got["braxo.mask.png"])).convert("RGBA")).astype(np.int64)
    bmp = Image.open(BytesIO(got["braxo.bmp"]))
    res.append(("the BMP is 8-bit and palette-indexed", bmp.mode == "P"))
    bidx = np.asarray(bmp).astype(np.int64)
    res.append(("the BMP holds the index map", bidx.shape == idx.shape and (bidx == idx).all()))
    pal = bmp.getpalette()[:768]
    pal = np.array(pal, dtype=np.int64).reshape(256, 3)
    b_rgb = pal[bidx]
    b_alpha = np.where(bidx == 0, 0, 255)
    b_solid = bidx < 200
    p_solid = (msk[:, :, 3] >= 128) & (msk[:, :, 0] + msk[:, :, 1] + msk[:, :, 2] >= 384)
    res.append(("PNG and BMP agree on every colour", (png[:, :, :3] == b_rgb).all()))
    res.append(("PNG and BMP agree on every alpha", (png[:, :, 3] == b_alpha).all()))
    res.append(("PNG mask and BMP agree on solidity", (p_solid == b_solid).all()))
    tiles = np.asarray(Image.open(BytesIO(got["pack/tiles.png"])).convert("RGBA"))
    objs = np.asarray(Image.open(BytesIO(got["pack/objects.png"])).convert("RGBA"))
    res.append(("pack images stack into the atlas",
                (np.concatenate([tiles, objs]) == png).all() and got["pack/atlas.png"] == got["braxo.png"]))
    return res


def check(ref_dir):
    tmp = tempfile.mkdtemp(prefix="quorvane-art-")
    failed = passed = 0
    try:
        files = write(tmp)
        _, idx = outputs()
        for rel, data in files:
            ref = os.path.join(ref_dir, rel)
            ok = os.path.isfile(ref) and open(ref, "rb").read() == data
            print("[%s] %s is what the generator makes" % ("PASS" if ok else "FAIL", rel))
            passed += ok
            failed += not ok
        res, _ = lint.check_sheet(idx)
        for label, ok, detail in res + [(l, o, "") for l, o in decoded_checks(files, idx)]:
            print("[%s] %s%s" % ("PASS" if ok else "FAIL", label, (" (%s)" % detail) if detail else ""))
            passed += ok
            failed += not ok
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=DEFAULT_OUT)
    ap.add_argument("--check", nargs="?", const=DEFAULT_OUT, default=None, metavar="DIR")
    args = ap.parse_args()
    if args.check is not None:
        return check(args.check)
    files = write(args.out)
    for rel, data in files:
        print("%-24s %7d bytes" % (rel, len(data)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
