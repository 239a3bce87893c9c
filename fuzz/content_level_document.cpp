// The level document reader; a level it takes is written out and taken back. The reading of a
// level to be flown (the model alone) takes and refuses what it takes and refuses, in its words,
// and reads the same cells and things; what the loading refuses besides (too many things, a text
// too long) it refuses in the loading's words.
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "content/Level.h"
#include "content/LevelDocument.h"
#include "content/LevelModelText.h"
#include "content/LevelReach.h"
#include "foundation/JsonLayer.h"

namespace {

bool SameThings(const Level& a, const Level& b) {
    if (a.entities.size() != b.entities.size()) return false;
    for (size_t i = 0; i < a.entities.size(); ++i) {
        const LevelEntity& x = a.entities[i];
        const LevelEntity& y = b.entities[i];
        if (x.kind != y.kind || x.type != y.type || x.x != y.x || x.y != y.y || x.dir != y.dir ||
            x.Player() != y.Player() || x.Seed() != y.Seed() || x.Phase() != y.Phase() ||
            x.ObjectName() != y.ObjectName() || x.HasCurrentFields() != y.HasCurrentFields())
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Level level;
    CTString message;
    const bool taken = LevelFromText(level, text, u"fuzz.fyq.json", message);
    Level model;
    CTString modelMessage;
    const bool modelTaken = LevelModelFromText(model, text, u"fuzz.fyq.json", modelMessage);
    const bool tooMany = taken && level.entities.size() > static_cast<size_t>(kLevelMostThings);
    CTString textMessage;
    const bool tooLong = taken && !tooMany && !CheckLevelTexts(level, textMessage);
    if (modelTaken != (taken && !tooMany && !tooLong)) fuzz::Broken("the model is taken where the whole level is");
    if (!taken && modelMessage != message) fuzz::Broken("the model is refused in the whole reader's words");
    if (tooLong && modelMessage != textMessage) fuzz::Broken("the model is refused in the loading's words");
    if (modelTaken && (model.grid != level.grid || model.orient != level.orient || !SameThings(model, level) ||
                       model.header.name != level.header.name || model.header.id != level.header.id ||
                       model.header.timeLimit != level.header.timeLimit || model.tileSize != level.tileSize))
        fuzz::Broken("the model is the whole level's");
    if (!taken) return 0;
    const std::string written = DumpJsonText(WriteLevel(level));
    Level again;
    if (!LevelFromText(again, written, u"fuzz.fyq.json", message)) fuzz::Broken("a written level reads again");
    return 0;
}
