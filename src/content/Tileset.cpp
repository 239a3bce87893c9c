/*
 * Keeps a tileset in memory as flat lists of images, sounds, tiles and objects, and searches them
 * by name, id, role or surface. Images sit on one shared plane, and tiles and objects hold
 * rectangles in that plane's coordinates. Tile searches run in list order and return the first
 * match, so order matters when entries repeat; TileLookup indexes the same list by id for repeated
 * queries. The tile size must be set before objects are added, since a cell's rectangle is
 * computed at that moment. Free functions check artwork bounds, parse colours, orient cells and
 * fill in the built-in set.
 */
#include "content/Tileset.h"

#include <algorithm>
#include <set>
#include <string>

#include "platform/Text.h"

namespace {

// In each of these tables the first row doubles as the fallback that NameOfValue returns for an
// unknown value, so the neutral or default word has to stay first.
constexpr EnumRow kMotionRows[] = {{"none", kMotionNone}, {"spin", kMotionSpin}, {"swing", kMotionSwing}, {"slide", kMotionSlide}};
constexpr EnumRow kSurfaceRows[] = {{"auto", kSurfaceAuto}, {"floor", kSurfaceFloor}, {"wall", kSurfaceWall}, {"hazard", kSurfaceHazard}};
constexpr EnumRow kRoleRows[] = {{"none", kRoleNone}, {"shipStart", kRoleShipStart}, {"drumStart", kRoleDrumStart}, {"finish", kRoleFinish}};
constexpr EnumRow kShapeRows[] = {{"strip", kShapeStrip}, {"disc", kShapeDisc}};
constexpr EnumRow kAnimRows[] = {{"loop", kAnimLoop}, {"pingpong", kAnimPingpong}};
constexpr EnumRow kLayerRows[] = {{"body", kLayerBody}, {"under", kLayerUnder}, {"over", kLayerOver}};
// Row order must match the values 0 to 3, because SoundName uses the value directly as an index
// into these rows instead of searching for it.
constexpr EnumRow kImpactRows[] = {{"hard", kImpactHard}, {"snow", kImpactSnow}, {"metal", kImpactMetal}, {"stone", kImpactStone}};

// Builds one row of a preset with the effect switched off. Presets supply the numbers, and whoever
// wants the effect sets "on" afterwards, as the classic drum and rock do below.
ParticleSpec Spec(int32_t count, double size, double endSize, double speed, double life, uint32_t from, uint32_t to,
                  double opacity, double drag, int32_t layer) {
    ParticleSpec s;
    s.on = false;
    s.count = count;
    s.size = size;
    s.endSize = endSize;
    s.speed = speed;
    s.life = life;
    s.from = from;
    s.to = to;
    s.opacity = opacity;
    s.drag = drag;
    s.layer = layer;
    return s;
}

// A null text compares as the empty string, so a search by a null name matches an entry whose name
// is empty and otherwise finds nothing.
bool SameText(const CTString& a, const WCHAR* b) {
    return plat::CmpOrdinal16(a.c_str(), b ? b : u"") == 0;
}

// Accepts 1 to 24 characters. A hyphen must have a character on both sides and may not follow
// another hyphen: "ice-2" passes, while "-ice", "ice-" and "ice--2" fail.
bool IsSoundName(const CTString& name) {
    const std::u16string_view text = name.View();
    if (text.empty() || text.size() > 24) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) continue;
        if (c == u'-' && i > 0 && i + 1 < text.size() && text[i - 1] != u'-') continue;
        return false;
    }
    return true;
}

// Accepts a bare file name of 5 to 64 characters, the shortest being one character and ".wav". No
// slash, backslash or colon gets through, so the name cannot carry a folder or a drive. The length
// test must come first, since the position size - 4 would wrap around for a shorter text.
bool IsSoundFileName(const CTString& file) {
    const std::u16string_view text = file.View();
    if (text.size() < 5 || text.size() > 64) return false;
    if (text.substr(text.size() - 4) != u".wav") return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) continue;
        // Punctuation is allowed from the second character on, so a name cannot begin with a dot:
        // "a_1.wav" passes and ".a.wav" fails.
        if (i > 0 && (c == u'-' || c == u'.' || c == u'_')) continue;
        return false;
    }
    return true;
}

// Cells are numbered row by row, ten to a row. With a tile size of 64, tile 48 has column 8 and
// row 4 and so starts at 512,256. The caller must have checked that the tile is not negative.
void SetCell(TileObject& object, int32_t tileSize) {
    object.x = tileSize * (object.tile % 10);
    object.y = tileSize * (object.tile / 10);
    object.w = tileSize;
    object.h = tileSize;
}

}  // namespace

const EnumTable kMotionKindNames = {kMotionRows, std::size(kMotionRows)};
const EnumTable kTileSurfaceNames = {kSurfaceRows, std::size(kSurfaceRows)};
const EnumTable kTileRoleNames = {kRoleRows, std::size(kRoleRows)};
const EnumTable kCurrentShapeNames = {kShapeRows, std::size(kShapeRows)};
const EnumTable kAnimModeNames = {kAnimRows, std::size(kAnimRows)};
const EnumTable kObjectLayerNames = {kLayerRows, std::size(kLayerRows)};
const EnumTable kImpactSoundNames = {kImpactRows, std::size(kImpactRows)};

// Needs a table with at least one row. A motion of 9, for example, comes back as "none", so
// writing an unknown value still gives a word that can be read again.
const char* NameOfValue(const EnumTable& table, int32_t value) {
    for (size_t i = 0; i < table.count; ++i) {
        if (table.rows[i].value == value) return table.rows[i].name;
    }
    return table.rows[0].name;
}

// Leaves the value untouched when the name is not in the table, so a caller can preload its
// default.
bool ValueOfName(const EnumTable& table, std::string_view name, int32_t& value) {
    for (size_t i = 0; i < table.count; ++i) {
        if (name == table.rows[i].name) {
            value = table.rows[i].value;
            return true;
        }
    }
    return false;
}

int32_t TilesetTile::FrameAt(uint32_t t) const {
    // A still tile, or one without a frame time, stays on frame 0. This test also keeps the
    // division below from dividing by zero.
    if (frames <= 1 || ms <= 0) return 0;
    const uint32_t n = t / static_cast<uint32_t>(ms);
    const uint32_t count = static_cast<uint32_t>(frames);
    if (mode == kAnimPingpong) {
        if (count == 2) return static_cast<int32_t>(n % 2);
        // One round trip shows the two end frames once and the inner ones twice, which makes 2 *
        // count - 2 steps. Four frames give six steps, 0 1 2 3 2 1: at step 4 the result is 8 - 2
        // - 4 = 2.
        const uint32_t m = n % (2 * count - 2);
        return static_cast<int32_t>(m < count ? m : 2 * count - 2 - m);
    }
    return static_cast<int32_t>(n % count);
}

// Compares the doubles exactly, with no tolerance, so a value that changed even slightly counts as
// different. A field added to ParticleSpec has to be added here too.
bool ParticleSpec::Equals(const ParticleSpec& o) const {
    return on == o.on && count == o.count && size == o.size && endSize == o.endSize && speed == o.speed &&
           life == o.life && from == o.from && to == o.to && opacity == o.opacity && drag == o.drag && layer == o.layer;
}

ParticleSet::ParticleSet()
    : smoke(Spec(16, 10.0, 30.0, 0.05, 1600.0, 0x707070, 0x202020, 0.6, 0.002, 1)),
      fire(Spec(12, 9.0, 22.0, 0.09, 500.0, 0xFFF8B0, 0xFF3000, 0.9, 0.003, 2)),
      sparks(Spec(28, 7.0, 2.0, 0.5, 800.0, 0xFFFFD0, 0xFF8000, 1.0, 0.0015, 2)) {}

// Starts from the burst defaults and replaces all three rows, so none of the burst numbers remain.
// The rows are still off.
ParticleSet ParticleSet::VentDefaults() {
    ParticleSet set;
    set.smoke = Spec(70, 6.0, 34.0, 0.32, 900.0, 0xF0F0EC, 0x6A7078, 0.5, 0.004, 2);
    set.fire = Spec(30, 2.5, 0.8, 0.28, 800.0, 0xFFD890, 0xC02000, 1.0, 0.002, 2);
    set.sparks = Spec(20, 6.0, 2.0, 0.55, 450.0, 0xFFFFE0, 0xFF9020, 1.0, 0.002, 2);
    return set;
}

ParticleSet ParticleSet::CurrentDefaults() {
    ParticleSet set;
    set.smoke = Spec(3, 1.6, 3.2, 0.02, 2400.0, 0xEAF8FF, 0x9CC8E0, 0.35, 0.004, 1);
    set.fire = Spec(0, 6.0, 9.0, 0.0, 1500.0, 0x6090B0, 0x102030, 0.12, 0.004, 1);
    set.sparks = Spec(1, 5.0, 2.0, 0.02, 900.0, 0xE8FAFF, 0x5A90B0, 0.55, 0.004, 1);
    return set;
}

bool ParticleSet::Equals(const ParticleSet& o) const {
    return smoke.Equals(o.smoke) && fire.Equals(o.fire) && sparks.Equals(o.sparks);
}

void Tileset::Clear() {
    images.clear();
    sounds.clear();
    tiles.clear();
    objects.clear();
}

// The index returned is what a tile keeps in its image field, so removing or reordering images
// would make stored indices point at other images.
int32_t Tileset::FindImage(const WCHAR* imageName) const {
    for (size_t i = 0; i < images.size(); ++i) {
        if (SameText(images[i].name, imageName)) return static_cast<int32_t>(i);
    }
    return -1;
}

// The 0, 0 fallback matters to a tileset without images: its tiles carry image 0, and subtracting
// this origin leaves their plane coordinates unchanged when they are written.
void Tileset::ImageOrigin(int32_t index, int32_t& x, int32_t& y) const {
    if (index < 0 || index >= ImageCount()) {
        x = 0;
        y = 0;
        return;
    }
    x = images[static_cast<size_t>(index)].x;
    y = images[static_cast<size_t>(index)].y;
}

// Takes the furthest right edge of the images, summed in 64 bits and then capped to fit the
// result. An image without a size counts up to its left edge, and a tileset without images has
// width 0.
int32_t Tileset::PlaneWidth() const {
    int64_t width = 0;
    for (const TilesetImage& image : images) width = std::max<int64_t>(width, int64_t{image.x} + image.w);
    return static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX));
}

int32_t Tileset::PlaneHeight() const {
    int64_t height = 0;
    for (const TilesetImage& image : images) height = std::max<int64_t>(height, int64_t{image.y} + image.h);
    return static_cast<int32_t>(std::min<int64_t>(height, INT32_MAX));
}

int32_t Tileset::FindSound(const WCHAR* soundName) const {
    for (size_t i = 0; i < sounds.size(); ++i) {
        if (SameText(sounds[i].name, soundName)) return static_cast<int32_t>(i);
    }
    return -1;
}

// Appends as the very last step, so a refused record leaves the tileset unchanged. The first rule
// broken decides the message.
bool Tileset::AddSound(const SoundRecord& record, CTString& message) {
    message.Empty();
    const WCHAR* soundName = record.name.c_str();
    if (!IsSoundName(record.name)) {
        message.Format(u"names a sound \"%s\", and a sound's name is lower-case letters, digits and single hyphens, at most 24",
                       soundName);
        return false;
    }
    // The built-in names are reserved because SoundName returns built-in and own sounds as the
    // same kind of text, and a repeated name could not be told apart.
    for (const WCHAR* builtIn : {u"hard", u"snow", u"metal", u"stone"}) {
        if (SameText(record.name, builtIn)) {
            message.Format(u"names a sound \"%s\", which is one the game has already", soundName);
            return false;
        }
    }
    if (FindSound(soundName) >= 0) {
        message.Format(u"names the sound \"%s\" twice", soundName);
        return false;
    }
    if (static_cast<int32_t>(sounds.size()) >= kMaxTilesetSounds) {
        message.Format(u"names more than %d sounds of its own", kMaxTilesetSounds);
        return false;
    }
    if (record.knock.empty() && record.breaks.empty()) {
        message.Format(u"gives the sound \"%s\" neither a knock nor a break", soundName);
        return false;
    }
    // The limit applies to knocks and breaks separately, so a sound may have four files of each.
    for (const std::vector<CTString>* files : {&record.knock, &record.breaks}) {
        if (static_cast<int32_t>(files->size()) > kMaxSoundFilesPerThing) {
            message.Format(u"gives the sound \"%s\" more than %d files for one thing", soundName, kMaxSoundFilesPerThing);
            return false;
        }
        for (const CTString& file : *files) {
            if (!IsSoundFileName(file)) {
                message.Format(u"gives the sound \"%s\" a file \"%s\", and a sound's file is a name in the pack ending .wav, "
                               u"lower-case letters, digits and . _ -",
                               soundName, file.c_str());
                return false;
            }
        }
    }
    // Counts different file names over the whole tileset, with the new record included. A file
    // shared by several sounds counts once. The total needs its own check because eight sounds
    // with eight files each would come to 64, twice the limit.
    std::set<std::u16string> distinct;
    for (const SoundRecord& sound : sounds) {
        for (const CTString& file : sound.knock) distinct.emplace(file.View());
        for (const CTString& file : sound.breaks) distinct.emplace(file.View());
    }
    for (const CTString& file : record.knock) distinct.emplace(file.View());
    for (const CTString& file : record.breaks) distinct.emplace(file.View());
    if (static_cast<int32_t>(distinct.size()) > kMaxSoundFiles) {
        message.Format(u"names more than %d sound files", kMaxSoundFiles);
        return false;
    }
    sounds.push_back(record);
    return true;
}

// Values 0 to 3 are built-in sounds, and own sounds start at 16, so 17 is the second entry of the
// list. The gap from 4 to 15 and anything past the list give an empty name.
CTString Tileset::SoundName(int32_t value) const {
    if (value >= 0 && value < static_cast<int32_t>(kImpactSoundNames.count)) {
        return CTString(plat::Utf8ToUtf16(kImpactSoundNames.rows[value].name).c_str());
    }
    const int32_t own = value - kImpactOwnFirst;
    if (own >= 0 && own < static_cast<int32_t>(sounds.size())) return sounds[static_cast<size_t>(own)].name;
    return CTString(u"");
}

// The pointer leads into the tile list and stops being valid when the list is cleared or grows.
const TilesetTile* Tileset::FindTile(int32_t id) const {
    for (const TilesetTile& tile : tiles) {
        if (tile.id == id) return &tile;
    }
    return nullptr;
}

// Stores the tileset's address and positions in its tile list, not copies. The tileset must
// outlive the lookup, and the lookup must be filled again once tiles are removed or reordered.
void TileLookup::Fill(const Tileset* tileset) {
    constexpr int32_t kIds = 65536;
    // Undoes the previous fill by visiting the ids it recorded, not all 65536 entries. This has to
    // happen before the list of ids is cleared, and it also runs for a null tileset so that the
    // tables start empty next time.
    for (int32_t id : filled_) first_[size_t(id)] = last_[size_t(id)] = -1;
    filled_.clear();
    tileset_ = tileset;
    if (tileset == nullptr) return;
    if (first_.empty()) {
        first_.assign(kIds, -1);
        last_.assign(kIds, -1);
    }
    for (size_t i = 0; i < tileset->tiles.size(); ++i) {
        const int32_t id = tileset->tiles[i].id;
        if (id < 0 || id >= kIds) continue;
        // The first position is set once and the last is overwritten at each repeat. Tiles with
        // ids 7, 9, 7 leave first 0 and last 2 for id 7, and 7 is recorded just once for the next
        // reset.
        if (first_[size_t(id)] < 0) {
            first_[size_t(id)] = static_cast<int32_t>(i);
            filled_.push_back(id);
        }
        last_[size_t(id)] = static_cast<int32_t>(i);
    }
}

// The size test also covers a lookup that was never filled with a tileset, whose tables have no
// entries yet.
const TilesetTile* TileLookup::At(const std::vector<int32_t>& table, int32_t id) const {
    if (tileset_ == nullptr || id < 0 || size_t(id) >= table.size()) return nullptr;
    const int32_t at = table[size_t(id)];
    return at < 0 ? nullptr : &tileset_->tiles[size_t(at)];
}

int32_t Tileset::TileIdOfRole(int32_t role) const {
    // Tiles without a role carry this value, so searching for it would return an ordinary tile as
    // if it had been marked.
    if (role == kRoleNone) return -1;
    for (const TilesetTile& tile : tiles) {
        if (tile.role == role) return tile.id;
    }
    return -1;
}

int32_t Tileset::FirstFloorTile() const {
    for (const TilesetTile& tile : tiles) {
        if (tile.surface == kSurfaceFloor) return tile.id;
    }
    // Tile 4 is the one the classic set names "floor". That set leaves its surfaces on auto, so it
    // gets its floor from this fallback, and its wall from the matching fallback of 0 below.
    return 4;
}

int32_t Tileset::FirstWallTile() const {
    for (const TilesetTile& tile : tiles) {
        if (tile.surface == kSurfaceWall) return tile.id;
    }
    return 0;
}

const TileObject* Tileset::FindObject(const WCHAR* objectName) const {
    for (const TileObject& object : objects) {
        if (SameText(object.name, objectName)) return &object;
    }
    return nullptr;
}

// For a tile of 0 or more, any rectangle in the record is overwritten using the current tile size.
// A record with tile -1 keeps its own rectangle.
void Tileset::AddObject(const TileObject& record) {
    objects.push_back(record);
    if (record.tile >= 0) SetCell(objects.back(), tileSize);
}

// Must agree with ReadTile, which refuses ids above 255 in a document of a version below 2. One
// tile with id 256 is enough to raise the version.
int32_t Tileset::FormatVersion() const {
    for (const TilesetTile& tile : tiles) {
        if (tile.id > 255) return 2;
    }
    return 1;
}

bool CheckTilesetArtwork(const Tileset& tileset, int32_t width, int32_t height, CTString& message) {
    message.Empty();
    for (const TilesetTile& tile : tileset.tiles) {
        // The frames of an animation lie side by side to the right of the first, so the whole
        // strip must fit. Three frames of width 64 at x 0 need 192 pixels. The product and sums
        // are 64-bit to avoid overflow, and touching the edge is allowed.
        const int64_t spanW = int64_t{tile.frames} * tile.w;
        if (tile.x < 0 || tile.y < 0 || tile.x + spanW > width || int64_t{tile.y} + tile.h > height) {
            message.Format(u"tile %d draws from %d,%d %dx%d, outside the artwork (%d x %d)", tile.id, tile.x, tile.y,
                           static_cast<int32_t>(spanW), tile.h, width, height);
            return false;
        }
    }
    for (const TileObject& object : tileset.objects) {
        if (object.x < 0 || object.y < 0 || int64_t{object.x} + object.w > width ||
            int64_t{object.y} + object.h > height) {
            message.Format(u"%s draws from %d,%d %dx%d, outside the artwork (%d x %d)", object.name.c_str(), object.x,
                           object.y, object.w, object.h, width, height);
            return false;
        }
    }
    return true;
}

// Writes the colour on success only, so a caller's default survives a malformed text. Six digits
// fill 24 bits, so the running value cannot overflow.
bool ParseHexColour(std::string_view text, uint32_t& colour) {
    if (!text.empty() && text[0] == '#') text.remove_prefix(1);
    if (text.size() != 6) return false;
    uint32_t value = 0;
    for (const char c : text) {
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            return false;
        }
        value = value * 16 + digit;
    }
    colour = value;
    return true;
}

// Expects coordinates from 0 to 63 and turns first, then mirrors left to right. Pixel 10,20 under
// code 1 becomes 20,53, and under code 5 the mirror changes that to 43,53. Either output may be
// null when it is not wanted.
void OrientCellPixel(int32_t orientation, int32_t x, int32_t y, int32_t* outX, int32_t* outY) {
    int32_t rx = x;
    int32_t ry = y;
    switch (orientation & 3) {
        case 1: rx = y; ry = 63 - x; break;
        case 2: rx = 63 - x; ry = 63 - y; break;
        case 3: rx = 63 - y; ry = x; break;
        default: break;
    }
    if (orientation & 4) rx = 63 - rx;
    if (outX) *outX = rx;
    if (outY) *outY = ry;
}

int32_t OrientDirection(int32_t orientation, int32_t direction) {
    if (direction == 254 || direction == 255) return direction;
    // A mirror negates the direction before the turn of 64 per quarter is added. The mirror bit
    // itself adds 4 * 64 = 256, which the mask removes. Code 5 with direction 10 gives -10 + 320 =
    // 310, masked to 54. Unsigned arithmetic keeps the wraparound well defined.
    const uint32_t d = (orientation & 4) ? 0u - static_cast<uint32_t>(direction) : static_cast<uint32_t>(direction);
    return static_cast<int32_t>((d + 64u * static_cast<uint32_t>(orientation)) & 0xFF);
}

// The tile size is set before the AddObject calls because they compute the objects' cells from it.
// Edition and atlas keep whatever the tileset held before.
void BuildClassicTileset(Tileset& tileset) {
    tileset.Clear();
    tileset.name = u"classic";
    tileset.bitmap = u"braxo.bmp";
    tileset.tileSize = 64;
    for (int32_t id = 0; id < 40; ++id) {
        TilesetTile tile;
        tile.id = id;
        tile.name.Format(u"tile%02d", id);
        tile.x = 64 * (id % 10);
        tile.y = 64 * (id / 10);
        tile.w = 64;
        tile.h = 64;
        tileset.tiles.push_back(tile);
    }
    // Works because the loop above pushed ids 0 to 39 in order, so id and position are the same.
    // The references it returns would not survive another push.
    auto tileAt = [&](int32_t id) -> TilesetTile& { return tileset.tiles[static_cast<size_t>(id)]; };
    tileAt(4).name = u"floor";
    tileAt(30).name = u"drum-marker";
    tileAt(30).role = kRoleDrumStart;
    // The three frames are the cells of tiles 30, 31 and 32, which also exist as tiles of their
    // own. Back and forth at 100 ms each, they show 0 1 2 1 and repeat after 400 ms.
    tileAt(30).frames = 3;
    tileAt(30).ms = 100;
    tileAt(30).mode = kAnimPingpong;
    tileAt(31).name = u"drum-marker-f1";
    tileAt(32).name = u"drum-marker-f2";
    tileAt(33).name = u"finish";
    tileAt(33).role = kRoleFinish;
    tileAt(33).frames = 4;
    tileAt(33).ms = 200;
    tileAt(33).mode = kAnimLoop;
    tileAt(34).name = u"finish-f1";
    tileAt(35).name = u"finish-f2";
    tileAt(36).name = u"finish-f3";

    TileObject ship;
    ship.name = u"ship";
    // The objects use cells 44, 46 and 48, in the fifth row of the artwork, below the four rows
    // taken by the forty tiles.
    ship.tile = 48;
    ship.inset = 1;
    ship.rotFriction = 0.007;
    ship.surface = ContactMaterial{0.55, 0.35, 0.4};
    ship.against = ship.surface;
    tileset.AddObject(ship);

    TileObject drum;
    drum.name = u"drum";
    drum.tile = 44;
    drum.mass = 1.5;
    drum.surface = ContactMaterial{0.25, 0.45, 1.0};
    drum.against = drum.surface;
    drum.fragile = true;
    drum.shatters = true;
    drum.minFragment = 12;
    // Switches on all three effects with the burst numbers a new ParticleSet starts with.
    drum.burst.smoke.on = true;
    drum.burst.fire.on = true;
    drum.burst.sparks.on = true;
    tileset.AddObject(drum);

    TileObject rock;
    rock.name = u"rock";
    rock.tile = 46;
    rock.mass = 2.5;
    rock.rotFriction = 0.0002;
    rock.surface = ContactMaterial{0.6, 0.3, 1.0};
    rock.against = ContactMaterial{0.88, 0.08, 0.55};
    rock.pairs = true;
    rock.shatters = true;
    // Replaces the default smoke numbers except drag, which stays at 0.002. The sparks below
    // likewise keep their default opacity, drag and layer, and fire stays off.
    rock.burst.smoke.on = true;
    rock.burst.smoke.count = 8;
    rock.burst.smoke.size = 6.0;
    rock.burst.smoke.endSize = 16.0;
    rock.burst.smoke.speed = 0.04;
    rock.burst.smoke.life = 900.0;
    rock.burst.smoke.from = 0xA0A0A0;
    rock.burst.smoke.to = 0x505050;
    rock.burst.smoke.opacity = 0.45;
    rock.burst.smoke.layer = 2;
    rock.burst.sparks.on = true;
    rock.burst.sparks.count = 6;
    rock.burst.sparks.size = 4.0;
    rock.burst.sparks.endSize = 1.0;
    rock.burst.sparks.speed = 0.3;
    rock.burst.sparks.life = 400.0;
    rock.burst.sparks.from = 0xFFFFFF;
    rock.burst.sparks.to = 0x808080;
    tileset.AddObject(rock);
}
