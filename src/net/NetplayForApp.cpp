/*
 * Adapts the application's netplay interface to the session functions and the shared slots behind
 * Netplay(). The session can come and go between calls, so each method that needs it asks
 * NetplaySession() again and gives a neutral answer when there is none. A run is bracketed by
 * AttachRun and DetachRun, and CloseRun then picks the screen that follows.
 */
#include "net/NetplayForApp.h"

#include "app/AppNetplay.h"
#include "app/FrontEndHook.h"
#include "app/RunRoster.h"
#include "app/Settings.h"
#include "net/NetplayPolling.h"
#include "net/NetplaySession.h"
#include "platform/Clock.h"
#include "world/World.h"

namespace {

class SessionForApp : public IAppNetplay {
public:
    bool HostGame(CLevelObject* level, int32_t seats, uint16_t port, bool online, CTString& message) override {
        return ::HostGame(level, seats, port, online, message);
    }
    bool JoinByAddress(const CTString& address, CTString& message) override {
        NetAddress parsed;
        if (!ParseJoinAddress(address, &parsed, message)) {
            // Replaces whatever the parser said with a text that names the command line option.
            message.Format(u"--join wants an address like 192.168.1.5:7777, not \"%s\"", address.c_str());
            return false;
        }
        return ::JoinByAddress(parsed, message);
    }
    bool JoinByCode(const CTString& code, CTString& message) override {
        CTString normal;
        if (!ReadRoomCode(code, normal, message)) return false;
        return ::JoinByCode(normal, message);
    }
    void KeepRoomCode(const CTString& code) override {
        CTString normal, error;
        // A code that cannot be read is kept as it was given, and the reason is discarded.
        Netplay().roomCode = ReadRoomCode(code, normal, error) ? normal : code;
    }
    bool EnsureOnlineName(int32_t action) override {
        return NetplayFlow().ensureOnlineName ? NetplayFlow().ensureOnlineName(action) : false;
    }
    void EndNetplay() override { ::EndNetplay(); }
    bool SessionExists() override { return NetplaySession() != nullptr; }
    bool SessionBeyondLobby() override {
        CLockstep* session = NetplaySession();
        // Relies on the order of the session's states: whatever is numbered above kLobby counts as
        // beyond it.
        return session && session->GetState() > CLockstep::kLobby;
    }
    void SetRendezvousOverride(const CTString& text) override { Netplay().rendezvousOverride = text; }
    void StatusTick() override { NetplayStatusTick(); }
    void FrameTick() override {
        if (NetplaySession()) NetplayFrameTick(plat::TimeMs());
    }
    bool PauseCheck(bool paused) override { return NetplaySession() ? NetplayPauseCheck() : paused; }
    void HudText() override { NetplayHudText(); }
    void SetLocalInput(uint8_t input) override {
        if (CLockstep* session = NetplaySession()) session->SetLocalInput(input);
    }
    // On false both outputs are left untouched.
    bool RunSeats(int32_t& seats, int32_t& localSeat) override {
        CLockstep* session = NetplaySession();
        if (!session) return false;
        seats = session->GetPlayerCount();
        localSeat = session->GetOwnSeat();
        return true;
    }
    void AttachRun(World& world, RunRoster& roster) override {
        if (CLockstep* session = NetplaySession()) {
            session->Attach(&world, roster);
            // NetplayHudText stops for good once it has shown 0, so each run has to start from -1
            // to get its count-in.
            Netplay().countdownShown = -1;
        }
    }
    void DetachRun(World& world, RunRoster& roster) override {
        if (CLockstep* session = NetplaySession()) session->Detach(&world, roster);
    }
    CTString SeatName(int32_t seat) override {
        CLockstep* session = NetplaySession();
        if (!session) return CTString();
        return CRoomLink::GetMemberName(Netplay().room.get(), session->GetSeatMember(seat), session->GetSeatName(seat),
                                        nullptr);
    }
    // The two answers are separate: quit can be true while the seat is -1, when the run has ended
    // without a quitter.
    int32_t LeftSeat(bool& quit) override {
        CLockstep* session = NetplaySession();
        quit = session && session->HasRunEnded();
        return session && session->HasQuitter() ? session->GetQuitter() : -1;
    }
    void MarkDecided() override {
        if (CLockstep* session = NetplaySession()) session->MarkDecided();
    }
    // A session that has not ended survives the run and returns to its lobby; otherwise netplay is
    // closed. The result is the next front-end state, where a reason of 0 means the lobby if the
    // session lives on.
    int32_t CloseRun(bool quit, int32_t reason, CTString& message) override {
        message = CTString();
        CLockstep* session = NetplaySession();
        NetplaySlots& n = Netplay();
        if (session && session->GetState() != CLockstep::kEnded) {
            session->BackToLobby(quit);
            // Puts back the player's own detail setting, which StartSessionLevel replaced for the
            // round.
            if (n.lowDetailOverride) {
                g_Settings.lowDetail = n.savedLowDetail;
                n.lowDetailOverride = false;
            }
            return reason == 0 ? kStateLobby : reason;
        }
        // The text is read from the session, so it has to be made before EndNetplay.
        if (session) message = SessionEndedText(*session);
        ::EndNetplay();
        if (session) return kStateMultiplayer;
        return reason;
    }
    int32_t Countdown() override {
        CLockstep* session = NetplaySession();
        return session ? session->GetCountdown() : 0;
    }
};

// Lives as long as the program, so the pointer handed to SetAppNetplay stays valid.
SessionForApp g_session;

}  // namespace

void ConnectNetplayToApp() { SetAppNetplay(&g_session); }
