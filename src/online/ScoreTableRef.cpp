#include "online/ScoreTableRef.h"

void ScoreTableRef::Key(CTString& out) const {
    out.Format(u"%s/%s/%d/%d/%d", packId.c_str(), levelId.c_str(), levelMajor, tilesetMajor, physics);
}
