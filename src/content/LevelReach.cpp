#include "content/LevelReach.h"

namespace {

// How far v lies outside [0, size); 0 inside.
int64_t Outside(int64_t v, int64_t size) { return v < 0 ? -v : (v >= size ? v - size + 1 : 0); }

}  // namespace

void SayTooManyThings(const WCHAR* path, size_t count, CTString& message) {
    message.Format(u"%s places %d things, and a level may place at most %d", path ? path : u"",
                   static_cast<int32_t>(count), kLevelMostThings);
}

bool CheckLevelReach(const Level& level, CTString& message) {
    const int64_t width = int64_t{level.width} * level.tileSize;
    const int64_t height = int64_t{level.height} * level.tileSize;
    if (level.entities.size() > static_cast<size_t>(kLevelMostThings)) {
        SayTooManyThings(level.path.c_str(), level.entities.size(), message);
        return false;
    }
    for (const LevelEntity& entity : level.entities) {
        if (Outside(entity.x, width) <= kLevelReachPx && Outside(entity.y, height) <= kLevelReachPx) continue;
        message.Format(u"%s places a \"%s\" at %d,%d, which is more than %d px outside the level (%d x %d px)",
                       level.path.c_str(), entity.type.c_str(), entity.x, entity.y, kLevelReachPx,
                       static_cast<int32_t>(width), static_cast<int32_t>(height));
        return false;
    }
    return true;
}
