"""Byte-stable writers for PNG (RGBA, greyscale) and 8-bit BMP."""

import struct
import zlib

import numpy as np

_PNG_SIG = b"\x89PNG\r\n\x1a\n"


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def _filter_rows(raw, bpp):
    """Per-row filter choice by the usual minimum-sum-of-absolutes rule.

    Deterministic: integer maths only, ties go to the lower filter number.
    """
    h, stride = raw.shape
    out = bytearray()
    prev = np.zeros(stride, dtype=np.int32)
    for y in range(h):
        cur = raw[y].astype(np.int32)
        left = np.concatenate([np.zeros(bpp, np.int32), cur[:-bpp]])
        upleft = np.concatenate([np.zeros(bpp, np.int32), prev[:-bpp]])
        cands = []
        cands.append(cur)
        cands.append((cur - left) & 0xFF)
        cands.append((cur - prev) & 0xFF)
        cands.append((cur - ((left + prev) >> 1)) & 0xFF)
        p = left + prev - upleft
        pa = np.abs(p - left)
        pb = np.abs(p - prev)
        pc = np.abs(p - upleft)
        pred = np.where((pa <= pb) & (pa <= pc), left, np.where(pb <= pc, prev, upleft))
        cands.append((cur - pred) & 0xFF)
        best, best_cost = 0, None
        for i, c in enumerate(cands):
            signed = np.where(c > 127, 256 - c, c)
            cost = int(signed.sum())
            if best_cost is None or cost < best_cost:
                best, best_cost = i, cost
        out.append(best)
        out += cands[best].astype(np.uint8).tobytes()
        prev = cur
    return bytes(out)


def png_bytes(pixels, text=None):
    """PNG of an (h, w, 4) RGBA or (h, w) grey uint8 array.

    Fixed settings: 8 bits per channel, no interlace, zlib level 9, and no
    chunk that carries a time, a gamma or anything from the host. An optional
    list of (keyword, text) pairs becomes tEXt chunks.
    """
    arr = np.ascontiguousarray(pixels, dtype=np.uint8)
    if arr.ndim == 2:
        h, w = arr.shape
        colour, bpp = 0, 1
    elif arr.ndim == 3 and arr.shape[2] == 4:
        h, w, _ = arr.shape
        colour, bpp = 6, 4
    elif arr.ndim == 3 and arr.shape[2] == 3:
        h, w, _ = arr.shape
        colour, bpp = 2, 3
    else:
        raise ValueError("unsupported pixel array shape %r" % (arr.shape,))
    raw = arr.reshape(h, w * bpp)
    data = zlib.compress(_filter_rows(raw, bpp), 9)
    ihdr = struct.pack(">IIBBBBB", w, h, 8, colour, 0, 0, 0)
    out = _PNG_SIG + _chunk(b"IHDR", ihdr)
    for key, value in text or []:
        out += _chunk(b"tEXt", key.encode("latin-1") + b"\0" + value.encode("latin-1"))
    out += _chunk(b"IDAT", data) + _chunk(b"IEND", b"")
    return out


def bmp8_bytes(indices, palette):
    """Uncompressed 8-bit DIB: BITMAPFILEHEADER, BITMAPINFOHEADER, a full
    256-entry colour table, rows bottom-up and padded to 4 bytes."""
    idx = np.ascontiguousarray(indices, dtype=np.uint8)
    h, w = idx.shape
    stride = (w + 3) & ~3
    table = bytearray()
    for i in range(256):
        r, g, b = palette[i] if i < len(palette) else (0, 0, 0)
        table += bytes((b, g, r, 0))
    rows = bytearray()
    pad = bytes(stride - w)
    for y in range(h - 1, -1, -1):
        rows += idx[y].tobytes() + pad
    offset = 14 + 40 + len(table)
    size = offset + len(rows)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(rows), 2835, 2835, 256, 0)
    head = struct.pack("<2sIHHI", b"BM", size, 0, 0, offset)
    return head + info + bytes(table) + bytes(rows)
