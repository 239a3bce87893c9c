/*
 * Checks a level against the limits on its number of things, the length of its texts and how far
 * out its things stand. CheckLevelReach runs the checks in that order and stops at the first that
 * fails, so the message tells of one fault even when a level has several. A level that passes
 * leaves the message as it was. Lengths are counted as UTF-8 though most of the texts are held as
 * UTF-16.
 */
#include "content/LevelReach.h"

#include <string>
#include <string_view>
#include <utility>

#include "foundation/JsonLayer.h"

namespace {

// The bytes of the text in UTF-8.
size_t Utf8Bytes(std::u16string_view text) {
    size_t bytes = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // A surrogate pair is two units but one character of four bytes, so its second half is
            // skipped here. A half without its partner falls to the last case and counts three.
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

// How far v lies outside [0, size); 0 inside.
int64_t Outside(int64_t v, int64_t size) { return v < 0 ? -v : (v >= size ? v - size + 1 : 0); }

}  // namespace

void SayTooManyThings(const WCHAR* path, size_t count, CTString& message) {
    message.Format(u"%s places %d things, and a level may place at most %d", path ? path : u"",
                   static_cast<int32_t>(count), kLevelMostThings);
}

bool CheckHeaderText(const WCHAR* path, const char* member, const CTString& text, CTString& message) {
    // Compared as a string_view so that the characters count, not the pointers.
    const int32_t most = std::string_view(member) == "description" ? kLevelMostDescriptionBytes : kLevelMostTextBytes;
    if (Utf8Bytes(text.View()) <= static_cast<size_t>(most)) return true;
    message.Format(u"%s has a \"%S\" longer than %d bytes", path ? path : u"", member, most);
    return false;
}

bool CheckLevelTexts(const Level& level, CTString& message) {
    const LevelHeader& h = level.header;
    const WCHAR* path = level.path.c_str();
    const std::pair<const char*, const CTString*> header[] = {
        {"name", &h.name},          {"id", &h.id},           {"author", &h.author},   {"description", &h.description},
        {"created", &h.created},    {"modified", &h.modified}, {"tileset", &h.tileset}, {"bitmap", &h.menuBitmap}};
    for (const auto& [member, text] : header) {
        if (!CheckHeaderText(path, member, *text, message)) return false;
    }
    for (const LevelEntity& entity : level.entities) {
        const char* member = nullptr;
        if (Utf8Bytes(entity.type.View()) > static_cast<size_t>(kLevelMostTextBytes)) member = "type";
        // The one other member read as a text.
        const JsonDocument* object = FindMember(entity.fields, "object");
        // The parser holds this string as UTF-8 already, so its size is the byte count. An
        // "object" that is no string passes, and a "type" found too long is the one reported.
        if (member == nullptr && object != nullptr && object->is_string() &&
            object->get_ref<const std::string&>().size() > static_cast<size_t>(kLevelMostTextBytes))
            member = "object";
        if (member == nullptr) continue;
        message.Format(u"%s has a thing whose \"%S\" is longer than %d bytes", path, member, kLevelMostTextBytes);
        return false;
    }
    return true;
}

bool CheckLevelReach(const Level& level, CTString& message) {
    // Widened before multiplying, so that the product is not cut to 32 bits.
    const int64_t width = int64_t{level.width} * level.tileSize;
    const int64_t height = int64_t{level.height} * level.tileSize;
    // Comes first, so that the loops below walk at most kLevelMostThings entities.
    if (level.entities.size() > static_cast<size_t>(kLevelMostThings)) {
        SayTooManyThings(level.path.c_str(), level.entities.size(), message);
        return false;
    }
    if (!CheckLevelTexts(level, message)) return false;
    for (const LevelEntity& entity : level.entities) {
        // The bound itself passes. With a width of 640, x may run from -65536 to 66175, each 65536
        // outside; 66176 is refused.
        if (Outside(entity.x, width) <= kLevelReachPx && Outside(entity.y, height) <= kLevelReachPx) continue;
        message.Format(u"%s places a \"%s\" at %d,%d, which is more than %d px outside the level (%d x %d px)",
                       level.path.c_str(), entity.type.c_str(), entity.x, entity.y, kLevelReachPx,
                       static_cast<int32_t>(width), static_cast<int32_t>(height));
        return false;
    }
    return true;
}
