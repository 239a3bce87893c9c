/*
 * Finds the family name in a font file's name table, keeps fonts as bytes in two lists, private
 * and system, and opens FreeType faces from them that turn characters into 8-bit coverage. A font
 * added goes through the name reader and Register. OpenRasterFont loads the system list on first
 * use, searches the private list before it and hands the chosen bytes to a FreeTypeFont. The
 * lists, the handle counter and the FreeType library share g_Mutex, which is not recursive, so the
 * helpers here expect it held instead of taking it. Glyph calls on an open font take no lock, so
 * one font must not be used by two threads at once.
 */
#include "platform/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include "platform/Files.h"
#include "platform/Text.h"

namespace plat::font {

namespace {

// Neither reader checks its range: the caller must have made sure that the two or four bytes at
// the offset lie inside the file.
uint32_t Be16(std::span<const uint8_t> b, uint64_t at) { return (uint32_t{b[at]} << 8) | b[at + 1]; }
uint32_t Be32(std::span<const uint8_t> b, uint64_t at) { return (Be16(b, at) << 16) | Be16(b, at + 2); }

constexpr uint32_t kTagName = 0x6E616D65;  // "name"
constexpr int32_t kMaxFamilyChars = 31;

// The offset of the name table, 0 when the file has none inside it.
uint64_t FindNameTable(std::span<const uint8_t> file) {
    // The 13-byte minimum checked by ReadFontFamilyName covers this word and the table count after
    // it. A font collection starts with another word and so counts as having no name table.
    const uint32_t magic = Be32(file, 0);
    if (magic != 0x00010000 && magic != 0x4F54544F /* OTTO */ && magic != 0x74727565 /* true */) return 0;
    const uint32_t tables = Be16(file, 4);
    for (uint32_t i = 0; i < tables; ++i) {
        // The table directory starts at byte 12 with 16 bytes a record: tag, checksum, offset,
        // length. Record 2 is thus at 44 and its offset field at 52. The 64-bit sum cannot wrap.
        const uint64_t record = 12 + uint64_t{i} * 16;
        if (record + 16 > file.size()) break;
        if (Be32(file, record) != kTagName) continue;
        const uint64_t offset = Be32(file, record + 8);
        // The six bytes are the table's own header (format, record count, start of the strings),
        // which ReadFontFamilyName reads without a further check.
        return offset + 6 <= file.size() ? offset : 0;
    }
    return 0;
}

}  // namespace

bool ReadFontFamilyName(std::span<const uint8_t> file, std::u16string& family) {
    if (file.size() < kMinFontFileBytes || file.size() > kMaxFontFileBytes) return false;
    const uint64_t table = FindNameTable(file);
    if (table == 0) return false;
    const uint32_t count = Be16(file, table + 2);
    // String offsets in the records count from this storage area, and the area's own offset counts
    // from the start of the name table, not of the file.
    const uint64_t strings = table + Be16(file, table + 4);
    bool found = false;
    std::u16string name;
    for (uint32_t i = 0; i < count; ++i) {
        // Twelve bytes a record: platform, encoding, language, name ID, length and string offset,
        // two bytes each. Encoding and language are not looked at, so the first usable Windows
        // record wins in whatever language it is.
        const uint64_t record = table + 6 + uint64_t{i} * 12;
        if (record + 12 > file.size()) break;  // a count larger than the table
        const uint32_t platform = Be16(file, record);
        const uint32_t nameId = Be16(file, record + 6);
        const uint32_t length = Be16(file, record + 8);
        const uint64_t start = strings + Be16(file, record + 10);
        if (nameId != 1 || start + length > file.size()) continue;
        if (platform == 3) {
            name.clear();
            // The length is in bytes, two to a character. The test on c + 1 leaves out an odd last
            // byte: a length of 9 gives 4 characters.
            for (uint32_t c = 0; c + 1 < length && name.size() < kMaxFamilyChars; c += 2)
                name.push_back(static_cast<char16_t>(Be16(file, start + c)));
            family = name;
            return true;
        }
        // Kept only as a fallback, so the loop goes on: a Windows record further down still
        // replaces it. Each byte is widened as it is, with no Macintosh code page applied.
        if (platform == 1 && !found) {
            name.clear();
            for (uint32_t c = 0; c < length && name.size() < kMaxFamilyChars; ++c)
                name.push_back(static_cast<char16_t>(file[start + c]));
            found = true;
        }
    }
    // On failure family keeps what the caller had in it.
    if (found) family = name;
    return found;
}

bool ReadFontFamilyNameOfFile(std::u16string_view path, std::u16string& family) {
    std::string bytes;
    std::string message;
    if (!fs::ReadFile(path, kMaxFontFileBytes, bytes, message)) return false;
    return ReadFontFamilyName(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), family);
}

namespace {

using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

// One registered font. The bytes are shared with the fonts opened from it, so they live until both
// the registry entry and the last such font are gone.
struct FaceSource {
    int32_t handle = 0;
    std::u16string family;
    int32_t weight = 400;
    Bytes bytes;
};

// The family here is the name callers ask by. It is registered in place of the name inside the
// file, so these files never pass through ReadFontFamilyName.
struct SystemFace {
    const char16_t* family;
    const char* regularFile;
    const char* boldFile;
};

constexpr const char* kSystemFontFolder = "/usr/share/fonts/truetype/liberation2/";
constexpr SystemFace kSystemFaces[] = {
    {u"Courier New", "LiberationMono-Regular.ttf", "LiberationMono-Bold.ttf"},
    {u"Arial", "LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf"},
};

std::mutex g_Mutex;  // the registry and the FreeType library
FT_Library g_Library = nullptr;
// Never destroyed: a font atlas that is a static of another file gives its fonts back while the
// program exits, after this file's statics may already be gone.
std::vector<FaceSource>& PrivateFaces() {
    static auto* faces = new std::vector<FaceSource>;
    return *faces;
}
std::vector<FaceSource>& SystemFaces() {  // loaded on first use
    static auto* faces = new std::vector<FaceSource>;
    return *faces;
}
bool g_SystemLoaded = false;
// Starts at 1 because 0 is what the adding functions return for failure. Private and system faces
// draw from the same counter.
int32_t g_NextHandle = 1;
// Atomic because glyphs are rasterised without g_Mutex, possibly by several fonts on different
// threads.
std::atomic<uint64_t> g_Rasters{0};

// Call with g_Mutex held. After a failed start the pointer is null again, so the next call makes
// another attempt.
FT_Library Library() {
    if (!g_Library && FT_Init_FreeType(&g_Library) != 0) g_Library = nullptr;
    return g_Library;
}

bool SameFamily(std::u16string_view a, std::u16string_view b) {
    return plat::ToLower16(a) == plat::ToLower16(b);
}

// The OS/2 weight class of a font in memory; 400 when it has none.
int32_t WeightOf(const Bytes& bytes) {
    // Opens the face only to look at it, and gives -1 when FreeType cannot, which Register takes
    // as a refusal. The OS/2 table belongs to the face, so the weight is read before FT_Done_Face.
    FT_Library library = Library();
    FT_Face face = nullptr;
    if (!library || FT_New_Memory_Face(library, bytes->data(), static_cast<FT_Long>(bytes->size()), 0, &face) != 0)
        return -1;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const int32_t weight = os2 && os2->usWeightClass ? os2->usWeightClass : 400;
    FT_Done_Face(face);
    return weight;
}

// Called with the lock held. A source whose bytes FreeType cannot open is not registered.
int32_t Register(std::vector<FaceSource>& into, std::u16string family, Bytes bytes) {
    const int32_t weight = WeightOf(bytes);
    if (weight < 0) return 0;
    const int32_t handle = g_NextHandle++;
    into.push_back({handle, std::move(family), weight, std::move(bytes)});
    return handle;
}

Bytes ReadBytes(std::u16string_view path) {
    std::string raw;
    std::string message;
    if (!fs::ReadFile(path, kMaxFontFileBytes, raw, message)) return nullptr;
    return std::make_shared<const std::vector<uint8_t>>(raw.begin(), raw.end());
}

void LoadSystemFaces() {
    if (g_SystemLoaded) return;
    // Set before the loading, so files that are missing are not looked for again at every call. A
    // file that cannot be read is passed over, and its family stays available through the other
    // weight.
    g_SystemLoaded = true;
    for (const SystemFace& face : kSystemFaces) {
        for (const char* file : {face.regularFile, face.boldFile}) {
            if (Bytes bytes = ReadBytes(plat::Utf8ToUtf16(std::string(kSystemFontFolder) + file)))
                Register(SystemFaces(), face.family, std::move(bytes));
        }
    }
}

// Owns its FreeType face and a share of the bytes behind it. It is built while OpenRasterFont
// holds g_Mutex, so the constructor must not lock, whereas the destructor takes the lock itself
// and must not run with it held.
class FreeTypeFont final : public RasterFont {
public:
    FreeTypeFont(FT_Face face, Bytes bytes, std::u16string name, bool embolden, int32_t pixelSize)
        : face_(face), bytes_(std::move(bytes)), name_(std::move(name)), embolden_(embolden) {
        FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixelSize));
        ReadMetrics(pixelSize);
    }
    ~FreeTypeFont() override {
        // Closing a face changes the library's list of faces, hence the lock. The destructor's
        // body runs before bytes_ is released, so FreeType still has its data here.
        std::lock_guard lock(g_Mutex);
        FT_Done_Face(face_);
    }

    const std::u16string& FaceName() const override { return name_; }
    const FontMetrics& Metrics() const override { return metrics_; }

    // Index 0 is the font's missing-glyph picture. The other calls still draw and measure that
    // picture for a character that has no glyph.
    bool HasGlyph(char32_t c) override { return FT_Get_Char_Index(face_, c) != 0; }

    int32_t Advance(char32_t c) override {
        if (FT_Load_Char(face_, c, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0) return 0;
        // FreeType advances are in 64ths of a pixel, and adding 32 rounds to the nearest: 480 (7.5
        // pixels) becomes 512 >> 6 = 8. The extra pixel matches the one that emboldening adds to
        // the outline.
        return static_cast<int32_t>((face_->glyph->advance.x + 32) >> 6) + (embolden_ ? 1 : 0);
    }

    void DrawGlyph(char32_t c, uint8_t* plane, int32_t pitch, int32_t width, int32_t height, int32_t x,
                   int32_t y) override {
        GlyphImage image;
        if (Rasterise(c, image)) PlaceGlyphImage(image, plane, pitch, width, height, x, y);
    }

    void RenderGlyph(char32_t c, GlyphImage& image) override {
        image = GlyphImage{};
        // A face with bitmap strikes takes its advance from them, its pictures from the outlines.
        if (FT_HAS_FIXED_SIZES(face_)) {
            image.advance = Advance(c);
            Rasterise(c, image);
            return;
        }
        // Without strikes the glyph that is measured and the one that is drawn come from the same
        // kind of load, so one load serves both.
        Rasterise(c, image, &image.advance);
    }

private:
    // Loads and renders c into image's rows; the advance (as Advance gives it) when asked for.
    bool Rasterise(char32_t c, GlyphImage& image, int32_t* advance = nullptr) {
        // Embedded bitmaps are refused so that a scalable face gives an outline, which is what the
        // emboldening below works on.
        if (FT_Load_Char(face_, c, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL | FT_LOAD_NO_BITMAP) != 0) return false;
        FT_GlyphSlot slot = face_->glyph;
        if (advance) *advance = static_cast<int32_t>((slot->advance.x + 32) >> 6) + (embolden_ ? 1 : 0);
        // A strength of 64 is one whole pixel. This changes the outline alone and not the slot's
        // advance, which is why the advance gets its own pixel above.
        if (embolden_ && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_Outline_Embolden(&slot->outline, 64);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
        ++g_Rasters;
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
        image.left = slot->bitmap_left;
        // FreeType measures the top upwards from the baseline, the image downwards from the top of
        // the cell: with an ascent of 14, a glyph reaching 11 above the baseline starts at row 3.
        image.top = metrics_.ascent - slot->bitmap_top;
        image.width = static_cast<int32_t>(bitmap.width);
        image.height = static_cast<int32_t>(bitmap.rows);
        // A blank such as the space has no rows or columns: pixels ends up empty and the result is
        // still true.
        image.pixels.resize(static_cast<size_t>(image.width) * image.height);
        for (int32_t row = 0; row < image.height; ++row) {
            // FreeType's rows lie pitch bytes apart, which can be more than the width. The image's
            // rows are packed without gaps.
            const uint8_t* source = bitmap.buffer + static_cast<int64_t>(row) * bitmap.pitch;
            std::copy(source, source + image.width, image.pixels.begin() + static_cast<ptrdiff_t>(row) * image.width);
        }
        return true;
    }

    // The system's rules: ascent and descent from the OS/2 "win" values, the external leading
    // what the line gap adds beyond them.
    void ReadMetrics(int32_t pixelSize) {
        // Pixels per font unit. The floor of 1 avoids a division by zero for a face that states no
        // em size.
        const double scale = static_cast<double>(pixelSize) / std::max<int32_t>(1, face_->units_per_EM);
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
        const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face_, FT_SFNT_HHEA));
        const int32_t winAscent = os2 ? os2->usWinAscent : face_->ascender;
        const int32_t winDescent = os2 ? os2->usWinDescent : -face_->descender;
        // Ascent and descent are rounded separately and then added. At 16 pixels and 2048 units an
        // em, 1854 and 434 give 14.48 and 3.39, so 14 + 3 = 17, where rounding the sum would give
        // 18.
        metrics_.ascent = static_cast<int32_t>(std::lround(winAscent * scale));
        metrics_.descent = static_cast<int32_t>(std::lround(winDescent * scale));
        metrics_.height = metrics_.ascent + metrics_.descent;
        if (hhea) {
            // The hhea descender is negative, so the subtraction gives the full hhea height. With
            // win values of 1854 and 434, hhea 1854 and -434 and a line gap of 67, the gap stays
            // 67. Larger win values eat into it, and below zero it counts as none.
            const int32_t gap = hhea->Line_Gap - ((winAscent + winDescent) - (hhea->Ascender - hhea->Descender));
            metrics_.externalLeading = static_cast<int32_t>(std::lround(std::max(0, gap) * scale));
        }
    }

    FT_Face face_;
    Bytes bytes_;  // FreeType reads the face from these
    std::u16string name_;
    bool embolden_;
    FontMetrics metrics_;
};

// Weight only ranks the faces and never rules one out, so null means that the family is absent. On
// a tie the face registered first stays: for bold, 600 and 800 are equally near. The pointer leads
// into the vector and holds only while the lock is kept.
const FaceSource* Choose(const std::vector<FaceSource>& sources, std::u16string_view family, bool bold) {
    const int32_t wanted = bold ? 700 : 400;
    const FaceSource* best = nullptr;
    for (const FaceSource& source : sources) {
        if (!SameFamily(source.family, family)) continue;
        if (!best || std::abs(source.weight - wanted) < std::abs(best->weight - wanted)) best = &source;
    }
    return best;
}

}  // namespace

void PlaceGlyphImage(const GlyphImage& image, uint8_t* plane, int32_t pitch, int32_t width, int32_t height, int32_t x,
                     int32_t y) {
    // An image with fewer pixels than its size claims is dropped whole, since the loops below
    // would read past its end.
    if (image.pixels.size() < static_cast<size_t>(image.width) * static_cast<size_t>(std::max(image.height, 0))) return;
    const int32_t left = x + image.left;
    const int32_t top = y + image.top;
    for (int32_t row = 0; row < image.height; ++row) {
        const int32_t py = top + row;
        if (py < 0 || py >= height) continue;
        const uint8_t* source = image.pixels.data() + static_cast<size_t>(row) * image.width;
        uint8_t* target = plane + static_cast<int64_t>(py) * pitch;
        for (int32_t col = 0; col < image.width; ++col) {
            // The clipping is done pixel by pixel, so an image that hangs over an edge keeps its
            // visible part: at left -2 the first two columns are lost.
            const int32_t px = left + col;
            if (px < 0 || px >= width) continue;
            target[px] = std::max(target[px], source[col]);
        }
    }
}

int32_t AddPrivateFontMemory(std::span<const uint8_t> bytes) {
    std::u16string family;
    // The name is read before the lock is taken, as this needs neither the registry nor FreeType.
    if (!ReadFontFamilyName(bytes, family)) return 0;
    std::lock_guard lock(g_Mutex);
    return Register(PrivateFaces(), std::move(family), std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end()));
}

// Takes no lock of its own, because AddPrivateFontMemory does and a second lock on the same thread
// would hang.
int32_t AddPrivateFontFile(std::u16string_view path) {
    const Bytes bytes = ReadBytes(path);
    return bytes ? AddPrivateFontMemory(*bytes) : 0;
}

void RemovePrivateFont(int32_t handle) {
    std::lock_guard lock(g_Mutex);
    // Fonts already open from this entry go on working, as they hold their own share of the bytes.
    // An unknown handle, 0 included, removes nothing.
    std::erase_if(PrivateFaces(), [handle](const FaceSource& source) { return source.handle == handle; });
}

bool IsFaceAvailable(std::u16string_view family) {
    std::lock_guard lock(g_Mutex);
    LoadSystemFaces();
    return Choose(PrivateFaces(), family, false) || Choose(SystemFaces(), family, false);
}

std::unique_ptr<RasterFont> OpenRasterFont(std::u16string_view family, int32_t pixelSize, bool bold) {
    if (pixelSize < 4 || pixelSize > 256) return nullptr;
    std::lock_guard lock(g_Mutex);
    LoadSystemFaces();
    const FaceSource* source = Choose(PrivateFaces(), family, bold);
    // A private family hides a system one of the same name entirely: a private regular "Arial" is
    // chosen for bold too, ahead of the system's bold file.
    if (!source) source = Choose(SystemFaces(), family, bold);
    FT_Library library = Library();
    if (!source || !library) return nullptr;
    FT_Face face = nullptr;
    // FreeType does not copy memory given to it, so the new font below takes a share of the same
    // bytes.
    if (FT_New_Memory_Face(library, source->bytes->data(), static_cast<FT_Long>(source->bytes->size()), 0, &face) != 0)
        return nullptr;
    const bool embolden = bold && source->weight < 600;
    return std::make_unique<FreeTypeFont>(face, source->bytes, source->family, embolden, pixelSize);
}

uint64_t GlyphRasterCount() { return g_Rasters.load(); }

}  // namespace plat::font
