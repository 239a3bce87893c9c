// The local score table ("scores.json"): this machine's ten best runs of each level, one table
// per ScoreKey so that a new major edition of a level or its tileset, or another physics
// generation, starts afresh. Also the run clock that times a run in tenths of a second.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "content/ScoreKey.h"
#include "foundation/LinkedList.h"
#include "foundation/TString.h"
#include "platform/Files.h"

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
    // Named on this copy's result screen, or marked so in a table a copy kept beside the file: the
    // name is newer than any other copy saved for it, as only the copy that flew a run names it.
    bool namedHere = false;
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

// The levels are indexed by key, and those kept without a pack by level id, so that a look-up
// never walks a table of thousands. The list's own calls keep the index in step; a level's key
// changes only through Rekey.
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

    CLinkedListObject* AddTail(CLinkedListObject* element) override;
    CLinkedListObject* InsertAfter(CLinkedListObject* element, CLinkedListObject* after) override;
    CLinkedListObject* InsertBefore(CLinkedListObject* element, CLinkedListObject* before) override;
    bool Remove(CLinkedListObject* element) override;
    void DeleteAll() override;

    // The first level of the table with the key, other than skip.
    CHighScoreLevel* FirstWithKey(const ScoreKey& key, const CHighScoreLevel* skip);
    // The levels without a pack with the level id, in table order.
    std::vector<CHighScoreLevel*> PacklessLevels(const CTString& levelId);
    // The level keeps its place in the table.
    void Rekey(CHighScoreLevel& level, const ScoreKey& key);
    // A level of this table deleted without looking for it first.
    void DeleteLevel(CHighScoreLevel& level);
    // The levels, every one of them, put in the order given.
    void PutInOrder(const std::vector<CHighScoreLevel*>& order);

private:
    // A level with its place: a level further down the table has a larger number.
    struct Entry {
        uint64_t order;
        CHighScoreLevel* level;
    };
    using Entries = std::unordered_multimap<size_t, Entry>;
    static size_t KeyHash(const ScoreKey& key);
    void Index();
    void Enter(CHighScoreLevel& level, uint64_t order);
    // The level's place, when it is indexed.
    bool Leave(CHighScoreLevel& level, uint64_t& order);

    bool indexed_ = false;
    uint64_t nextOrder_ = 0;
    Entries byKey_;     // by the hash of the key
    Entries packless_;  // levels without a pack, by the hash of the level id
};

CHighScoreLevel* FindScoreLevel(HighScoreTable& table, const ScoreKey& key, CHighScoreLevel* skip);
void MergeScoreLevels(HighScoreTable& table, const ScoreKey& key);
CHighScoreLevel* FindMergedScoreLevel(HighScoreTable& table, const ScoreKey& key);

CHighScoreLevel* NewScoreLevel(HighScoreTable& table, const ScoreKey& key);
CHighScoreLevel* FindOrNewScoreLevel(HighScoreTable& table, const ScoreKey& key);
// Copies the levels and runs of from into the empty table to, in their order.
void CopyScoreTable(HighScoreTable& to, HighScoreTable& from);
// A level id hashed as CTString's == tells ids apart: by its length and its text to the first nul.
size_t LevelIdHash(const CTString& levelId);

// The new run's place 1..10, or 0 when it did not make the ten. Rows pushed past ten are removed
// with their ghost files. The name is the player name of the settings.
int32_t AddRun(HighScoreTable& table, const ScoreKey& key, uint32_t time, uint32_t date,
               const std::vector<CTString>& team);
int32_t AddSoloRun(HighScoreTable& table, const ScoreKey& key, uint32_t time, uint32_t date);
int32_t AddRunNow(HighScoreTable& table, const ScoreKey& key, uint32_t time);
bool SetRunName(HighScoreTable& table, const ScoreKey& key, int32_t place, const CTString& name);
// Copies the levels and runs of from into into: a run both hold (same time, date and team) takes
// from's name when it was named here; each level keeps its ten best, and the ghost files of the
// runs dropped go.
void MergeScoreTable(HighScoreTable& into, HighScoreTable& from);

// The layout this build writes; a file of a later one is not written over.
inline constexpr int32_t kScoresFileVersion = 2;

// The file "scores.json" (ScoresFile.cpp).

// Replaces the table with the file's, each level with its ten best runs: the runs past them are
// dropped as they are read, their ghost files left alone. Messages: "<path> <reason>" for a file
// that cannot be read, "<path>: <parser>" for text that is not JSON, "<path> is not a FYQ score
// table", and "<path> has parts that are not where a score table keeps them" for a part of the
// wrong kind.
// version, when given, receives the file's "version" (0 when it has none).
bool ReadScores(HighScoreTable& table, const CTString& path, CTString& message, int32_t* version = nullptr);
// The same over the file's bytes, read already. mended, when given, receives how many of its
// texts (names) were not proper text and were read with U+FFFD where they could not be.
bool ReadScoresText(HighScoreTable& table, std::string_view text, const CTString& path, CTString& message,
                    int32_t* version = nullptr, int32_t* mended = nullptr);
// Written through a temporary file; a failure gives "<path> <reason>" and leaves the old file.
bool WriteScores(HighScoreTable& table, const CTString& path, CTString& message);
// The file's bytes as WriteScores writes them.
std::string ScoresFileBytes(HighScoreTable& table);

// The table as a copy keeps it beside the file while another holds its folder: the file's layout,
// each run named on this copy's result screen marked "named", so that the name stands over the
// one the file or an older kept table holds for it when they are merged.
std::string KeptScoresText(HighScoreTable& table);

// The player's file as this copy last read or wrote it: the table it holds and its bytes. A save
// that finds the file as this copy left it merges into the table kept instead of reading a file
// of thousands of levels again.
enum class ScoresFileState { Read, Missing, Unreadable, Newer };
class ScoresOnDisk {
public:
    // The table of the file at path: no file is no fault (an empty table); a file of a later
    // layout is read as far as this build understands it; a file that cannot be read gives an
    // empty table and the message of ReadScores.
    ScoresFileState Read(const CTString& path, CTString& message);
    HighScoreTable& Table() { return table_; }
    // How many texts of the file as last read were mended to be read (ReadScoresText).
    int32_t Mended() const { return mended_; }
    // Writes the table to path; its levels take the order the file gives them. A failure gives
    // "<path> <reason>", and the file is read again at the next Read.
    bool Write(const CTString& path, CTString& message);
    void Forget();

private:
    HighScoreTable table_;
    plat::fs::PagedBytes bytes_;  // the file's, when known_
    bool known_ = false;
    int32_t mended_ = 0;
    ScoresFileState state_ = ScoresFileState::Missing;
};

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
