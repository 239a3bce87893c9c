/*
 * Compares score keys field by field and joins the five fields into one name with slashes between
 * them.
 */
#include "content/ScoreKey.h"

namespace {

// Empty texts are settled first, so the views are compared only when both hold something.
bool SameKeyText(const CTString& a, const CTString& b) {
    if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() && b.IsEmpty();
    return a.View() == b.View();
}

}  // namespace

bool operator==(const ScoreKey& a, const ScoreKey& b) {
    return SameKeyText(a.packId, b.packId) && SameKeyText(a.levelId, b.levelId) && a.levelMajor == b.levelMajor &&
           a.tilesetMajor == b.tilesetMajor && a.physics == b.physics;
}

CTString ScoreKey::KeyText() const {
    CTString text;
    text.Format(u"%s/%s/%d/%d/%d", packId.c_str(), levelId.c_str(), levelMajor, tilesetMajor, physics);
    return text;
}
