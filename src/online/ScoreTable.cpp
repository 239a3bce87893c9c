/*
 * Asks the server for one score table and turns the JSON into rows that can be shown and matched
 * to a player. Missing fields read as defaults, but an impossible number is marked -1 by
 * ReadServerNumber, carried through ParseScoreRow, and found by ParseScoreTable's final check,
 * which then drops the whole answer. FetchScoreTable parses into a table of its own and moves it
 * to the caller on success.
 */
#include "online/ScoreTable.h"

#include "foundation/ShownText.h"
#include "online/HttpRequest.h"
#include "online/ServerAddress.h"

// Named seats are listed first, in team order, and the others are added up at the end. Seats A, B
// and C give "A, B & C"; with one more unnamed seat the text is "A, B, C + 1".
CTString ScoreRow::DisplayNames() const {
    CTString text;
    if (team.empty()) {
        text = name.IsEmpty() ? CTString(u"(no name)") : name;
        return text;
    }
    // Pointers into team avoid copying the names; they hold because team does not change during
    // this call.
    std::vector<const CTString*> names;
    int32_t unnamed = 0;
    for (const NamedPlayer& member : team) {
        // A seat needs both an id and a name to be listed; a name without an id counts as unnamed.
        if (!member.player.empty() && !member.name.IsEmpty()) names.push_back(&member.name);
        else ++unnamed;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        // The "&" goes before the last name, and not when a count follows, since the count then
        // ends the list.
        if (i > 0) text += CTString((i + 1 == names.size() && unnamed == 0) ? u" & " : u", ");
        text += *names[i];
    }
    if (unnamed > 0) {
        CTString tail;
        if (names.empty()) tail.Format(u"%d unnamed", unnamed);
        else tail.Format(u" + %d", unnamed);
        text += tail;
    }
    return text;
}

bool ScoreRow::HasPlayer(std::string_view id) const {
    // Seats the server left blank have an empty player, so without this test an empty id would
    // match them.
    if (id.empty()) return false;
    if (team.empty()) return player == id;
    for (const NamedPlayer& member : team) {
        if (member.player == id) return true;
    }
    return false;
}

namespace {

// A count or place too large for the table is held as the largest it can hold, drawn "99999+";
// a time too large is held as -1, which refuses the answer: no number is ever shown as 0.
int32_t ReadServerNumber(const JsonDocument& object, const char* name, int32_t def, bool capped) {
    const JsonDocument* member = FindMember(object, name);
    if (member == nullptr || !member->is_number()) return def;
    // Read as a double so that the range is tested before narrowing to 32 bits. A value of
    // 3000000000 becomes 2147483647 when capped and -1 when not.
    const double value = GetNumberOr(*member, 0.0);
    if (value < 0.0) return -1;
    if (value >= 2147483648.0) return capped ? INT32_MAX : -1;
    return GetIntOr(*member, def);
}

}  // namespace

// A bad rank or time is not reported here: it stays in the row as -1, and the caller has to look
// for it.
void ParseScoreRow(const JsonDocument& object, ScoreRow& row) {
    row = ScoreRow();
    row.rank = ReadServerNumber(object, "rank", 0, true);
    row.ms = ReadServerNumber(object, "ms", 0, false);
    // Here -1 is the ordinary default for an absent finish, so it is not part of the later check
    // for negative numbers.
    row.finish = GetMemberIntOr(object, "finish", -1);
    row.player = GetUtf8StringOr(object, "player", "");
    row.name = ShownText(Utf8ToWide(GetUtf8StringOr(object, "name", "")).View());
    row.score = GetUtf8StringOr(object, "score", "");
    const JsonDocument* detail = FindMember(object, "detail");
    // The type is tested first because get_ref needs the member to be a string. Any other text, or
    // none, reads as not low.
    row.lowDetail = detail != nullptr && detail->is_string() && detail->get_ref<const std::string&>() == "low";
    const JsonDocument* team = FindMember(object, "team");
    if (team == nullptr || !team->is_array()) return;
    row.team.reserve(team->size());
    for (const JsonDocument& element : *team) {
        NamedPlayer member;
        if (element.is_object()) {
            member.player = GetUtf8StringOr(element, "player", "");
            member.name = ShownText(Utf8ToWide(GetUtf8StringOr(element, "name", "")).View());
        }
        // An element that is not an object still takes a seat, a blank one, so the team keeps its
        // size: two such elements show as "2 unnamed".
        row.team.push_back(std::move(member));
    }
}

// The table is reset at the start and again on a failed check, so a caller that wants to keep its
// old table must pass another one. An empty object is accepted as a table with no rows.
bool ParseScoreTable(std::string_view text, ScoreTable& table, CTString& message) {
    table = ScoreTable();
    JsonDocument document;
    std::string reason;
    if (!ParseJsonText(text, document, reason) || !document.is_object()) {
        message = u"The server's table could not be read";
        return false;
    }
    table.table = GetUtf8StringOr(document, "table", "");
    table.count = ReadServerNumber(document, "count", 0, true);
    const JsonDocument* rows = FindMember(document, "rows");
    if (rows != nullptr && rows->is_array()) {
        table.rows.reserve(rows->size());
        for (const JsonDocument& element : *rows) {
            // Unlike a team's seats, a row that is not an object is dropped, so there may be fewer
            // rows than the array had elements.
            if (!element.is_object()) continue;
            table.rows.emplace_back();
            ParseScoreRow(element, table.rows.back());
        }
    }
    const JsonDocument* yours = FindMember(document, "yours");
    if (yours != nullptr && yours->is_object()) {
        table.hasYours = true;
        ParseScoreRow(*yours, table.yours);
    }
    const JsonDocument* pending = FindMember(document, "pending");
    if (pending != nullptr && pending->is_object()) {
        table.hasPending = true;
        table.pendingState = GetUtf8StringOr(*pending, "state", "");
        table.pendingReason = ShownText(Utf8ToWide(GetUtf8StringOr(*pending, "reason", "")).View());
        table.pendingMs = ReadServerNumber(*pending, "ms", 0, false);
    }
    // No count, place or time is below zero: such an answer is as unreadable as broken JSON.
    bool sound = table.count >= 0 && table.pendingMs >= 0;
    // One bad row rejects the answer: a single ms of -5 among a hundred good rows leaves the
    // caller an empty table and a message.
    for (const ScoreRow& row : table.rows) sound = sound && row.rank >= 0 && row.ms >= 0;
    if (table.hasYours) sound = sound && table.yours.rank >= 0 && table.yours.ms >= 0;
    if (!sound) {
        table = ScoreTable();
        message = u"The server's table could not be read";
        return false;
    }
    return true;
}

bool FetchScoreTable(const CTString& serverBase, const ScoreKey& key, const std::string& player, ScoreTable& table,
                     bool& noScores, CTString& message, const std::atomic<uint8_t>* cancel) {
    noScores = false;
    const CTString base = TrimTrailingSlashes(serverBase);
    // A pack's and a level's ids are the pack's own text, and the player's the server's: escaped,
    // none of them adds to the query.
    const std::string pack = UrlEscaped(WideToUtf8(key.packId));
    const std::string level = UrlEscaped(WideToUtf8(key.levelId));
    CTString url;
    url.Format(u"%s/api/v1/scores?pack=%S&level=%S&level_major=%d&tileset_major=%d&physics=%d", base.c_str(),
               pack.c_str(), level.c_str(), key.levelMajor, key.tilesetMajor, key.physics);
    // With no player id the parameter is left out altogether rather than sent empty.
    if (!player.empty()) {
        CTString tail;
        tail.Format(u"&player=%S", UrlEscaped(player).c_str());
        url += tail;
    }
    std::string answer;
    uint32_t status = 0;
    CTString error;
    if (!HttpGet(url, &answer, nullptr, kScoreTableAnswerCap, kScoreTimeoutMs, nullptr, cancel, &status, error)) {
        // The flag lets the caller tell a server without score tables from a request that failed
        // for another reason.
        if (status == 404) {
            noScores = true;
            message = u"This server keeps no scores";
        } else {
            message.Format(u"The server could not be asked: %s", error.c_str());
        }
        return false;
    }
    ScoreTable fresh;
    if (!ParseScoreTable(answer, fresh, message)) return false;
    table = std::move(fresh);
    return true;
}
