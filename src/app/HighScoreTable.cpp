#include "app/HighScoreTable.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "app/Ghost.h"
#include "app/Settings.h"
#include "foundation/JsonLayer.h"
#include "platform/Files.h"
#include "world/World.h"

namespace {

// A number member truncated to 32 bits; def when it is missing or no number.
uint32_t GetTruncatedOr(const JsonDocument& object, const char* name, uint32_t def) {
    const JsonDocument* member = FindMember(object, name);
    if (!member || !member->is_number()) return def;
    if (member->is_number_unsigned()) return static_cast<uint32_t>(member->get<uint64_t>());
    if (member->is_number_integer()) return static_cast<uint32_t>(member->get<int64_t>());
    const double d = member->get<double>();
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return def;
    return static_cast<uint32_t>(static_cast<int64_t>(d));
}

CHighScoreLevel* FindOrNewLevel(HighScoreTable& table, const ScoreKey& key) {
    CHighScoreLevel* level = FindScoreLevel(table, key, nullptr);
    return level ? level : NewScoreLevel(table, key);
}

void RenumberRuns(CHighScoreLevel& level) {
    int32_t place = 0;
    for (CLinkedListObject* o = level.runs.GetHead(); o; o = o->next) static_cast<CHighScoreObject*>(o)->place = place++;
}

// The runs past the ten kept go, with their ghost files; false when keep was among them.
bool DropRunsPastTen(CHighScoreLevel& level, const CHighScoreObject* keep) {
    bool kept = true;
    while (auto* last = static_cast<CHighScoreObject*>(level.runs.GetTail())) {
        if (last->place < kScoreRowsKept) break;
        plat::fs::Delete(GhostFilePath(level.key.levelId, last->time, last->date).View());
        if (last == keep) kept = false;
        level.runs.Delete(last);
    }
    return kept;
}

// One run seen by two tables: its ghost file is named by its level, time and date.
bool IsSameRun(const CHighScoreObject& a, const CHighScoreObject& b) {
    return a.time == b.time && a.date == b.date && NameListsEqual(a.team, b.team);
}

CHighScoreObject* ReadRun(const JsonDocument& element) {
    auto* run = new CHighScoreObject;
    run->name = GetStringOr(element, "name", u"");
    run->time = GetTruncatedOr(element, "time", kScoreNoTime);
    run->date = GetTruncatedOr(element, "date", 0);
    const JsonDocument* team = FindMember(element, "team");
    if (team && team->is_array())
        for (const JsonDocument& name : *team)
            if (name.is_string()) run->team.push_back(Utf8ToWide(name.get_ref<const std::string&>()));
    return run;
}

// One element of "levels".
void ReadLevelElement(HighScoreTable& table, const JsonDocument& element, std::vector<CHighScoreLevel*>& touched) {
    const CTString id = GetStringOr(element, "id", u"");
    if (id.IsEmpty()) return;
    const uint32_t lastPlayed = GetTruncatedOr(element, "lastPlayed", 0);
    const bool current = HasMember(element, "tilesetMajor");
    ScoreKey key;
    if (current) {
        key.packId = GetStringOr(element, "pack", u"");
        key.levelId = id;
        key.levelMajor = GetMemberIntOr(element, "levelMajor", 1);
        key.tilesetMajor = GetMemberIntOr(element, "tilesetMajor", 1);
        key.physics = GetMemberIntOr(element, "physics", kScorePhysics);
    }
    std::vector<CHighScoreObject*> runs;
    const JsonDocument* scores = FindMember(element, "scores");
    if (scores && scores->is_array())
        for (const JsonDocument& run : *scores)
            if (run.is_object()) runs.push_back(ReadRun(run));
    if (runs.empty()) {
        CHighScoreLevel* level = FindOrNewLevel(table, current ? key : ScoreKeyFromGhost(id, 0, 0, false));
        level->lastPlayed = std::max(level->lastPlayed, lastPlayed);
        return;
    }
    // A current element's runs share its key: its level is looked up once.
    CHighScoreLevel* shared = current ? FindOrNewLevel(table, key) : nullptr;
    for (CHighScoreObject* run : runs) {
        CHighScoreLevel* level = shared ? shared : FindOrNewLevel(table, ScoreKeyFromGhost(id, run->time, run->date, true));
        level->lastPlayed = std::max(level->lastPlayed, lastPlayed);
        level->runs.AddTail(run);
        if (std::find(touched.begin(), touched.end(), level) == touched.end()) touched.push_back(level);
    }
}

// True when every part the reader takes is of the kind it expects: a table with a part of
// another kind would lose that part when it is written back.
bool HasTableShape(const JsonDocument& document) {
    const JsonDocument* levels = FindMember(document, "levels");
    if (!levels) return true;
    if (!levels->is_array()) return false;
    for (const JsonDocument& element : *levels) {
        if (!element.is_object()) return false;
        const JsonDocument* scores = FindMember(element, "scores");
        if (!scores) continue;
        if (!scores->is_array()) return false;
        for (const JsonDocument& run : *scores)
            if (!run.is_object()) return false;
    }
    return true;
}

JsonDocument LevelToJson(CHighScoreLevel& level) {
    JsonDocument object = JsonDocument::object();
    object["id"] = WideToUtf8(level.key.levelId);
    object["pack"] = WideToUtf8(level.key.packId);
    object["levelMajor"] = level.key.levelMajor;
    object["tilesetMajor"] = level.key.tilesetMajor;
    object["physics"] = level.key.physics;
    object["lastPlayed"] = level.lastPlayed;
    JsonDocument runs = JsonDocument::array();
    for (CLinkedListObject* o = level.runs.GetHead(); o; o = o->next) {
        const auto* run = static_cast<CHighScoreObject*>(o);
        JsonDocument row = JsonDocument::object();
        row["name"] = WideToUtf8(run->name);
        row["time"] = run->time;
        row["date"] = run->date;
        if (!run->team.empty()) {
            JsonDocument team = JsonDocument::array();
            for (const CTString& name : run->team) team.push_back(WideToUtf8(name));
            row["team"] = std::move(team);
        }
        runs.push_back(std::move(row));
    }
    object["scores"] = std::move(runs);
    return object;
}

}  // namespace

void CHighScoreLevel::SortRuns() {
    std::vector<CHighScoreObject*> all;
    while (CLinkedListObject* o = runs.RemoveHead()) all.push_back(static_cast<CHighScoreObject*>(o));
    std::stable_sort(all.begin(), all.end(),
                     [](const CHighScoreObject* a, const CHighScoreObject* b) { return a->time < b->time; });
    for (CHighScoreObject* run : all) runs.AddTail(run);
    RenumberRuns(*this);
}

CHighScoreLevel* FindScoreLevel(HighScoreTable& table, const ScoreKey& key, CHighScoreLevel* skip) {
    for (CLinkedListObject* o = table.GetHead(); o; o = o->next) {
        auto* level = static_cast<CHighScoreLevel*>(o);
        if (level != skip && level->key == key) return level;
    }
    return nullptr;
}

void MergeScoreLevels(HighScoreTable& table, const ScoreKey& key) {
    if (key.packId.IsEmpty()) return;
    CLinkedListObject* o = table.GetHead();
    while (o) {
        auto* level = static_cast<CHighScoreLevel*>(o);
        o = o->next;
        if (!level->key.packId.IsEmpty() || !(level->key.levelId == key.levelId)) continue;
        ScoreKey candidate = level->key;
        candidate.packId = key.packId;
        CHighScoreLevel* other = FindScoreLevel(table, candidate, level);
        if (!other) {
            level->key = candidate;
            continue;
        }
        while (CLinkedListObject* run = level->runs.RemoveHead()) other->runs.AddTail(run);
        other->lastPlayed = std::max(other->lastPlayed, level->lastPlayed);
        other->SortRuns();
        table.Delete(level);
    }
}

namespace {

// A scope answers its own thread only: the catalogue may be read on a worker at start.
thread_local ScoreLookupScope* g_lookupScope = nullptr;

std::pair<size_t, std::u16string> PacklessId(const CTString& id) {
    return {id.GetLength(), std::u16string(id.c_str())};
}

}  // namespace

ScoreLookupScope::ScoreLookupScope(HighScoreTable& table) : table_(table), outer_(g_lookupScope) {
    g_lookupScope = this;
}

ScoreLookupScope::~ScoreLookupScope() { g_lookupScope = outer_; }

size_t ScoreLookupScope::KeyHash::operator()(const ScoreKey& key) const {
    const std::hash<std::u16string_view> text;
    size_t h = text(key.packId.View());
    h = h * 31 + text(key.levelId.View());
    h = h * 31 + static_cast<size_t>(key.levelMajor);
    h = h * 31 + static_cast<size_t>(key.tilesetMajor);
    return h * 31 + static_cast<size_t>(key.physics);
}

void ScoreLookupScope::Index() {
    first_.clear();
    packless_.clear();
    for (CLinkedListObject* o = table_.GetHead(); o; o = o->next) {
        auto* level = static_cast<CHighScoreLevel*>(o);
        first_.emplace(level->key, level);
        if (level->key.packId.IsEmpty()) packless_.insert(PacklessId(level->key.levelId));
    }
    indexed_ = true;
}

// As MergeScoreLevels then FindScoreLevel: the merge changes nothing unless a pack-less level has
// the key's level id, and the first level of a key is the one the walk finds.
CHighScoreLevel* ScoreLookupScope::FindMerged(const ScoreKey& key) {
    if (!indexed_) Index();
    if (!key.packId.IsEmpty() && packless_.count(PacklessId(key.levelId)) != 0) {
        MergeScoreLevels(table_, key);
        Index();
    }
    const auto found = first_.find(key);
    return found == first_.end() ? nullptr : found->second;
}

CHighScoreLevel* FindMergedScoreLevel(HighScoreTable& table, const ScoreKey& key) {
    if (g_lookupScope && &g_lookupScope->Table() == &table) return g_lookupScope->FindMerged(key);
    MergeScoreLevels(table, key);
    return FindScoreLevel(table, key, nullptr);
}

CHighScoreLevel* NewScoreLevel(HighScoreTable& table, const ScoreKey& key) {
    auto* level = new CHighScoreLevel;
    level->key = key;
    table.AddTail(level);
    return level;
}

int32_t AddRun(HighScoreTable& table, const ScoreKey& key, uint32_t time, uint32_t date,
               const std::vector<CTString>& team) {
    MergeScoreLevels(table, key);
    CHighScoreLevel* level = FindOrNewLevel(table, key);
    auto* run = new CHighScoreObject;
    run->name = PlayerName();
    run->team = team;
    run->time = time;
    run->date = date;
    CLinkedListObject* before = level->runs.GetHead();
    while (before && static_cast<CHighScoreObject*>(before)->time <= time) before = before->next;
    if (before) level->runs.InsertBefore(run, before);
    else level->runs.AddTail(run);
    RenumberRuns(*level);
    const bool kept = DropRunsPastTen(*level, run);
    return kept ? run->place + 1 : 0;
}

void MergeScoreTable(HighScoreTable& into, HighScoreTable& from) {
    for (CLinkedListObject* o = from.GetHead(); o; o = o->next) {
        auto* source = static_cast<CHighScoreLevel*>(o);
        // The other table may still hold this level without its pack.
        MergeScoreLevels(into, source->key);
        CHighScoreLevel* level = FindOrNewLevel(into, source->key);
        level->lastPlayed = std::max(level->lastPlayed, source->lastPlayed);
        for (CLinkedListObject* r = source->runs.GetHead(); r; r = r->next) {
            const auto* run = static_cast<CHighScoreObject*>(r);
            CHighScoreObject* same = nullptr;
            for (CLinkedListObject* t = level->runs.GetHead(); t && !same; t = t->next) {
                auto* there = static_cast<CHighScoreObject*>(t);
                if (IsSameRun(*there, *run)) same = there;
            }
            if (same) {
                same->name = run->name;  // a name given since, on this side
                continue;
            }
            auto* copy = new CHighScoreObject;
            copy->name = run->name;
            copy->team = run->team;
            copy->time = run->time;
            copy->date = run->date;
            level->runs.AddTail(copy);
        }
        level->SortRuns();
        DropRunsPastTen(*level, nullptr);
    }
}

int32_t AddSoloRun(HighScoreTable& table, const ScoreKey& key, uint32_t time, uint32_t date) {
    return AddRun(table, key, time, date, {});
}

int32_t AddRunNow(HighScoreTable& table, const ScoreKey& key, uint32_t time) {
    return AddSoloRun(table, key, time, CurrentUnixTime());
}

bool SetRunName(HighScoreTable& table, const ScoreKey& key, int32_t place, const CTString& name) {
    MergeScoreLevels(table, key);
    if (place < 1) return false;
    CHighScoreLevel* level = FindScoreLevel(table, key, nullptr);
    if (!level) return false;
    CHighScoreObject* run = level->RunAt(place - 1);
    if (!run) return false;
    run->name = name;
    return true;
}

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
    key.levelMajor = std::max(ghost.levelEdition.major, 1);
    key.tilesetMajor = std::max(ghost.tilesetEdition.major, 1);
    if (ghost.physics > kScorePhysics) key.physics = ghost.physics;
    return key;
}

bool ReadScores(HighScoreTable& table, const CTString& path, CTString& message, int32_t* version) {
    table.DeleteAll();  // each level's destructor frees its runs
    message.Empty();
    if (version) *version = 0;
    std::string text;
    std::string reason;
    if (!ReadWholeFile(path.c_str(), text, reason)) {
        message.Format(u"%s %S", path.c_str(), reason.c_str());
        return false;
    }
    JsonDocument document;
    if (!ParseJsonText(text, document, reason)) {
        message.Format(u"%s: %S", path.c_str(), reason.c_str());
        return false;
    }
    if (GetUtf8StringOr(document, "format", "") != "fyq-scores") {
        message.Format(u"%s is not a FYQ score table", path.c_str());
        return false;
    }
    if (!HasTableShape(document)) {
        message.Format(u"%s has parts that are not where a score table keeps them", path.c_str());
        return false;
    }
    if (version) *version = GetMemberIntOr(document, "version", 0);
    std::vector<CHighScoreLevel*> touched;
    const JsonDocument* levels = FindMember(document, "levels");
    if (levels && levels->is_array())
        for (const JsonDocument& element : *levels)
            if (element.is_object()) ReadLevelElement(table, element, touched);
    for (CHighScoreLevel* level : touched) level->SortRuns();
    return true;
}

ScoresFileState ReadPlayerScores(HighScoreTable& table, const CTString& path, CTString& message) {
    if (!plat::fs::Exists(path.View())) {
        table.DeleteAll();
        message.Empty();
        return ScoresFileState::Missing;
    }
    int32_t version = 0;
    if (!ReadScores(table, path, message, &version)) return ScoresFileState::Unreadable;
    return version > kScoresFileVersion ? ScoresFileState::Newer : ScoresFileState::Read;
}

bool WriteScores(HighScoreTable& table, const CTString& path, CTString& message) {
    message.Empty();
    struct Entry {
        size_t group;
        CHighScoreLevel* level;
    };
    std::vector<CHighScoreLevel*> order;
    for (CLinkedListObject* o = table.GetHead(); o; o = o->next) order.push_back(static_cast<CHighScoreLevel*>(o));
    std::vector<Entry> entries;
    for (CHighScoreLevel* level : order) {
        size_t group = 0;
        while (!(order[group]->key.levelId == level->key.levelId)) ++group;
        entries.push_back({group, level});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.group != b.group) return a.group < b.group;
        const ScoreKey& ka = a.level->key;
        const ScoreKey& kb = b.level->key;
        if (ka.tilesetMajor != kb.tilesetMajor) return ka.tilesetMajor > kb.tilesetMajor;
        if (ka.levelMajor != kb.levelMajor) return ka.levelMajor > kb.levelMajor;
        return ka.physics > kb.physics;
    });
    JsonDocument document = JsonDocument::object();
    document["format"] = "fyq-scores";
    document["version"] = kScoresFileVersion;
    JsonDocument levels = JsonDocument::array();
    for (const Entry& entry : entries) levels.push_back(LevelToJson(*entry.level));
    document["levels"] = std::move(levels);
    std::string reason;
    if (!WriteFileReplacing(path.c_str(), DumpJsonText(document), reason)) {
        message.Format(u"%s %S", path.c_str(), reason.c_str());
        return false;
    }
    return true;
}

CTString JoinTeamNames(const CTString& name, const std::vector<CTString>& team) {
    CTString joined = name;
    for (size_t k = 0; k < team.size(); ++k) {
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
    return ::AddRun(*this, key, time, date, team);
}

bool HighScoreTable::RenameRow(const ScoreKey& key, int32_t place, const CTString& name) {
    return SetRunName(*this, key, place, name);
}

bool HighScoreTable::Save(const CTString& path, CTString& message) { return WriteScores(*this, path, message); }

bool HighScoreTable::Load(const CTString& path, CTString& message) { return ReadScores(*this, path, message); }

void RunClock::Start(World* world, int32_t startStep) {
    source = world;
    start = std::max(startStep, 0);
    end = -1;
}

void RunClock::Stop(int32_t step) {
    if (end < 0) end = std::max(step, 0);
}

uint32_t RunClock::Steps() const {
    if (!source) return 0;
    const int64_t e = end >= 0 ? end : static_cast<int64_t>(source->GetStep());
    return e > start ? static_cast<uint32_t>(e - start) : 0;
}
