#!/usr/bin/python3
"""Converts a standard MIDI file into the game's "MIDS" music resource.

    midi_to_mids.py IN.mid OUT.mids      convert (the build runs this)
    midi_to_mids.py --verify FILE.mids   read a MIDS file back the way the game does
    midi_to_mids.py --self-test          convert small hand-made files and check them

The MIDS bytes, little-endian throughout:

    "RIFF" size "MIDS"
      "fmt " 12: time division (ticks per quarter), maximum buffer, flags
      "data" n : block count, then per block:
                 start tick, byte count, that many bytes of events

Flags is 1: events carry no stream id, so each one is a delta (ticks since the
previous event of the whole stream, across block boundaries) and an event word.
The event word's top byte is its kind: 0 a short MIDI message (status, data1 << 8,
data2 << 16), 1 a tempo in microseconds per quarter (low 24 bits), 2 nothing;
with the top bit set it is a long message whose low 24 bits give the length of
the bytes that follow, padded to a multiple of 4. A block's start tick is the
stream time its first delta counts from.

The game expands every 8-byte event to 12 bytes when it loads a block, so the
maximum buffer is kept at least one and a half times the largest block.

Controller 11, "reset all controllers" (121) and reset SysEx messages are left
out with a warning: the game sets controller 11 on every channel for the
player's music volume, and any of those would undo it. When the file ends
(its end-of-track) after its last event, a do-nothing event is put there so
that a looping tune keeps its full length.
"""

import struct
import sys

MEVT_SHORTMSG = 0x00
MEVT_TEMPO = 0x01
MEVT_NOP = 0x02
MEVT_F_LONG = 0x80000000

BLOCK_BYTES = 2048          # event bytes per block as stored
MIN_BUFFER = 4096           # maximum buffer written to "fmt "

RESET_SYSEX = (
    bytes.fromhex("F07E7F0901F7"),                  # GM system on
    bytes.fromhex("F07E7F0903F7"),                  # GM2 system on
    bytes.fromhex("F07E7F0902F7"),                  # GM system off
    bytes.fromhex("F04110421240007F0041F7"),        # GS reset
    bytes.fromhex("F043104C00007E00F7"),            # XG system on
)


class MidiError(Exception):
    pass


# --------------------------------------------------------------------------
# Reading a standard MIDI file
# --------------------------------------------------------------------------

def _varlen(data, pos, end):
    value = 0
    for _ in range(4):
        if pos >= end:
            raise MidiError("a track ends inside a delta time or length")
        b = data[pos]
        pos += 1
        value = (value << 7) | (b & 0x7F)
        if not b & 0x80:
            return value, pos
    raise MidiError("a variable-length number is longer than four bytes")


def parse_smf(data):
    """Returns (division, events, end tick). Events are (tick, kind, payload) in
    play order: kind "short" (status, d1, d2), "sysex" (bytes), "meta" (type, bytes)."""
    if len(data) < 14 or data[:4] != b"MThd":
        raise MidiError("not a standard MIDI file (no MThd header)")
    hlen = struct.unpack(">I", data[4:8])[0]
    if hlen < 6 or 8 + hlen > len(data):
        raise MidiError("the MThd header is too short")
    fmt, ntracks, division = struct.unpack(">HHH", data[8:14])
    if fmt not in (0, 1):
        raise MidiError("format %d files are not supported (only 0 and 1)" % fmt)
    if division & 0x8000:
        raise MidiError("SMPTE time division is not supported")
    if division == 0:
        raise MidiError("the time division is 0")

    merged = []
    end_tick = 0
    pos = 8 + hlen
    found = 0
    while found < ntracks:
        if pos + 8 > len(data):
            raise MidiError("the file holds %d of its %d tracks" % (found, ntracks))
        cid = data[pos:pos + 4]
        clen = struct.unpack(">I", data[pos + 4:pos + 8])[0]
        body, end = pos + 8, pos + 8 + clen
        if end > len(data):
            raise MidiError("a chunk runs past the end of the file")
        pos = end
        if cid != b"MTrk":
            continue                      # unknown chunks are skipped, as the format allows
        track = found
        found += 1
        tick, p, running, seq = 0, body, 0, 0
        while p < end:
            delta, p = _varlen(data, p, end)
            tick += delta
            if p >= end:
                raise MidiError("track %d ends inside an event" % track)
            status = data[p]
            if status == 0xFF:
                if p + 2 > end:
                    raise MidiError("track %d ends inside a meta event" % track)
                mtype = data[p + 1]
                n, p = _varlen(data, p + 2, end)
                if p + n > end:
                    raise MidiError("a meta event runs past its track")
                payload = bytes(data[p:p + n])
                p += n
                if mtype == 0x2F:
                    end_tick = max(end_tick, tick)
                    break
                merged.append((tick, track, seq, "meta", (mtype, payload)))
            elif status in (0xF0, 0xF7):
                n, p = _varlen(data, p + 1, end)
                if p + n > end:
                    raise MidiError("a SysEx event runs past its track")
                payload = bytes(data[p:p + n])
                p += n
                running = 0
                merged.append((tick, track, seq, "sysex",
                               (b"\xF0" + payload) if status == 0xF0 else payload))
            else:
                if status & 0x80:
                    if status >= 0xF0:
                        raise MidiError("track %d holds a system message 0x%02X a file may not" % (track, status))
                    running = status
                    p += 1
                elif not running:
                    raise MidiError("track %d starts with data and no status" % track)
                kind = running & 0xF0
                need = 1 if kind in (0xC0, 0xD0) else 2
                if p + need > end:
                    raise MidiError("track %d ends inside a channel message" % track)
                d1 = data[p]
                d2 = data[p + 1] if need == 2 else 0
                if d1 & 0x80 or d2 & 0x80:
                    raise MidiError("track %d has a data byte above 127" % track)
                p += need
                merged.append((tick, track, seq, "short", (running, d1, d2)))
            seq += 1
            end_tick = max(end_tick, tick)
    merged.sort(key=lambda e: (e[0], e[1], e[2]))
    return division, [(t, k, v) for t, _, _, k, v in merged], end_tick


# --------------------------------------------------------------------------
# Writing MIDS
# --------------------------------------------------------------------------

def _stream_events(events, end_tick, warn):
    """(tick, event word, parameter bytes) for what the game should play."""
    out = []
    dropped = {}
    for tick, kind, value in events:
        if kind == "short":
            status, d1, d2 = value
            if status & 0xF0 == 0xB0 and d1 in (11, 121):
                what = "controller %d" % d1
                dropped[what] = dropped.get(what, 0) + 1
                continue
            out.append((tick, (MEVT_SHORTMSG << 24) | status | (d1 << 8) | (d2 << 16), b""))
        elif kind == "meta":
            mtype, payload = value
            if mtype == 0x51 and len(payload) == 3:
                out.append((tick, (MEVT_TEMPO << 24) | int.from_bytes(payload, "big"), b""))
        elif kind == "sysex":
            if value in RESET_SYSEX:
                dropped["reset SysEx"] = dropped.get("reset SysEx", 0) + 1
                continue
            if len(value) >= 1 << 24:
                raise MidiError("a SysEx message is too long")
            out.append((tick, MEVT_F_LONG | len(value), value))
    for what, count in sorted(dropped.items()):
        warn("left out %d %s message%s: the game's music volume is controller 11"
             % (count, what, "" if count == 1 else "s"))
    last = out[-1][0] if out else 0
    if end_tick > last or not out:
        out.append((end_tick, MEVT_NOP << 24, b""))
    return out


def _pad4(b):
    return b + b"\0" * (-len(b) % 4)


def convert(smf, block_bytes=BLOCK_BYTES, warn=None):
    """Standard MIDI file bytes -> MIDS resource bytes."""
    if warn is None:
        def warn(msg):
            sys.stderr.write("midi_to_mids: " + msg + "\n")
    division, events, end_tick = parse_smf(smf)
    stream = _stream_events(events, end_tick, warn)

    blocks = []          # (start tick, bytes, expanded size)
    cur, cur_expanded, base, prev = bytearray(), 0, 0, 0
    for tick, word, params in stream:
        params = _pad4(params)
        rec = struct.pack("<II", tick - prev, word) + params
        if cur and len(cur) + len(rec) > block_bytes:
            blocks.append((base, bytes(cur), cur_expanded))
            cur, cur_expanded, base = bytearray(), 0, prev
        cur += rec
        cur_expanded += 12 + len(params)
        prev = tick
    if cur:
        blocks.append((base, bytes(cur), cur_expanded))

    max_buffer = max([MIN_BUFFER] + [e for _, _, e in blocks])
    max_buffer = (max_buffer + 3) & ~3
    body = struct.pack("<I", len(blocks))
    for start, data, _ in blocks:
        body += struct.pack("<II", start, len(data)) + data
    fmt = struct.pack("<III", division, max_buffer, 1)
    form = b"MIDS" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(body)) + body
    return b"RIFF" + struct.pack("<I", len(form)) + form


# --------------------------------------------------------------------------
# Reading MIDS back, with the game's rules
# --------------------------------------------------------------------------

def _chunks(data, pos, end):
    while pos + 8 <= end:
        cid = data[pos:pos + 4]
        n = struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if pos + 8 + n > end:
            raise MidiError("chunk %r runs past its form" % cid)
        yield cid, pos + 8, n
        pos += 8 + n + (n & 1)


def verify(mids):
    """Reads the resource as the game's loader does; returns a one-line summary
    or raises MidiError."""
    if len(mids) < 12 or mids[:4] != b"RIFF" or mids[8:12] != b"MIDS":
        raise MidiError("not a RIFF MIDS form")
    end = 8 + struct.unpack("<I", mids[4:8])[0]
    if end > len(mids):
        raise MidiError("the RIFF size runs past the end of the bytes")
    fmt = data = None
    for cid, at, n in _chunks(mids, 12, end):
        if cid == b"fmt " and fmt is None:
            if n < 12:
                raise MidiError("the fmt chunk is shorter than 12 bytes")
            fmt = struct.unpack("<III", mids[at:at + 12])
        elif cid == b"data" and data is None:
            data = (at, n)
    if fmt is None or data is None:
        raise MidiError("no fmt or no data chunk")
    division, max_buffer, flags = fmt
    at, n = data
    if n < 4:
        raise MidiError("the data chunk has no block count")
    count = struct.unpack("<I", mids[at:at + 4])[0]
    p, stop = at + 4, at + n
    events = ticks = 0
    first_word = None
    for b in range(count):
        if p + 8 > stop:
            raise MidiError("block %d has no head" % b)
        _, size = struct.unpack("<II", mids[p:p + 8])
        p += 8
        if p + size > stop:
            raise MidiError("block %d runs past the data" % b)
        if flags & 1:
            if size % 4:
                raise MidiError("block %d's size is not a multiple of 4" % b)
            q, room = p, 0
            while q < p + size:
                if q + 8 > p + size:
                    raise MidiError("block %d ends inside an event" % b)
                delta, word = struct.unpack("<II", mids[q:q + 8])
                extra = (((word & 0xFFFFFF) + 3) & ~3) if word & MEVT_F_LONG else 0
                if q + 8 + extra > p + size:
                    raise MidiError("block %d's long event runs past it" % b)
                room += 12 + extra
                if room > max_buffer:
                    raise MidiError("block %d does not fit the maximum buffer once expanded" % b)
                if first_word is None:
                    first_word = word
                if not word & MEVT_F_LONG and word >> 24 == MEVT_SHORTMSG:
                    status, d1 = word & 0xFF, (word >> 8) & 0xFF
                    if status & 0xF0 == 0xB0 and d1 in (11, 121):
                        raise MidiError("the stream sends controller %d" % d1)
                events += 1
                ticks += delta
                q += 8 + extra
        elif size > max_buffer:
            raise MidiError("block %d is larger than the maximum buffer" % b)
        p += size
    if first_word is None or first_word >> 24 != MEVT_TEMPO:
        tempo_note = "; its first event is not a tempo"
    else:
        tempo_note = ""
    return ("MIDS: %d ticks per quarter, %d blocks, %d events over %d ticks, "
            "maximum buffer %d%s" % (division, count, events, ticks, max_buffer, tempo_note))


def decode(mids):
    """The stream as (absolute tick, event word, parameters), block heads checked."""
    verify(mids)
    p = 12
    for cid, at, n in _chunks(mids, 12, len(mids)):
        if cid == b"data":
            p = at
            break
    count = struct.unpack("<I", mids[p:p + 4])[0]
    p += 4
    out, now = [], 0
    for _ in range(count):
        start, size = struct.unpack("<II", mids[p:p + 8])
        if start != now:
            raise MidiError("a block starts at tick %d, not %d" % (start, now))
        q, p = p + 8, p + 8 + size
        while q < p:
            delta, word = struct.unpack("<II", mids[q:q + 8])
            extra = (((word & 0xFFFFFF) + 3) & ~3) if word & MEVT_F_LONG else 0
            now += delta
            out.append((now, word, mids[q + 8:q + 8 + (word & 0xFFFFFF if extra else 0)]))
            q += 8 + extra
    return out


def self_test():
    """Small hand-made files through the converter; returns a list of failures."""
    def trk(body):
        return b"MTrk" + struct.pack(">I", len(body)) + body

    def smf(fmt, division, *tracks):
        return b"MThd" + struct.pack(">IHHH", 6, fmt, len(tracks), division) + b"".join(trk(t) for t in tracks)

    fails = []

    def expect(what, got, want):
        if got != want:
            fails.append("%s: got %r, want %r" % (what, got, want))

    # Format 0, running status, a note-on of velocity 0 as the note-off, an end after the last note.
    t0 = (b"\x00\xFF\x51\x03\x07\xA1\x20"           # tempo 500000
          b"\x00\x90\x3C\x64" b"\x60\x3C\x00"          # C4 on, 96 ticks later off (running status)
          b"\x00\xB0\x0B\x50"                          # controller 11: must go
          b"\x00\xF0\x05\x7E\x7F\x09\x01\xF7"           # GM system on: must go
          b"\x00\xF0\x03\x43\x12\xF7"                   # some other SysEx: kept, long
          b"\x81\x00\xFF\x2F\x00")                     # end of track at 96 + 128
    warnings = []
    ev = decode(convert(smf(0, 96, t0), warn=warnings.append))
    expect("format 0 events", [(t, w) for t, w, _ in ev],
           [(0, 0x0107A120), (0, 0x00643C90), (96, 0x00003C90), (96, 0x80000004), (224, 0x02000000)])
    expect("long parameters", ev[3][2], b"\xF0\x43\x12\xF7")
    expect("warnings", len(warnings), 2)

    # Format 1: tracks merged by time, earlier tracks first at one tick.
    a = b"\x00\xFF\x51\x03\x09\x27\xC0" b"\x00\xFF\x2F\x00"
    b_ = b"\x00\xC1\x26" b"\x83\x60\x91\x28\x50" b"\x83\x60\x81\x28\x40" b"\x00\xFF\x2F\x00"
    ev = decode(convert(smf(1, 480, a, b_)))
    expect("format 1 events", [(t, w) for t, w, _ in ev],
           [(0, 0x010927C0), (0, 0x000026C1), (480, 0x00502891), (960, 0x00402881)])

    # Many events: several blocks, deltas running on across them, the buffer rule kept.
    body = b"\x00\xFF\x51\x03\x07\xA1\x20" + b"".join(
        b"\x0A\x99\x2A\x40" + b"\x0A\x89\x2A\x40" for _ in range(700)) + b"\x00\xFF\x2F\x00"
    mids = convert(smf(0, 480, body))
    ev = decode(mids)
    expect("long stream events", len(ev), 1401)
    expect("long stream end", ev[-1][0], 14000)
    blocks = struct.unpack("<I", mids[40:44])[0]
    if blocks < 6:
        fails.append("a long stream should take several blocks, took %d" % blocks)

    for bad, why in ((b"MThd" + struct.pack(">IHHH", 6, 2, 0, 96), "format 2"),
                     (smf(0, 0xE728, t0), "SMPTE"), (b"RIFF", "not MIDI"),
                     (smf(0, 96, b"\x00\x3C\x64"), "data without status")):
        try:
            convert(bad)
            fails.append("%s was converted" % why)
        except MidiError:
            pass
    return fails


def main(argv):
    try:
        if argv == ["--self-test"]:
            fails = self_test()
            for f in fails:
                print("FAIL " + f)
            print("midi_to_mids self-test: %d failure(s)" % len(fails))
            return 1 if fails else 0
        if len(argv) == 2 and argv[0] == "--verify":
            with open(argv[1], "rb") as f:
                print(verify(f.read()))
            return 0
        if len(argv) != 2 or argv[0].startswith("-"):
            sys.stderr.write("usage: midi_to_mids.py IN.mid OUT.mids | --verify FILE.mids | --self-test\n")
            return 2
        with open(argv[0], "rb") as f:
            mids = convert(f.read())
        verify(mids)
        with open(argv[1], "wb") as f:
            f.write(mids)
        return 0
    except (OSError, MidiError) as e:
        sys.stderr.write("midi_to_mids: %s\n" % e)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
