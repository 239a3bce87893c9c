// The levels online against the loopback server: a pack listed, fetched, checked and added to the
// level select; what each item says of what this machine has; an unreachable server in words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "FlowTestSupport.h"
#include "content/CanonicalPack.h"
#include "content/DataFolders.h"
#include "content/OpenPacks.h"
#include "diagnostics/RepositoryTestPacks.h"
#include "diagnostics/TestHttpServer.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/LibraryController.h"
#include "frontend/MenuBuilders.h"
#include "frontend/ScreenOutcomes.h"
#include "online/Identity.h"
#include "online/LocalRepository.h"
#include "online/PackRepository.h"
#include "online/ServerAddress.h"
#include "platform/TcpSocket.h"

namespace {

using namespace flow_test;

using LibraryFlow = RepositoryFlow;

TEST_F(LibraryFlow, AnUnreachableServerIsSaidInWords) {
    ASSERT_TRUE(ListNothing());
    server.Stop();
    const int32_t asked = ThePackRepository().Snapshot().answers;
    SetFrontEndState(kStateLevelsOnline);
    ASSERT_TRUE(PollUntil([&] { return ThePackRepository().Snapshot().answers > asked; }));
    PollBackgroundResults();
    EXPECT_EQ(LibraryScreen.stateText, u"The server could not be asked: the server could not be reached");
    EXPECT_EQ(CurrentScreen()->FocusedWidget()->id, kLibraryBack);
}

// A server that answers, but with something that is no list of packs, is not said to have "answered
// 200": the player reads that the list could not be read.
TEST_F(LibraryFlow, AnAnswerThatIsNoListOfPacksIsSaidInWords) {
    ASSERT_TRUE(ListNothing());
    const struct {
        int status;
        const char* body;
        const char16_t* said;
    } cases[] = {
        {200, "<html><body>Welcome</body></html>", u"The server's list of packs could not be read"},
        {200, "{\"packs\": {\"id\": \"a\"}}", u"The server's list of packs could not be read"},
        {502, "<html><body>Bad gateway</body></html>", u"The server answered 502"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        server.SetRoute("/api/v1/packs", c.status, c.body);
        const int32_t asked = ThePackRepository().Snapshot().answers;
        SetFrontEndState(kStateLevelsOnline);
        ASSERT_TRUE(PollUntil([&] { return ThePackRepository().Snapshot().answers > asked; }));
        PollBackgroundResults();
        EXPECT_EQ(LibraryScreen.stateText, std::u16string(c.said));
        SetFrontEndState(kStateMainMenu);
    }
}

TEST_F(LibraryFlow, APackIsListedFetchedAndAddedToTheLevelSelect) {
    ReloadCatalogue();
    const int32_t before = static_cast<int32_t>(TheCatalogue().packs.size());
    // The server answers one connection at a time: one of ours that has not yet sent its request
    // keeps the list from arriving before the screen is open (a fast answer would otherwise win
    // that race now and then, and the screen would open with the list and focus its first pack).
    plat::net::TcpStream holder = plat::net::TcpStream::ConnectLoopback(server.Port());
    ASSERT_TRUE(holder.IsOpen());
    SetFrontEndState(kStateLevelsOnline);
    ASSERT_EQ(CurrentScreen(), &LibraryScreen);
    EXPECT_TRUE(LibraryScreen.items.empty()) << "the list arrived before the screen opened";
    const std::string held = "GET /held HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(holder.Send(held.data(), held.size()), static_cast<int64_t>(held.size()));
    char answer[256];
    EXPECT_GT(holder.Receive(answer, sizeof answer), 0);
    holder.Close();
    ASSERT_TRUE(PollUntil([] { return LibraryScreen.items.size() == 1; })) << plat::Utf16ToUtf8(LibraryScreen.stateText);
    const LibraryItem first = LibraryScreen.items[0];
    EXPECT_EQ(first.statusText, u"Not here yet");
    EXPECT_EQ(first.actionText, u"Fetch");
    EXPECT_EQ(LibraryScreen.countLine, u"1 pack / each approved by a moderator");
    EXPECT_EQ(LibraryScreen.FocusedWidget()->id, kLibraryBack) << "a list that arrives leaves the focus where it was";
    ASSERT_TRUE(LibraryScreen.Focus(static_cast<int32_t>(first.id)));

    HandleScreenOutcome(&LibraryScreen, UIOutcome{kOutcomeAccepted, static_cast<int32_t>(first.id), 0, 0});
    ASSERT_TRUE(PollUntil([] {
        return !LibraryScreen.items.empty() && LibraryScreen.items[0].statusText.rfind(u"Here", 0) == 0;
    })) << plat::Utf16ToUtf8(LibraryScreen.items.at(0).statusText);
    EXPECT_EQ(LibraryScreen.items[0].id, first.id) << "a pack keeps its number";
    EXPECT_FALSE(LibraryScreen.items[0].canFetch);
    EXPECT_EQ(static_cast<int32_t>(TheCatalogue().packs.size()), before + 1) << "the fetched pack is in the catalogue";
    EXPECT_EQ(NewLevelsNews.View().substr(0, 11), std::u16string_view(u"New levels:"));
    HandleScreenOutcome(&LibraryScreen, UIOutcome{kOutcomeBack, 0, 0, 0});
    EXPECT_EQ(FrontEndState, kStateLevelSelect);
}

// The heading says of the approvals only what holds for the packs listed: a server may list packs
// that carry no approval, or one made with a key this game does not trust, and those cannot be
// fetched.
TEST_F(LibraryFlow, TheHeadingSaysOfTheApprovalsOnlyWhatHoldsForTheList) {
    RepositoryPack bare = listed;
    bare.id = u"bare-pack";
    bare.approvalKey.clear();
    bare.approvalSignature.clear();
    IdentityKey strangerKey;
    CTString error;
    ASSERT_TRUE(GenerateIdentityKey(strangerKey, error)) << plat::Utf16ToUtf8(error.View());
    RepositoryPack stranger;
    ASSERT_TRUE(MakeListedPack(stranger, "stranger-pack", pack, 1, 0, &strangerKey));
    const auto listOf = [](const std::vector<const RepositoryPack*>& packs) {
        std::string text = "{\"packs\": [";
        for (const RepositoryPack* p : packs) text += (text.back() == '[' ? "" : ",") + ListedPackJson(*p);
        return text + "]}";
    };
    const struct {
        const char* what;
        std::vector<const RepositoryPack*> packs;
        const char16_t* heading;
    } cases[] = {
        {"every pack approved", {&listed}, u"1 pack / each approved by a moderator"},
        {"one of three approved", {&listed, &bare, &stranger}, u"3 packs / 1 approved by a moderator"},
        {"none approved", {&bare, &stranger}, u"2 packs / none approved by a moderator"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.SetRoute("/api/v1/packs", 200, listOf(c.packs));
        const int32_t asked = ThePackRepository().Snapshot().answers;
        SetFrontEndState(kStateLevelsOnline);
        ASSERT_TRUE(PollUntil([&] { return ThePackRepository().Snapshot().answers > asked; }));
        PollBackgroundResults();
        EXPECT_EQ(LibraryScreen.countLine, std::u16string(c.heading));
        SetFrontEndState(kStateMainMenu);
    }
}

// A list of thousands of packs, none of them here, each with an id of its own.
std::string ListOfPacks(int count) {
    std::string text = "{\"packs\": [";
    for (int i = 0; i < count; ++i) {
        char entry[200];
        std::snprintf(entry, sizeof entry, "%s{\"id\":\"many-%d\",\"title\":\"Many %d\",\"revision\":\"%064x\",\"size\":%d}",
                      i ? "," : "", i, i, i + 1, 4096 + i);
        text += entry;
    }
    return text + "]}";
}

// The screen is entered with a list of 7,000 known: it opens at once with the count, its packs come
// a few frames later with the first one to fetch focused; the same list answered again keeps the
// list, and the screen entered again shows the items made from it at once.
TEST_F(LibraryFlow, AListOfThousandsComesAFewFramesInWithItsFirstPackFocused) {
    constexpr size_t kPacks = 7000;
    TestHttpServer many;
    many.SetRoute("/api/v1/packs", 200, ListOfPacks(static_cast<int>(kPacks)));
    ASSERT_TRUE(many.Start());
    ReadServerUrl() = UrlOf(many.Port());
    const int32_t asked = ThePackRepository().Answers();
    ThePackRepository().Refresh(ServerUrl());
    ASSERT_TRUE(PollUntil([&] { return ThePackRepository().Answers() > asked; }));
    const auto listed = ThePackRepository().ListedPacks();
    ASSERT_EQ(listed->size(), kPacks);

    SetFrontEndState(kStateLevelsOnline);
    ASSERT_EQ(CurrentScreen(), &LibraryScreen);
    EXPECT_TRUE(LibraryScreen.items.empty()) << "all the packs were made in the frame that entered";
    EXPECT_EQ(LibraryScreen.countLine, u"7000 packs / none approved by a moderator");
    for (int frame = 0; frame < 5 && LibraryScreen.items.size() != kPacks; ++frame) PollBackgroundResults();
    ASSERT_EQ(LibraryScreen.items.size(), kPacks) << "the packs did not come within five frames";
    EXPECT_EQ(LibraryScreen.items[0].title, u"Many 0");
    EXPECT_EQ(LibraryScreen.items[kPacks - 1].title, u"Many 6999");
    EXPECT_EQ(LibraryScreen.FocusedPack(), LibraryScreen.items[0].id) << "the first pack to fetch takes the focus";

    const LibraryItem* madeItems = LibraryScreen.items.data();
    ASSERT_TRUE(PollUntil([&] { return ThePackRepository().Answers() > asked + 1; })) << "the way in asked again";
    EXPECT_EQ(ThePackRepository().ListedPacks().get(), listed.get()) << "the same answer made a new list";
    SetFrontEndState(kStateLevelSelect);
    SetFrontEndState(kStateLevelsOnline);
    EXPECT_EQ(LibraryScreen.items.size(), kPacks) << "the packs were not there at once on the way in again";
    EXPECT_EQ(LibraryScreen.items.data(), madeItems) << "the same list made its items again";
    EXPECT_EQ(LibraryScreen.FocusedPack(), LibraryScreen.items[0].id);
    many.Stop();
    ReadServerUrl() = UrlOf(server.Port());
}

// Each pack's size reads as a player expects it: a small pack in kilobytes, never "0.0 MB".
TEST_F(LibraryFlow, APacksSizeSaysHowLargeItIs) {
    const struct {
        uint64_t bytes;
        const char16_t* shown;
    } cases[] = {
        {13111, u"13 KB"},     {1, u"1 byte"},       {1023, u"1023 bytes"}, {1024, u"1.0 KB"},
        {2500, u"2.4 KB"},     {10188, u"9.9 KB"},   {10189, u"10 KB"},     {1047039, u"1022 KB"},
        {1048064, u"1.0 MB"},  {1110757, u"1.1 MB"}, {8388608, u"8.0 MB"},
    };
    std::string list = "{\"packs\": [";
    for (size_t i = 0; i < std::size(cases); ++i) {
        char entry[200];
        std::snprintf(entry, sizeof entry, "%s{\"id\":\"sized-%zu\",\"title\":\"Sized %02zu\",\"revision\":\"%064zx\",\"size\":%llu}",
                      i ? "," : "", i, i, i + 1, static_cast<unsigned long long>(cases[i].bytes));
        list += entry;
    }
    server.SetRoute("/api/v1/packs", 200, list + "]}");
    SetFrontEndState(kStateLevelsOnline);
    ASSERT_TRUE(PollUntil([&] { return LibraryScreen.items.size() == std::size(cases); }))
        << LibraryScreen.items.size() << " packs shown; " << plat::Utf16ToUtf8(LibraryScreen.stateText);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::u16string title = plat::Utf8ToUtf16(plat::FormatA("Sized %02zu", i));
        const auto item = std::find_if(LibraryScreen.items.begin(), LibraryScreen.items.end(),
                                       [&](const LibraryItem& it) { return it.title == title; });
        ASSERT_NE(item, LibraryScreen.items.end()) << plat::Utf16ToUtf8(title);
        EXPECT_EQ(item->sizeText, cases[i].shown) << cases[i].bytes << " bytes";
    }
    SetFrontEndState(kStateMainMenu);
}

TEST(LibraryItems, EditionsHereCountFromOneAndLinesTakeNoPluralForOne) {
    Edition here, listed;
    listed.Set(1, 0);
    EXPECT_FALSE(OlderEdition(here, listed)) << "an edition 0.0 here counts as 1.0";
    listed.Set(1, 1);
    EXPECT_TRUE(OlderEdition(here, listed));
    here.Set(2, 0);
    EXPECT_FALSE(OlderEdition(here, listed));
    EXPECT_EQ(LevelsLine(u"Notes.", u"A, B"), u"Notes. Its levels: A, B.");
    EXPECT_EQ(LevelsLine(u"", u"A"), u"Its levels: A.");
    EXPECT_EQ(LevelsLine(u"Only notes", u""), u"Only notes");
}

}  // namespace
