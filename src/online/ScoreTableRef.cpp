/*
 * Copies the text KeyText builds into out, replacing its former content.
 */
#include "online/ScoreTableRef.h"

void ScoreTableRef::Key(CTString& out) const {
    out = KeyText();
}
