/*
 * Turns the object entries of a tileset's JSON into TileObject values and back. ReadTileObject
 * fills a local object, stops with a message at the first value it refuses, and appends to the
 * tileset only at the end, so a refused entry leaves the object list as it was. The tileset's tile
 * size, images and sounds must be in place first, because entries refer to them by number or name.
 * The smaller readers lay members over the values a struct already has, so a missing member keeps
 * its default. Artwork is held in plane coordinates and written back relative to its image.
 */
#include "content/TileObjects.h"

#include <array>
#include <cmath>
#include <string>

#include "platform/Text.h"

// Leaves x and y untouched and returns false when the pair is missing or has fewer than two
// elements; elements past the second are ignored. The def value replaces a single unusable
// element, not a missing pair.
bool ReadPairMember(const JsonDocument& object, const char* name, int32_t def, int32_t& x, int32_t& y) {
    const JsonDocument* pair = FindMember(object, name);
    if (pair == nullptr || !pair->is_array() || pair->size() < 2) return false;
    x = GetIntOr((*pair)[0], def);
    y = GetIntOr((*pair)[1], def);
    return true;
}

JsonDocument PairArray(int64_t x, int64_t y) {
    JsonDocument pair = JsonDocument::array();
    pair.push_back(x);
    pair.push_back(y);
    return pair;
}

// Fits a 64-bit coordinate to the %d of a message. The checks themselves compare the wide values.
int32_t ShownInt(int64_t value) {
    return static_cast<int32_t>(value);
}

namespace {

// Passing the current value as the fallback is what lets the readers below keep defaults for
// missing members.
void ReadNumber(const JsonDocument& object, const char* name, double& value) {
    value = GetMemberNumberOr(object, name, value);
}

CTString WideOf(const std::string& text) {
    return CTString(plat::Utf8ToUtf16(text).c_str());
}

// The rows of an emitter set, and their members' names, in order.
constexpr const char* kRowNames[3] = {"smoke", "fire", "sparks"};
// The order must match kRowNames, since both are indexed with the same number. The pointers lead
// into set, which must outlive the array.
std::array<const ParticleSpec*, 3> RowsOf(const ParticleSet& set) { return {&set.smoke, &set.fire, &set.sparks}; }

JsonDocument EmitterSet(const ParticleSet& set) {
    JsonDocument out = JsonDocument::object();
    const std::array<const ParticleSpec*, 3> specs = RowsOf(set);
    for (size_t i = 0; i < specs.size(); ++i) {
        // A row that is off is left out whole, because WriteParticleSpec writes no "on" member
        // that could say so.
        if (!specs[i]->on) continue;
        JsonDocument spec;
        WriteParticleSpec(*specs[i], spec);
        out[kRowNames[i]] = std::move(spec);
    }
    return out;
}

// A missing set, or a missing row within it, leaves the rows of set as the caller had them.
void ReadEmitterSet(const JsonDocument& parent, const char* member, ParticleSet& set) {
    const JsonDocument* emit = FindMember(parent, member);
    if (emit == nullptr || !emit->is_object()) return;
    ReadParticleSpec(*emit, "smoke", set.smoke);
    ReadParticleSpec(*emit, "fire", set.fire);
    ReadParticleSpec(*emit, "sparks", set.sparks);
}

bool InRange(double value, double low, double high) {
    return value >= low && value <= high;  // false for NaN
}

// False, with the words, when a row of the set that is on gives a number past what a row may: the
// count, sizes, speed and life size what each frame draws and each step flies.
bool CheckParticleSet(const ParticleSet& set, const WCHAR* name, const char* where, CTString& message) {
    const std::array<const ParticleSpec*, 3> specs = RowsOf(set);
    for (size_t i = 0; i < specs.size(); ++i) {
        const ParticleSpec& spec = *specs[i];
        if (!spec.on) continue;
        // Size, endSize and speed may be negative, so their magnitude is held to the limit: a size
        // of -20 is tested as 20. Count and life are held from above only. The first number past
        // its limit, in this order, is the one the message names.
        const struct {
            const char* number;
            double value;
            bool eitherWay;
            double most;
            const char* unit;
        } numbers[] = {
            {"count", double(spec.count), false, double(kParticleRowMostCount), "particles"},
            {"size", spec.size, true, kParticleRowMostSize, "px either way"},
            {"endSize", spec.endSize, true, kParticleRowMostSize, "px either way"},
            {"speed", spec.speed, true, kParticleRowMostSpeed, "px/ms either way"},
            {"life", spec.life, false, kParticleRowMostLife, "ms (ten minutes)"},
        };
        for (const auto& n : numbers) {
            if ((n.eitherWay ? std::fabs(n.value) : n.value) <= n.most) continue;  // false for NaN
            message.Format(u"gives object %s %S %S the %S %.15g; a particle row's %S is at most %.15g %S", name, where,
                           kRowNames[i], n.number, n.value, n.number, n.most, n.unit);
            return false;
        }
    }
    return true;
}

}  // namespace

std::string ColourText(uint32_t colour) {
    // The mask drops the top byte, so 0xFF12AB34 becomes "#12AB34", and the padding keeps six
    // digits, so 0xFF becomes "#0000FF".
    return plat::FormatA("#%06X", colour & 0xFFFFFFu);
}

// Changes only the members that are present, so the caller can preset material with the values to
// fall back on.
void ReadContactMaterial(const JsonDocument& entry, const char* member, ContactMaterial& material) {
    const JsonDocument* object = FindMember(entry, member);
    if (object == nullptr || !object->is_object()) return;
    ReadNumber(*object, "restitution", material.restitution);
    ReadNumber(*object, "friction", material.friction);
    ReadNumber(*object, "spin", material.spin);
}

void WriteContactMaterial(const ContactMaterial& material, JsonDocument& out) {
    out = JsonDocument::object();
    out["restitution"] = material.restitution;
    out["friction"] = material.friction;
    out["spin"] = material.spin;
}

void ReadParticleSpec(const JsonDocument& parent, const char* member, ParticleSpec& spec) {
    const JsonDocument* object = FindMember(parent, member);
    if (object == nullptr || !object->is_object()) return;
    const JsonDocument* on = FindMember(*object, "on");
    // Being present is enough to turn a row on. Only a boolean false turns it off; "on": 0 or
    // "on": "no" leaves it on.
    spec.on = !(on && on->is_boolean() && !on->get<bool>());
    spec.count = GetMemberIntOr(*object, "count", spec.count);
    ReadNumber(*object, "size", spec.size);
    ReadNumber(*object, "endSize", spec.endSize);
    ReadNumber(*object, "speed", spec.speed);
    ReadNumber(*object, "life", spec.life);
    // Both colours are parsed into this local first, so text that does not parse leaves spec.from
    // and spec.to as they were.
    uint32_t colour = 0;
    if (const JsonDocument* from = FindMember(*object, "from"); from && from->is_string() &&
                                                                ParseHexColour(from->get_ref<const std::string&>(), colour)) {
        spec.from = colour;
    }
    if (const JsonDocument* to = FindMember(*object, "to"); to && to->is_string() &&
                                                            ParseHexColour(to->get_ref<const std::string&>(), colour)) {
        spec.to = colour;
    }
    ReadNumber(*object, "opacity", spec.opacity);
    ReadNumber(*object, "drag", spec.drag);
    if (const JsonDocument* layer = FindMember(*object, "layer"); layer && layer->is_string()) {
        // "under" gives 1 and every other string gives 2, while a missing or non-string layer
        // keeps the current value. WriteParticleSpec does the reverse, writing "under" for 1
        // alone.
        spec.layer = layer->get_ref<const std::string&>() == "under" ? 1 : 2;
    }
}

void WriteParticleSpec(const ParticleSpec& spec, JsonDocument& out) {
    out = JsonDocument::object();
    out["count"] = spec.count;
    out["size"] = spec.size;
    out["endSize"] = spec.endSize;
    out["speed"] = spec.speed;
    out["life"] = spec.life;
    out["from"] = ColourText(spec.from);
    out["to"] = ColourText(spec.to);
    out["opacity"] = spec.opacity;
    out["drag"] = spec.drag;
    out["layer"] = spec.layer == 1 ? "under" : "over";
}

// Marks the vent present and takes the numbers as they come; ReadTileObject checks their ranges
// afterwards.
void ReadVentSpec(const JsonDocument& vent, VentSpec& spec) {
    spec.present = true;
    ReadNumber(vent, "every", spec.every);
    ReadNumber(vent, "rest", spec.rest);
    ReadNumber(vent, "warn", spec.warn);
    ReadNumber(vent, "blow", spec.blow);
    ReadNumber(vent, "reach", spec.reach);
    ReadNumber(vent, "spread", spec.spread);
    ReadNumber(vent, "push", spec.push);
    ReadNumber(vent, "idle", spec.idle);
    ReadPairMember(vent, "mouth", 0, spec.mouthX, spec.mouthY);
    ReadEmitterSet(vent, "emit", spec.emit);
}

void WriteVentSpec(const VentSpec& spec, JsonDocument& out) {
    out = JsonDocument::object();
    out["every"] = spec.every;
    out["rest"] = spec.rest;
    out["warn"] = spec.warn;
    out["blow"] = spec.blow;
    out["reach"] = spec.reach;
    out["spread"] = spec.spread;
    out["push"] = spec.push;
    out["mouth"] = PairArray(spec.mouthX, spec.mouthY);
    if (spec.idle != 0.0) out["idle"] = spec.idle;
    if (spec.emit.AnyOn()) out["emit"] = EmitterSet(spec.emit);
}

// Returns false only for a shape that is not a string or not a known name. A missing shape keeps
// the one in spec and counts as known. The other members are read either way, so the caller must
// act on the result.
bool ReadCurrentSpec(const JsonDocument& current, CurrentSpec& spec) {
    spec.present = true;
    bool shapeKnown = true;
    if (const JsonDocument* shape = FindMember(current, "shape")) {
        shapeKnown = shape->is_string() &&
                     ValueOfName(kCurrentShapeNames, shape->get_ref<const std::string&>(), spec.shape);
    }
    ReadNumber(current, "speed", spec.speed);
    ReadNumber(current, "grip", spec.grip);
    ReadNumber(current, "length", spec.length);
    ReadNumber(current, "width", spec.width);
    ReadNumber(current, "radius", spec.radius);
    ReadNumber(current, "core", spec.core);
    ReadNumber(current, "pull", spec.pull);
    ReadNumber(current, "bank", spec.bank);
    ReadNumber(current, "surgePeriod", spec.surgePeriod);
    ReadNumber(current, "surge", spec.surge);
    ReadEmitterSet(current, "emit", spec.emit);
    return shapeKnown;
}

void WriteCurrentSpec(const CurrentSpec& spec, JsonDocument& out) {
    out = JsonDocument::object();
    out["shape"] = NameOfValue(kCurrentShapeNames, spec.shape);
    out["speed"] = spec.speed;
    out["grip"] = spec.grip;
    // Only the sizes that belong to the shape are written, so a disc's length and width, or a
    // strip's radius, core and pull, fall back to defaults when the entry is read again.
    if (spec.shape == kShapeDisc) {
        out["radius"] = spec.radius;
        out["core"] = spec.core;
        if (spec.pull != 0.0) out["pull"] = spec.pull;
    } else {
        out["length"] = spec.length;
        out["width"] = spec.width;
    }
    out["bank"] = spec.bank;
    // The surge strength goes out only along with a positive period; without one it is dropped.
    if (spec.surgePeriod > 0.0) {
        out["surgePeriod"] = spec.surgePeriod;
        out["surge"] = spec.surge;
    }
    if (spec.emit.AnyOn()) out["emit"] = EmitterSet(spec.emit);
}


// Finds the image that artwork belongs to and moves x and y from that image's coordinates to the
// plane's. With an image placed at 0,480, artwork at 32,16 becomes 32,496. x, y and image change
// only on the path that ends in that move; every other return leaves them alone.
bool ResolveArtImage(const Tileset& tileset, const JsonDocument& entry, const WCHAR* word, const WCHAR* name,
                     bool isPlaneCell, int32_t& image, int64_t& x, int64_t& y, int64_t w, int64_t h,
                     CTString& message) {
    int32_t index = 0;
    if (HasMember(entry, "image")) {
        if (isPlaneCell) {
            message.Format(u"gives %s %s an image as well as a tile, and a tile is a cell of the first image's grid", word,
                           name);
            return false;
        }
        const CTString imageName = GetStringOr(entry, "image", u"");
        index = tileset.FindImage(imageName.c_str());
        if (index < 0) {
            message.Format(u"points %s %s at an image called \"%s\", which it does not define", word, name,
                           imageName.c_str());
            return false;
        }
    } else if (isPlaneCell) {
        return true;  // a cell of the plane, already in plane coordinates
    }
    // Without an "image" member the index is 0, the first image. A tileset with no images at all
    // passes here, with x and y taken as plane coordinates.
    if (index >= tileset.ImageCount()) return true;
    const TilesetImage& picture = tileset.ImageAt(index);
    // A picture with no size cannot be tested against its edges, so the caller limits such artwork
    // by area instead. Artwork may touch the far edge: x 32 with w 32 fits a picture 64 wide.
    if (picture.w > 0 && picture.h > 0 && (x < 0 || y < 0 || x + w > picture.w || y + h > picture.h)) {
        message.Format(u"gives %s %s artwork at %d,%d %dx%d, which is not inside image \"%s\" (%dx%d)", word, name,
                       ShownInt(x), ShownInt(y), ShownInt(w), ShownInt(h), picture.name.c_str(), picture.w, picture.h);
        return false;
    }
    // The shift must follow the test above, which compares x and y with the picture's own size.
    x += picture.x;
    y += picture.y;
    image = index;
    return true;
}

// The order of the steps matters. The artwork's size must be settled before the pivot is checked
// against it, the layer must be read before motion, vent and flow are judged by it, and the motion
// before the vent.
bool ReadTileObject(Tileset& tileset, const JsonDocument& entry, CTString& message) {
    TileObject object;
    object.name = GetStringOr(entry, "name", u"");
    if (object.name.IsEmpty()) {
        message = u"has an object with no name";
        return false;
    }
    const WCHAR* name = object.name.c_str();
    object.tile = GetMemberIntOr(entry, "tile", 0);
    object.mass = GetMemberNumberOr(entry, "mass", 1.0);
    // The value -1 stands for no tile. Without a "src" it leaves the width and height at 0, which
    // the size check below refuses.
    if (object.tile < -1 || object.tile > 65535) {
        message.Format(u"gives %s the tile %d, which is no cell of any plane", name, object.tile);
        return false;
    }
    object.inset = GetMemberIntOr(entry, "inset", 0);
    if (const JsonDocument* layer = FindMember(entry, "layer"); layer && layer->is_string()) {
        ValueOfName(kObjectLayerNames, layer->get_ref<const std::string&>(), object.layer);  // unknown: body
    }

    // The artwork rectangle, 64-bit until it is known to lie on the plane.
    const int64_t ts = tileset.tileSize;
    int64_t x = 0, y = 0, w = 0, h = 0;
    const JsonDocument* src = FindMember(entry, "src");
    if (src && src->is_array() && src->size() >= 2) {
        // A "src" overrides "tile". Clearing the tile makes the rectangle count as part of an
        // image rather than a cell of the plane, both in ResolveArtImage and in the area check
        // after it.
        object.tile = -1;
        x = GetIntOr((*src)[0], 0);
        y = GetIntOr((*src)[1], 0);
        // Width and height are taken only when both are there. With a tile size of 32, [64, 32]
        // and [64, 32, 48] both give a 32 by 32 square.
        w = src->size() >= 4 ? GetIntOr((*src)[2], static_cast<int32_t>(ts)) : ts;
        h = src->size() >= 4 ? GetIntOr((*src)[3], static_cast<int32_t>(ts)) : ts;
    } else if (object.tile >= 0) {
        // The plane is ten cells wide, so tile 23 with a tile size of 32 lies at column 3, row 2,
        // which is 96,64.
        x = ts * (object.tile % 10);
        y = ts * (object.tile / 10);
        w = ts;
        h = ts;
    }
    if (w < 1 || h < 1) {
        message.Format(u"gives %s artwork %d x %d, which is not a picture", name, ShownInt(w), ShownInt(h));
        return false;
    }
    if (!ResolveArtImage(tileset, entry, u"object", name, object.tile >= 0, object.image, x, y, w, h, message)) {
        return false;
    }
    // Each decoration, body and drum draws its art every frame and a body's shape is traced from
    // it: art in a picture of no size is held to the largest picture a plane may hold.
    if (object.tile < 0 && object.image < tileset.ImageCount()) {
        const TilesetImage& picture = tileset.ImageAt(object.image);
        // Both factors come from 32-bit values, so their product cannot overflow the 64-bit type.
        if ((picture.w <= 0 || picture.h <= 0) && w * h > kPlaneMaxPixels) {
            message.Format(u"gives object %s artwork %dx%d in image \"%s\", which gives no size, and that is more "
                           u"than the %d px a tileset's pictures may hold",
                           name, ShownInt(w), ShownInt(h), picture.name.c_str(), ShownInt(kPlaneMaxPixels));
            return false;
        }
    }
    // Tested on the shifted coordinates, and for every object, including the plane cells and the
    // artwork without an image that ResolveArtImage lets through untested. The narrowing to 32
    // bits below relies on it.
    if (x < 0 || y < 0 || w > kPlaneMaxWidth || h > kPlaneMaxHeight || x + w > kPlaneMaxWidth ||
        y + h > kPlaneMaxHeight) {
        message.Format(u"gives %s artwork at %d,%d %dx%d, which is not inside the largest plane there can be", name,
                       ShownInt(x), ShownInt(y), ShownInt(w), ShownInt(h));
        return false;
    }
    object.x = static_cast<int32_t>(x);
    object.y = static_cast<int32_t>(y);
    object.w = static_cast<int32_t>(w);
    object.h = static_cast<int32_t>(h);

    // The pivot counts from the artwork's own corner, so artwork 32 wide takes a pivot x up to 31.
    // A negative coordinate is let through, and -1 is what an unusable element becomes.
    if (ReadPairMember(entry, "pivot", -1, object.pivotX, object.pivotY)) {
        if (object.pivotX >= object.w || object.pivotY >= object.h) {
            message.Format(u"puts %s's pivot at %d,%d, which is outside its artwork", name, object.pivotX, object.pivotY);
            return false;
        }
    }

    ReadPairMember(entry, "anchor", 0, object.anchorX, object.anchorY);
    ReadNumber(entry, "rotFriction", object.rotFriction);
    object.pairs = GetMemberBool(entry, "pairs");
    object.fragile = GetMemberBool(entry, "fragile");
    ReadNumber(entry, "breakSpeed", object.breakSpeed);
    ReadNumber(entry, "breakBounce", object.breakBounce);
    object.shatters = GetMemberBool(entry, "shatters");
    ReadNumber(entry, "toughness", object.toughness);
    object.minFragment = GetMemberIntOr(entry, "minFragment", object.minFragment);

    if (const JsonDocument* sound = FindMember(entry, "sound"); sound && sound->is_string()) {
        const std::string& text = sound->get_ref<const std::string&>();
        const CTString wide = WideOf(text);
        // Built-in names are tried first, so a tileset sound that shares one is not reached by
        // that name. The tileset's own sounds are numbered after the built-in ones: the one at
        // index 2 is stored as kImpactOwnFirst + 2.
        if (!ValueOfName(kImpactSoundNames, text, object.sound)) {
            const int32_t own = tileset.FindSound(wide.c_str());
            if (own < 0) {
                message.Format(u"gives %s a sound of \"%s\", which is not hard, snow, metal, stone or one of the "
                               u"tileset's own sounds",
                               name, wide.c_str());
                return false;
            }
            object.sound = kImpactOwnFirst + own;
        }
    }

    if (HasMember(entry, "exhaust")) {
        const JsonDocument& exhaust = *entry.find("exhaust");
        bool good = exhaust.is_array() && exhaust.size() == 5;
        // The colours are gathered here and copied over only when all five parse, and the loop
        // stops at the first that does not.
        uint32_t colours[5] = {};
        for (size_t i = 0; good && i < 5; ++i) {
            good = exhaust[i].is_string() && ParseHexColour(exhaust[i].get_ref<const std::string&>(), colours[i]);
        }
        if (!good) {
            message.Format(u"gives %s an exhaust that is not five colours, hottest first, each \"#RRGGBB\"", name);
            return false;
        }
        for (int i = 0; i < 5; ++i) object.exhaust[i] = colours[i];
        object.hasExhaust = true;
    }

    ReadEmitterSet(entry, "burst", object.burst);
    if (!CheckParticleSet(object.burst, name, "burst", message)) return false;

    // An object without a "kind" leaves the motion as it was, so the period and layer rules below
    // apply only when there really is a motion.
    if (const JsonDocument* motion = FindMember(entry, "motion"); motion && motion->is_object()) {
        if (const JsonDocument* kind = FindMember(*motion, "kind"); kind && kind->is_string()) {
            const std::string& text = kind->get_ref<const std::string&>();
            if (!ValueOfName(kMotionKindNames, text, object.motion)) {
                message.Format(u"gives %s a motion of \"%s\", which is not spin, swing or slide", name,
                               WideOf(text).c_str());
                return false;
            }
        }
        ReadNumber(*motion, "period", object.period);
        ReadNumber(*motion, "amplitude", object.amplitude);
        object.inWall = GetMemberBool(*motion, "inWall");
        // Written as a negated comparison so that NaN is refused together with zero and negative
        // periods. The vent, current and mass checks below use the same form.
        if (object.motion != kMotionNone && !(object.period > 0.0)) {
            message.Format(u"gives %s a period of %g ms, which is not a period", name, object.period);
            return false;
        }
        if (object.motion != kMotionNone && object.layer != kLayerBody) {
            message.Format(u"has %s moving, but it is scenery, which nothing can hit; a thing that moves is a body", name);
            return false;
        }
    }

    if (const JsonDocument* vent = FindMember(entry, "vent"); vent && vent->is_object()) {
        VentSpec& v = object.vent;
        ReadVentSpec(*vent, v);
        // The warning and the blast must fit in one cycle: with every 1000, a warn of 300 and a
        // blow of 800 need 1100 and are refused. The rest only has to be zero or more and is not
        // part of the sum.
        if (!(v.every > 0.0) || !(v.blow > 0.0) || !(v.warn >= 0.0) || !(v.rest >= 0.0) || v.every < v.warn + v.blow) {
            message.Format(u"gives %s a vent whose warning (%g ms) and blast (%g ms) do not fit in its cycle of %g ms", name,
                           v.warn, v.blow, v.every);
            return false;
        }
        if (!(v.reach > 0.0) || !(v.spread > 0.0) || !(v.push >= 0.0) || !InRange(v.idle, 0.0, 1.0)) {
            message.Format(u"gives %s a vent with a reach, a spread, a push or an idle rate it cannot have", name);
            return false;
        }
        // A body may vent only if it has a motion, which is why the motion is read before this
        // point.
        if (object.layer == kLayerBody && object.motion == kMotionNone) {
            message.Format(u"has %s venting, but it is a loose body; a vent is scenery or a moving part", name);
            return false;
        }
        if (!CheckParticleSet(v.emit, name, "vent", message)) return false;
    }

    if (const JsonDocument* flow = FindMember(entry, "flow"); flow && flow->is_object()) {
        CurrentSpec& c = object.current;
        if (!ReadCurrentSpec(*flow, c)) {
            message.Format(u"gives %s a current of shape \"%s\", which is not strip or disc", name,
                           WideOf(GetUtf8StringOr(*flow, "shape", "")).c_str());
            return false;
        }
        // The limits appear again as arguments of the message, so both places must change
        // together.
        if (!InRange(c.speed, 0.0, 0.8) || !InRange(c.grip, 0.0, 8.0)) {
            message.Format(u"gives %s a current of %g px/ms and a grip of %g; a current goes at 0 to %g and grips 0 to %g "
                           u"times as hard as dry ground",
                           name, c.speed, c.grip, 0.8, 8.0);
            return false;
        }
        auto sizeOk = [](double v) { return v > 0.0 && v <= 16384.0; };
        // All the sizes are checked whatever the shape, so a disc with a bad length is refused
        // too. The defaults of CurrentSpec must also pass, or an entry that leaves one out would
        // fail.
        if (!sizeOk(c.length) || !sizeOk(c.width) || !sizeOk(c.radius) || !(c.core > 0.0 && c.core <= 1.0) ||
            !InRange(c.bank, 0.0, 16384.0)) {
            message.Format(u"gives %s a current with a length, a width, a radius, a core or a bank it cannot have", name);
            return false;
        }
        if (!InRange(c.pull, -1.0, 1.0) || !(c.surgePeriod >= 0.0) || !InRange(c.surge, 0.0, 1.0)) {
            message.Format(u"gives %s a current with a pull, a surge or a surge period it cannot have; a pull and a surge "
                           u"are fractions of the speed, -1 to 1 and 0 to 1",
                           name);
            return false;
        }
        // A motion needs the body layer and a current needs another one, so no entry that loads
        // has both.
        if (object.layer == kLayerBody) {
            message.Format(u"has %s as a current, but it is a body; a current is scenery", name);
            return false;
        }
        if (!CheckParticleSet(c.emit, name, "flow", message)) return false;
    }

    ReadNumber(entry, "rod", object.rod);
    // Checked for every object, whether or not the entry gives a rod, so the default must lie
    // within 24 to 160.
    if (!InRange(object.rod, 24.0, 160.0)) {
        message.Format(u"gives %s a rod of %g pixels; a rod is %g to %g", name, object.rod, 24.0, 160.0);
        return false;
    }
    if (!(object.mass > 0.0)) {
        message.Format(u"gives %s a mass of %g, which is not a mass", name, object.mass);
        return false;
    }
    ReadContactMaterial(entry, "surface", object.surface);
    // Starting from a copy of surface means "against" need only name what differs. With a surface
    // friction of 0.4, an "against" that gives only a spin keeps 0.4. The copy must come after
    // surface is read and before "against" is.
    object.against = object.surface;
    ReadContactMaterial(entry, "against", object.against);
    // Tested before the append, so exactly kMaxTilesetObjects objects are allowed and the next one
    // is refused.
    if (tileset.objects.size() >= static_cast<size_t>(kMaxTilesetObjects)) {
        message.Format(u"defines more than %d objects", kMaxTilesetObjects);
        return false;
    }
    tileset.objects.push_back(object);
    return true;
}

// Replaces out with an entry that ReadTileObject can take. Many members are left out when they
// hold a particular value or when the feature they belong to is off, so the reader's defaults must
// agree with what is omitted here.
void WriteTileObject(const Tileset& tileset, const TileObject& object, JsonDocument& out) {
    out = JsonDocument::object();
    out["name"] = WideToUtf8(object.name);
    const int32_t ts = tileset.tileSize;
    // The tile number is written only while the rectangle still matches that cell. Tile 23 at size
    // 32 must be 32 by 32 at 96,64; if x has become 100, the entry gets a "src" instead.
    const bool isCell = object.tile >= 0 && object.x == ts * (object.tile % 10) && object.y == ts * (object.tile / 10) &&
                        object.w == ts && object.h == ts;
    if (isCell) {
        out["tile"] = object.tile;
    } else {
        // The first image goes unnamed, because the reader takes a missing "image" as index 0.
        if (object.image > 0 && object.image < tileset.ImageCount()) {
            out["image"] = WideToUtf8(tileset.ImageAt(object.image).name);
        }
        // Undoes the shift made by ResolveArtImage: plane position 32,496 with an image origin of
        // 0,480 is written as 32,16. The subtraction is done in 64 bits so it cannot overflow.
        int32_t ix = 0, iy = 0;
        tileset.ImageOrigin(object.image, ix, iy);
        JsonDocument src = JsonDocument::array();
        src.push_back(int64_t{object.x} - ix);
        src.push_back(int64_t{object.y} - iy);
        src.push_back(object.w);
        src.push_back(object.h);
        out["src"] = std::move(src);
    }
    // One coordinate of zero or more is enough to write the pair, and the other goes out as it
    // stands, even when negative.
    if (object.pivotX >= 0 || object.pivotY >= 0) out["pivot"] = PairArray(object.pivotX, object.pivotY);
    if (object.layer != kLayerBody) out["layer"] = NameOfValue(kObjectLayerNames, object.layer);
    out["mass"] = object.mass;
    if (object.inset != 0) out["inset"] = object.inset;
    out["anchor"] = PairArray(object.anchorX, object.anchorY);
    // Leaving out 50 is lossless only while a fresh TileObject has a rod of 50, since the reader
    // keeps that default.
    if (object.rod != 50.0) out["rod"] = object.rod;
    out["rotFriction"] = object.rotFriction;
    JsonDocument material;
    WriteContactMaterial(object.surface, material);
    out["surface"] = std::move(material);
    // Left out when equal to surface, because the reader starts "against" as a copy of it.
    if (!(object.against == object.surface)) {
        // The variable was moved from above; it can be used again because WriteContactMaterial
        // assigns a new object to it first.
        WriteContactMaterial(object.against, material);
        out["against"] = std::move(material);
    }
    if (object.pairs) out["pairs"] = true;
    // The break values go out only with the flag, so those of an object that is not fragile are
    // not kept. The shatter values below follow the same rule.
    if (object.fragile) {
        out["fragile"] = true;
        out["breakSpeed"] = object.breakSpeed;
        out["breakBounce"] = object.breakBounce;
    }
    if (object.shatters) {
        out["shatters"] = true;
        out["toughness"] = object.toughness;
        out["minFragment"] = object.minFragment;
    }
    if (object.burst.AnyOn()) out["burst"] = EmitterSet(object.burst);
    if (object.motion != kMotionNone) {
        JsonDocument motion = JsonDocument::object();
        motion["kind"] = NameOfValue(kMotionKindNames, object.motion);
        motion["period"] = object.period;
        // A spin has its amplitude left out, so reading it back gives the default one.
        if (object.motion != kMotionSpin) motion["amplitude"] = object.amplitude;
        if (object.inWall) motion["inWall"] = true;
        out["motion"] = std::move(motion);
    }
    if (object.vent.present) {
        JsonDocument vent;
        WriteVentSpec(object.vent, vent);
        out["vent"] = std::move(vent);
    }
    if (object.current.present) {
        JsonDocument flow;
        WriteCurrentSpec(object.current, flow);
        out["flow"] = std::move(flow);
    }
    // A hard sound is not written, which relies on the reader's default being hard. Any other
    // number is turned back into a name, and one that yields an empty name is left out.
    if (object.sound != kImpactHard) {
        const CTString soundName = tileset.SoundName(object.sound);
        if (!soundName.IsEmpty()) out["sound"] = WideToUtf8(soundName);
    }
    if (object.hasExhaust) {
        JsonDocument exhaust = JsonDocument::array();
        // Written in stored order, since the reader matches the five colours by position, hottest
        // first.
        for (uint32_t colour : object.exhaust) exhaust.push_back(ColourText(colour));
        out["exhaust"] = std::move(exhaust);
    }
}
