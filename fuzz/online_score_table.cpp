// The score server's answers: a table (its rows shown and matched as the table screen does)
// and the reply to a sent run. The first two bytes are the reply's status, the rest its body.
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "online/ScoreSubmit.h"
#include "online/ScoreTable.h"

namespace {

void Show(const ScoreRow& row) {
    if (row.DisplayNames().IsEmpty()) fuzz::Broken("every row shows a name");
    row.HasPlayer(row.player);
    if (row.HasPlayer("")) fuzz::Broken("the empty id is on no row");
    for (const NamedPlayer& seat : row.team) row.HasPlayer(seat.player);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t status = static_cast<uint32_t>(data[0]) * 4u + (data[1] & 3u) + 100u;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    ScoreTable table;
    CTString message;
    if (ParseScoreTable(text, table, message)) {
        for (const ScoreRow& row : table.rows) Show(row);
        if (table.hasYours) Show(table.yours);
    } else if (message.IsEmpty() || !table.rows.empty()) {
        fuzz::Broken("an unreadable table says so and holds no rows");
    }

    ScoreSubmitReply reply;
    ParseScoreSubmitReply(status, text, reply);
    const bool taken = status == 200 || status == 202;
    if (reply.status != status) fuzz::Broken("the reply keeps its status");
    if (taken && !reply.settled) fuzz::Broken("a taken run is settled");
    if (!taken && (reply.error.IsEmpty() || reply.settled != IsSettlingRefusal(reply.code)))
        fuzz::Broken("a refusal says why, and is final only for a settling code");
    return 0;
}
