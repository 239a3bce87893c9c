// Editions of a new revision: the raise rule, what counts as changed against the previous
// listing, and the members rewritten in the game's own form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/OpenPacks.h"
#include "online/PackEditions.h"
#include "online/PublishedPack.h"
#include "online/RepositoryPack.h"
#include "platform/Text.h"

#include "support/MinimalPack.h"
#include "support/TestText.h"
namespace {

using fyqtest::MinimalPackEntries;

// Makes an edition with both numbers set. A default Edition stands for one that was never given,
// and the raise rule treats the two differently.
Edition E(int major, int minor) {
    Edition e;
    e.Set(major, minor);
    return e;
}

// The listing of the minimal pack as it stands, with the given editions.
RepositoryPack ListingOf(const std::vector<PackEntry>& entries, Edition pack, Edition tileset, Edition level) {
    // The listing describes exactly the entries passed in, so planning the same entries against it
    // finds no changed member; a test then alters one thing and sees what is raised. The level id
    // is fixed to match the minimal pack's tiny.fyq.json.
    RepositoryPack record;
    record.edition = pack;
    record.tilesetEdition = tileset;
    ListedLevel listed;
    listed.id = u"tiny";
    listed.edition = level;
    record.levels.push_back(listed);
    for (const PackEntry& entry : entries) {
        ListedFile file;
        file.name = entry.name;
        // Hashed from the member's current bytes, which is what a later change to that member is
        // measured against.
        file.sha256 = Sha256Hex(entry.bytes.data(), entry.bytes.size());
        record.files.push_back(file);
    }
    return record;
}

// Points into the plan, so the result is good only until the plan is filled again; null when no
// row names the file.
const EditionPlan* Row(const std::vector<EditionPlan>& plan, const char* file) {
    for (const EditionPlan& row : plan)
        if (Narrow(row.file) == file) return &row;
    return nullptr;
}

// Gives "missing" for an absent row, so a comparison fails with readable text instead of following
// a null pointer.
std::string Planned(const std::vector<EditionPlan>& plan, const char* file) {
    const EditionPlan* row = Row(plan, file);
    return row ? row->planned.ToText() : "missing";
}

TEST(PackEditions, RaiseRule) {
    struct Case {
        bool changed, isNew;
        Edition previous, current;
        std::string planned;
    };
    // Unchanged keeps the current edition, even 1.0 against a previous 2.3. New takes the current
    // one, or 1.0 when there is none. Changed raises the previous minor number, 2.3 to 2.4, also
    // when the current edition has fallen back to 2.1; a current edition already above the
    // previous, such as 3.0, stands as it is.
    const Case cases[] = {
        {false, false, E(2, 3), E(1, 0), "1.0"}, {true, true, Edition(), Edition(), "1.0"},
        {true, true, Edition(), E(1, 4), "1.4"}, {true, false, E(2, 3), E(2, 3), "2.4"},
        {true, false, E(2, 3), E(2, 1), "2.4"},  {true, false, E(2, 3), E(3, 0), "3.0"},
        {true, false, Edition(), Edition(), "1.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlannedEdition(c.changed, c.isNew, c.previous, c.current).ToText(), c.planned) << c.planned;
}

TEST(PackEditions, WithoutAPreviousRevisionEverythingIsNew) {
    std::vector<EditionPlan> plan;
    // A null listing means there is no earlier revision to compare with.
    PlanEditions(MinimalPackEntries(), nullptr, plan);
    ASSERT_EQ(plan.size(), 3u);
    // The rows come in a fixed order, level first, then the tileset, then the pack, and the checks
    // below rely on it by index.
    EXPECT_EQ(Narrow(plan[0].file), "tiny.fyq.json");
    EXPECT_EQ(Narrow(plan[0].label), "Tiny");
    EXPECT_EQ(Narrow(plan[1].label), "the tileset");
    EXPECT_EQ(Narrow(plan[2].label), "the pack");
    for (const EditionPlan& row : plan) {
        EXPECT_TRUE(row.isNew && row.changed) << Narrow(row.file);
        EXPECT_EQ(row.planned.ToText(), "1.0") << Narrow(row.file);
    }
}

TEST(PackEditions, OnlyWhatChangedIsRaised) {
    std::vector<PackEntry> entries = MinimalPackEntries();
    // All three editions start at 1.0, so whatever reads 1.1 afterwards was raised by the plan.
    const RepositoryPack listing = ListingOf(entries, E(1, 0), E(1, 0), E(1, 0));

    std::vector<EditionPlan> plan;
    PlanEditions(entries, &listing, plan);
    EXPECT_EQ(Planned(plan, "tiny.fyq.json"), "1.0");
    EXPECT_EQ(Planned(plan, "classic.tiles.json"), "1.0");
    EXPECT_EQ(Planned(plan, "pack.json"), "1.1") << "a new revision always raises the pack";

    // A changed level raises the level and the pack, not the tileset.
    std::vector<PackEntry> levelChanged = entries;
    PackEntry* level = FindPackEntry(levelChanged, u"tiny.fyq.json");
    std::string text(level->bytes.begin(), level->bytes.end());
    // Swaps 18 characters for 18, changing only the third number from 0 to 1. If the minimal pack
    // no longer held this text, find would give npos and replace would throw, so the test cannot
    // go on with an unchanged level.
    text.replace(text.find("[1, 0, 0, 0, 0, 1]"), 18, "[1, 0, 1, 0, 0, 1]");
    AddPackEntry(levelChanged, u"tiny.fyq.json", text.data(), text.size());
    PlanEditions(levelChanged, &listing, plan);
    EXPECT_EQ(Planned(plan, "tiny.fyq.json"), "1.1");
    EXPECT_EQ(Planned(plan, "classic.tiles.json"), "1.0");
    CTString message;
    // Writes the planned editions into the members themselves; the checks below read them back
    // from the pack and not from the plan.
    ASSERT_TRUE(ApplyEditions(levelChanged, plan, message)) << Narrow(message);
    PlanEditions(levelChanged, &listing, plan);
    EXPECT_EQ(ReadLevelEdition(*FindPackEntry(levelChanged, u"tiny.fyq.json"), nullptr).ToText(), "1.1");
    EXPECT_EQ(ReadDocumentEdition(FindPackEntry(levelChanged, u"pack.json")).ToText(), "1.1");
    std::vector<CTString> problems;
    // The rewritten members must still pass the rules for publishing, so adding an edition may not
    // damage the documents.
    CheckPublishedPack(levelChanged, problems);
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : Narrow(problems[0]));

    // A picture the listing names and the pack no longer holds raises the tileset.
    std::vector<PackEntry> pictureGone;
    for (const PackEntry& entry : entries)
        if (Narrow(entry.name) != "tiles.mask.png") pictureGone.push_back(entry);
    PlanEditions(pictureGone, &listing, plan);
    EXPECT_EQ(Planned(plan, "classic.tiles.json"), "1.1");
    EXPECT_EQ(Planned(plan, "tiny.fyq.json"), "1.0");
}

TEST(PackEditions, MembersRewritten) {
    CTString message;
    std::vector<uint8_t> out;
    // Has a title but no edition, so the new member must be inserted, and its place in the text is
    // part of what is tested.
    const std::string noEdition = "{\n  \"format\": \"fyq-pack\",\n  \"id\": \"x\",\n  \"title\": \"T\",\n  \"levels\": []\n}\n";
    ASSERT_TRUE(SetMemberEdition(CTString(u"pack.json"), std::vector<uint8_t>(noEdition.begin(), noEdition.end()),
                                 E(2, 1), out, message));
    const std::string written(out.begin(), out.end());
    // The next two comparisons work as a pair: a missing edition gives npos, the largest value,
    // which would pass this one but fail the one after it.
    EXPECT_LT(written.find("\"title\""), written.find("\"edition\": \"2.1\""));
    EXPECT_LT(written.find("\"edition\""), written.find("\"levels\""));
    // Without a title to follow, the edition goes after the id instead, still ahead of the levels.
    const std::string noTitle = "{\"id\": \"x\", \"levels\": []}";
    ASSERT_TRUE(SetMemberEdition(CTString(u"pack.json"), std::vector<uint8_t>(noTitle.begin(), noTitle.end()), E(1, 0),
                                 out, message));
    const std::string written2(out.begin(), out.end());
    EXPECT_LT(written2.find("\"id\""), written2.find("\"edition\""));
    EXPECT_LT(written2.find("\"edition\""), written2.find("\"levels\""));
    // Valid JSON, but an array has no members to put an edition in, so it is reported as
    // unreadable.
    EXPECT_FALSE(SetMemberEdition(CTString(u"pack.json"), {'[', ']'}, E(1, 0), out, message));
    EXPECT_EQ(Narrow(message), "pack.json could not be read");
    // A picture has no place for an edition, and the message says so instead of calling the file
    // unreadable.
    EXPECT_FALSE(SetMemberEdition(CTString(u"tiles.png"), {1}, E(1, 0), out, message));
    EXPECT_EQ(Narrow(message), "tiles.png carries no edition");

    // The pack is empty while the plan names a member, so applying it must fail with that file's
    // name and not skip the row.
    std::vector<PackEntry> entries;
    std::vector<EditionPlan> plan(1);
    plan[0].file = u"gone.fyq.json";
    plan[0].planned = E(1, 0);
    EXPECT_FALSE(ApplyEditions(entries, plan, message));
    EXPECT_EQ(Narrow(message), "gone.fyq.json is not in the pack");
}

}  // namespace
