// The lobby as the session fills it: a host alone, a member joining with a name of its own
// choosing, the buttons' reasons, the screen's layout rules, and either side leaving.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/MainLoop.h"
#include "content/Catalogue.h"
#include "app/MainWindow.h"
#include "foundation/BuildVersion.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/LobbyController.h"
#include "frontend/MenuBuilders.h"
#include "frontend/ScreenOutcomes.h"
#include "net/LoopbackHub.h"
#include "net/NetplayPolling.h"
#include "net/NetplaySession.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "screens/LobbyScreen.h"
#include "screens/SlabMenuScreen.h"

#include "FlowTestSupport.h"
#include "support/HangGuard.h"
#include "support/HiddenCharacters.h"
#include "support/ScratchRoot.h"
#include "support/ScreenMockups.h"
#include "support/TestText.h"
namespace {

// Another machine of this build, as the game's own would be.
void StampThisBuild(CLockstep& machine) {
    const BuildVersionInfo& build = BuildVersion();
    machine.SetBuildStamp(build.major, build.minor, build.build, build.revision);
}

struct Lobby : ::testing::Test {
    void SetUp() override {
        ResetFrontEndFlow();
        EndNetplay();
    }
    void TearDown() override {
        EndNetplay();
        ResetFrontEndFlow();
    }
    // Ticks the menus' session work and the other machine until done(); false when the hang guard
    // ran out first.
    template <typename Done>
    bool PassUntil(CLockstep& other, Done done) {
        return fyqtest::WaitUntil([&] {
            other.Tick(plat::TimeMs());
            NetplayStatusTick();
            return done();
        }, std::chrono::milliseconds(2));
    }
};

TEST_F(Lobby, AHostAloneIsToldThatNobodyIsHereYet) {
    CTString error;
    ASSERT_TRUE(HostGame(nullptr, 8, 0, false, error)) << Narrow(error);
    SetFrontEndState(kStateLobby);
    ASSERT_EQ(CurrentScreen(), &LobbyScreen);
    EXPECT_EQ(Narrow(LobbyScreen.subtitle), "Hosted by you, on this network.");
    EXPECT_EQ(Narrow(LobbyScreen.codeCaption), "Port");
    EXPECT_EQ(Narrow(LobbyScreen.code), std::to_string(Netplay().udp.GetLocalPort()));
    ASSERT_EQ(LobbyScreen.seatLines.size(), 1u);
    EXPECT_TRUE(LobbyScreen.seatLines[0].isYou);
    EXPECT_EQ(Narrow(LobbyScreen.seatLines[0].status), "Host");
    EXPECT_EQ(Narrow(LobbyScreen.startLabel), "Start - nobody here yet");
    EXPECT_FALSE(LobbyScreen.startEnabled);
    EXPECT_EQ(Narrow(LobbyScreen.openSeatText), "Open seat. Friends on this network join by this machine's address.");
    EXPECT_EQ(Narrow(LobbyScreen.levelName), "Not chosen yet");
    EXPECT_EQ(Narrow(LobbyScreen.levelButtonLabel), "Choose a level");
    EXPECT_EQ(LobbyScreen.FocusedWidget()->id, kLobbyLevel) << "no level: choosing one comes first";
}

TEST_F(Lobby, AMemberWithAStrangeNameIsSeatedAndTheHostWaitsForALevel) {
    CTString error;
    ASSERT_TRUE(HostGame(nullptr, 8, 0, false, error)) << Narrow(error);
    SetFrontEndState(kStateLobby);
    CUdpLink memberLink;
    ASSERT_TRUE(memberLink.Open(0, error));
    CLockstep member(&memberLink);
    const CTString strange(u"\u00c9lodie \u2603 with a name far longer than any seat could show");
    member.SetPlayerName(strange);
    StampThisBuild(member);
    member.Join(NetAddress{kLoopbackIp, static_cast<uint16_t>(Netplay().udp.GetLocalPort())}, plat::TimeMs());
    ASSERT_TRUE(PassUntil(member, [&member] { return LobbyScreen.seatLines.size() == 2 && member.GetSeatCount() == 2; }))
        << "the member was never seated";
    EXPECT_EQ(LobbyScreen.seatLines[1].name, std::u16string(NetplaySession()->GetSeatName(1).View()));
    EXPECT_FALSE(LobbyScreen.seatLines[1].name.empty());
    EXPECT_EQ(Narrow(LobbyScreen.seatLines[1].path), "this network");
    EXPECT_EQ(Narrow(LobbyScreen.seatLines[1].status), "Not ready");
    EXPECT_EQ(Narrow(LobbyScreen.startLabel), "Start - choose a level");

    // The member leaves: the host's lobby loses the seat and says nothing is wrong.
    member.LeaveSession();
    ASSERT_TRUE(PassUntil(member, [] { return LobbyScreen.seatLines.size() == 1; }))
        << "the seat was never freed: " << NetplaySession()->GetSeatCount() << " seats, member state " << member.GetState()
        << ", peers " << NetplaySession()->GetPeers().size();
    EXPECT_EQ(FrontEndState, kStateLobby);
}

// A name is whatever the other machine sends: one carrying a terminal's escape, a line break and a
// mark that turns text around is seated and shown with a mark in place of each, whichever side
// hosts: none of them breaks the line, turns it round, or goes unseen.
TEST_F(Lobby, ANameWithControlsInItIsShownWithThemMarked) {
    const CTString sent(u"Oru\x1B[2J\u202E\r\nX");
    const std::u16string shown = u"Oru\uFFFD[2J\uFFFD  X";
    for (const bool gameHosts : {true, false}) {
        SCOPED_TRACE(gameHosts ? "the game hosts" : "the game joins");
        CTString error;
        CUdpLink otherLink;
        ASSERT_TRUE(otherLink.Open(0, error));
        CLockstep other(&otherLink);
        other.SetPlayerName(sent);
        StampThisBuild(other);
        if (gameHosts) {
            ASSERT_TRUE(HostGame(nullptr, 8, 0, false, error)) << Narrow(error);
            other.Join(NetAddress{kLoopbackIp, static_cast<uint16_t>(Netplay().udp.GetLocalPort())}, plat::TimeMs());
        } else {
            other.Host(8, CTString(), CTString(), 7, false, plat::TimeMs());
            ASSERT_TRUE(JoinByAddress(NetAddress{kLoopbackIp, static_cast<uint16_t>(otherLink.GetLocalPort())}, error));
        }
        SetFrontEndState(kStateLobby);
        ASSERT_TRUE(PassUntil(other, [] { return LobbyScreen.seatLines.size() == 2; })) << "never seated";
        const size_t seat = gameHosts ? 1 : 0;
        EXPECT_EQ(LobbyScreen.seatLines[seat].name, shown);
        if (!gameHosts) {
            EXPECT_EQ(Narrow(LobbyScreen.subtitle), Narrow(shown) + "'s game, on this network.");
        }
        other.LeaveSession();
        EndNetplay();
    }
}

// A member who calls themselves "Alice" with a character in the name that draws nothing (a
// zero-width space, a joiner, a byte order mark, a tag...) is seated as a name that reads as
// another than "Alice" on the lobby, and the host's network log writes the character out.
TEST_F(Lobby, ANameWithAnInvisibleCharacterNeverReadsOrLogsAsTheNameWithout) {
    // The sessions made while it lives log into a file of the test's own.
    struct NetLogHere {
        std::filesystem::path root = test_support::MakeScratchRoot("lobby-names");
        std::filesystem::path file = root / "net.log";
        NetLogHere() { ::setenv("FYQ_NETLOG", file.c_str(), 1); }
        ~NetLogHere() {
            ::unsetenv("FYQ_NETLOG");
            test_support::RemoveScratchRoot(root);
        }
    } log;
    CTString error;
    ASSERT_TRUE(HostGame(nullptr, 8, 0, false, error)) << Narrow(error);
    SetFrontEndState(kStateLobby);
    // The isolate was written out in the log but left out of the name on the screen, which then
    // read "Alice"; the others went into the log as they came and were drawn as nothing or as
    // the face's question mark, which a name may hold of its own.
    const char32_t invisible[] = {0x200B, 0x200D, 0x2060, 0xFEFF, 0x00AD, 0x180E, 0x206A,
                                  0x206F, 0xFFF9, 0xFFFB, 0xE0001, 0xE0041, 0xE007F, 0x2066};
    for (const char32_t c : invisible) {
        SCOPED_TRACE(fyqtest::LoggedAs(c));
        CUdpLink memberLink;
        ASSERT_TRUE(memberLink.Open(0, error));
        CLockstep member(&memberLink);
        member.SetPlayerName(CTString(std::u16string_view(u"Ali" + fyqtest::Utf16Of(c) + u"ce")));
        StampThisBuild(member);
        member.Join(NetAddress{kLoopbackIp, static_cast<uint16_t>(Netplay().udp.GetLocalPort())}, plat::TimeMs());
        ASSERT_TRUE(PassUntil(member, [&member] {
            return LobbyScreen.seatLines.size() == 2 && member.GetSeatCount() == 2;
        })) << "never seated";
        EXPECT_EQ(LobbyScreen.seatLines[1].name, u"Ali\uFFFDce");
        fyqtest::Rendered drawn;
        fyqtest::Render(LobbyScreen, {1280, 720}, drawn);
        // Seats' names are drawn in capitals.
        EXPECT_TRUE(fyqtest::DrewLine(drawn.sink, u"ALI\uFFFDCE")) << "the name is not drawn with its mark";
        EXPECT_FALSE(fyqtest::DrewLine(drawn.sink, u"ALICE")) << "the name is drawn as Alice";
        member.LeaveSession();
        ASSERT_TRUE(PassUntil(member, [] { return LobbyScreen.seatLines.size() == 1; })) << "the seat was never freed";
    }
    EndNetplay();  // the session's log is closed with it
    std::stringstream text;
    text << std::ifstream(log.file).rdbuf();
    for (const char32_t c : invisible) {
        EXPECT_NE(text.str().find("Ali" + fyqtest::LoggedAs(c) + "ce, joined from"), std::string::npos)
            << fyqtest::LoggedAs(c) << "\n" << text.str();
    }
    EXPECT_EQ(text.str().find("Alice"), std::string::npos) << text.str();
}

TEST_F(Lobby, AMemberWhoseHostLeavesIsBackOnTheMenuWithTheReason) {
    CTString error;
    CUdpLink hostLink;
    ASSERT_TRUE(hostLink.Open(0, error));
    CLockstep host(&hostLink);
    host.SetPlayerName(u"Bea");
    host.Host(8, CTString(), CTString(), 7, false, plat::TimeMs());
    ASSERT_TRUE(JoinByAddress(NetAddress{kLoopbackIp, static_cast<uint16_t>(hostLink.GetLocalPort())}, error));
    SetFrontEndState(kStateLobby);
    ASSERT_TRUE(PassUntil(host, [] { return NetplaySession() && NetplaySession()->GetSeatCount() == 2; }));
    BuildLobby();
    EXPECT_EQ(Narrow(LobbyScreen.subtitle), "Bea's game, on this network.");
    EXPECT_EQ(Narrow(LobbyScreen.startLabel), "Ready - waiting for a level");
    EXPECT_FALSE(LobbyScreen.startEnabled);
    EXPECT_EQ(Narrow(LobbyScreen.levelText), "The host chooses the level.");

    host.LeaveSession();
    ASSERT_TRUE(PassUntil(host, [] { return FrontEndState == kStateMultiplayer; }));
    EXPECT_EQ(Narrow(MultiplayerNotice), "The host left");
    EXPECT_EQ(Narrow(std::u16string(MultiplayerMenuScreen.notice.View())), "The host left");
    EXPECT_FALSE(NetplaySessionExists());
    EXPECT_FALSE(Netplay().udp.IsOpen()) << "nothing is left running";
}

// The open-seat row is the host's offer of a seat still free: a room for two with its guest
// seated has none, one for three has. The guest going frees the seat, and the row is back.
TEST_F(Lobby, AFullRoomOffersNoOpenSeat) {
    const struct {
        int32_t players;
        bool open;
    } cases[] = {{2, false}, {3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.players);
        CTString error;
        ASSERT_TRUE(HostGame(nullptr, c.players, 0, false, error)) << Narrow(error);
        SetFrontEndState(kStateLobby);
        CUdpLink memberLink;
        ASSERT_TRUE(memberLink.Open(0, error));
        CLockstep member(&memberLink);
        member.SetPlayerName(u"Kit");
        StampThisBuild(member);
        member.Join(NetAddress{kLoopbackIp, static_cast<uint16_t>(Netplay().udp.GetLocalPort())}, plat::TimeMs());
        ASSERT_TRUE(PassUntil(member, [&member] { return LobbyScreen.seatLines.size() == 2 && member.GetSeatCount() == 2; }))
            << "the guest was never seated";
        EXPECT_EQ(Narrow(LobbyScreen.openSeatText),
                  c.open ? "Open seat. Friends on this network join by this machine's address." : "");
        member.LeaveSession();
        ASSERT_TRUE(PassUntil(member, [] { return LobbyScreen.seatLines.size() == 1; })) << "the seat was never freed";
        EXPECT_EQ(Narrow(LobbyScreen.openSeatText), "Open seat. Friends on this network join by this machine's address.");
        EndNetplay();
    }
}

// A player who joins an address where nobody hosts waits in the lobby until giving up; the
// lobby says it is joining, and offers no seat (that is the host's to offer).
TEST_F(Lobby, AJoinerWhereNobodyHostsIsToldItIsJoiningAndOfferedNoSeat) {
    CTString error;
    CUdpLink silent;  // a port where nothing answers
    ASSERT_TRUE(silent.Open(0, error));
    ASSERT_TRUE(JoinByAddress(NetAddress{kLoopbackIp, static_cast<uint16_t>(silent.GetLocalPort())}, error));
    SetFrontEndState(kStateLobby);
    for (int i = 0; i < 300; ++i) {
        NetplayStatusTick();
        plat::SleepMs(2);
    }
    BuildLobby();
    EXPECT_EQ(FrontEndState, kStateLobby);
    EXPECT_EQ(Narrow(LobbyScreen.subtitle), "Joining");
    EXPECT_TRUE(LobbyScreen.seatLines.empty());
    EXPECT_EQ(Narrow(LobbyScreen.openSeatText), "") << "the joiner was shown the host's open seat";
    EXPECT_EQ(Narrow(LobbyScreen.startLabel), "Ready - waiting for a level");
    EXPECT_FALSE(LobbyScreen.startEnabled);
    EXPECT_EQ(Narrow(LobbyScreen.levelText), "The host chooses the level.");
}

// The host's lobby shows the round trip to each seat it measured, a trip under a millisecond too.
TEST_F(Lobby, ARoundTripUnderAMillisecondReadsAsSuch) {
    // Datagrams stamped with the time they are due: the round trip is twice the hub's delay.
    const struct {
        int32_t delayMs;
        const char* trip;  // empty: the measured figure in milliseconds
    } rows[] = {{0, "<1 ms"}, {4, ""}};
    for (const auto& row : rows) {
        LoopbackHub hub;
        CLoopbackLink hostLink{hub, 7777};
        CLoopbackLink memberLink{hub, 0};
        struct Ended {
            ~Ended() { EndNetplay(); }
        } ended;
        uint32_t clock = 1000;
        hub.clockMs = static_cast<int32_t>(clock);
        hub.stampArrivals = true;
        hub.delayMs = row.delayMs;
        Netplay().session = std::make_unique<CLockstep>(&hostLink);
        CLockstep& host = *Netplay().session;
        CLockstep member(&memberLink);
        host.SetBuildStamp(1, 1, 112, 0);
        member.SetBuildStamp(1, 1, 112, 0);
        host.SetPlayerName(u"Bea");
        member.SetPlayerName(u"Kit");
        host.Host(8, CTString(), CTString(), 7, false, clock);
        member.Join(hostLink.GetAddress(), clock);
        for (int i = 0; i < 400 && !(member.GetSeatCount() == 2 && host.GetSeatPath(1) == 1); ++i) {
            clock += 10;
            hub.clockMs = static_cast<int32_t>(clock);
            host.Tick(clock);
            member.Tick(clock);
        }
        ASSERT_EQ(host.GetSeatPath(1), 1) << row.delayMs << ": the round trip was never measured";
        SetFrontEndState(kStateLobby);
        ASSERT_EQ(LobbyScreen.seatLines.size(), 2u);
        std::string want = row.trip;
        if (want.empty()) {
            ASSERT_NE(host.GetSeatRoundTrip(1), 0u) << row.delayMs;
            want = std::to_string(host.GetSeatRoundTrip(1)) + " ms";
        }
        EXPECT_EQ(host.GetSeatRoundTrip(1), static_cast<uint32_t>(2 * row.delayMs)) << "the case measures what it says";
        EXPECT_EQ(Narrow(LobbyScreen.seatLines[1].trip), want) << row.delayMs;
        EXPECT_EQ(Narrow(LobbyScreen.seatLines[1].path), "this network") << row.delayMs;
    }
}

// Two packs hold a level of one id; this machine lists only the first pack's (the other is
// refused for its id). The host flies AUDIT PACK's: a member that lists CLOCKWORK's does not have
// the host's level, and its lobby names neither CLOCKWORK nor CLOCKWORK's level; a member that
// lists AUDIT PACK's shows it.
TEST_F(Lobby, AMemberShowsTheHostsPacksLevelNotAnotherPacksOfTheSameId) {
    struct Scratch {
        const std::filesystem::path root = test_support::MakeScratchRoot("lobby-packs");
        ~Scratch() {
            TheCatalogue().Reload({});
            test_support::RemoveScratchRoot(root);
        }
    } scratch;
    const std::filesystem::path& root = scratch.root;
    const auto clockwork = flow_test::WritePack(root / "clockwork", "clockwork-id", "Clockwork",
                                                {{"gears", "Gear Hall", ", \"description\": \"Clockwork's own gears.\""}});
    const auto audit = flow_test::WritePack(root / "audit", "audit-id", "Audit Pack",
                                            {{"gears", "Ledger Vault", ", \"description\": \"The audit's vault.\""}});
    const struct {
        const char* name;
        std::filesystem::path first, second;
        const char *caption, *levelName, *levelText, *note;
    } cases[] = {
        {"CLOCKWORK's level listed here", clockwork, audit, "Level", "gears", "",
         "The host's copy of it is not in the repository"},
        {"AUDIT PACK's level listed here", audit, clockwork, "Level / Audit Pack", "Ledger Vault", "The audit's vault.",
         "This machine has it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TheCatalogue().Reload({Wide(c.first), Wide(c.second)});
        ASSERT_EQ(TheCatalogue().refused.size(), 1u) << "one of the two levels is refused for its id";
        CLevelObject* listed = TheCatalogue().FindLevel(u"gears");
        ASSERT_NE(listed, nullptr);
        // The host's level: AUDIT PACK's, with its hash when this machine lists it.
        const uint32_t hash = TheCatalogue().PackAt(listed->pack).id == u"audit-id" ? LevelEntryHash(listed) : 0x5EC0DEu;
        CTString error;
        CUdpLink hostLink;
        ASSERT_TRUE(hostLink.Open(0, error));
        CLockstep host(&hostLink);
        host.SetPlayerName(u"Bea");
        StampThisBuild(host);
        host.Host(8, CTString(), CTString(), 7, false, plat::TimeMs());
        host.SetLevel(u"audit-id", u"gears", hash, std::string());
        ASSERT_TRUE(JoinByAddress(NetAddress{kLoopbackIp, static_cast<uint16_t>(hostLink.GetLocalPort())}, error));
        SetFrontEndState(kStateLobby);
        ASSERT_TRUE(PassUntil(host, [] { return NetplaySession() && NetplaySession()->HasLevel(); }))
            << "the member never heard of the host's level";
        BuildLobby();
        EXPECT_EQ(Narrow(LobbyScreen.levelCaption), c.caption);
        EXPECT_EQ(Narrow(LobbyScreen.levelName), c.levelName);
        EXPECT_EQ(Narrow(LobbyScreen.levelText), c.levelText);
        EXPECT_EQ(Narrow(LobbyScreen.levelNote), c.note);
        EndNetplay();
        host.LeaveSession();
    }
}

TEST_F(Lobby, LeaveEndsTheSessionFromTheLobby) {
    CTString error;
    ASSERT_TRUE(HostGame(nullptr, 8, 0, false, error)) << Narrow(error);
    SetFrontEndState(kStateLobby);
    ASSERT_TRUE(LobbyScreen.Focus(kLobbyLeave));
    HandleScreenOutcome(&LobbyScreen, LobbyScreen.Act(kActionAccept));
    EXPECT_EQ(FrontEndState, kStateMultiplayer);
    EXPECT_FALSE(NetplaySessionExists());
}

// Two guests and one of them ready: the host's Start waits for the other by name, and opens once
// both are ready.
TEST_F(Lobby, StartWaitsForEveryGuestNotJustOne) {
    CTString error;
    ReloadCatalogue();
    CLevelObject* level = FindLevelByNumber(1);
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(HostGame(level, 3, 0, false, error)) << Narrow(error);
    SetFrontEndState(kStateLobby);
    CUdpLink links[2];
    std::unique_ptr<CLockstep> guests[2];
    const char16_t* names[2] = {u"Kit", u"Sam"};
    const auto tickAll = [&guests] {
        for (auto& guest : guests)
            if (guest) guest->Tick(plat::TimeMs());
        NetplayStatusTick();
    };
    for (int g = 0; g < 2; ++g) {
        ASSERT_TRUE(links[g].Open(0, error)) << Narrow(error);
        guests[g] = std::make_unique<CLockstep>(&links[g]);
        guests[g]->SetPlayerName(names[g]);
        StampThisBuild(*guests[g]);
        guests[g]->Join(NetAddress{kLoopbackIp, static_cast<uint16_t>(Netplay().udp.GetLocalPort())}, plat::TimeMs());
        CLockstep& guest = *guests[g];
        // One at a time, so that Kit takes seat 1 and Sam seat 2.
        fyqtest::WaitUntil([&] {
            if (guest.GetSeatCount() == g + 2 && guest.HasLevel()) return true;
            tickAll();
            plat::SleepMs(2);
            return false;
        }, std::chrono::milliseconds(0));
        ASSERT_EQ(guest.GetSeatCount(), g + 2) << Narrow(CTString(names[g])) << " was never seated";
        ASSERT_TRUE(guest.HasLevel());
    }
    guests[0]->SetReady(true);
    fyqtest::WaitUntil([&] {
        if (NetplaySession()->IsSeatReady(1)) return true;
        tickAll();
        plat::SleepMs(2);
        return false;
    }, std::chrono::milliseconds(0));
    ASSERT_TRUE(NetplaySession()->IsSeatReady(1)) << "Kit's ready never reached the host";
    ASSERT_FALSE(NetplaySession()->IsSeatReady(2));
    // Long enough that round trips no longer hold the start back.
    for (int i = 0; i < 1100; ++i) {
        tickAll();
        plat::SleepMs(2);
    }
    BuildLobby();
    ASSERT_EQ(LobbyScreen.seatLines.size(), 3u);
    EXPECT_EQ(Narrow(LobbyScreen.seatLines[1].status), "Ready");
    EXPECT_EQ(Narrow(LobbyScreen.seatLines[2].status), "Not ready");
    EXPECT_EQ(Narrow(LobbyScreen.startLabel), "Start - waiting for Sam");
    EXPECT_FALSE(LobbyScreen.startEnabled);
    EXPECT_FALSE(NetplaySession()->CanStart(plat::TimeMs()));

    guests[1]->SetReady(true);
    fyqtest::WaitUntil([&] {
        if (LobbyScreen.startEnabled) return true;
        tickAll();
        BuildLobby();
        plat::SleepMs(2);
        return false;
    }, std::chrono::milliseconds(0));
    EXPECT_EQ(Narrow(LobbyScreen.startLabel), "Start");
    EXPECT_TRUE(LobbyScreen.startEnabled);
}

// A member without the host's level is fetching it until it says its fetch failed: the host's
// note then names who cannot have the level instead of saying that somebody is fetching it.
TEST_F(Lobby, TheHostHearsWhenAMembersFetchOfTheLevelFailed) {
    CTString error;
    ReloadCatalogue();
    CLevelObject* level = FindLevelByNumber(1);
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(HostGame(level, 2, 0, false, error)) << Narrow(error);
    SetFrontEndState(kStateLobby);
    CUdpLink memberLink;
    ASSERT_TRUE(memberLink.Open(0, error)) << Narrow(error);
    CLockstep member(&memberLink);
    member.SetPlayerName(u"Kit");
    StampThisBuild(member);
    member.Join(NetAddress{kLoopbackIp, static_cast<uint16_t>(Netplay().udp.GetLocalPort())}, plat::TimeMs());
    ASSERT_TRUE(PassUntil(member, [&member] { return member.GetSeatCount() == 2 && member.HasLevel(); }));
    ASSERT_TRUE(PassUntil(member, [] { return LobbyScreen.seatLines.size() == 2; }));
    EXPECT_EQ(Narrow(LobbyScreen.levelNote), "Somebody here is fetching your copy of it");

    member.SetLevelOutOfReach(true);
    ASSERT_TRUE(PassUntil(member, [] { return Narrow(LobbyScreen.levelNote) == "Kit could not fetch your copy of it"; }))
        << Narrow(LobbyScreen.levelNote);
    EXPECT_EQ(LobbyScreen.levelNoteColour, 0xFFFF8A80u);
    EXPECT_EQ(Narrow(LobbyScreen.startLabel), "Start - waiting for Kit");

    // The member has the level after all.
    member.SetLevelHashes({LevelEntryHash(level)});
    member.SetLevelOutOfReach(false);
    ASSERT_TRUE(PassUntil(member, [] { return Narrow(LobbyScreen.levelNote) == "Everyone here has this level"; }))
        << Narrow(LobbyScreen.levelNote);
}

TEST(LobbyScreenLayout, TheTableAndPanelFollowTheWindowAndRowsShrinkNoFurtherThan46) {
    CLobbyScreen screen;
    screen.startLabel = u"Start";
    screen.startEnabled = true;
    screen.levelButtonLabel = u"Change level";
    screen.levelChosen = true;
    screen.Build(0);
    screen.Layout(1280, 720);
    EXPECT_EQ(screen.TableWidth(), 720.0);
    EXPECT_EQ(screen.PanelWidth(), 496.0);
    screen.Layout(1000, 720);
    EXPECT_EQ(screen.TableWidth(), 600.0);
    EXPECT_EQ(screen.PanelWidth(), 336.0);
    for (int i = 0; i < 8; ++i) screen.seatLines.push_back(LobbySeatRow{u"Seat", false, 0, u"", u"", u"", 0});
    screen.notes = {u"One", u"Two"};
    screen.Layout(1280, 720);
    EXPECT_LT(screen.RowHeight(), 64.0);
    EXPECT_GE(screen.RowHeight(), 46.0);
    EXPECT_EQ(screen.FocusedWidget()->id, kLobbyStart) << "a chosen level puts Start first";
}

// A note too wide for the room beside the level button takes a line of its own; one too wide for
// that line goes on under itself, and the panel grows by a line for it.
TEST(LobbyScreenLayout, ALongLevelNoteTakesALineOfItsOwn) {
    CLobbyScreen screen;
    screen.levelButtonLabel = u"Change level";
    screen.levelNote = u"Short";
    screen.Build(0);
    screen.Layout(1280, 720);
    const double compact = screen.PanelHeight();
    EXPECT_FALSE(screen.NoteBelow());
    screen.levelNote = u"Somebody here is fetching your copy of it";
    screen.Layout(1280, 720);
    EXPECT_TRUE(screen.NoteBelow());
    EXPECT_EQ(screen.PanelHeight(), compact + 30.0);
    screen.levelNote = u"The host's copy could not be fetched: the server answered with something else entirely";
    screen.Layout(1280, 720);
    EXPECT_TRUE(screen.NoteBelow());
    EXPECT_EQ(screen.PanelHeight(), compact + 30.0 + 22.0);
}

// A host whose window is in the background still seats a player who joins: the loop keeps a
// session going instead of waiting for the window's messages, or the others would wait on it.
TEST_F(Lobby, AHostWhoseWindowIsInTheBackgroundStillSeatsAJoiner) {
    CTString error;
    ASSERT_TRUE(HostGame(nullptr, 8, 0, false, error)) << Narrow(error);
    SetFrontEndState(kStateLobby);
    struct Background {
        Background() { WindowActive = 0; }
        ~Background() { WindowActive = 1; }
    } background;
    CUdpLink memberLink;
    ASSERT_TRUE(memberLink.Open(0, error));
    CLockstep member(&memberLink);
    StampThisBuild(member);
    member.Join(NetAddress{kLoopbackIp, static_cast<uint16_t>(Netplay().udp.GetLocalPort())}, plat::TimeMs());
    int exitCode = 0;
    bool passed = true;
    fyqtest::WaitUntil([&] {
        member.Tick(plat::TimeMs());
        passed = MainLoopPass(exitCode);
        return !passed || member.GetSeatCount() == 2;
    }, std::chrono::milliseconds(0));
    ASSERT_TRUE(passed);
    EXPECT_EQ(member.GetSeatCount(), 2) << "the host's lobby stood still while its window was in the background";
    EXPECT_EQ(NetplaySession()->GetSeatCount(), 2);
}

}  // namespace
