// The local score table ("scores.json"): this machine's ten best runs of each level, one table
// per ScoreKey so that a new major edition of a level or its tileset, or another physics
// generation, starts afresh. Also the run clock that times a run in tenths of a second.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "content/ScoreKey.h"
#include "foundation/LinkedList.h"
#include "foundation/TString.h"

class World;

inline constexpr uint32_t kScoreNoTime = 9999;
inline constexpr int32_t kScoreRowsKept = 10;

class CHighScoreObject : public CLinkedListObject {
public:
    CTString name;
    std::vector<CTString> team;  // the other players of a team run
    uint32_t time = kScoreNoTime;  // tenths of a second
    uint32_t date = 0;             // seconds since 1970
    int32_t place = 0;             // 0 for the best
};

class CHighScoreLevel : public CLinkedListObject {
public:
    CLinkedList runs;  // of CHighScoreObject, best first
    uint32_t lastPlayed = 0;
    ScoreKey key;

    // Stable by time (unsigned), then places renumbered from 0.
    void SortRuns();
    CHighScoreObject* RunAt(int32_t index) { return static_cast<CHighScoreObject*>(runs.GetAt(index)); }
    CHighScoreObject* FirstRun() { return static_cast<CHighScoreObject*>(runs.GetHead()); }
    int32_t RunCount() { return static_cast<int32_t>(runs.GetCount()); }
};

class HighScoreTable : public CLinkedList {
public:
    HighScoreTable() = default;
    ~HighScoreTable() override = default;

    CHighScoreLevel* LevelAt(int32_t index) { return static_cast<CHighScoreLevel*>(GetAt(index)); }
    int32_t LevelCount() { return static_cast<int32_t>(GetCount()); }

    // The names the self-tests use.
    CHighScoreLevel* FindLevel(const ScoreKey& key);
    int32_t AddRun(const ScoreKey& key, uint32_t time);
    int32_t AddRunAt(const ScoreKey& key, uint32_t time, uint32_t date);
    int32_t AddTeamRun(const ScoreKey& key, uint32_t time, uint32_t date, const std::vector<CTString>& team);
    bool RenameRow(const ScoreKey& key, int32_t place, const CTString& name);
    bool Save(const CTString& path, CTString& message);
    bool Load(const CTString& path, CTString& message);
};

CHighScoreLevel* FindScoreLevel(HighScoreTable& table, const ScoreKey& key, CHighScoreLevel* skip);
void MergeScoreLevels(HighScoreTable& table, const ScoreKey& key);
CHighScoreLevel* FindMergedScoreLevel(HighScoreTable& table, const ScoreKey& key);

// While one lives, FindMergedScoreLevel on its table answers from an index instead of walking the
// table twice: a pass over a large catalogue asks once a level. Nothing else may change the table
// meanwhile.
class ScoreLookupScope {
public:
    explicit ScoreLookupScope(HighScoreTable& table);
    ~ScoreLookupScope();
    ScoreLookupScope(const ScoreLookupScope&) = delete;
    ScoreLookupScope& operator=(const ScoreLookupScope&) = delete;

    HighScoreTable& Table() const { return table_; }
    CHighScoreLevel* FindMerged(const ScoreKey& key);

private:
    struct KeyHash {
        size_t operator()(const ScoreKey& key) const;
    };
    void Index();

    HighScoreTable& table_;
    ScoreLookupScope* outer_;
    bool indexed_ = false;
    std::unordered_map<ScoreKey, CHighScoreLevel*, KeyHash> first_;  // the first level of each key
    // Level ids of pack-less levels, as CTString's == tells them apart: length and text to the first nul.
    std::set<std::pair<size_t, std::u16string>> packless_;
};
CHighScoreLevel* NewScoreLevel(HighScoreTable& table, const ScoreKey& key);

// The new run's place 1..10, or 0 when it did not make the ten. Rows pushed past ten are removed
// with their ghost files. The name is the player name of the settings.
int32_t AddRun(HighScoreTable& table, const ScoreKey& key, uint32_t time, uint32_t date,
               const std::vector<CTString>& team);
int32_t AddSoloRun(HighScoreTable& table, const ScoreKey& key, uint32_t time, uint32_t date);
int32_t AddRunNow(HighScoreTable& table, const ScoreKey& key, uint32_t time);
bool SetRunName(HighScoreTable& table, const ScoreKey& key, int32_t place, const CTString& name);
// Copies the levels and runs of from into into: a run both hold (same time, date and team) takes
// from's name; each level keeps its ten best, and the ghost files of the runs dropped go.
void MergeScoreTable(HighScoreTable& into, HighScoreTable& from);

// The layout this build writes; a file of a later one is not written over.
inline constexpr int32_t kScoresFileVersion = 2;

// Replaces the table with the file's. Messages: "<path> <reason>" for a file that cannot be
// read, "<path>: <parser>" for text that is not JSON, "<path> is not a FYQ score table", and
// "<path> has parts that are not where a score table keeps them" for a part of the wrong kind.
// version, when given, receives the file's "version" (0 when it has none).
bool ReadScores(HighScoreTable& table, const CTString& path, CTString& message, int32_t* version = nullptr);

// The player's table at start: no file is no fault; a file of a later layout is read as far as
// this build understands it.
enum class ScoresFileState { Read, Missing, Unreadable, Newer };
ScoresFileState ReadPlayerScores(HighScoreTable& table, const CTString& path, CTString& message);
// Written through a temporary file; a failure gives "<path> <reason>" and leaves the old file.
bool WriteScores(HighScoreTable& table, const CTString& path, CTString& message);

// An old row's key: pack empty, majors 1, physics 2, unless its stored ghost says otherwise.
ScoreKey ScoreKeyFromGhost(const CTString& levelId, uint32_t time, uint32_t date, bool useGhost);

// "name, a, b & c"; the name alone for an empty team.
CTString JoinTeamNames(const CTString& name, const std::vector<CTString>& team);
// "name +n"; the name alone for an empty team.
CTString NameWithTeamCount(const CTString& name, const std::vector<CTString>& team);
bool NameListsEqual(const std::vector<CTString>& a, const std::vector<CTString>& b);
inline bool NameListsDiffer(const std::vector<CTString>& a, const std::vector<CTString>& b) {
    return !NameListsEqual(a, b);
}

// Seconds since 1970 now.
uint32_t CurrentUnixTime();

// Times a run in steps of the world it reads.
struct RunClock {
    World* source = nullptr;
    int32_t start = 0;
    int32_t end = -1;

    void Start(World* world, int32_t startStep);
    void Begin(World* world, int32_t startStep) { Start(world, startStep); }
    void Stop(int32_t step);
    uint32_t Steps() const;
    double Milliseconds() const { return static_cast<double>(Steps()) * 8.0; }
    double Ms() const { return Milliseconds(); }
    uint32_t Tenths() const { return static_cast<uint32_t>(Milliseconds()) / 100; }
};
