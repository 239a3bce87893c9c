// World score tables: one answer of the server about one table, its rows, and how a row is shown
// and matched against a player. Every answer is hostile input: wrong types read as defaults.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "content/ScoreKey.h"
#include "foundation/JsonLayer.h"
#include "foundation/TString.h"

constexpr uint64_t kScoreTableAnswerCap = 1048576;
constexpr uint32_t kScoreTimeoutMs = 20000;

struct NamedPlayer {
    std::string player;
    CTString name;
};

struct ScoreRow {
    int32_t rank = 0;
    std::string player;
    CTString name;
    int32_t ms = 0;
    int32_t finish = -1;
    bool lowDetail = false;
    std::string score;  // the run id: lower-case hex SHA-256 of the run's bytes
    std::vector<NamedPlayer> team;  // empty for a run flown alone

    // "Kit & Joan", "Mallory, Kit + 2", "2 unnamed", or the row's name ("(no name)" when empty).
    CTString DisplayNames() const;
    // A team's row by its seats only; a solo row by its player. The empty id is on no row.
    bool HasPlayer(std::string_view player) const;
};

struct ScoreTable {
    std::string table;
    int32_t count = 0;
    std::vector<ScoreRow> rows;
    bool hasYours = false;
    ScoreRow yours;
    bool hasPending = false;
    std::string pendingState;
    CTString pendingReason;
    int32_t pendingMs = 0;
};

// GETs the table; 404 sets noScores. A failure leaves table untouched.
bool FetchScoreTable(const CTString& serverBase, const ScoreKey& key, const std::string& player, ScoreTable& table,
                     bool& noScores, CTString& message, const std::atomic<uint8_t>* cancel = nullptr);
bool ParseScoreTable(std::string_view text, ScoreTable& table, CTString& message);
void ParseScoreRow(const JsonDocument& object, ScoreRow& row);
