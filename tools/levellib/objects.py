"""The tileset documents: tiles of the built-in sheet and the packs' objects.

Members are written in the order, and with the omissions, of the game's own
tileset writer, so the game reads a document and writes it back unchanged.
"""

from . import tiles

TILESET_EDITION = "1.0"

IMAGES = [
    {"name": "tiles", "file": "tiles.png", "at": [0, 0], "size": [640, 256]},
    {"name": "objects", "file": "objects.png", "at": [0, 256], "size": [640, 160]},
]
OBJECTS_IMAGE_Y = 256

# Emitter defaults by where an emitter sits: a body's burst, a vent, a current.
EMITTER_DEFAULTS = {
    "burst": {
        "smoke": dict(count=16, size=10.0, endSize=30.0, speed=0.05, life=1600.0, frm=0x707070, to=0x202020,
                      opacity=0.6, drag=0.002, layer=1),
        "fire": dict(count=12, size=9.0, endSize=22.0, speed=0.09, life=500.0, frm=0xFFF8B0, to=0xFF3000,
                     opacity=0.9, drag=0.003, layer=2),
        "sparks": dict(count=28, size=7.0, endSize=2.0, speed=0.5, life=800.0, frm=0xFFFFD0, to=0xFF8000,
                       opacity=1.0, drag=0.0015, layer=2),
    },
    "vent": {
        "smoke": dict(count=70, size=6.0, endSize=34.0, speed=0.32, life=900.0, frm=0xF0F0EC, to=0x6A7078,
                      opacity=0.5, drag=0.004, layer=2),
        "fire": dict(count=30, size=2.5, endSize=0.8, speed=0.28, life=800.0, frm=0xFFD890, to=0xC02000,
                     opacity=1.0, drag=0.002, layer=2),
        "sparks": dict(count=20, size=6.0, endSize=2.0, speed=0.55, life=450.0, frm=0xFFFFE0, to=0xFF9020,
                       opacity=1.0, drag=0.002, layer=2),
    },
    "flow": {
        "smoke": dict(count=3, size=1.6, endSize=3.2, speed=0.02, life=2400.0, frm=0xEAF8FF, to=0x9CC8E0,
                      opacity=0.35, drag=0.004, layer=1),
        "fire": dict(count=0, size=6.0, endSize=9.0, speed=0.0, life=1500.0, frm=0x6090B0, to=0x102030,
                     opacity=0.12, drag=0.004, layer=1),
        "sparks": dict(count=1, size=5.0, endSize=2.0, speed=0.02, life=900.0, frm=0xE8FAFF, to=0x5A90B0,
                       opacity=0.55, drag=0.004, layer=1),
    },
}


def _colour(value):
    return "#%06X" % (value & 0xFFFFFF)


def _emitter(context, kind, overrides):
    e = dict(EMITTER_DEFAULTS[context][kind])
    e.update(overrides or {})
    return {
        "count": int(e["count"]),
        "size": float(e["size"]),
        "endSize": float(e["endSize"]),
        "speed": float(e["speed"]),
        "life": float(e["life"]),
        "from": _colour(e["frm"]),
        "to": _colour(e["to"]),
        "opacity": float(e["opacity"]),
        "drag": float(e["drag"]),
        "layer": "under" if e["layer"] == 1 else "over",
    }


def _emitters(context, wanted):
    """wanted: {kind: overrides dict or {}} for the emitters that are on."""
    out = {}
    for kind in ("smoke", "fire", "sparks"):
        if kind in wanted:
            out[kind] = _emitter(context, kind, wanted[kind])
    return out


def _material(m):
    return {"restitution": float(m[0]), "friction": float(m[1]), "spin": float(m[2])}


def object_entry(d):
    """One object entry from a compact definition (a dict; see LIBRARY)."""
    out = {"name": d["name"]}
    if "tile" in d:
        out["tile"] = d["tile"]
    else:
        x, y, w, h = d["rect"]  # sheet pixels
        if y >= OBJECTS_IMAGE_Y:
            out["image"] = "objects"
            y -= OBJECTS_IMAGE_Y
        out["src"] = [x, y, w, h]
    if "pivot" in d:
        out["pivot"] = list(d["pivot"])
    if d.get("layer", "body") != "body":
        out["layer"] = d["layer"]
    out["mass"] = float(d.get("mass", 1.0))
    if d.get("inset", 0):
        out["inset"] = d["inset"]
    out["anchor"] = list(d.get("anchor", (0, 0)))
    if d.get("rod", 50.0) != 50.0:
        out["rod"] = float(d["rod"])
    out["rotFriction"] = float(d.get("rotFriction", 0.0005))
    surface = d.get("surface", (0.5, 0.35, 0.5))
    out["surface"] = _material(surface)
    against = d.get("against", surface)
    if tuple(against) != tuple(surface):
        out["against"] = _material(against)
    if d.get("pairs"):
        out["pairs"] = True
    if d.get("fragile"):
        out["fragile"] = True
        out["breakSpeed"] = float(d.get("breakSpeed", 0.15))
        out["breakBounce"] = float(d.get("breakBounce", 2.4))
    if d.get("shatters"):
        out["shatters"] = True
        out["toughness"] = float(d.get("toughness", 0.3))
        out["minFragment"] = int(d.get("minFragment", 14))
    if d.get("burst"):
        out["burst"] = _emitters("burst", d["burst"])
    if d.get("motion"):
        m = d["motion"]
        motion = {"kind": m["kind"], "period": float(m.get("period", 4000.0))}
        if m["kind"] != "spin":
            motion["amplitude"] = float(m.get("amplitude", 32.0))
        if m.get("inWall"):
            motion["inWall"] = True
        out["motion"] = motion
    if d.get("vent"):
        v = d["vent"]
        vent = {
            "every": float(v.get("every", 4000.0)),
            "rest": float(v.get("rest", 1250.0)),
            "warn": float(v.get("warn", 600.0)),
            "blow": float(v.get("blow", 900.0)),
            "reach": float(v.get("reach", 224.0)),
            "spread": float(v.get("spread", 20.0)),
            "push": float(v.get("push", 0.0015)),
            "mouth": list(v.get("mouth", (0, 0))),
        }
        if v.get("idle", 0.0):
            vent["idle"] = float(v["idle"])
        if v.get("emit"):
            vent["emit"] = _emitters("vent", v["emit"])
        out["vent"] = vent
    if d.get("flow"):
        f = d["flow"]
        flow = {"shape": f["shape"], "speed": float(f.get("speed", 0.15)), "grip": float(f.get("grip", 1.0))}
        if f["shape"] == "disc":
            flow["radius"] = float(f.get("radius", 160.0))
            flow["core"] = float(f.get("core", 0.35))
            if f.get("pull", 0.0):
                flow["pull"] = float(f["pull"])
        else:
            flow["length"] = float(f.get("length", 256.0))
            flow["width"] = float(f.get("width", 128.0))
        flow["bank"] = float(f.get("bank", 32.0))
        if f.get("surgePeriod", 0.0) > 0:
            flow["surgePeriod"] = float(f["surgePeriod"])
            flow["surge"] = float(f.get("surge", 0.0))
        if f.get("emit"):
            flow["emit"] = _emitters("flow", f["emit"])
        out["flow"] = flow
    if d.get("sound", "hard") != "hard":
        out["sound"] = d["sound"]
    if d.get("exhaust"):
        out["exhaust"] = [_colour(c) for c in d["exhaust"]]
    return out


# An invisible art rectangle for objects that are felt rather than seen: one
# transparent pixel in the corner of the crate's cell.
NOTHING = (0, 256, 1, 1)

DRUM_BURST = {"smoke": {}, "fire": {}, "sparks": {}}
SPLINTERS = {"smoke": dict(count=10, size=5.0, endSize=14.0, speed=0.05, life=700.0, frm=0xB08850, to=0x5A4028,
                           opacity=0.5, layer=2),
             "sparks": dict(count=8, size=3.0, endSize=1.0, speed=0.25, life=350.0, frm=0xE0C090, to=0x6A4A20)}
POWDER = {"smoke": dict(count=14, size=8.0, endSize=26.0, speed=0.04, life=1100.0, frm=0xF4F8FF, to=0xB0B8C8,
                        opacity=0.55, layer=2)}
GRIT = {"smoke": dict(count=8, size=6.0, endSize=16.0, speed=0.04, life=900.0, frm=0xA0A0A0, to=0x505050,
                      opacity=0.45, layer=2),
        "sparks": dict(count=6, size=4.0, endSize=1.0, speed=0.3, life=400.0, frm=0xFFFFFF, to=0x808080)}

# Every object a pack may carry, by name. The first three are the classic set
# exactly as the game builds it.
LIBRARY = {d["name"]: d for d in [
    # -- the classic set --
    dict(name="ship", tile=48, inset=1, rotFriction=0.007, surface=(0.55, 0.35, 0.4)),
    dict(name="drum", tile=44, mass=1.5, surface=(0.25, 0.45, 1.0), fragile=True, shatters=True, minFragment=12,
         burst=DRUM_BURST),
    dict(name="rock", tile=46, mass=2.5, rotFriction=0.0002, surface=(0.6, 0.3, 1.0), against=(0.88, 0.08, 0.55),
         pairs=True, shatters=True, burst=GRIT),
    # -- drums --
    dict(name="coolant-drum", tile=45, mass=1.5, surface=(0.25, 0.45, 1.0), fragile=True, shatters=True,
         minFragment=12, burst={"smoke": dict(frm=0xD8F0FF, to=0x506878), "sparks": dict(frm=0xE0F8FF, to=0x3080FF)}),
    dict(name="hot-drum", tile=44, mass=1.5, surface=(0.25, 0.45, 1.0), fragile=True, breakSpeed=0.1,
         breakBounce=2.0, shatters=True, minFragment=12, burst=DRUM_BURST),
    dict(name="cold-drum", tile=45, mass=1.5, surface=(0.25, 0.45, 1.0), fragile=True, breakSpeed=0.1,
         breakBounce=2.0, shatters=True, minFragment=12,
         burst={"smoke": dict(frm=0xD8F0FF, to=0x506878), "sparks": dict(frm=0xE0F8FF, to=0x3080FF)}),
    # -- loose bodies --
    dict(name="crate", tile=40, mass=1.2, surface=(0.3, 0.5, 0.6), shatters=True, toughness=0.12, minFragment=12,
         burst=SPLINTERS),
    dict(name="small-crate", tile=41, mass=0.6, surface=(0.3, 0.5, 0.6), shatters=True, toughness=0.06,
         minFragment=12, burst=SPLINTERS),
    dict(name="barrel", tile=42, mass=2.0, surface=(0.45, 0.2, 0.8), pairs=True, sound="metal"),
    dict(name="foam-heap", tile=43, mass=0.8, rotFriction=0.002, surface=(0.05, 0.8, 0.2), shatters=True,
         toughness=0.04, minFragment=10, burst=POWDER, sound="snow"),
    dict(name="stone-block", tile=47, mass=3.0, rotFriction=0.0008, surface=(0.35, 0.6, 0.5), shatters=True,
         toughness=0.5, minFragment=14, burst=GRIT, sound="stone"),
    dict(name="pebble", tile=49, mass=0.8, rotFriction=0.0002, surface=(0.6, 0.3, 1.0), against=(0.85, 0.1, 0.55),
         pairs=True, sound="stone"),
    dict(name="canister", rect=(535, 388, 17, 24), mass=0.5, surface=(0.4, 0.25, 0.8), sound="metal"),
    # -- moving parts --
    dict(name="gear", tile=50, mass=8.0, surface=(0.5, 0.3, 0.5), motion=dict(kind="spin", period=6000.0),
         sound="metal"),
    dict(name="fast-gear", tile=50, mass=8.0, surface=(0.5, 0.3, 0.5), motion=dict(kind="spin", period=3000.0),
         sound="metal"),
    dict(name="gate", tile=51, mass=6.0, surface=(0.5, 0.3, 0.5),
         motion=dict(kind="swing", period=4000.0, amplitude=48.0), sound="metal"),
    dict(name="slow-gate", tile=51, mass=6.0, surface=(0.5, 0.3, 0.5),
         motion=dict(kind="swing", period=7000.0, amplitude=64.0), sound="metal"),
    dict(name="paddle", tile=51, mass=6.0, surface=(0.5, 0.3, 0.5), motion=dict(kind="spin", period=5000.0),
         sound="metal"),
    dict(name="piston", tile=52, mass=6.0, surface=(0.4, 0.4, 0.5),
         motion=dict(kind="slide", period=3000.0, amplitude=40.0, inWall=True), sound="metal"),
    dict(name="long-piston", tile=52, mass=6.0, surface=(0.4, 0.4, 0.5),
         motion=dict(kind="slide", period=4000.0, amplitude=64.0, inWall=True), sound="metal"),
    dict(name="shuttle", tile=52, mass=6.0, surface=(0.4, 0.4, 0.5),
         motion=dict(kind="slide", period=6000.0, amplitude=96.0), sound="metal"),
    dict(name="turntable", tile=55, mass=10.0, surface=(0.3, 0.7, 0.5), motion=dict(kind="spin", period=8000.0),
         sound="metal"),
    # -- vents --
    dict(name="vent-grate", tile=53, layer="under", vent=dict(spread=128.0, reach=192.0, push=0.0015,
         emit={"smoke": {}})),
    dict(name="steam-jet", tile=54, layer="under",
         vent=dict(every=3000.0, rest=600.0, warn=600.0, blow=1100.0, reach=320.0, spread=16.0, push=0.002,
                   mouth=(0, -20), emit={"smoke": dict(count=90)})),
    dict(name="swing-jet", tile=54, mass=4.0, surface=(0.4, 0.4, 0.5),
         motion=dict(kind="swing", period=6000.0, amplitude=40.0),
         vent=dict(every=2000.0, rest=0.0, warn=400.0, blow=1200.0, reach=288.0, spread=14.0, push=0.0018,
                   mouth=(0, -20), idle=0.15, emit={"smoke": dict(count=80), "sparks": dict(count=6)}),
         sound="metal"),
    dict(name="spin-jet", tile=54, mass=4.0, surface=(0.4, 0.4, 0.5), motion=dict(kind="spin", period=9000.0),
         vent=dict(every=2500.0, rest=400.0, warn=500.0, blow=1200.0, reach=256.0, spread=14.0, push=0.0018,
                   mouth=(0, -20), idle=0.15, emit={"smoke": dict(count=80)}),
         sound="metal"),
    # -- currents --
    dict(name="river", rect=NOTHING, layer="under",
         flow=dict(shape="strip", speed=0.12, grip=1.0, length=256.0, width=128.0, bank=32.0,
                   emit={"smoke": {}, "sparks": {}})),
    dict(name="surge-river", rect=NOTHING, layer="under",
         flow=dict(shape="strip", speed=0.14, grip=1.0, length=256.0, width=128.0, bank=32.0,
                   surgePeriod=3000.0, surge=0.8, emit={"smoke": {}, "sparks": {}})),
    dict(name="whirlpool", tile=56, layer="under",
         flow=dict(shape="disc", speed=0.16, grip=1.0, radius=160.0, core=0.35, pull=0.12, bank=40.0,
                   emit={"smoke": {}, "sparks": {}})),
    dict(name="eddy", tile=56, layer="under",
         flow=dict(shape="disc", speed=0.1, grip=1.0, radius=112.0, core=0.4, bank=32.0, emit={"smoke": {}})),
    dict(name="ice-sheet", rect=NOTHING, layer="under",
         flow=dict(shape="strip", speed=0.0, grip=0.1, length=192.0, width=192.0, bank=16.0)),
    dict(name="sludge", rect=NOTHING, layer="under",
         flow=dict(shape="strip", speed=0.0, grip=3.0, length=192.0, width=192.0, bank=24.0)),
    # -- scenery --
    dict(name="chevrons", tile=57, layer="under"),
    dict(name="pipe", tile=58, layer="over"),
    dict(name="lamp", tile=59, layer="over"),
    dict(name="bolt-plate", rect=(20, 393, 24, 14), layer="under"),
    dict(name="cable", rect=(64, 392, 64, 16), layer="under"),
    dict(name="debris", rect=(135, 389, 50, 23), layer="under"),
    dict(name="warning-sign", rect=(210, 387, 27, 25), layer="under"),
    dict(name="floor-arrow", rect=(268, 390, 39, 20), layer="under"),
    dict(name="wall-lamp", rect=(339, 387, 25, 25), layer="over"),
    dict(name="scorch", rect=(399, 388, 34, 23), layer="under"),
    dict(name="moss", rect=(458, 388, 42, 22), layer="under"),
    dict(name="valve-wheel", rect=(595, 387, 25, 25), layer="under"),
]}

CLASSIC = ["ship", "drum", "rock"]
COMMON = ["coolant-drum", "crate", "small-crate", "barrel", "foam-heap", "stone-block", "pebble", "canister",
          "pipe", "lamp", "bolt-plate", "cable", "debris", "warning-sign", "floor-arrow", "wall-lamp", "scorch",
          "moss", "valve-wheel"]


def tile_entries():
    out = []
    for t in range(40):
        e = {"id": t, "name": tiles.NAMES[t], "src": [64 * (t % 10), 64 * (t // 10)]}
        surface = tiles.surface_of(t)
        if surface != "auto":
            e["surface"] = surface
        if t in tiles.ROLES:
            e["role"] = tiles.ROLES[t]
        if t in tiles.ANIMS:
            frames, ms, mode = tiles.ANIMS[t]
            e["anim"] = {"frames": frames, "ms": ms, "mode": mode}
        out.append(e)
    return out


def tileset_document(object_names, ship_exhaust=None):
    objects = []
    for name in object_names:
        d = dict(LIBRARY[name])
        if name == "ship" and ship_exhaust:
            d["exhaust"] = ship_exhaust
        objects.append(object_entry(d))
    return {
        "format": "fyq-tileset",
        "version": 1,
        "name": "classic",
        "edition": TILESET_EDITION,
        "bitmap": "braxo.bmp",
        "atlas": "atlas.png",
        "tileSize": 64,
        "images": [dict(i) for i in IMAGES],
        "tiles": tile_entries(),
        "objects": objects,
    }


def moves(name):
    d = LIBRARY[name]
    return d.get("layer", "body") == "body" and bool(d.get("motion"))


def vents(name):
    return bool(LIBRARY[name].get("vent"))


def is_current(name):
    return bool(LIBRARY[name].get("flow"))
