#include "frontend/LevelFacts.h"

#include "app/HighScoreTable.h"
#include "app/Settings.h"
#include "content/Catalogue.h"

std::u16string PackNameAt(int32_t packIndex) {
    const PackRecord& pack = TheCatalogue().PackAt(packIndex);
    return std::u16string(pack.title.IsEmpty() ? pack.id.View() : pack.title.View());
}

std::u16string PackNameOf(const CLevelObject& level) { return PackNameAt(level.pack); }

CHighScoreLevel* LocalRunsOf(const CLevelObject* level) {
    const ScoreKey key = TheCatalogue().ScoreKeyOf(level);
    MergeScoreLevels(g_Settings.scores, key);
    return FindScoreLevel(g_Settings.scores, key, nullptr);
}
