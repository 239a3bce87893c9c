#!/usr/bin/env python3
"""Writes the fuzz harnesses' seed corpus (fuzz/corpus/<harness>/): small valid inputs of each
format, and the hostile inputs that once broke a reader, kept as regression seeds."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "fuzz", "corpus")


def put(harness, name, data):
    folder = os.path.join(OUT, harness)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def asset(path):
    with open(os.path.join(ROOT, path), "rb") as f:
        return f.read()


def adler32(data):
    return zlib.adler32(data) & 0xFFFFFFFF


def pack(entries):
    """An archive storing every (name, bytes) as it is."""
    body = b""
    placed = []
    for name, data in entries:
        placed.append((name.encode(), 24 + len(body), data))
        body += data
    index = b""
    for name, offset, data in placed:
        index += struct.pack("<I", len(name)) + name
        index += struct.pack("<IIIII", offset, len(data), len(data), 0, adler32(data))
    header = b"FYQPACK\0" + struct.pack("<IIII", 1, len(entries), 24 + len(body), 0)
    return header + body + index


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png(width, height, colour, depth, raw, extra=b""):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", zlib.compress(raw)) +
            chunk(b"IEND", b""))


def bmp8(width, height, palette, rows):
    stride = (width + 3) // 4 * 4
    bits = b"".join(bytes(r) + b"\0" * (stride - width) for r in reversed(rows))
    table = b"".join(struct.pack("<BBBB", c & 0xFF, (c >> 8) & 0xFF, c >> 16, 0) for c in palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(bits), 2835, 2835, len(palette), 0)
    offset = 14 + len(info) + len(table)
    return b"BM" + struct.pack("<IHHI", offset + len(bits), 0, 0, offset) + info + table + bits


def version_section(translations, strings):
    out = b"FYQVER01" + struct.pack("<8H", 1, 1, 113, 0, 1, 1, 113, 0)
    out += struct.pack("<H", len(translations)) + b"".join(struct.pack("<HH", l, c) for l, c in translations)
    out += struct.pack("<H", len(strings))
    for key, value in strings:
        out += struct.pack("<H", len(key)) + key.encode() + struct.pack("<H", len(value)) + value.encode()
    return out


def main():
    if os.path.isdir(OUT):
        shutil.rmtree(OUT)
    level = asset("assets/packs/quorvane/rock-garden.fyq.json")
    manifest = asset("assets/packs/quorvane/pack.json")
    tileset = asset("tests/fixtures/content/rich.tiles.json")

    # Packs: a small real one, one blob named by many records, and many empty level entries
    # (the full-size case, 100,000 entries, is a unit test).
    small = pack([("pack.json", manifest), ("rock-garden.fyq.json", level), ("note.txt", b"hello")])
    put("content_pack_archive", "small.fyqpack", small)
    put("content_pack_listing", "small.fyqpack", small)
    # Three records naming one blob.
    shared = pack([("a", b"x" * 64), ("b", b""), ("c", b"")])
    blob = struct.pack("<IIIII", 24, 64, 64, 0, adler32(b"x" * 64))
    empty = struct.pack("<IIIII", 88, 0, 0, 0, 1)
    put("content_pack_archive", "overlapping-records.fyqpack", shared.replace(b"b" + empty, b"b" + blob)
        .replace(b"c" + empty, b"c" + blob))
    many = pack([("%06d.fyq.json" % i, b"") for i in range(300)])
    put("content_pack_listing", "many-empty-levels.fyqpack", many)
    put("content_pack_archive", "many-empty-levels.fyqpack", many)

    put("foundation_json", "manifest.json", manifest)
    put("foundation_json", "scalars.json", b'[1, -2.5e300, "a\\u00e9\\ud83d\\ude00", true, null, {"k": {}}]')
    put("foundation_json", "deep.json", b"[" * 2000 + b"]" * 2000)
    put("content_level_document", "rock-garden.fyq.json", level)
    put("content_tileset_document", "rich.tiles.json", tileset)
    put("content_tileset_document", "classic.tiles.json", asset("assets/packs/clockwork/classic.tiles.json"))

    put("audio_wave", "menu-move.wav", asset("assets/sounds/menu-move.wav"))
    put("audio_wave", "empty-data.wav", b"RIFF" + struct.pack("<I", 36) + b"WAVEfmt " +
        struct.pack("<IHHIIHH", 16, 1, 1, 22050, 22050, 1, 8) + b"data" + struct.pack("<I", 0))

    put("platform_png", "rgba-2x2.png", png(2, 2, 6, 8, b"\0" + b"\x10\x20\x30\xff" * 2 + b"\0" + b"\x80" * 8))
    put("platform_png", "palette-1bit.png", png(8, 1, 3, 1, b"\0\xa5", chunk(b"PLTE", b"\0\0\0\xff\xff\xff") +
                                                 chunk(b"tRNS", b"\0")))
    put("platform_png", "grey16.png", png(3, 1, 0, 16, b"\0" + bytes(range(6))))
    # 41 bytes: a header, then a text chunk declaring half a gigabyte that never comes.
    bomb = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 6, 0, 0, 0))
    put("platform_png", "text-chunk-bomb.png", bomb + struct.pack(">I", 0x2300000D) + b"tEXt")
    put("platform_png", "gigapixel.png", png(16384, 16384, 0, 8, b"\0" * 16))

    put("platform_bitmap8", "3x2.bmp", bmp8(3, 2, [0, 0xFF0000, 0xFF00, 0xFF], [[0, 1, 2], [3, 2, 1]]))

    section = version_section([(0x0409, 0x04B0)], [("ProductName", "Quorvane"), ("ProductVersion", "1.1.113")])
    put("platform_version_section", "game.section", section)
    # 12 KB that once took seconds and hundreds of MB to read.
    put("platform_version_section", "translations-times-strings.section",
        version_section([(i, 0x04B0) for i in range(1000)], [("S%d" % i, "") for i in range(1000)]))
    with tempfile.TemporaryDirectory() as scratch:
        source = os.path.join(scratch, "tiny.c")
        obj = os.path.join(scratch, "tiny.o")
        data = os.path.join(scratch, "section.bin")
        with open(source, "w") as f:
            f.write("int tiny;\n")
        with open(data, "wb") as f:
            f.write(section)
        subprocess.run(["cc", "-c", "-o", obj, source], check=True)
        subprocess.run(["objcopy", "--add-section", ".fyq.version=" + data, "--strip-all", obj], check=True)
        with open(obj, "rb") as f:
            put("platform_version_section", "tiny-with-section.o", f.read())
    return 0


if __name__ == "__main__":
    sys.exit(main())
