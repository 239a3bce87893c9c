/*
 * Keeps the runs of each level key in a linked list of levels, with two hash indexes beside it:
 * one by full key, one by level id for levels stored without a pack. Adding, naming and merging
 * first fold such packless levels into the key's pack, then find the level and change its runs.
 * Runs are kept by ascending time, with places numbered from 0. The indexes hold level addresses
 * filed under the hash of their key, so the key of a listed level must be changed through Rekey.
 * When indexed_ is false, the next lookup rebuilds them from the list.
 */
#include "app/HighScoreTable.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/Ghost.h"
#include "app/Settings.h"
#include "platform/Files.h"
#include "world/World.h"

namespace {

void RenumberRuns(CHighScoreLevel& level) {
    int32_t place = 0;
    for (CLinkedListObject* o = level.runs.GetHead(); o; o = o->next) static_cast<CHighScoreObject*>(o)->place = place++;
}

// The runs past the ten kept go, with their ghost files; false when keep was among them.
bool DropRunsPastTen(CHighScoreLevel& level, const CHighScoreObject* keep) {
    // Works back from the tail and trusts the place numbers, so the runs must be sorted and
    // renumbered first. With 12 runs, places 11 and 10 go and place 9 ends the loop.
    bool kept = true;
    while (auto* last = static_cast<CHighScoreObject*>(level.runs.GetTail())) {
        if (last->place < kScoreRowsKept) break;
        // The path is built from the run's time and date, so this has to happen before the run is
        // deleted.
        plat::fs::Delete(GhostFilePath(level.key.levelId, last->time, last->date).View());
        if (last == keep) kept = false;
        level.runs.DeleteMember(last);
    }
    return kept;
}

// The run as a row of another table: what the file keeps of it.
CHighScoreObject* CopyOfRun(const CHighScoreObject& run) {
    auto* copy = new CHighScoreObject;
    copy->name = run.name;
    copy->team = run.team;
    copy->time = run.time;
    copy->date = run.date;
    copy->place = run.place;
    return copy;
}

// A run's time and date: its ghost file is named by its level, time and date.
uint64_t WhenFlown(const CHighScoreObject& run) { return uint64_t{run.time} << 32 | run.date; }

// One run seen by two tables.
bool IsSameRun(const CHighScoreObject& a, const CHighScoreObject& b) {
    // The name is left out because a run can be renamed; the team is compared because two runs may
    // share a time and date.
    return WhenFlown(a) == WhenFlown(b) && NameListsEqual(a.team, b.team);
}

}  // namespace

void CHighScoreLevel::SortRuns() {
    // Runs read from a file or merged are mostly in order already: they are only numbered.
    bool sorted = true;
    // Equal times count as sorted, and the first pair out of order ends the walk.
    for (CLinkedListObject* o = runs.GetHead(); o && o->next && sorted; o = o->next)
        sorted = static_cast<CHighScoreObject*>(o)->time <= static_cast<CHighScoreObject*>(o->next)->time;
    if (sorted) {
        RenumberRuns(*this);
        return;
    }
    std::vector<CHighScoreObject*> all;
    while (CLinkedListObject* o = runs.RemoveHead()) all.push_back(static_cast<CHighScoreObject*>(o));
    // The sort is stable, so runs with equal times keep their earlier order and a tie does not
    // change places.
    std::stable_sort(all.begin(), all.end(),
                     [](const CHighScoreObject* a, const CHighScoreObject* b) { return a->time < b->time; });
    for (CHighScoreObject* run : all) runs.AddTail(run);
    RenumberRuns(*this);
}

CHighScoreLevel* FindScoreLevel(HighScoreTable& table, const ScoreKey& key, CHighScoreLevel* skip) {
    return table.FirstWithKey(key, skip);
}

// Gives the key's pack to every level stored under the same level id without one. Each keeps its
// own editions and physics, so a level of another major edition does not join the key's runs but
// gets the pack under its own key.
void MergeScoreLevels(HighScoreTable& table, const ScoreKey& key) {
    if (key.packId.IsEmpty()) return;
    // PacklessLevels returns a separate vector, so Rekey and DeleteLevel may change the index
    // during the loop.
    for (CHighScoreLevel* level : table.PacklessLevels(key.levelId)) {
        ScoreKey candidate = level->key;
        candidate.packId = key.packId;
        CHighScoreLevel* other = FindScoreLevel(table, candidate, level);
        if (!other) {
            // No level has the completed key yet, so this one takes it over with its runs and its
            // position in the list.
            table.Rekey(*level, candidate);
            continue;
        }
        while (CLinkedListObject* run = level->runs.RemoveHead()) other->runs.AddTail(run);
        other->lastPlayed = std::max(other->lastPlayed, level->lastPlayed);
        // The moved runs were appended at the tail, so order and places have to be made again.
        other->SortRuns();
        // Its runs have moved to the other level, so only an empty level is deleted.
        table.DeleteLevel(*level);
    }
}

// The merge may delete levels, so a level pointer taken before this call may no longer be valid.
CHighScoreLevel* FindMergedScoreLevel(HighScoreTable& table, const ScoreKey& key) {
    MergeScoreLevels(table, key);
    return FindScoreLevel(table, key, nullptr);
}

CHighScoreLevel* FindOrNewScoreLevel(HighScoreTable& table, const ScoreKey& key) {
    CHighScoreLevel* level = FindScoreLevel(table, key, nullptr);
    return level ? level : NewScoreLevel(table, key);
}

CHighScoreLevel* NewScoreLevel(HighScoreTable& table, const ScoreKey& key) {
    auto* level = new CHighScoreLevel;
    // The key is set before AddTail, which files the level under the key's hash.
    level->key = key;
    table.AddTail(level);
    return level;
}

// Appends to the target without clearing it or looking for equal keys. Runs are copied in order
// with their places, so no sorting is needed.
void CopyScoreTable(HighScoreTable& to, HighScoreTable& from) {
    for (CLinkedListObject* o = from.GetHead(); o; o = o->next) {
        auto* source = static_cast<CHighScoreLevel*>(o);
        CHighScoreLevel* level = NewScoreLevel(to, source->key);
        level->lastPlayed = source->lastPlayed;
        for (CLinkedListObject* r = source->runs.GetHead(); r; r = r->next) {
            const auto* run = static_cast<CHighScoreObject*>(r);
            level->runs.AddTail(CopyOfRun(*run));
        }
    }
}

// Returns the place counted from 1, or 0 when the run fell past the ten kept and was deleted.
int32_t AddRun(HighScoreTable& table, const ScoreKey& key, uint32_t time, uint32_t date,
               const std::vector<CTString>& team) {
    MergeScoreLevels(table, key);
    CHighScoreLevel* level = FindOrNewScoreLevel(table, key);
    auto* run = new CHighScoreObject;
    run->name = PlayerName();
    run->team = team;
    run->time = time;
    run->date = date;
    // Walks past equal times, so a tie ranks below the older run: a new 300 among 300, 300 and 310
    // goes in third and returns 3.
    CLinkedListObject* before = level->runs.GetHead();
    while (before && static_cast<CHighScoreObject*>(before)->time <= time) before = before->next;
    if (before) level->runs.InsertBefore(run, before);
    else level->runs.AddTail(run);
    RenumberRuns(*level);
    const bool kept = DropRunsPastTen(*level, run);
    // When kept is false the run has been freed, so its place must not be read.
    return kept ? run->place + 1 : 0;
}

// Brings the runs of one table into another and leaves the source as it is. Runs known to both are
// matched rather than doubled, and the new ones are copied.
void MergeScoreTable(HighScoreTable& into, HighScoreTable& from) {
    for (CLinkedListObject* o = from.GetHead(); o; o = o->next) {
        auto* source = static_cast<CHighScoreLevel*>(o);
        // The other table may still hold this level without its pack.
        MergeScoreLevels(into, source->key);
        CHighScoreLevel* level = FindOrNewScoreLevel(into, source->key);
        level->lastPlayed = std::max(level->lastPlayed, source->lastPlayed);
        // The runs there by when they were flown: a level read from a file may hold any number.
        std::unordered_multimap<uint64_t, CHighScoreObject*> there;
        for (CLinkedListObject* t = level->runs.GetHead(); t; t = t->next) {
            auto* run = static_cast<CHighScoreObject*>(t);
            there.emplace(WhenFlown(*run), run);
        }
        for (CLinkedListObject* r = source->runs.GetHead(); r; r = r->next) {
            const auto* run = static_cast<CHighScoreObject*>(r);
            CHighScoreObject* same = nullptr;
            // The map narrows the search to the same time and date; IsSameRun then settles it by
            // the team.
            for (auto [at, end] = there.equal_range(WhenFlown(*run)); at != end && !same; ++at)
                if (IsSameRun(*at->second, *run)) same = at->second;
            if (same) {
                // A name another copy gave since this one read the table is not undone.
                if (run->namedHere) same->name = run->name;
                continue;
            }
            CHighScoreObject* copy = CopyOfRun(*run);
            level->runs.AddTail(copy);
            // Entering the copy too means a run listed twice in the source is added once.
            there.emplace(WhenFlown(*copy), copy);
        }
        level->SortRuns();
        // SortRuns has just renumbered the places this relies on. No run is being watched, so the
        // result is ignored.
        DropRunsPastTen(*level, nullptr);
    }
}

int32_t AddSoloRun(HighScoreTable& table, const ScoreKey& key, uint32_t time, uint32_t date) {
    return AddRun(table, key, time, date, {});
}

int32_t AddRunNow(HighScoreTable& table, const ScoreKey& key, uint32_t time) {
    return AddSoloRun(table, key, time, CurrentUnixTime());
}

// The place counts from 1, as AddRun returns it, while RunAt is asked for place - 1.
bool SetRunName(HighScoreTable& table, const ScoreKey& key, int32_t place, const CTString& name) {
    MergeScoreLevels(table, key);
    if (place < 1) return false;
    CHighScoreLevel* level = FindScoreLevel(table, key, nullptr);
    if (!level) return false;
    CHighScoreObject* run = level->RunAt(place - 1);
    if (!run) return false;
    run->name = name;
    // Marks the name as given here, so that MergeScoreTable carries it over the one in the other
    // table.
    run->namedHere = true;
    return true;
}

// Starts from a key without a pack, at major 1 for both editions and the current score physics.
// That key is returned as it is when the ghost is not wanted, not there or cannot be read.
ScoreKey ScoreKeyFromGhost(const CTString& levelId, uint32_t time, uint32_t date, bool useGhost) {
    ScoreKey key;
    key.levelId = levelId;
    key.levelMajor = 1;
    key.tilesetMajor = 1;
    key.physics = kScorePhysics;
    if (!useGhost || !GhostFileExists(levelId, time, date)) return key;
    Ghost ghost;
    CTString message;
    if (!ghost.LoadFile(GhostFilePath(levelId, time, date), message)) return key;
    if (!ghost.pack.IsEmpty()) key.packId = ghost.pack;
    // An edition major below 1 is raised to 1, so 0 and 1 share one key.
    key.levelMajor = std::max(ghost.levelEdition.major, 1);
    key.tilesetMajor = std::max(ghost.tilesetEdition.major, 1);
    // Only a higher physics number is taken from the ghost; a lower one is filed under
    // kScorePhysics.
    if (ghost.physics > kScorePhysics) key.physics = ghost.physics;
    return key;
}

CTString JoinTeamNames(const CTString& name, const std::vector<CTString>& team) {
    CTString joined = name;
    for (size_t k = 0; k < team.size(); ++k) {
        // The last name gets the ampersand: A with B and C becomes "A, B & C", and A with B alone
        // "A & B".
        joined.Append(k + 1 == team.size() ? u" & " : u", ");
        joined.Append(team[k]);
    }
    return joined;
}

CTString NameWithTeamCount(const CTString& name, const std::vector<CTString>& team) {
    if (team.empty()) return name;
    CTString text;
    text.Format(u"%s +%d", name.c_str(), static_cast<int32_t>(team.size()));
    return text;
}

bool NameListsEqual(const std::vector<CTString>& a, const std::vector<CTString>& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (!(a[k] == b[k])) return false;
    return true;
}

uint32_t CurrentUnixTime() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

CHighScoreLevel* HighScoreTable::FindLevel(const ScoreKey& key) { return FindMergedScoreLevel(*this, key); }

int32_t HighScoreTable::AddRun(const ScoreKey& key, uint32_t time) { return AddRunNow(*this, key, time); }

int32_t HighScoreTable::AddRunAt(const ScoreKey& key, uint32_t time, uint32_t date) {
    return AddSoloRun(*this, key, time, date);
}

int32_t HighScoreTable::AddTeamRun(const ScoreKey& key, uint32_t time, uint32_t date,
                                   const std::vector<CTString>& team) {
    // The leading :: is needed because the member AddRun hides the free function of that name.
    return ::AddRun(*this, key, time, date, team);
}

bool HighScoreTable::RenameRow(const ScoreKey& key, int32_t place, const CTString& name) {
    return SetRunName(*this, key, place, name);
}

bool HighScoreTable::Save(const CTString& path, CTString& message) { return WriteScores(*this, path, message); }

bool HighScoreTable::Load(const CTString& path, CTString& message) { return ReadScores(*this, path, message); }

size_t LevelIdHash(const CTString& id) {
    const std::u16string_view text = id.View();
    return std::hash<std::u16string_view>()(text.substr(0, text.find(u'\0'))) * 31 + text.size();
}

// Different keys may share a hash, so FirstWithKey compares the keys themselves as well.
size_t HighScoreTable::KeyHash(const ScoreKey& key) {
    const std::hash<std::u16string_view> text;
    size_t h = text(key.packId.View());
    h = h * 31 + text(key.levelId.View());
    h = h * 31 + static_cast<size_t>(key.levelMajor);
    h = h * 31 + static_cast<size_t>(key.tilesetMajor);
    return h * 31 + static_cast<size_t>(key.physics);
}

// Rebuilds both maps from the list, numbering the levels by position from 0; later AddTail calls
// carry on from there.
void HighScoreTable::Index() {
    byKey_.clear();
    packless_.clear();
    byKey_.reserve(GetCount());
    indexed_ = true;
    nextOrder_ = 0;
    for (CLinkedListObject* o = GetHead(); o; o = o->next) Enter(*static_cast<CHighScoreLevel*>(o), nextOrder_++);
}

// The order number is stored because the maps do not keep list order. A packless level is entered
// in both maps.
void HighScoreTable::Enter(CHighScoreLevel& level, uint64_t order) {
    byKey_.emplace(KeyHash(level.key), Entry{order, &level});
    if (level.key.packId.IsEmpty()) packless_.emplace(LevelIdHash(level.key.levelId), Entry{order, &level});
}

// Has to run while the level still carries the key it was filed under, since that key's hash finds
// its entries. Hands back the order number for Rekey to reuse.
bool HighScoreTable::Leave(CHighScoreLevel& level, uint64_t& order) {
    const auto drop = [&level, &order](Entries& entries, size_t hash) {
        for (auto [at, end] = entries.equal_range(hash); at != end; ++at) {
            // Other levels can share the hash, so the entry is recognised by address.
            if (at->second.level != &level) continue;
            order = at->second.order;
            entries.erase(at);
            return true;
        }
        return false;
    };
    const bool indexed = drop(byKey_, KeyHash(level.key));
    if (level.key.packId.IsEmpty()) drop(packless_, LevelIdHash(level.key.levelId));
    return indexed;
}

CLinkedListObject* HighScoreTable::AddTail(CLinkedListObject* element) {
    CLinkedList::AddTail(element);
    // With no valid index nothing is entered; the next Index call picks the level up from the
    // list.
    if (element && indexed_) Enter(*static_cast<CHighScoreLevel*>(element), nextOrder_++);
    return element;
}

// A level put between others is indexed again from the list when next looked for.
CLinkedListObject* HighScoreTable::InsertAfter(CLinkedListObject* element, CLinkedListObject* after) {
    indexed_ = false;
    return CLinkedList::InsertAfter(element, after);
}

CLinkedListObject* HighScoreTable::InsertBefore(CLinkedListObject* element, CLinkedListObject* before) {
    // No whole number fits between two neighbours such as 3 and 4, so the numbering is dropped and
    // made again.
    indexed_ = false;
    return CLinkedList::InsertBefore(element, before);
}

bool HighScoreTable::Remove(CLinkedListObject* element) {
    if (!CLinkedList::Remove(element)) return false;
    uint64_t order = 0;
    if (indexed_) Leave(*static_cast<CHighScoreLevel*>(element), order);
    return true;
}

void HighScoreTable::DeleteAll() {
    CLinkedList::DeleteAll();
    byKey_.clear();
    packless_.clear();
    // An empty list and empty maps agree, so no rebuild is needed.
    indexed_ = true;
    nextOrder_ = 0;
}

// Among levels with equal keys the lowest order number wins, which is the one a walk from the head
// would meet first. The skip level lets a merge look for a level other than the one it holds.
CHighScoreLevel* HighScoreTable::FirstWithKey(const ScoreKey& key, const CHighScoreLevel* skip) {
    if (!indexed_) Index();
    const Entry* first = nullptr;
    for (auto [at, end] = byKey_.equal_range(KeyHash(key)); at != end; ++at) {
        const Entry& entry = at->second;
        if (entry.level == skip || !(entry.level->key == key)) continue;
        if (!first || entry.order < first->order) first = &entry;
    }
    return first ? first->level : nullptr;
}

std::vector<CHighScoreLevel*> HighScoreTable::PacklessLevels(const CTString& levelId) {
    if (!indexed_) Index();
    std::vector<Entry> found;
    for (auto [at, end] = packless_.equal_range(LevelIdHash(levelId)); at != end; ++at)
        if (at->second.level->key.levelId == levelId) found.push_back(at->second);
    // Puts the levels back in list order, so merges run from the head on and do not depend on the
    // map.
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
    std::vector<CHighScoreLevel*> levels;
    for (const Entry& entry : found) levels.push_back(entry.level);
    return levels;
}

void HighScoreTable::Rekey(CHighScoreLevel& level, const ScoreKey& key) {
    if (!indexed_) Index();
    uint64_t order = 0;
    const bool indexed = Leave(level, order);
    level.key = key;
    // The old order number is used again because the level has not moved in the list.
    if (indexed) Enter(level, order);
}

void HighScoreTable::DeleteLevel(CHighScoreLevel& level) {
    uint64_t order = 0;
    // Leaves the index while the level and its key still exist; afterwards the entry would point
    // to freed memory.
    if (indexed_) Leave(level, order);
    DeleteMember(&level);
}

// Moves the given levels to the tail one by one, so levels not named end up in front: A, B, C with
// the order C, A becomes B, C, A.
void HighScoreTable::PutInOrder(const std::vector<CHighScoreLevel*>& order) {
    for (CHighScoreLevel* level : order) {
        Unlink(level);
        CLinkedList::AddTail(level);
    }
    indexed_ = false;
}

void RunClock::Start(World* world, int32_t startStep) {
    source = world;
    start = std::max(startStep, 0);
    // A negative end means the clock is still running.
    end = -1;
}

void RunClock::Stop(int32_t step) {
    // The first stop counts; later calls change nothing until Start.
    if (end < 0) end = std::max(step, 0);
}

uint32_t RunClock::Steps() const {
    if (!source) return 0;
    // A running clock reads the world's current step. Started at 30 and stopped at 100 it gives
    // 70; an end at or before the start gives 0.
    const int64_t e = end >= 0 ? end : static_cast<int64_t>(source->GetStep());
    return e > start ? static_cast<uint32_t>(e - start) : 0;
}
