// World tables: answers read field by field with hostile types, the names shown for a row, who is
// on a row, and the table asked for over the loopback server (cap, 404, trailing slashes).
#include <gtest/gtest.h>

#include <string>

#include "diagnostics/TestHttpServer.h"
#include "online/ScoreTable.h"
#include "platform/Text.h"

#include "support/TestText.h"
namespace {


// Checks how a world table is read, shown and asked for. ParseScoreTable is fed JSON text
// directly, the row helpers are tried on rows built by hand, and FetchScoreTable then runs the
// whole path over a loopback server. The parser has one policy throughout: a member of the wrong
// type reads as its default, while a number below zero refuses the whole answer. The key made here
// and the fixture's target string describe the same table and must be changed together, or the
// fetch tests ask for an address that has no route.
ScoreKey TableKey() {
    ScoreKey key;
    key.packId = u"p";
    key.levelId = u"l";
    key.physics = 2;
    return key;
}

// TableKey sets neither of the two major versions, so the 1s in the text are ScoreKey's defaults,
// while physics defaults to 0. Empty ids still keep their slashes.
TEST(ScoreTable, KeyTextNamesTheTable) {
    EXPECT_EQ(Narrow(TableKey().KeyText()), "p/l/1/1/2");
    EXPECT_EQ(Narrow(ScoreKey().KeyText()), "//1/1/0");
}

// Bad members do not fail the parse: it returns true for each of these texts and simply has less
// to show.
TEST(ScoreTable, HostileMembersReadAsTheirDefaults) {
    struct Case {
        const char* what;
        const char* text;
        size_t rows;
        bool hasYours;
        bool hasPending;
    };
    // Elements of "rows" that are not objects are dropped, so six elements give two rows. For
    // "yours" and "pending" it is the type that counts, not the content: an empty object sets the
    // flag, null or an array does not.
    const Case cases[] = {
        {"numbers and strings among rows are skipped", R"({"rows": [1, "two", {"rank": 3}, null, [], {"rank": 4}]})", 2,
         false, false},
        {"rows not an array", R"({"rows": {"rank": 1}})", 0, false, false},
        {"yours and pending not objects", R"({"yours": [1], "pending": "refused"})", 0, false, false},
        {"yours and pending null", R"({"yours": null, "pending": null})", 0, false, false},
        {"yours and pending objects", R"({"yours": {}, "pending": {}})", 0, true, true},
    };
    for (const Case& c : cases) {
        ScoreTable table;
        CTString message;
        ASSERT_TRUE(ParseScoreTable(c.text, table, message)) << c.what;
        EXPECT_EQ(table.rows.size(), c.rows) << c.what;
        EXPECT_EQ(table.hasYours, c.hasYours) << c.what;
        EXPECT_EQ(table.hasPending, c.hasPending) << c.what;
        if (!c.hasYours) {
            // A finish defaults to -1 where the other numbers default to 0, so a missing finish
            // stays distinct from a 0 the server sent.
            EXPECT_EQ(table.yours.finish, -1) << c.what;
        }
    }
    ScoreTable table;
    CTString message;
    ASSERT_TRUE(ParseScoreTable(R"({"rows": [1, "two", {"rank": 3}, {"rank": 4}]})", table, message));
    // The rows kept close up in the order sent: rank 3 was the third element and is now row 0.
    EXPECT_EQ(table.rows[0].rank, 3);
    EXPECT_EQ(table.rows[1].rank, 4);
}

TEST(ScoreTable, RowMembersOfTheWrongTypeGiveDefaults) {
    struct Case {
        const char* what;
        const char* row;
        int32_t rank, ms, finish;
        bool low;
        const char* player;
        size_t seats;
    };
    // Numbers sent as strings are not converted: "4000" gives ms 0 and "3" gives finish -1. Only
    // the exact word "low" sets the flag. Unlike rows, odd elements in a team are kept as blank
    // seats, so the four elements here make a team of four, and the team's size stays as the
    // server told it.
    const Case cases[] = {
        {"missing finish", R"({"rank": 1, "ms": 4000})", 1, 4000, -1, false, "", 0},
        {"detail low", R"({"detail": "low", "finish": 7})", 0, 0, 7, true, "", 0},
        {"detail LOW", R"({"detail": "LOW"})", 0, 0, -1, false, "", 0},
        {"detail full", R"({"detail": "full"})", 0, 0, -1, false, "", 0},
        {"detail low with a space", R"({"detail": "low "})", 0, 0, -1, false, "", 0},
        {"numbers as strings", R"({"rank": "1", "ms": "4000", "finish": "3"})", 0, 0, -1, false, "", 0},
        {"null finish", R"({"finish": null, "player": 12})", 0, 0, -1, false, "", 0},
        {"team of odd seats", R"({"player": "aa", "team": [1, "x", null, {"player": "bb", "name": 3}]})", 0, 0, -1,
         false, "aa", 4},
        {"team not an array", R"({"team": {"player": "bb"}})", 0, 0, -1, false, "", 0},
    };
    for (const Case& c : cases) {
        ScoreTable table;
        CTString message;
        ASSERT_TRUE(ParseScoreTable(std::string(R"({"rows": [)") + c.row + "]}", table, message)) << c.what;
        ASSERT_EQ(table.rows.size(), 1u) << c.what;
        const ScoreRow& row = table.rows[0];
        EXPECT_EQ(row.rank, c.rank) << c.what;
        EXPECT_EQ(row.ms, c.ms) << c.what;
        EXPECT_EQ(row.finish, c.finish) << c.what;
        EXPECT_EQ(row.lowDetail, c.low) << c.what;
        EXPECT_EQ(row.player, c.player) << c.what;
        EXPECT_EQ(row.team.size(), c.seats) << c.what;
    }
}

TEST(ScoreTable, TheWholeAnswerAndWhatIsNotOne) {
    ScoreTable table;
    CTString message;
    // A member the client does not know, such as "extra", is passed over without failing the
    // answer.
    ASSERT_TRUE(ParseScoreTable(
        R"({"table": "t", "count": 9, "rows": [{"name": "Kit"}], "pending": {"state": "refused", "reason": "late", "ms": 3000, "id": "x"}, "extra": 1})",
        table, message));
    EXPECT_EQ(table.table, "t");
    EXPECT_EQ(table.count, 9);
    EXPECT_EQ(Narrow(table.rows[0].name), "Kit");
    EXPECT_EQ(table.pendingState, "refused");
    EXPECT_EQ(Narrow(table.pendingReason), "late");
    EXPECT_EQ(table.pendingMs, 3000);

    // A new answer starts from nothing: the earlier rows do not survive it.
    ASSERT_TRUE(ParseScoreTable(R"({"count": null, "table": 5})", table, message));
    EXPECT_TRUE(table.rows.empty());
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(table.table, "");
    EXPECT_FALSE(table.hasPending);

    // The array and the quoted text are sound JSON, yet they are refused like the broken ones: the
    // answer must be an object at its top.
    for (const char* bad : {"", "not json", "[1, 2]", "\"text\"", "{\"rows\": [}"}) {
        message.Empty();
        EXPECT_FALSE(ParseScoreTable(bad, table, message)) << bad;
        EXPECT_EQ(Narrow(message), "The server's table could not be read") << bad;
    }
}

// A hostile server's numbers: below zero is malformed and refused in words; the largest place is read
// as sent (the screens bound it when they draw it).
TEST(ScoreTable, CountsPlacesAndTimesBelowZeroAreRefused) {
    const struct {
        const char* what;
        const char* text;
        bool read;
    } cases[] = {
        {"a count below zero", R"({"count": -5, "rows": []})", false},
        {"a time below zero", R"({"count": 1, "rows": [{"rank": 1, "ms": -1}]})", false},
        {"the lowest place", R"({"count": 1, "rows": [{"rank": -2147483648, "ms": 5000}]})", false},
        {"a place below zero", R"({"count": 1, "rows": [{"rank": 1, "ms": 5000}, {"rank": -2, "ms": 6000}]})", false},
        {"the player's own time below zero", R"({"count": 1, "yours": {"rank": 4, "ms": -1}})", false},
        {"the player's own place below zero", R"({"count": 1, "yours": {"rank": -2, "ms": 5000}})", false},
        {"a pending time below zero", R"({"count": 1, "pending": {"state": "waiting", "ms": -1}})", false},
        {"the highest place", R"({"count": 2147483647, "yours": {"rank": 2147483647, "ms": 5000}})", true},
        {"zeros", R"({"count": 0, "rows": [{"rank": 0, "ms": 0}], "pending": {"ms": 0}})", true},
    };
    // One bad number is enough: in "a place below zero" the first row is sound, and the second
    // still refuses the whole table. Zero itself is allowed for counts, places and times.
    for (const auto& c : cases) {
        ScoreTable table;
        CTString message;
        EXPECT_EQ(ParseScoreTable(c.text, table, message), c.read) << c.what;
        EXPECT_EQ(Narrow(message), c.read ? "" : "The server's table could not be read") << c.what;
        if (!c.read) {
            // Nothing of a refused answer shows in the table. Most of these texts hold a readable
            // count of 1, and it must still be 0 here.
            EXPECT_TRUE(table.rows.empty() && !table.hasYours && !table.hasPending && table.count == 0) << c.what;
        }
    }
}

// Seats keep the order given, which the shown names depend on. The row's own player and name stay
// empty, so whatever a test sees comes from the team.
ScoreRow TeamRow(std::initializer_list<std::pair<const char*, const char16_t*>> seats) {
    ScoreRow row;
    for (const auto& seat : seats) {
        NamedPlayer member;
        member.player = seat.first;
        member.name = seat.second;
        row.team.push_back(member);
    }
    return row;
}

TEST(ScoreTable, NamesShownForARow) {
    struct Case {
        ScoreRow row;
        const char* shown;
    };
    ScoreRow solo;
    solo.name = u"Bea";
    // A seat is shown only when it has both a player id and a name; the others are counted. In the
    // last row "a" has no name and "Named" has no id, so "Joan + 2" is left. The "&" joins the
    // last name only when no seat is left out; otherwise commas join the names and the number
    // follows. With nobody to show, a team gives its count and a row without a team "(no name)".
    const Case cases[] = {
        {solo, "Bea"},
        {ScoreRow(), "(no name)"},
        {TeamRow({{"a", u"Kit"}, {"b", u"Joan"}}), "Kit & Joan"},
        {TeamRow({{"a", u"Ann"}, {"b", u"Bob"}, {"c", u"Cy"}}), "Ann, Bob & Cy"},
        {TeamRow({{"c", u"Mallory"}, {"", u""}, {"a", u"Kit"}, {"", u""}}), "Mallory, Kit + 2"},
        {TeamRow({{"", u""}, {"", u""}}), "2 unnamed"},
        {TeamRow({{"a", u"Kit"}}), "Kit"},
        {TeamRow({{"a", u""}, {"", u"Named"}, {"b", u"Joan"}}), "Joan + 2"},
    };
    for (const Case& c : cases) EXPECT_EQ(Narrow(c.row.DisplayNames()), c.shown);
}

// Ids are compared exactly, case included. An empty id matches nobody, not even a row or seat
// whose own id is empty; otherwise a player without an id would be found on every unnamed row.
TEST(ScoreTable, WhoIsOnARow) {
    ScoreRow solo;
    solo.player = "aa";
    EXPECT_TRUE(solo.HasPlayer("aa"));
    EXPECT_FALSE(solo.HasPlayer("AA"));
    EXPECT_FALSE(solo.HasPlayer(""));
    EXPECT_FALSE(ScoreRow().HasPlayer(""));
    // Once a row has a team, only its seats count: the row's own player "aa" is no longer found.
    ScoreRow team = TeamRow({{"bb", u"Joan"}, {"", u""}});
    team.player = "aa";
    EXPECT_TRUE(team.HasPlayer("bb"));
    EXPECT_FALSE(team.HasPlayer("aa"));
    EXPECT_FALSE(team.HasPlayer(""));
}

class ScoreTableFetch : public ::testing::Test {
protected:
    // The query is part of the route, so the order of its parameters matters as well as their
    // values. The two majors of 1 are the key's defaults.
    const std::string target =
        "/api/v1/scores?pack=p&level=l&level_major=1&tileset_major=1&physics=2";
    CTString Base(const TestHttpServer& server, const char* tail = "") const {
        return CTString(std::u16string_view(
            plat::Utf8ToUtf16(plat::FormatA("http://127.0.0.1:%u%s", static_cast<unsigned>(server.Port()), tail))));
    }
};

// An empty player leaves the parameter out, and a given one is added at the end. The two routes
// answer with different table names, so the name read back shows which address was asked.
TEST_F(ScoreTableFetch, AskedWithOrWithoutThePlayerAndTrailingSlashesDropped) {
    TestHttpServer server;
    server.SetRoute(target, 200, R"({"table": "plain", "rows": [{"rank": 1}]})");
    server.SetRoute(target + "&player=00000000000000aa", 200, R"({"table": "mine", "yours": {"rank": 5}})");
    ASSERT_TRUE(server.Start());
    ScoreTable table;
    // Starts as true, so the false expected after the fetch proves that the call wrote it.
    bool noScores = true;
    CTString message;
    ASSERT_TRUE(FetchScoreTable(Base(server, "///"), TableKey(), "", table, noScores, message)) << Narrow(message);
    EXPECT_FALSE(noScores);
    EXPECT_EQ(table.table, "plain");
    ASSERT_TRUE(FetchScoreTable(Base(server), TableKey(), "00000000000000aa", table, noScores, message));
    EXPECT_EQ(table.table, "mine");
    EXPECT_TRUE(table.hasYours);
    EXPECT_EQ(table.yours.rank, 5);
}

TEST_F(ScoreTableFetch, FailuresLeaveTheTableAndTell404Apart) {
    // The 13 is the JSON around the filler: 11 characters before it, up to and including its
    // opening quote, and 2 after it. The whole body is then exactly as long as the cap, which the
    // next line makes sure of.
    const std::string exact = "{\"table\": \"" + std::string(kScoreTableAnswerCap - 13, 'x') + "\"}";
    ASSERT_EQ(exact.size(), kScoreTableAnswerCap);
    struct Case {
        const char* what;
        int status;
        std::string body;
        bool ok;
        bool noScores;
        const char* messageStart;
    };
    // The space added in the second case is harmless to JSON, so only the cap can refuse it. Of
    // the failures, only a 404 sets noScores, which tells a server that keeps no scores from one
    // that is failing.
    const Case cases[] = {
        {"1 MiB exactly", 200, exact, true, false, ""},
        {"1 MiB and a byte", 200, exact + " ", false, false, "The server could not be asked: "},
        {"no scores here", 404, "{}", false, true, "This server keeps no scores"},
        {"server error", 500, "{}", false, false, "The server could not be asked: "},
        {"not JSON", 200, "<html>", false, false, "The server's table could not be read"},
    };
    for (const Case& c : cases) {
        TestHttpServer server;
        server.SetRoute(target, c.status, c.body);
        ASSERT_TRUE(server.Start());
        ScoreTable table;
        table.table = "before";
        // Starts as the opposite of what is expected, so every case, failed ones too, has to set
        // it.
        bool noScores = !c.noScores;
        CTString message;
        EXPECT_EQ(FetchScoreTable(Base(server), TableKey(), "", table, noScores, message), c.ok) << c.what;
        EXPECT_EQ(noScores, c.noScores) << c.what;
        EXPECT_EQ(Narrow(message).rfind(c.messageStart, 0), 0u) << c.what << ": " << Narrow(message);
        // The caller's table is replaced only by an answer that was read whole, so one shown
        // earlier outlives a failed refresh.
        if (!c.ok) EXPECT_EQ(table.table, "before") << c.what;
        else EXPECT_EQ(table.table.size(), kScoreTableAnswerCap - 13) << c.what;
        server.Stop();
    }
}

// A server's count or place past the largest the table holds is held at that largest (drawn
// "99999+"), never read as nought; a time past it cannot be a run's and refuses the answer.
TEST_F(ScoreTableFetch, NumbersFromTwoToTheThirtyFirstOnAreHeldAtTheLargestOrRefused) {
    // The limit is 2147483647. 4294967296 is 2^32, whose low 32 bits are all zero, so a plain cut
    // to 32 bits would give place 0; it must give the largest instead. A time of exactly the limit
    // is still read, and one more refuses the answer.
    const struct {
        const char* what;
        const char* body;
        bool read;
        int32_t count;
        int32_t rank;  // of the first row, or of the player's own when there is no row
    } cases[] = {
        {"the largest, as sent", R"({"count": 2147483647, "rows": [{"rank": 2147483647, "ms": 2147483647}]})", true,
         INT32_MAX, INT32_MAX},
        {"a count and place of 2^31", R"({"count": 2147483648, "rows": [{"rank": 2147483648, "ms": 5000}]})", true,
         INT32_MAX, INT32_MAX},
        {"the player's own place of 2^31", R"({"count": 3, "yours": {"rank": 2147483648, "ms": 5000}})", true, 3,
         INT32_MAX},
        {"a count far past it", R"({"count": 1e12, "rows": [{"rank": 4294967296, "ms": 5000}]})", true, INT32_MAX,
         INT32_MAX},
        {"a time of 2^31", R"({"count": 1, "rows": [{"rank": 1, "ms": 2147483648}]})", false, 0, 0},
        {"the player's own time of 2^31", R"({"count": 1, "yours": {"rank": 1, "ms": 2147483648}})", false, 0, 0},
        {"a pending time of 2^31", R"({"count": 1, "pending": {"state": "waiting", "ms": 2147483648}})", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestHttpServer server;
        server.SetRoute(target, 200, c.body);
        ASSERT_TRUE(server.Start());
        ScoreTable table;
        bool noScores = false;
        CTString message;
        // ASSERT ends the whole test at the first mismatch, and the trace set above then names the
        // case.
        ASSERT_EQ(FetchScoreTable(Base(server), TableKey(), "", table, noScores, message), c.read) << Narrow(message);
        if (!c.read) {
            EXPECT_EQ(Narrow(message), "The server's table could not be read");
            // The count and rank in the refused cases are only fillers, so they are not compared.
            continue;
        }
        EXPECT_EQ(table.count, c.count);
        EXPECT_EQ(table.rows.empty() ? table.yours.rank : table.rows.front().rank, c.rank);
    }
}

}  // namespace
