// Datagrams in the host's name that the host never sent, reaching this game in another machine's
// lobby: the game joined through a proxy of real UDP sockets in front of that machine, which passes
// everything on and lets the test send as the host. What no host could mean is not believed: a
// seat past the end of the seat table, or the START of a round already over sent again with a new
// seed once the players are back in the lobby.
#include <gtest/gtest.h>

#include <vector>

#include "content/Catalogue.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/LobbyController.h"
#include "frontend/ScreenOutcomes.h"
#include "net/ForgingProxy.h"
#include "net/LockstepWire.h"
#include "net/NetplaySession.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "screens/LobbyScreen.h"
#include "screens/SlabMenuScreen.h"
#include "support/MachineBeside.h"
#include "support/TestText.h"
#include "world/World.h"

namespace forged_host {

using nettest::Way;

constexpr int32_t kVkEscape = 27;

struct ForgedHost : fyqtest::LoopWithMachineBeside<> {
    nettest::ForgingProxy proxy;
    CLockstep* host = nullptr;

    void SetUp() override {
        LoopWithMachineBeside::SetUp();
        ASSERT_NO_FATAL_FAILURE(other.Open(u"Oru"));
        host = other.session.get();
        ASSERT_NO_FATAL_FAILURE(proxy.Open(other.link.GetLocalPort()));
        other.carry = [this] { proxy.Pump(); };
    }

    // The other machine hosts the first built-in level for two; this game joins it through the
    // proxy and is seated.
    void JoinAndSit() {
        CLevelObject* level = FindLevelByNumber(1);
        ASSERT_NE(level, nullptr);
        Catalogue& catalogue = TheCatalogue();
        host->Host(2, catalogue.PackAt(level->pack).id, level->id, 77, false, plat::TimeMs());
        host->SetLevel(catalogue.PackAt(level->pack).id, level->id, LevelEntryHash(level),
                       catalogue.PackDigest(level->pack));
        CTString error;
        ASSERT_TRUE(JoinByAddress(proxy.Front(), error)) << Narrow(error);
        SetFrontEndState(kStateLobby);
        ASSERT_TRUE(PassUntil([] {
            CLockstep* session = NetplaySession();
            return session && session->GetSeatCount() == 2 && session->HasLevel() && LobbyScreen.seatLines.size() == 2;
        })) << "this game was never seated";
    }

    // "Ready" on the lobby's first button; the other machine starts the round as soon as it may.
    void GetReadyAndStart() {
        ASSERT_EQ(Narrow(LobbyScreen.startLabel), "Ready");
        ASSERT_TRUE(LobbyScreen.Focus(kLobbyStart));
        HandleScreenOutcome(&LobbyScreen, LobbyScreen.Act(kActionAccept));
        ASSERT_TRUE(PassUntil([this] {
            if (host->GetState() == CLockstep::kLobby && host->CanStart(plat::TimeMs())) host->StartRound(plat::TimeMs());
            return FrontEndState == kStateFlying;
        })) << "the round never started here";
    }

    // The row of the lobby marked as this machine's; -1 for none.
    static int MarkedRow() {
        int marked = -1;
        for (size_t i = 0; i < LobbyScreen.seatLines.size(); ++i)
            if (LobbyScreen.seatLines[i].isYou) marked = marked == -1 ? static_cast<int>(i) : -2;
        return marked;
    }
};

// A LOBBY whose seat for this game is the seat count is past the end of its own table: taken, the
// game would sit nowhere, with no row of the lobby marked as the player's. One seat lower is a seat
// the host may move the player to, and is taken.
TEST_F(ForgedHost, ALobbySeatingThisGameAtItsSeatCountIsNotBelieved) {
    ASSERT_NO_FATAL_FAILURE(JoinAndSit());
    ASSERT_EQ(NetplaySession()->GetOwnSeat(), 1);
    ASSERT_EQ(MarkedRow(), 1);
    const std::vector<uint8_t> real = proxy.Last(Way::ToClient, kLockstepLobby);
    LockstepHeader header;
    LobbyMessage lobby;
    ASSERT_TRUE(ReadLockstepHeader(real.data(), static_cast<int>(real.size()), header));
    ASSERT_TRUE(DecodeLobby(real.data(), static_cast<int>(real.size()), lobby));
    // From here on the host's own datagrams are held back: only the forgeries reach the game.
    proxy.letThrough = [](const nettest::PassedDatagram& d) { return d.way == Way::ToHost; };

    const struct {
        int seatCount;
        int yourSeat;
        int ownSeat;  // this game's seat after it
        int rows;
    } cases[] = {{3, 3, 1, 2}, {3, 2, 2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "seat " << c.yourSeat << " of " << c.seatCount);
        LobbyMessage forged = lobby;
        forged.seatCount = c.seatCount;
        forged.yourSeat = c.yourSeat;
        forged.seats[2].name = "Sam";
        std::vector<uint8_t> bytes(1200);
        bytes.resize(static_cast<size_t>(EncodeLobby(header, forged, bytes.data())));
        proxy.Send(Way::ToClient, bytes);
        for (int i = 0; i < 60; ++i) ASSERT_NO_FATAL_FAILURE(Pass());
        BuildLobby();
        EXPECT_EQ(NetplaySession()->GetOwnSeat(), c.ownSeat);
        EXPECT_EQ(LobbyScreen.seatLines.size(), static_cast<size_t>(c.rows));
        EXPECT_EQ(MarkedRow(), c.ownSeat) << "the lobby marks no row, or another, as the player's";
        EXPECT_EQ(FrontEndState, kStateLobby);
    }
}

// The first round flown and left: back in the lobby, the START of that round arrives again in
// the host's name, numbered as the next round and with another seed. It answers a JOIN of the
// round before, not one sent since, so the game stays in the lobby; the host's own START of the
// next round then starts it, with the host's seed.
TEST_F(ForgedHost, TheLastRoundsStartSentAgainWithANewSeedStartsNoRound) {
    ASSERT_NO_FATAL_FAILURE(JoinAndSit());
    ASSERT_NO_FATAL_FAILURE(GetReadyAndStart());
    other.Fly(0);
    ASSERT_TRUE(PassUntil([this] { return g_World.GetStep() > 60 && other.Step() > 60; }))
        << "the round never flew";
    const uint32_t firstSeed = NetplaySession()->GetSeed();
    const std::vector<uint8_t> real = proxy.Last(Way::ToClient, kLockstepStart);
    LockstepHeader header;
    StartMessage start;
    ASSERT_TRUE(ReadLockstepHeader(real.data(), static_cast<int>(real.size()), header));
    ASSERT_TRUE(DecodeStart(real.data(), static_cast<int>(real.size()), start));
    ASSERT_EQ(start.round, 1);
    ASSERT_EQ(start.seed, firstSeed);

    // Leave level on the pause screen: back in the lobby of the session.
    plat::PostKeyDown(kVkEscape);
    ASSERT_NO_FATAL_FAILURE(Pass());
    ASSERT_EQ(CurrentScreen(), &PauseMenuScreen);
    ASSERT_TRUE(PauseMenuScreen.Focus(16));
    HandleScreenOutcome(&PauseMenuScreen, PauseMenuScreen.Act(kActionAccept));
    ASSERT_EQ(FrontEndState, kStateLobby);
    ASSERT_EQ(NetplaySession()->GetState(), CLockstep::kLobby);

    StartMessage again = start;
    again.round = 2;
    again.seed = firstSeed ^ 0x5EED5EEDu;
    std::vector<uint8_t> bytes(1200);
    bytes.resize(static_cast<size_t>(EncodeStart(header, again, bytes.data())));
    proxy.Send(Way::ToClient, bytes);
    for (int i = 0; i < 100; ++i) ASSERT_NO_FATAL_FAILURE(Pass());
    EXPECT_EQ(FrontEndState, kStateLobby) << "the old START started a round";
    EXPECT_EQ(NetplaySession()->GetState(), CLockstep::kLobby);
    EXPECT_EQ(NetplaySession()->GetRound(), 1);

    // The host back in its lobby starts the next round for real.
    other.Land();
    host->BackToLobby(false);
    ASSERT_TRUE(PassUntil([] { return Narrow(LobbyScreen.startLabel) == "Ready"; })) << Narrow(LobbyScreen.startLabel);
    ASSERT_NO_FATAL_FAILURE(GetReadyAndStart());
    EXPECT_EQ(NetplaySession()->GetRound(), 2);
    EXPECT_EQ(NetplaySession()->GetSeed(), host->GetSeed());
    EXPECT_NE(NetplaySession()->GetSeed(), again.seed);
}

}  // namespace forged_host
