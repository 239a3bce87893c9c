#!/usr/bin/env python3
"""Writes the fuzz harnesses' seed corpus (fuzz/corpus/<harness>/): small valid inputs of each
format, and the hostile inputs that once broke a reader, kept as regression seeds.
  make_corpus.py [fuzz build folder]
Runs of a real level come from the verify-mode harness of the fuzz build (default build-fuzz/);
without it those seeds are kept as they are."""
import base64
import json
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


def ghost(meta, steps, seats=None, hashes=True):
    """A ghost archive: its header, inputs, poses that creep along, world hashes, seat tracks."""
    inputs = bytes(i % 16 for i in range(steps))
    poses = b""
    for i in range(steps + 1):
        first = i == 0
        # Differences from the previous pose in 1/64: x, y (4 bytes), heading (2), tow likewise, flags.
        poses += struct.pack("<iihiihB", 6400 if first else 24, 12800 if first else -7,
                             16 if first else 3, 8960 if first else 24, 12608 if first else -7, 0, i % 3)
    entries = [("meta.json", json.dumps(dict(meta, steps=steps)).encode()), ("inputs.bin", inputs),
               ("poses.bin", poses)]
    if hashes and steps >= 32:
        entries.append(("hashes.bin", b"".join(struct.pack("<I", 0x01020304 * (k + 1) & 0xFFFFFFFF)
                                               for k in range(steps // 32))))
    if seats:
        entries.append(("seats.bin", b"".join(inputs if k == meta["seat"] else bytes([7]) * steps
                                              for k in range(seats))))
    return pack(entries)


def status(code):
    """The two bytes the server-answer harnesses read as a status."""
    return bytes([(code - 100) // 4, (code - 100) % 4])


def compact(path):
    """A document of the sources as compact JSON: more of it fits in a fuzzed input."""
    return json.dumps(json.loads(asset(path)), separators=(",", ":")).encode()


def level_world_seeds():
    """Levels of every built-in pack, each with its own pack's tileset after a zero byte, one
    with none (the built-in tileset), and levels that once aborted the game."""
    for pack, level in [("quorvane", "rock-garden"), ("quorvane", "breakup"), ("clockwork", "cogworks"),
                        ("clockwork", "belt-salvage"), ("deepfield", "whirlpool"), ("deepfield", "undertow"),
                        ("deepfield", "geyser-field"), ("deepfield", "steam-vents"), ("reactor", "cracked-casks")]:
        tileset = compact("assets/packs/%s/classic.tiles.json" % pack)
        put("app_level_world", "%s.fyq.json" % level,
            compact("assets/packs/%s/%s.fyq.json" % (pack, level)) + b"\0" + tileset)
    put("app_level_world", "classic-tileset.fyq.json", compact("assets/packs/quorvane/rock-garden.fyq.json"))
    # Two rivers at the far corners of the numbers a level holds: a grid over both took all memory.
    far = json.loads(asset("assets/packs/deepfield/meltwater.fyq.json"))
    far["entities"] += [{"type": "river", "pos": [-2000000000, -2000000000]},
                        {"type": "river", "pos": [2000000000, 2000000000]}]
    rivers = compact("assets/packs/deepfield/classic.tiles.json")
    put("app_level_world", "far-rivers.fyq.json", json.dumps(far, separators=(",", ":")).encode() + b"\0" + rivers)
    # The same within reach of the plane, far apart.
    apart = json.loads(asset("assets/packs/deepfield/meltwater.fyq.json"))
    apart["entities"] += [{"type": "river", "pos": [-65536, -65536]}, {"type": "river", "pos": [67839, 66687]}]
    put("app_level_world", "apart-rivers.fyq.json", json.dumps(apart, separators=(",", ":")).encode() + b"\0" + rivers)
    # The numbers a tileset takes without a bound, each at an end, one kind a seed.
    most = 2147483647

    def extreme(name, pack, level, change):
        tileset = json.loads(asset("assets/packs/%s/classic.tiles.json" % pack))
        for o in tileset["objects"]:
            change(o)
        put("app_level_world", "extreme-%s.fyq.json" % name, compact("assets/packs/%s/%s.fyq.json" % (pack, level)) +
            b"\0" + json.dumps(tileset, separators=(",", ":")).encode())

    def emitters(o):
        for member in ("burst", "vent", "flow"):
            sets = o.get(member, {}) if member == "burst" else o.get(member, {}).get("emit", {})
            for row in sets.values():
                row.update({"count": most, "size": 1e300, "endSize": 1e300, "speed": 1e300, "life": 1e300,
                            "drag": -1e300})

    def vents(o):
        if "vent" in o:
            o["vent"].update({"reach": 1e300, "spread": 1e300, "push": 1e300, "mouth": [most, -most]})

    def bodies(o):
        o.update({"mass": 1e-300, "rotFriction": 1e300, "inset": most, "toughness": 0, "minFragment": 1,
                  "breakSpeed": 0, "surface": {"restitution": 1e300, "friction": 1e300, "spin": 1e300}})

    def motion(o):
        if "motion" in o:
            o["motion"].update({"period": 1e-300, "amplitude": 1e300})

    def fast_particles(o):
        for member in ("burst", "vent", "flow"):
            sets = o.get(member, {}) if member == "burst" else o.get(member, {}).get("emit", {})
            for row in sets.values():
                row.update({"count": most, "size": 64, "endSize": 64, "speed": 64, "life": 1e300, "drag": 0})

    def vent_times(o):
        if "vent" in o:
            o["vent"].update({"every": 1e300, "rest": 0, "warn": 100, "blow": 1e299})

    extreme("emitters", "deepfield", "geyser-field", emitters)
    extreme("vents", "deepfield", "steam-vents", vents)
    extreme("bodies", "quorvane", "breakup", bodies)
    extreme("motion", "clockwork", "cogworks", motion)
    # As many particles as there is room for, as fast as a pack likes and never slowing or dying:
    # every one of them was cast along the rock for hundreds of pixels a step.
    extreme("fast-particles", "deepfield", "geyser-field", fast_particles)
    # Times past any whole number of ms: the vents blow from the start and for ever.
    extreme("vent-times", "deepfield", "steam-vents", vent_times)
    # As many of a kind as a level may place, and levels past that, which are refused in words: a
    # thousand rivers on one spot took seconds a step to fly. The things stand in the open (the
    # benchmarks fly the dearest places).
    state = [2024]

    def floor_spot(doc):
        """A spot on a floor cell of the level, from a generator of the corpus's own."""
        floor = [(x, y) for y, row in enumerate(doc["grid"]) for x, tile in enumerate(row) if tile == 4]
        state[0] = (state[0] * 1664525 + 1013904223) % 2 ** 32
        x, y = floor[(state[0] >> 8) % len(floor)]
        return [x * 64 + 32, y * 64 + 32]

    def crowded(name, pack, level, things, tileset=True):
        doc = json.loads(asset("assets/packs/%s/%s.fyq.json" % (pack, level)))
        doc["entities"] += things(doc)
        text = json.dumps(doc, separators=(",", ":")).encode()
        if tileset:
            text += b"\0" + compact("assets/packs/%s/classic.tiles.json" % pack)
        put("app_level_world", "%s.fyq.json" % name, text)

    def rocks(count):
        return lambda doc: [{"type": "rock", "pos": floor_spot(doc)} for _ in range(count)]

    def at_one_spot(kind, count):
        return lambda doc: [{"type": kind, "pos": [416, 928]} for _ in range(count)]

    crowded("most-bodies", "quorvane", "rock-garden", rocks(252), tileset=False)
    crowded("too-many-bodies", "quorvane", "rock-garden", rocks(253), tileset=False)
    crowded("most-rivers-at-a-spot", "deepfield", "meltwater", at_one_spot("river", 16))
    crowded("rivers-on-one-spot", "deepfield", "meltwater", at_one_spot("river", 1000))
    crowded("most-vents-at-a-spot", "deepfield", "meltwater", at_one_spot("steam-jet", 16))


def ghost_seeds(build):
    base = {"format": "fyq-ghost", "version": 1, "level": "rock-garden", "name": "Ann", "seed": 3735928559,
            "stepMs": 8, "time": 123, "date": 1790000000, "finish": 39, "pack": "p", "revision": "e" * 64,
            "levelEdition": "2.3", "tilesetEdition": "1.0", "physics": 2, "detail": "low", "build": "1.2.3.4"}
    team = dict(base, version=2, seat=1, team=["Kit", "Ann", "Joan"], countdown=3)
    for harness in ("app_ghost", "app_verify_mode"):
        put(harness, "solo-40.fyqghost", ghost(base, 40))
        put(harness, "team-of-3.fyqghost", ghost(team, 33, seats=3))
    put("app_ghost", "no-steps.fyqghost", ghost(dict(base, level="cave", finish=-1), 0))
    # Runs the world flew, which the verify mode re-flies to the end.
    harness = os.path.join(build, "fuzz", "fuzz_app_verify_mode")
    folder = os.path.join(OUT, "app_verify_mode")
    os.makedirs(folder, exist_ok=True)
    if os.access(harness, os.X_OK):
        subprocess.run([harness], check=True, env=dict(os.environ, FYQ_FUZZ_WRITE_SEEDS=folder))
    else:
        print("no %s: the flown runs in corpus/app_verify_mode are kept as they are" % harness)
    for name in ("short.fyqghost", "flown.fyqghost"):
        if os.path.exists(os.path.join(folder, name)):
            shutil.copy(os.path.join(folder, name), os.path.join(OUT, "app_ghost", name))


def server_answer_seeds():
    rev = "ab" * 32
    put("online_score_table", "table.json", status(200) + json.dumps({
        "table": "rock-garden", "count": 3, "rows": [
            {"rank": 1, "player": "00000000000000aa", "name": "Kit", "ms": 41000, "finish": 5124,
             "detail": "low", "score": rev},
            {"rank": 2, "player": "", "name": "", "ms": 42000, "team": [
                {"player": "00000000000000bb", "name": "Mallory"}, {"player": "00000000000000cc", "name": ""},
                {"player": "00000000000000dd", "name": "Joan"}]}],
        "yours": {"rank": 7, "player": "00000000000000ee", "name": "Ann", "ms": 50000},
        "pending": {"state": "refused", "reason": "late", "ms": 3000}}).encode())
    put("online_score_table", "submit-taken.json", status(202) + json.dumps(
        {"id": rev, "state": "queued", "outcome": "", "ms": 41000}).encode())
    put("online_score_table", "submit-refused.json", status(400) + b'{"code": "revision", "error": "old pack"}')
    put("online_score_table", "busy.txt", status(503) + b"busy")

    challenge = base64.urlsafe_b64encode(bytes([0x5A]) * 32).rstrip(b"=")
    put("online_identity_exchange", "challenge.json", b"\0" + status(200) +
        b'{"challenge":"' + challenge + b'","expires_s":120}')
    put("online_identity_exchange", "registered.json", b"\0" + status(201) +
        b'{"player":"0123456789abcdef","name":"Kit","withdrawn":""}')
    put("online_identity_exchange", "session.json", b"\1" + status(200) +
        b'{"player":"0123456789abcdef","name":"Kit","ticket":"' +
        base64.urlsafe_b64encode(b"8642097531864209753186420975X").rstrip(b"=") + b'"}')
    put("online_identity_exchange", "renamed-taken.json", b"\2" + status(409) +
        b'{"code":"taken","error":"That name is taken"}')

    sha = "0123456789ABCDEF" * 4
    put("online_release_info", "latest.json", json.dumps({"minimum": "1.0", "latest": {
        "version": "1.2.0.7", "size": 1048576, "sha256": sha, "url": "/releases/quorvane-1.2.0.7",
        "product": "Quorvane", "notes": "Faster caves."}}).encode())
    put("online_release_info", "absolute-address.json", json.dumps({"latest": {
        "version": "2.0", "size": 5, "sha256": sha.lower(), "url": "HTTPS://cdn.example.test/q"}}).encode())
    put("online_release_info", "nothing-new.json", b'{"minimum":"1.1","latest":null}')
    put("online_release_info", "version.txt", b"65535.0.01.9")

    record = {"id": "ebe48002-657f-4400-af4f-5ec25cbeb8d1", "title": "Clockwork", "author": "Quorvane",
              "author_player": "00000000000000aa", "edition": "1.2", "tileset_edition": "1.0", "revision": rev,
              "size": 65536, "published": "2026-12-01T10:00:00Z", "notes": "Gears.",
              "approval": {"key": base64.b64encode(bytes(range(65))).decode(),
                           "signature": base64.urlsafe_b64encode(bytes(64)).decode().rstrip("=")},
              "levels": [{"id": "escapement", "name": "Escapement", "edition": "1.0", "coop": True},
                         {"id": "cogworks", "name": "Cogworks", "edition": "2.1"}],
              "files": [{"name": "pack.json", "sha256": rev, "size": 376},
                        {"name": "tiles.png", "sha256": "cd" * 32, "size": 87764}]}
    put("online_pack_listing", "revision.json", json.dumps(record).encode())
    put("online_pack_listing", "packs.json", json.dumps({"packs": [record, dict(record, revision="x")]}).encode())
    put("online_pack_listing", "revisions.json", json.dumps({"revisions": [dict(record, size=0), record]}).encode())

    clockwork = "assets/packs/clockwork/"
    put("online_published_pack", "clockwork-without-pictures.fyqpack", pack(
        [("pack.json", asset(clockwork + "pack.json")), ("classic.tiles.json", asset(clockwork + "classic.tiles.json")),
         ("escapement.fyq.json", asset(clockwork + "escapement.fyq.json")),
         ("tiles.mask.png", asset("assets/art/pack/tiles.mask.png"))]))


def lockstep_seeds():
    def header(kind, seat, session=0x1234):
        return b"FYQ1" + struct.pack("<HHBBIII", 9, session, kind, seat, 1000, 990, 3)

    def text(value, size):
        return value.encode().ljust(size, b"\0")[:size]

    entries = b""
    for seat, newest, inputs, hash_step in ((0, 64, bytes([1, 5, 9]), 64), (3, 61, b"", 0xFFFFFFFF)):
        entries += struct.pack("<BiBII", seat, newest, len(inputs), hash_step, 0xC0FFEE) + inputs
    put("net_lockstep_datagram", "step.bin", header(3, 1) + struct.pack("<HBBB", 7, 1, 2, 2) + entries)
    build = struct.pack("<4H", 1, 1, 113, 0)
    put("net_lockstep_datagram", "join.bin", header(1, 255, 0) + text("Kit \u00e9", 32) + b"\1" +
        struct.pack("<H", 2) + build + struct.pack("<H", 3) + struct.pack("<3I", 0x11111111, 0x22222222, 7))
    put("net_lockstep_datagram", "start.bin", header(2, 0) + bytes([4, 2, 3, 32]) + struct.pack("<HHBI", 2, 375, 0, 99) +
        text("ebe48002-657f-4400-af4f-5ec25cbeb8d1", 64) + text("escapement", 64))
    seats = b"".join(bytes([i, i % 2]) + text(name, 32) + struct.pack("<HBB", 40 + i, i % 5, 255)
                     for i, name in enumerate(["Kit", "Ann", "Joan"]))
    put("net_lockstep_datagram", "lobby.bin", header(5, 0) + bytes([3, 1, 2]) + text("pack", 64) + text("cave", 64) +
        struct.pack("<I", 0xABCDEF01) + bytes(range(32)) + seats.ljust(8 * 38, b"\0"))
    put("net_lockstep_datagram", "refused.bin", b"FYQ1" + struct.pack("<HHBB", 9, 0, 7, 1) + build)


def session_seeds():
    """Records of [control][length][bytes] for the live-session harness; control bit 2 stamps the
    round's session number, so the seeds need not know it."""
    def record(control, data):
        return bytes([control]) + struct.pack("<H", len(data)) + data

    def header(kind, seat):
        return b"FYQ1" + struct.pack("<HHBBIII", 9, 0, kind, seat, 1000, 0, 0)

    def step(seat, newest, inputs, pause=(0, 0, 0)):
        entry = struct.pack("<BiBII", seat, newest, len(inputs), 0xFFFFFFFF, 0) + inputs
        return header(3, seat) + struct.pack("<HBBB", *pause, 1) + entry

    client_to_host, stranger_to_host, host_to_client, stranger_to_client = 0, 1, 2, 3
    stamp, run = 4, 8
    put("net_lockstep_session", "steps-and-pause.bin",
        record(client_to_host | stamp | run | 0x10, step(1, 40, bytes(40))) +
        record(client_to_host | stamp | run, step(1, 41, bytes([4]), (1, 1, 1))) +
        record(stranger_to_host | stamp | run, step(1, 60, bytes([6] * 20), (2, 1, 0))) +
        record(client_to_host | stamp, step(1, 0x7FFFFFFF, bytes(40), (3, 1, 0))))
    put("net_lockstep_session", "leave-and-silence.bin",
        record(host_to_client | stamp, header(4, 1)) +
        record(stranger_to_client | stamp, header(4, 0)) +
        record(stranger_to_host | stamp | 0xF0, header(6, 1)) +
        record(client_to_host | 0xF0, b"") * 12)
    put("net_lockstep_session", "join-in-round.bin",
        record(stranger_to_host, header(1, 255) + b"M\n[host 1]".ljust(32, b"\0") + b"\1" + bytes(12)))


def player_file_seeds():
    """The player's own files: a score table and a settings file as the game writes them, the
    older layout, and the nesting that once crashed every start."""
    run = {"name": "Kit", "time": 412, "date": 1760000000}
    team = {"name": "Ann", "team": ["Bo", "Cy"], "time": 388, "date": 1760000100}
    put("app_scores_file", "table.json", json.dumps({"format": "fyq-scores", "version": 2, "levels": [
        {"id": "rock-garden", "pack": "quorvane", "levelMajor": 1, "tilesetMajor": 1, "physics": 2,
         "lastPlayed": 1760000200, "scores": [run, team]},
        {"id": "cave", "pack": "", "levelMajor": 2, "tilesetMajor": None, "scores": []}]}, indent=2).encode())
    put("app_scores_file", "older-layout.json", json.dumps({"format": "fyq-scores", "levels": [
        {"id": "cave", "scores": [run]}, {"id": "cave", "scores": [dict(run, time=300)]}]}).encode())
    put("app_scores_file", "deep.json", b'{"format": "fyq-scores", "levels": [' + b"[" * 600 + b"]" * 600 + b"]}")
    put("platform_settings_store", "settings.json", json.dumps({
        "Music_Volume": 30, "User_Name": "Kit", "Key_Thrust_1": 38, "Window_X": -1, "Other": [1, {"a": None}]},
        indent=2).encode())
    put("platform_settings_store", "deep.json", b'{"Deep": ' + b"[" * 600 + b"]" * 600 + b"}")
    put("platform_settings_store", "bad-values.json",
        b'{"Music_Volume": 1e999, "Sound_Volume": -1e999, "User_Name": "Kit\\udc00", "Last_Host": "\\ud800:7777", '
        b'"Deep": [1, 1E+400, "1e999"]}')
    put("platform_settings_store", "forty-deep.json",
        b"{" + b", ".join(b'"Deep_%d": ' % k + b"[" * 510 + b"1" + b"]" * 510 for k in range(40)) + b"}")


def room_link_seeds():
    """Records of [control][length][bytes] for the room-link harness."""
    def record(control, data):
        return bytes([control]) + struct.pack("<H", len(data)) + data

    server, member, stranger, relayed = 0, 1, 2, 3
    repeat = 4
    game = b"FYQ1" + bytes(18)
    put("net_room_link", "member-flood.bin",
        record(member | repeat | 0x20, game + bytes(1100)) + record(relayed | 0x10, game) +
        record(stranger | repeat, game) + record(member | 0x80, b""))
    put("net_room_link", "server-addresses.bin",
        record(server, b"FYR1\1\7" + struct.pack("<IB", 2, 1) + bytes([2, 1]) +
               bytes([1]) + bytes(10) + b"\xff\xff" + struct.pack(">I", 0xC6336442) + struct.pack("<H", 7000)) +
        record(stranger | 0x10, game))


def room_seeds():
    def header(kind, version=1):
        return b"FYR1" + bytes([version, kind])

    def text(value, size):
        return value.encode().ljust(size, b"\0")[:size]

    def address(ip, port):
        return (bytes(10) + b"\xff\xff" + struct.pack(">I", ip) if ip else bytes(16)) + struct.pack("<H", port)

    def candidate(kind, ip, port):
        return bytes([kind]) + address(ip, port)

    token = bytes(range(1, 17))
    build = struct.pack("<4H", 1, 1, 113, 0)
    home = [candidate(0, 0xC0A80102, 6000), candidate(2, 0xCB007102, 40000)]
    request = struct.pack("<Q", 0x1122334455667788) + build + b"\4" + text("KQ7M2X", 8) + bytes([len(home)])
    request += b"".join(home)
    put("net_room_datagram", "open.bin", (header(1) + request).ljust(160, b"\0") + b"T" * 32 + bytes(64))
    enter = struct.pack("<Q", 9) + build + b"\0" + text("KQ7M2X", 8) + b"\0"
    put("net_room_datagram", "enter.bin", (header(2) + enter).ljust(256, b"\0"))
    put("net_room_datagram", "welcome.bin", header(3) + struct.pack("<Q", 0x1122334455667788) + text("KQ7M2X", 8) +
        bytes([1, 4]) + token + struct.pack("<Q", 0xABCDEF) + address(0x08080808, 50123))
    put("net_room_datagram", "refused.bin", header(4) + struct.pack("<Q", 5) + b"\3" + build)
    # A refusal from a server that speaks a later version.
    put("net_room_datagram", "refused-v2.bin", header(4, 2) + struct.pack("<Q", 5) + b"\1" + struct.pack("<4H", 2, 0, 7, 1))
    put("net_room_datagram", "ping.bin", header(5) + token + struct.pack("<III", 3, 1000, 2))
    put("net_room_datagram", "ping-old.bin", header(5) + token + struct.pack("<II", 3, 1000))
    put("net_room_datagram", "pong.bin", header(6) + struct.pack("<II", 1000, 3) + address(0x08080808, 50123))
    entries = [(1, home), (3, [candidate(3, 0x08080808, 50123)] * 8), (4, [])]
    put("net_room_datagram", "addresses.bin", header(7) + struct.pack("<IB", 3, len(entries)) +
        b"".join(bytes([m, len(c)]) + b"".join(c) for m, c in entries))
    # One candidate past the limit, every byte of it there.
    put("net_room_datagram", "addresses-nine.bin", header(7) + struct.pack("<IBBB", 4, 1, 2, 9) +
        candidate(1, 0x0A000001, 7000) * 9)
    put("net_room_datagram", "relay.bin", header(8) + token + b"\2" + b"FYQ1 a lockstep datagram")
    put("net_room_datagram", "relayed.bin", header(9) + b"\2" + b"FYQ1 a lockstep datagram")
    probe = struct.pack("<QBBBII", 0xABCDEF, 1, 2, 0, 7, 1000)
    put("net_room_datagram", "relayed-probe.bin", header(9) + b"\1" + header(11) + probe)
    put("net_room_datagram", "leave.bin", header(10) + token)
    put("net_room_datagram", "probe.bin", header(11) + probe)
    put("net_room_datagram", "probe-answer.bin", header(12) + probe + address(0xC0A80102, 6000) + struct.pack("<I", 12))
    put("net_room_datagram", "echo.bin", (header(13) + struct.pack("<Q", 77) + build + struct.pack("<I", 1000))
        .ljust(64, b"\0"))
    put("net_room_datagram", "echo-answer.bin", header(14) + struct.pack("<QI", 77, 1000) + address(0x08080808, 50123))
    put("net_room_datagram", "describe.bin", header(15) + token + struct.pack("<BBHI", 3, 2, 48, 0x12345678) +
        text("Kit \u00e9", 32) + text("Rock garden \u2014 the long way \U0001F680", 48) + text("Quorvane", 32))
    names = [(0, 1, "Idrel"), (3, 0, ""), (5, 1, "\u00c5sa \u65e5\u672c")]
    put("net_room_datagram", "members.bin", header(16) + struct.pack("<IB", 2, len(names)) +
        b"".join(bytes([m, v]) + text(n, 32) for m, v, n in names))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-fuzz")
    if os.path.isdir(OUT):
        # Flown runs need the fuzz build; they are only rewritten when it is there.
        for name in os.listdir(OUT):
            if name != "app_verify_mode":
                shutil.rmtree(os.path.join(OUT, name))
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

    # The check and the loader walked a file's chunks apart: bytes after the RIFF end, a second
    # chunk of samples or of format after the first samples.
    mono = b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, 22050, 44100, 2, 16) + b"data" + struct.pack("<I", 8) + b"\1\0" * 4
    put("audio_wave_agreement", "menu-move.wav", asset("assets/sounds/menu-move.wav"))
    put("audio_wave_agreement", "bytes-after-end.wav", b"RIFF" + struct.pack("<I", 4 + len(mono)) + b"WAVE" + mono +
        b"LIST" + struct.pack("<I", 0xFFFF))
    second = mono + b"data" + struct.pack("<I", 0)
    put("audio_wave_agreement", "second-data.wav", b"RIFF" + struct.pack("<I", 4 + len(second)) + b"WAVE" + second)
    later = mono + b"fmt " + struct.pack("<IHHIIHH", 16, 1, 2, 22050, 44100, 2, 8)
    put("audio_wave_agreement", "later-format.wav", b"RIFF" + struct.pack("<I", 4 + len(later)) + b"WAVE" + later)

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

    ghost_seeds(build)
    level_world_seeds()
    server_answer_seeds()
    lockstep_seeds()
    session_seeds()
    room_seeds()
    room_link_seeds()
    player_file_seeds()
    put("online_published_pack", "small.fyqpack", small)
    return 0


if __name__ == "__main__":
    sys.exit(main())
