// The in-memory tileset: artwork placed on the plane, the tiles a level's grid refers to, the
// objects a level places, the pack's own impact sounds, and the default effect settings.
// Reading and writing the "fyq-tileset" document is in TilesetDocument.cpp and TileObjects.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "content/Edition.h"
#include "foundation/TString.h"

enum MotionKind : int32_t { kMotionNone = 0, kMotionSpin = 1, kMotionSwing = 2, kMotionSlide = 3 };
enum TileSurface : int32_t { kSurfaceAuto = 0, kSurfaceFloor = 1, kSurfaceWall = 2, kSurfaceHazard = 3 };
enum TileRole : int32_t { kRoleNone = 0, kRoleShipStart = 1, kRoleDrumStart = 2, kRoleFinish = 3 };
enum CurrentShape : int32_t { kShapeStrip = 0, kShapeDisc = 1 };
enum AnimMode : int32_t { kAnimLoop = 0, kAnimPingpong = 1 };
enum ObjectLayer : int32_t { kLayerBody = 0, kLayerUnder = 1, kLayerOver = 2 };
// The tileset's own sound number i is the value kImpactOwnFirst + i.
enum ImpactSound : int32_t { kImpactHard = 0, kImpactSnow = 1, kImpactMetal = 2, kImpactStone = 3, kImpactOwnFirst = 16 };

// A (name, value) table of an enumeration, as documents store it.
struct EnumRow {
    const char* name;
    int32_t value;
};
struct EnumTable {
    const EnumRow* rows;
    size_t count;
};
extern const EnumTable kMotionKindNames;
extern const EnumTable kTileSurfaceNames;
extern const EnumTable kTileRoleNames;
extern const EnumTable kCurrentShapeNames;
extern const EnumTable kAnimModeNames;
extern const EnumTable kObjectLayerNames;
extern const EnumTable kImpactSoundNames;

// The first row with that value, else the table's first name.
const char* NameOfValue(const EnumTable& table, int32_t value);
// Exact, case-sensitive, in table order.
bool ValueOfName(const EnumTable& table, std::string_view name, int32_t& value);

struct TilesetImage {
    CTString name;
    CTString file;
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;  // 0: the document gave no size
    int32_t h = 0;
};

struct SoundRecord {
    CTString name;
    std::vector<CTString> knock;   // files played for a knock
    std::vector<CTString> breaks;  // files played for a break
};

struct TilesetTile {
    int32_t id = 0;
    CTString name;
    int32_t image = 0;
    int32_t x = 0;  // plane coordinates of the first frame
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    int32_t surface = kSurfaceAuto;
    int32_t role = kRoleNone;
    bool rotatable = false;
    int32_t frames = 1;
    int32_t ms = 0;
    int32_t mode = kAnimLoop;

    // The animation frame to draw at time t (ms).
    int32_t FrameAt(uint32_t t) const;
};

struct ContactMaterial {
    double restitution = 0.5;
    double friction = 0.35;
    double spin = 0.5;

    bool operator==(const ContactMaterial& other) const = default;
};

// The most a particle row of a tileset may give, either way for a size or a speed: far past any
// effect's look, so that a pack's puffs cost no more than what a view holds. A count is of
// particles (a vent's a second, a burst's at full strength); a life is in ms, ten minutes.
inline constexpr int32_t kParticleRowMostCount = 1000000;
inline constexpr double kParticleRowMostSize = 4096.0;  // px
inline constexpr double kParticleRowMostSpeed = 64.0;   // px a ms
inline constexpr double kParticleRowMostLife = 600000.0;

struct ParticleSpec {
    bool on = false;
    int32_t count = 0;
    double size = 0.0;
    double endSize = 0.0;
    double speed = 0.0;
    double life = 0.0;
    uint32_t from = 0;  // 0xRRGGBB
    uint32_t to = 0;
    double opacity = 0.0;
    double drag = 0.0;
    int32_t layer = 2;  // 1 under the bodies, 2 over them

    bool Equals(const ParticleSpec& other) const;
};

struct ParticleSet {
    ParticleSpec smoke;
    ParticleSpec fire;
    ParticleSpec sparks;

    // A new set holds the burst defaults, all off.
    ParticleSet();
    static ParticleSet VentDefaults();
    static ParticleSet CurrentDefaults();
    bool Equals(const ParticleSet& other) const;
    bool AnyOn() const { return smoke.on || fire.on || sparks.on; }
};

struct VentSpec {
    bool present = false;
    double every = 4000.0;
    double rest = 1250.0;
    double warn = 600.0;
    double blow = 900.0;
    double reach = 224.0;
    double spread = 20.0;
    double push = 0.0015;
    int32_t mouthX = 0;
    int32_t mouthY = 0;
    double idle = 0.0;
    ParticleSet emit = ParticleSet::VentDefaults();
};

struct CurrentSpec {
    bool present = false;
    int32_t shape = kShapeStrip;
    double speed = 0.15;
    double grip = 1.0;
    double length = 256.0;
    double width = 128.0;
    double radius = 160.0;
    double core = 0.35;
    double pull = 0.0;
    double bank = 32.0;
    double surgePeriod = 0.0;
    double surge = 0.0;
    ParticleSet emit = ParticleSet::CurrentDefaults();
};

struct TileObject {
    CTString name;
    int32_t tile = 0;  // -1 when the artwork is given as a rectangle
    int32_t image = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    int32_t pivotX = -1;
    int32_t pivotY = -1;
    int32_t layer = kLayerBody;
    int32_t motion = kMotionNone;
    double period = 4000.0;
    double amplitude = 32.0;
    bool inWall = false;
    VentSpec vent;
    CurrentSpec current;
    double mass = 1.0;
    int32_t inset = 0;
    int32_t anchorX = 0;
    int32_t anchorY = 0;
    double rod = 50.0;
    double rotFriction = 0.0005;
    ContactMaterial surface;
    ContactMaterial against;
    bool pairs = false;
    bool fragile = false;
    double breakSpeed = 0.15;
    double breakBounce = 2.4;
    bool shatters = false;
    double toughness = 0.3;
    int32_t minFragment = 14;
    ParticleSet burst;
    int32_t sound = kImpactHard;
    bool hasExhaust = false;
    uint32_t exhaust[5] = {0xFFFFFF, 0xF0F0A0, 0xC0C070, 0xA0A030, 0x808010};
};

// Limits of the plane that holds a tileset's artwork.
constexpr int32_t kPlaneMaxWidth = 4096;
constexpr int32_t kPlaneMaxHeight = 15552;
constexpr int64_t kPlaneMaxPixels = 16777216;
constexpr int32_t kMaxTilesetImages = 64;
constexpr int32_t kMaxTilesetSounds = 8;
constexpr int32_t kMaxSoundFilesPerThing = 4;
constexpr int32_t kMaxSoundFiles = 32;
constexpr int32_t kMaxTileFrames = 64;
// Every drawn cell and every thing a level places is looked up among these: more than a plane's
// worth of tiles, or of kinds of thing, is refused rather than searched on every frame.
constexpr int32_t kMaxTilesetTiles = 4096;
constexpr int32_t kMaxTilesetObjects = 1024;

class Tileset {
public:
    CTString name = u"classic";
    Edition edition;
    CTString bitmap = u"braxo.bmp";
    CTString atlas;
    int32_t tileSize = 64;
    std::vector<TilesetImage> images;
    std::vector<SoundRecord> sounds;
    std::vector<TilesetTile> tiles;
    std::vector<TileObject> objects;

    // Empties the four lists; name, edition, bitmap, atlas and tile size stay.
    void Clear();

    int32_t ImageCount() const { return static_cast<int32_t>(images.size()); }
    const TilesetImage& ImageAt(int32_t index) const { return images[static_cast<size_t>(index)]; }
    int32_t FindImage(const WCHAR* imageName) const;
    // The image's top-left, or 0, 0 for an index out of range.
    void ImageOrigin(int32_t index, int32_t& x, int32_t& y) const;
    int32_t PlaneWidth() const;
    int32_t PlaneHeight() const;

    int32_t FindSound(const WCHAR* soundName) const;
    // Checks the record against the whole tileset and appends a copy; the message is a phrase
    // that follows the document's name.
    bool AddSound(const SoundRecord& record, CTString& message);
    // "hard", "snow", "metal", "stone", an own sound's name, or "".
    CTString SoundName(int32_t value) const;

    const TilesetTile* FindTile(int32_t id) const;
    int32_t TileIdOfRole(int32_t role) const;
    int32_t FirstFloorTile() const;
    int32_t FirstWallTile() const;

    const TileObject* FindObject(const WCHAR* objectName) const;
    // Appends a copy; a record with a tile of 0 or more gets that cell as its rectangle.
    void AddObject(const TileObject& record);

    // 2 when any tile id is above 255, else 1.
    int32_t FormatVersion() const;
};

// The first and last tile of each id a grid can hold, looked up at once: for walks over a level's
// cells, where a search of the tileset for every cell would cost cells times tiles. Made from the
// tileset as it is; it sees no later change until it is filled again.
class TileLookup {
public:
    TileLookup() = default;
    explicit TileLookup(const Tileset& tileset) { Fill(&tileset); }
    // Looks up this tileset from now on (null: nothing is found). Kept for the next fill, the
    // tables are emptied of only the ids the last one set: a frame's walk may fill one each time.
    void Fill(const Tileset* tileset);
    // The first tile with that id, or none (as Tileset::FindTile); the last, or none.
    const TilesetTile* Find(int32_t id) const { return At(first_, id); }
    const TilesetTile* FindLast(int32_t id) const { return At(last_, id); }

private:
    const TilesetTile* At(const std::vector<int32_t>& table, int32_t id) const;

    const Tileset* tileset_ = nullptr;
    std::vector<int32_t> first_;  // by id: an index into the tiles, or -1
    std::vector<int32_t> last_;
    std::vector<int32_t> filled_;  // the ids the tables hold
};

// True when every tile and object lies inside an artwork of width x height.
bool CheckTilesetArtwork(const Tileset& tileset, int32_t width, int32_t height, CTString& message);
// An optional "#" and exactly six hexadecimal digits, either case, giving 0xRRGGBB.
bool ParseHexColour(std::string_view text, uint32_t& colour);
// Orientation code (bits 0-1 quarter turns, bit 2 mirror) applied to a pixel of a 64-pixel cell.
void OrientCellPixel(int32_t orientation, int32_t x, int32_t y, int32_t* outX, int32_t* outY);
// ... and to a direction in 1/256 of a turn; 254 and 255 are no directions and stay as they are.
int32_t OrientDirection(int32_t orientation, int32_t direction);
// Clears the tileset and fills it with the built-in classic set.
void BuildClassicTileset(Tileset& tileset);
