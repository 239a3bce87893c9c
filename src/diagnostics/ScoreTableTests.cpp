/*
 * Drives HighScoreTable through its public calls and reports the results with CheckFlag and
 * CheckNear, where the wanted value follows the actual one. One table passes from PlacesAndTeams
 * to SaveAndLoad, so the rows that the first builds are the ones that the second writes to disk
 * and compares. Editions and FileFromBefore make tables of their own. The player name is a setting
 * outside the tables that new rows are recorded under, so RunScoreTableTest keeps the user's name
 * and sets it again at the end.
 */
#include "diagnostics/ScoreTableTests.h"

#include <string>
#include <vector>

#include "app/Ghost.h"
#include "app/HighScoreTable.h"
#include "app/Settings.h"
#include "diagnostics/SelfTestReport.h"
#include "diagnostics/SelfTestTemp.h"
#include "foundation/JsonLayer.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace {

const WCHAR* const kTestPack = u"00000000-0000-4000-8000-0000000000aa";
const WCHAR* const kTestLevel = u"selftest-level";

// The defaults give the base table: level major 1, tileset major 1, physics 2. Changing one
// argument gives the key of a separate table.
ScoreKey TestKey(const WCHAR* level = kTestLevel, int32_t tilesetMajor = 1, int32_t physics = 2) {
    ScoreKey key;
    key.packId = kTestPack;
    key.levelId = level;
    key.levelMajor = 1;
    key.tilesetMajor = tilesetMajor;
    key.physics = physics;
    return key;
}

CTString TempFile(const WCHAR* name) {
    CTString path{std::u16string_view(SelfTestTempPath())};
    path.Append(name);
    return path;
}

// Indexes count from 0 here, while AddRun and RenameRow speak of places from 1. A null level gives
// a null row, a count of 0 and a time of 0, so a check on a table that is not there fails instead
// of crashing.
CHighScoreObject* Row(CHighScoreLevel* level, int32_t index) { return level ? level->RunAt(index) : nullptr; }
int32_t Count(CHighScoreLevel* level) { return level ? level->RunCount() : 0; }
uint32_t FirstTime(CHighScoreLevel* level) { return Row(level, 0) ? Row(level, 0)->time : 0; }

// Saves a small ghost at the path that GhostFilePath derives from level, time and date. A score
// row carries the same time and date, which is how the row finds its ghost. With editions false
// the pack and both editions stay unset, so the ghost does not say which tileset it was flown on.
// The physics number is set either way.
bool WriteFakeGhost(const ScoreKey& key, uint32_t time, uint32_t date, bool editions, int32_t tilesetMajor,
                    int32_t physics) {
    Ghost ghost;
    ghost.level = key.levelId;
    ghost.name = u"Hal";
    ghost.finish = static_cast<int32_t>(time);
    ghost.date = date;
    for (uint8_t i = 0; i < 16; ++i) ghost.inputs.push_back(i);
    // One pose more than the 16 inputs, the same relation that MakeTestGhost keeps.
    ghost.poses.resize(17);
    if (editions) {
        ghost.pack = key.packId;
        ghost.levelEdition.Set(1, 0);
        ghost.tilesetEdition.Set(tilesetMajor, 0);
    }
    ghost.physics = physics;
    CTString message;
    return ghost.SaveFile(GhostFilePath(key.levelId, time, date), message);
}

// Steps 1 to 4: places, renaming, the ten kept, teams and how their names read.
void PlacesAndTeams(HighScoreTable& t, const std::vector<CTString>& team) {
    const ScoreKey k = TestKey();
    // AddRun takes no name. The row gets the one that SetPlayerName set last, so the name has to
    // be set before the run is added. The runs arrive as 500, 900 and 100 and end up as Cat 100,
    // Ann 500, Oru 900.
    SetPlayerName(CTString(u"Ann"));
    CheckNear("the first score anyone sets is first", t.AddRun(k, 500), 1, 0);
    SetPlayerName(CTString(u"Oru"));
    CheckNear("a slower run goes below it", t.AddRun(k, 900), 2, 0);
    SetPlayerName(CTString(u"Cat"));
    CheckNear("and a faster one goes above both", t.AddRun(k, 100), 1, 0);
    CHighScoreLevel* level = t.FindLevel(k);
    CheckFlag("the table exists once something is in it", level != nullptr, 1);
    if (level) {
        CheckNear("three rows", Count(level), 3, 0);
        CheckFlag("the fastest is at the top", FirstTime(level) == 100, 1);
        // Place 1 is Cat's row, at index 0. Ann's row at index 1 has to keep its name.
        CheckFlag("a row can be renamed by its position", t.RenameRow(k, 1, CTString(u"Dee")), 1);
        CheckFlag("and it is the row that was asked for", Row(level, 0)->name == u"Dee", 1);
        CheckFlag("while the row below it is untouched", Row(level, 1)->name == u"Ann", 1);
        CheckFlag("renaming past the end of the table fails", !t.RenameRow(k, 99, CTString(u"Eve")), 1);
        CheckFlag("and so does a position of zero", !t.RenameRow(k, 0, CTString(u"Eve")), 1);
        CheckFlag("and a level nothing has been scored on",
                  !t.RenameRow(TestKey(u"no-such-level"), 1, CTString(u"Eve")), 1);
    }
    SetPlayerName(CTString(u"Filler"));
    // The fillers 200 to 209 join 100, 500 and 900. Only ten rows fit, so 900, 500 and 209 fall
    // away, leaving 100 and 200 to 208.
    for (uint32_t i = 0; i < 10; ++i) t.AddRun(k, 200 + i);
    CheckNear("the table never grows past ten", Count(t.FindLevel(k)), 10, 0);
    CheckNear("a run slower than all ten does not make the table", t.AddRun(k, 60000), 0, 0);

    SetPlayerName(CTString(u"Gil"));
    // 150 falls between 100 and 200, so the place is 2 and the row is at index 1. SaveAndLoad
    // later counts on this being the one team row in the table.
    const int32_t p = t.AddTeamRun(k, 150, 1790000000, team);
    CheckNear("a team's run takes its place like any other", p, 2, 0);
    level = t.FindLevel(k);
    CHighScoreObject* second = Row(level, 1);
    CheckFlag("with the others beside the player", second && second->name == u"Gil" && NameListsEqual(second->team, team),
              1);
    t.RenameRow(k, p, CTString(u"Gilly"));
    second = Row(level, p - 1);
    CheckFlag("and a rename changes the player's name and not the team's",
              second && second->name == u"Gilly" && NameListsEqual(second->team, team), 1);
    CheckFlag("while a row one ship flew has no team", Row(level, 0) && Row(level, 0)->team.empty(), 1);

    // The team list holds the others without the player, so Gilly with Kit and Joan makes three
    // names, and the short form counts the two after the first.
    const CTString joined = JoinTeamNames(CTString(u"Gilly"), team);
    const CTString shortName = NameWithTeamCount(CTString(u"Gilly"), team);
    ReportPrintf("       a team of three: \"%S\", \"%S\"\n", joined.c_str(), shortName.c_str());
    CheckFlag("a team reads as a list", joined == u"Gilly, Kit & Joan", 1);
    CheckFlag("two read as a pair", JoinTeamNames(CTString(u"Gilly"), {CTString(u"Kit")}) == u"Gilly & Kit", 1);
    CheckFlag("one is a name", JoinTeamNames(CTString(u"Gilly"), {}) == u"Gilly", 1);
    CheckFlag("and short, the first and how many more", shortName == u"Gilly +2", 1);
}

// Steps 5 to 7: the file written, read back, read again, and a missing file.
void SaveAndLoad(HighScoreTable& t) {
    const ScoreKey k = TestKey();
    const CTString path = TempFile(u"fyq-selftest-scores.json");
    CTString message;
    CheckFlag("the table writes to a file", t.Save(path, message), 1);
    HighScoreTable t2;
    CheckFlag("and reads back in", t2.Load(path, message), 1);
    CHighScoreLevel* l1 = t.FindLevel(k);
    CHighScoreLevel* l2 = t2.FindLevel(k);
    CheckFlag("the level is there", l2 != nullptr, 1);
    if (l1 && l2) {
        CheckNear("with the same number of rows", Count(l2), Count(l1), 0);
        int32_t compared = 0;
        int32_t teams = 0;
        int32_t wrong = 0;
        // Walks both lists in step and stops at the end of the shorter one, so a and b are both
        // null afterwards only if the lengths match. The last check on the lists relies on that.
        CLinkedListObject* a = l1->runs.GetHead();
        CLinkedListObject* b = l2->runs.GetHead();
        for (; a && b; a = a->next, b = b->next) {
            const auto* r1 = static_cast<CHighScoreObject*>(a);
            const auto* r2 = static_cast<CHighScoreObject*>(b);
            ++compared;
            if (!r2->team.empty()) ++teams;
            // The place is compared as well as the time, so a row that came back with the wrong
            // rank counts as wrong.
            if (r1->time != r2->time || r1->date != r2->date || r1->place != r2->place || !(r1->name == r2->name) ||
                NameListsDiffer(r1->team, r2->team))
                ++wrong;
        }
        ReportPrintf("       %d row(s) compared, %d of them a team's, %d wrong\n", compared, teams, wrong);
        CheckNear("every row comes back as it went in", wrong, 0, 0);
        CheckNear("a team's among them", teams, 1, 0);
        CheckFlag("and both lists end together", a == nullptr && b == nullptr, 1);
        if (Row(l1, 0) && Row(l2, 0)) {
            // The ghost's path is built from level, time and date, so a row whose time or date
            // changed on its way through the file would lose its ghost.
            const CTString p1 = GhostFilePath(CTString(kTestLevel), Row(l1, 0)->time, Row(l1, 0)->date);
            const CTString p2 = GhostFilePath(CTString(kTestLevel), Row(l2, 0)->time, Row(l2, 0)->date);
            ReportPrintf("       top row's ghost: %S\n", p2.c_str());
            CheckFlag("a reloaded row still names its own ghost file", p1 == p2, 1);
        }
    }
    // t2 still holds the rows of the first load when it loads again. The level is then looked up
    // anew, because l2 was found before those rows were replaced.
    CheckFlag("loading again replaces rather than appends", t2.Load(path, message), 1);
    if (CHighScoreLevel* again = t2.FindLevel(k))
        CheckNear("and the row count is unchanged", Count(again), Count(l1), 0);

    const CTString missing = TempFile(u"fyq-selftest-no-such-scores.json");
    // A file left over from an earlier run could make the load succeed, so it is deleted first.
    // The check wants 0 from Load.
    plat::fs::Delete(missing.View());
    HighScoreTable t3;
    CheckFlag("a missing file loads as nothing at all", t3.Load(missing, message), 0);
    CheckNear("with no levels in it", t3.LevelCount(), 0, 0);
    plat::fs::Delete(path.View());
}

// Steps 8 and 9: a table per tileset major and physics generation, the newest written first.
void Editions() {
    const ScoreKey k = TestKey();
    const ScoreKey tiles2 = TestKey(kTestLevel, 2);
    const ScoreKey gen3 = TestKey(kTestLevel, 1, 3);
    SetPlayerName(CTString(u"Hal"));
    HighScoreTable t4;
    t4.AddRunAt(k, 120, 1790000100);
    // 300 and 400 are slower than the 120 already recorded for this level, yet both get place 1,
    // because the tileset major and the physics generation are part of the key.
    const int32_t a = t4.AddRunAt(tiles2, 300, 1790000101);
    const int32_t b = t4.AddRunAt(gen3, 400, 1790000102);
    CheckFlag("a run on a level's new tileset major heads a table of its own, past a faster run on the old",
              a == 1 && Count(t4.FindLevel(tiles2)) == 1 && FirstTime(t4.FindLevel(tiles2)) == 300, 1);
    CheckFlag("which keeps its own", Count(t4.FindLevel(k)) == 1 && FirstTime(t4.FindLevel(k)) == 120, 1);
    CheckFlag("and so does a new physics generation", b == 1 && t4.LevelCount() == 3, 1);
    const CTString path = TempFile(u"fyq-selftest-scores-editions.json");
    CTString message;
    const bool saved = t4.Save(path, message);
    HighScoreTable t5;
    const bool loaded = t5.Load(path, message);
    CheckFlag("the tables are written and read back as themselves",
              saved && loaded && t5.LevelCount() == 3 && FirstTime(t5.FindLevel(k)) == 120 &&
                  FirstTime(t5.FindLevel(tiles2)) == 300,
              1);
    // v packs the first entry for this level in the file as tileset major * 10 + physics. The
    // three tables would give 12, 22 and 13, and 22 is wanted: tileset major 2 goes before physics
    // 3, although the run on physics 3 has the later date. If the file cannot be read or parsed, v
    // stays 0 and the check fails.
    int32_t v = 0;
    std::string text;
    std::string reason;
    JsonDocument document;
    if (ReadWholeFile(path.c_str(), text, reason) && ParseJsonText(text, document, reason)) {
        const JsonDocument* levels = FindMember(document, "levels");
        if (levels && levels->is_array()) {
            for (const JsonDocument& level : *levels) {
                if (GetUtf8StringOr(level, "id", "") != "selftest-level") continue;
                v = GetMemberIntOr(level, "tilesetMajor", 0) * 10 + GetMemberIntOr(level, "physics", 0);
                break;
            }
        }
    }
    CheckFlag("and a level's newest table is written first", v == 22, 1);
    plat::fs::Delete(path.View());
}

// Steps 10 and 11: a version-1 file whose rows go to tables by what their ghosts say.
void FileFromBefore() {
    const ScoreKey k = TestKey();
    CTString ghosts{std::u16string_view(SelfTestTempPath())};
    ghosts.Append(u"fyq-selftest-ghosts");
    // The override has to be set before the ghosts are written and has to stay until they are
    // deleted, since writing them, sorting the rows by them and deleting them all depend on the
    // same folder.
    SetGhostFolderOverride(ghosts);
    // The file below has a row for each of these ghosts and one more, at time 140, that has none.
    // 129 belongs on the table of tileset major 2 and 160 on that of physics 3. The base table
    // gets 124, 134, 140 and 150, so a ghost of physics 1 shares the table of physics 2.
    const struct {
        uint32_t time;
        uint32_t date;
        bool editions;
        int32_t tilesetMajor;
        int32_t physics;
    } fakes[] = {{124, 1790000201, true, 1, 2},
                 {129, 1790000202, true, 2, 2},
                 {134, 1790000203, false, 0, 0},
                 {150, 1790000205, true, 1, 1},
                 {160, 1790000206, true, 1, 3}};
    bool written = true;
    // The call stands to the left of &&, so one failed ghost does not keep the later ones from
    // being written.
    for (const auto& f : fakes) written = WriteFakeGhost(k, f.time, f.date, f.editions, f.tilesetMajor, f.physics) && written;
    // Nothing in this text gives a tileset major or a physics number, so the loader has to get
    // them from the ghosts.
    const std::string document =
        "{\"format\": \"fyq-scores\", \"version\": 1, \"levels\": [{\"id\": \"selftest-level\", \"lastPlayed\": "
        "1790000300, \"scores\": [{\"name\": \"Hal\", \"time\": 124, \"date\": 1790000201}, {\"name\": \"Hal\", "
        "\"time\": 129, \"date\": 1790000202}, {\"name\": \"Hal\", \"time\": 134, \"date\": 1790000203}, {\"name\": "
        "\"Hal\", \"time\": 140, \"date\": 1790000204}, {\"name\": \"Hal\", \"time\": 150, \"date\": 1790000205}, "
        "{\"name\": \"Hal\", \"time\": 160, \"date\": 1790000206}]}]}";
    const CTString path = TempFile(u"fyq-selftest-scores-v1.json");
    std::string reason;
    written = WriteFileReplacing(path.c_str(), document, reason) && written;
    HighScoreTable t6;
    CTString message;
    const bool loaded = t6.Load(path, message);
    CHighScoreLevel* old = t6.FindLevel(k);
    CHighScoreLevel* fresh = t6.FindLevel(TestKey(kTestLevel, 2));
    CHighScoreLevel* gen3 = t6.FindLevel(TestKey(kTestLevel, 1, 3));
    ReportPrintf("       a file from before: %d row(s) on the old tileset's table, %d on the new, %d on generation 3's\n",
                 Count(old), Count(fresh), Count(gen3));
    CheckFlag("a file from before is read, its ghosts written", written && loaded, 1);
    CheckFlag("a row whose ghost says the new tileset is on the new table alone",
              Count(fresh) == 1 && FirstTime(fresh) == 129, 1);
    // The count is tested first so that the loop does not ask for a row that is missing. After a
    // wrong count the loop does not run at all.
    bool oldTimes = Count(old) == 4;
    const uint32_t want[4] = {124, 134, 140, 150};
    for (int32_t i = 0; oldTimes && i < 4; ++i) oldTimes = Row(old, i)->time == want[i];
    CheckFlag("the old tileset's, one saying nothing, one with no ghost and generation 1's are on the old table, "
              "fastest first",
              oldTimes, 1);
    CheckFlag("generation 3's is on its own", Count(gen3) == 1 && FirstTime(gen3) == 160, 1);
    CheckFlag("and nothing is left over", t6.LevelCount() == 3, 1);
    plat::fs::Delete(path.View());

    // Files go before the folder that holds them, and that folder before its parent. The paths
    // come from GhostFilePath, so the override is changed only after the deletes.
    for (const auto& f : fakes) plat::fs::Delete(GhostFilePath(CTString(kTestLevel), f.time, f.date).View());
    CTString levelFolder = ghosts;
    levelFolder.Append(u"/selftest-level");
    plat::fs::RemoveDir(levelFolder.View());
    plat::fs::RemoveDir(ghosts.View());
    SetGhostFolderOverride(CTString());
}

}  // namespace

void RunScoreTableTest() {
    ReportPrintf("\n21. high score table\n");
    // The tests overwrite this setting with names such as Ann and Hal, so the user's own is kept
    // here first.
    const CTString savedName = PlayerName();
    const std::vector<CTString> team = {CTString(u"Kit"), CTString(u"Joan")};
    {
        HighScoreTable t;
        PlacesAndTeams(t, team);
        SaveAndLoad(t);
    }
    Editions();
    FileFromBefore();
    SetPlayerName(savedName);
}
