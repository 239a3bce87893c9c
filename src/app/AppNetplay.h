// Multiplayer as the application reaches it: hosting and joining from the command line, ending
// the session when a run closes or the window goes, and the session's part of each main-loop
// pass and of a flown run. The multiplayer subsystem lives above the application and connects
// itself at start-up; unconnected, no session can stand and every start says so.
#pragma once

#include <cstdint>

#include "foundation/TString.h"

class CLevelObject;
class RunRoster;
class World;

class IAppNetplay {
public:
    virtual ~IAppNetplay() = default;
    virtual bool HostGame(CLevelObject* level, int32_t seats, uint16_t port, bool online, CTString& message);
    // address is "ip:port" as the player wrote it.
    virtual bool JoinByAddress(const CTString& address, CTString& message);
    virtual bool JoinByCode(const CTString& code, CTString& message);
    virtual void EndNetplay() {}
    virtual bool SessionExists() { return false; }
    // A session past its lobby (started, playing or ended) owns the world: nothing flies behind it.
    virtual bool SessionBeyondLobby() { return false; }
    // True when the online action (1 find a game, 2 host, 4 join the kept code) may go on; else the
    // name screen opens.
    virtual bool EnsureOnlineName(int32_t) { return false; }
    // The room code a join waiting for a name goes on with.
    virtual void KeepRoomCode(const CTString&) {}
    // --rendezvous: where the rooms are, in place of asking the server.
    virtual void SetRendezvousOverride(const CTString&) {}
    // The menus' pass while a session stands and no run is open.
    virtual void StatusTick() {}
    // The in-flight pass: the links, the session, the room description.
    virtual void FrameTick() {}
    // Whether the local run is paused after following the session's pause.
    virtual bool PauseCheck(bool paused) { return paused; }
    virtual void HudText() {}
    virtual void SetLocalInput(uint8_t) {}
    // The seats of a run about to be flown: true with the session's seat count and this machine's
    // seat when a session flies it.
    virtual bool RunSeats(int32_t& seats, int32_t& localSeat) {
        (void)seats, (void)localSeat;
        return false;
    }
    // The session takes the run's ships and steps, or lets them go.
    virtual void AttachRun(World&, RunRoster&) {}
    virtual void DetachRun(World&, RunRoster&) {}
    // The names of the run's seats (empty: the run's own "Player n").
    virtual CTString SeatName(int32_t) { return CTString(); }
    // The seat that left the round (-1: none); quit tells whether it quit the run rather than left.
    virtual int32_t LeftSeat(bool& quit) {
        quit = false;
        return -1;
    }
    // The run's end is decided here: nobody need be waited for any more.
    virtual void MarkDecided() {}
    // The session's steps before the run's clock starts (0 without one).
    virtual int32_t Countdown() { return 0; }
    // A flown run is being closed: a session that goes on returns to its lobby (quit when the run
    // had not reached its banner) and 0 becomes the lobby; a session that ended is ended here and
    // message says why. Returns the state to switch to.
    virtual int32_t CloseRun(bool quit, int32_t reason, CTString& message) {
        (void)quit;
        EndNetplay();
        message = CTString();
        return reason;
    }
};

void SetAppNetplay(IAppNetplay* netplay);
// Never null: until the subsystem connects, a service without multiplayer answers.
IAppNetplay& AppNetplay();
