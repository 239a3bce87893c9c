/*
 * Runs self-tests of game rooms, in which a host and a guest find a path through a room server and
 * then play lockstep over it. Most of them build a loopback hub, a test server, links, room links
 * and sessions, then move a simulated clock by hand, ticking each room link before the session on
 * top of it and pumping the server in between. What a run observed is gathered first, in a result
 * struct or from the live objects, and then judged by CheckFlag and CheckNear. The last test does
 * the same over real UDP sockets and the platform clock, and only when an environment variable
 * names a server. Objects hold plain pointers to the layer below, so sessions must go before room
 * links, and room links before the links they send through.
 */
#include "diagnostics/RoomMeetings.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/RunRoster.h"
#include "content/Catalogue.h"
#include "diagnostics/LockstepTestMachines.h"
#include "diagnostics/SelfTestFixtures.h"
#include "diagnostics/SelfTestReport.h"
#include "diagnostics/TestRoomServer.h"
#include "foundation/JsonLayer.h"
#include "net/Lockstep.h"
#include "net/LoopbackHub.h"
#include "net/NetplayPolling.h"
#include "net/UdpLink.h"
#include "net/RendezvousLookup.h"
#include "online/HttpRequest.h"
#include "online/ServerAddress.h"
#include "platform/Clock.h"
#include "platform/Process.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace {

// The outside addresses of the two simulated homes. The checks compare them with the address each
// side ended up sending to, which shows that a path led to the router and not to an inside
// address.
constexpr uint32_t kHostHome = 0xCB007101;  // 203.0.113.1
constexpr uint32_t kGuestHome = 0xCB007102;

// Every room opened, entered or measured here uses this one build, and list entries are compared
// with it. The static is made on the first call, so the reference stays good afterwards.
const VersionNumber& TestBuild() {
    static const VersionNumber build(1, 1, 120, 0);
    return build;
}

// A list of one server, at the address and port where the tests bind their server link. Change
// both together, or requests go where nobody is listening.
std::vector<NetAddress> TestServers() { return {NetAddress{kTestNet + 1, 8480}}; }

}  // namespace

// Puts a path report into words: path 2 is direct, 1 is relayed, and any other value reads as not
// chosen. The address and candidate kind appear only for a direct path.
CTString PathText(const MemberPathReport& report) {
    CTString text;
    if (report.path == 2) {
        const char* kind = report.kind == kCandidateLan         ? "lan"
                           : report.kind == kCandidateSeen      ? "seen"
                           : report.kind == kCandidateReflexive ? "reflexive"
                                                                : "other";
        // In this wide format %S takes narrow text, here the kind and the formatted address. In
        // the narrow formats of ReportPrintf below, the same %S takes wide text.
        text.Format(u"direct via %S %s, %u ms", kind, FormatNetAddress(report.address).c_str(), report.roundTrip);
    } else if (report.path == 1) {
        text.Format(u"relayed, %u ms", report.roundTrip);
    } else {
        text = u"not chosen";
    }
    return text;
}

namespace {

// One row of the table in RunTwoGamesAcrossHomes. As its labels show, mapping 0 keeps ports and 1
// maps per destination, while filtering 1 goes by address and 2 by address and port.
struct TwoHomeSetup {
    const char* label;
    int hostMapping;
    int hostFiltering;
    // Read only when oneLan is false. If both are false the guest sits behind no router at all, on
    // an address of the test net.
    bool guestHome;
    int guestMapping;
    int guestFiltering;
    bool oneLan;
    // The share of packets to lose: 0.25 is a quarter. At zero the hub's loss is not set up at
    // all.
    double loss;
    // How many steps both machines play after the paths settle. Zero means the meeting is all that
    // is tested and no game is played.
    int steps;
    // The host's step from which the direct path may be cut, or a negative number for no cut.
    int cutStep;
};

// What one meeting and its game left behind, read by the checks after every setup has run. The
// defaults remain wherever a stage was not reached: a room that never opened leaves everything
// else as it stands here.
struct TwoHomeResult {
    bool opened = false;
    // Simulated milliseconds from the guest's entry until both sides had a valid path, or the
    // whole 15000 if that did not happen.
    uint32_t settleTime = 0;
    MemberPathReport hostPath;
    MemberPathReport guestPath;
    bool lobbyFormed = false;
    uint32_t hostSteps = 0;
    uint32_t guestSteps = 0;
    bool hashesAgree = false;
    // Negative means no desync was noticed, which is what Agreed looks for.
    int hostDesync = -1;
    int guestDesync = -1;
    uint32_t sentDirect = 0;
    uint32_t sentRelayed = 0;
    // The paths as they stood when the game ended, against hostPath and guestPath from before it
    // began. Only a cut in between should make them differ in kind.
    MemberPathReport hostAfter;
    MemberPathReport guestAfter;
    uint32_t longestWait = 0;
};

// The network of one meeting: a hub with its homes, the room server, and two room links.
struct Meeting {
    // Builds from the bottom up: hub, server link, homes, the players' links, then the room links
    // that borrow those links by plain pointer.
    explicit Meeting(const TwoHomeSetup& setup) {
        if (setup.loss > 0) hub.SetLoss(setup.loss, 31);
        serverLink = std::make_unique<CLoopbackLink>(hub, kTestNet + 1, 8480, -1);
        server.link = serverLink.get();
        server.randomState = 12345;
        const int hostHome = hub.AddHome(kHostHome, setup.hostMapping, setup.hostFiltering);
        int guestHome = -1;
        // On one LAN the guest shares the host's home index. Left at -1, it has no home and its
        // address is reachable as it is.
        if (setup.oneLan) guestHome = hostHome;
        else if (setup.guestHome) guestHome = hub.AddHome(kGuestHome, setup.guestMapping, setup.guestFiltering);
        const uint32_t guestIp = setup.oneLan ? 0x0A000003 : guestHome >= 0 ? 0xC0A80102 : kTestNet + 32;
        hostLink = std::make_unique<CLoopbackLink>(hub, 0x0A000002, 5000, hostHome);
        guestLink = std::make_unique<CLoopbackLink>(hub, guestIp, 6000, guestHome);
        host = std::make_unique<CRoomLink>(hostLink.get());
        guest = std::make_unique<CRoomLink>(guestLink.get());
        // Each room link is told its inside address and port. They must match those its loopback
        // link was made with, or the one-LAN setup would have no true LAN address to try.
        host->homeAddresses = {NetAddress{0x0A000002, 5000}};
        guest->homeAddresses = {NetAddress{guestIp, 6000}};
    }
    // The room links go first because they point at the loopback links. The member order below
    // gives the same guarantee for the rest.
    ~Meeting() {
        host.reset();
        guest.reset();
    }

    // Declared first so that it is destroyed last: every link is built on a reference to it.
    LoopbackHub hub;
    std::unique_ptr<CLoopbackLink> serverLink;
    TestRoomServer server;
    std::unique_ptr<CLoopbackLink> hostLink;
    std::unique_ptr<CLoopbackLink> guestLink;
    std::unique_ptr<CRoomLink> host;
    std::unique_ptr<CRoomLink> guest;
    // The simulated time in milliseconds, shared by everything in the meeting. It moves only when
    // a loop adds to it, so runs do not depend on the speed of the machine.
    uint32_t clock = 1000;
};

// Opens the room, lets the guest in by its code and runs both until each has a path to the other.
// The Meeting is left with its room links running, ready for PlayGame.
void MeetAcrossHomes(Meeting& m, TwoHomeResult& result) {
    m.host->OpenRoom(TestServers(), 4, TestBuild(), m.clock, 1111);
    // At most 200 rounds of 5 ms, one simulated second. The server is pumped first because
    // OpenRoom has already sent a request, and the tick after it can then read the answer.
    for (int i = 0; i < 200 && m.host->state == kRoomLinkAsking; ++i) {
        m.server.Pump();
        m.clock += 5;
        m.host->Tick(m.clock);
    }
    result.opened = m.host->state == kRoomLinkInRoom;
    // Without a room there is no code for the guest to enter, so the rest of the result keeps its
    // defaults.
    if (!result.opened) return;
    m.guest->EnterRoom(TestServers(), m.host->roomCode, TestBuild(), m.clock, 2222);
    const uint32_t enteredAt = m.clock;
    for (int i = 0; i < 3000; ++i) {
        m.clock += 5;
        m.host->Tick(m.clock);
        // Pumping between the two ticks lets the server handle what the host just sent before the
        // guest runs, and the second pump does the same for the guest.
        m.server.Pump();
        m.guest->Tick(m.clock);
        m.server.Pump();
        // Members are numbered by seat: the host looks up 1, the guest, and the guest looks up 0,
        // the host.
        m.host->GetMemberPath(1, &result.hostPath);
        m.guest->GetMemberPath(0, &result.guestPath);
        if (result.hostPath.valid && result.guestPath.valid) break;
    }
    // The clock moves by 5 before each look, so the result is a multiple of 5 and at least 5.
    result.settleTime = m.clock - enteredAt;
}

const CTString kPackId(u"pack-id");
const CTString kLevelId(u"level-id");

// The host starts once it can; a guest that has the level says it is ready.
void LobbyRules(CLockstep& session, uint32_t now) {
    if (session.IsHost()) {
        // StartRound is tried only from the lobby state, so this can be called after every tick
        // without starting a round twice.
        if (session.GetState() == CLockstep::kLobby && session.CanStart(now)) session.StartRound(now);
    } else if (session.HasLevel() && !session.IsReady()) {
        session.SetReady(true);
    }
}

// Brings both sessions from nothing to a started round, within 2000 rounds of 5 ms, or ten
// simulated seconds. It reports success only if the guest's name reached the host and the guest
// got seat 1, so a start alone is not enough.
bool FormLobby(Meeting& m, CLockstep& host, CLockstep& guest) {
    guest.SetPlayerName(CTString(u"Oru"));
    guest.SetLevelHashes({ComputeLevelHash(kPackId, kLevelId, 24301)});
    host.SetPlayerName(CTString(u"Idrel"));
    // 4242 is the seed. Machine builds its worlds from the same number, and the two must stay
    // equal for the worlds to match the session.
    host.Host(8, kPackId, kLevelId, 4242, false, m.clock);
    guest.Join(MemberAddress(0), m.clock);
    for (int i = 0; i < 2000 && guest.GetState() != CLockstep::kStarted; ++i) {
        m.clock += 5;
        // The hub keeps its own clock, which has to follow the meeting's.
        m.hub.clockMs = static_cast<int32_t>(m.clock);
        // The room link runs before the session it carries, so that the session's tick finds what
        // has just arrived.
        m.host->Tick(m.clock);
        host.Tick(m.clock);
        LobbyRules(host, m.clock);
        m.server.Pump();
        m.guest->Tick(m.clock);
        guest.Tick(m.clock);
        LobbyRules(guest, m.clock);
        m.server.Pump();
    }
    return host.GetPeerCount() == 1 && guest.GetOwnSeat() == 1 && host.GetPeers()[0].name == CTString(u"Oru") &&
           guest.GetState() == CLockstep::kStarted;
}

// The host's input byte as a function of the step alone: 4 for steps 0 to 59, 6 up to 139, 1 up to
// 199, then 4 again. Since time plays no part, waiting for the other side cannot change what is
// played.
uint8_t HostScript(uint32_t step) { return step < 60 ? 4 : step < 140 ? 6 : step < 200 ? 1 : 4; }
// The guest changes at other steps than the host: 1 up to step 39, 4 up to 159, then 6. At step 0
// the host gives 4 and the guest 1, so seats mixed up between the machines would show in the
// hashes.
uint8_t GuestScript(uint32_t step) { return step < 40 ? 1 : step < 160 ? 4 : 6; }

// Sets the session's input for the next step from a script, after every step.
class ScriptKeys : public IStepListener {
public:
    ScriptKeys(CLockstep& session, uint8_t (*script)(uint32_t)) : session_(session), script_(script) {
        // The listener is called only after a step, so the input for the very first one has to be
        // set here.
        session_.SetLocalInput(script_(0));
    }
    void OnStep(World* world) override { session_.SetLocalInput(script_(world->stepCount)); }

private:
    CLockstep& session_;
    uint8_t (*script_)(uint32_t);
};

// One machine of a game, its input scripted step by step.
struct Machine {
    // Builds the world for this seat and hooks the script to it. The world is given the address of
    // a member, so a Machine has to stay where it was made.
    Machine(Catalogue* catalogue, CLockstep& session, int seat, uint8_t (*script)(uint32_t))
        : session(session), keys(session, script) {
        machine.Build(catalogue, session, 4242, seat);
        machine.world.AddStepListener(&keys);
    }
    // Unhooks from the world and from the session while both still exist. The session belongs to
    // the caller and must outlive the Machine.
    ~Machine() {
        machine.world.RemoveStepListener(&keys);
        machine.Detach(session);
    }
    // A machine that has reached the target stands still while the other catches up. Hashes can be
    // compared only when both worlds stopped at the same step.
    void Advance(Catalogue* catalogue, uint32_t steps) {
        if (machine.world.stepCount < steps) machine.Advance(catalogue);
    }
    uint32_t Steps() const { return machine.world.stepCount; }

    CLockstep& session;
    ScriptKeys keys;
    LockstepTestMachine machine;
};

// Cuts the direct path in both directions, from each side's own port to the port it is sending to.
// The ports come from the current reports, so call it while a direct path is chosen. The server's
// port is not touched, which leaves the relay open.
void CutChosenPaths(Meeting& m) {
    MemberPathReport hostPath;
    MemberPathReport guestPath;
    m.host->GetMemberPath(1, &hostPath);
    m.guest->GetMemberPath(0, &guestPath);
    m.hub.SetPathCut(static_cast<uint16_t>(m.guestLink->GetLocalPort()), guestPath.address.port, true);
    m.hub.SetPathCut(static_cast<uint16_t>(m.hostLink->GetLocalPort()), hostPath.address.port, true);
}

// Plays the scripted game over a meeting whose paths have settled, and fills in the rest of the
// result. The sessions borrow the meeting's room links and leave before it is taken down.
void PlayGame(Meeting& m, Catalogue* catalogue, const TwoHomeSetup& setup, TwoHomeResult& result) {
    CLockstep host(m.host.get());
    CLockstep guest(m.guest.get());
    result.lobbyFormed = FormLobby(m, host, guest);
    if (result.lobbyFormed) {
        const uint32_t steps = static_cast<uint32_t>(setup.steps);
        // The machines live only inside this block, so they detach from the sessions before the
        // sessions leave.
        Machine hostMachine(catalogue, host, 0, HostScript);
        Machine guestMachine(catalogue, guest, 1, GuestScript);
        bool cut = false;
        // Ends when both machines reach the target. The limit of 60000 rounds of 4 ms, 240
        // simulated seconds, keeps a stalled game from running on; its step counts then fall short
        // and Agreed fails.
        for (int i = 0; i < 60000 && (hostMachine.Steps() < steps || guestMachine.Steps() < steps);
             ++i) {
            m.clock += 4;
            m.hub.clockMs = static_cast<int32_t>(m.clock);
            m.host->Tick(m.clock);
            host.Tick(m.clock);
            hostMachine.Advance(catalogue, steps);
            m.server.Pump();
            m.guest->Tick(m.clock);
            guest.Tick(m.clock);
            guestMachine.Advance(catalogue, steps);
            m.server.Pump();
            MemberPathReport guestPath;
            m.guest->GetMemberPath(0, &guestPath);
            // The cut happens once, and only while the guest is truly on a direct path. A cut at
            // any other time would prove nothing about falling back to the relay.
            if (!cut && setup.cutStep >= 0 && hostMachine.Steps() >= static_cast<uint32_t>(setup.cutStep) &&
                guestPath.path == 2) {
                CutChosenPaths(m);
                cut = true;
            }
        }
        // Read while the machines are still alive, since their worlds go at the end of this block.
        result.hostSteps = hostMachine.Steps();
        result.guestSteps = guestMachine.Steps();
        result.hashesAgree = hostMachine.machine.Hash() == guestMachine.machine.Hash();
        result.hostDesync = host.GetDesyncStep();
        result.guestDesync = guest.GetDesyncStep();
        result.longestWait = host.GetLongestWait();
    }
    // Also read when no lobby formed, and before the sessions leave, so that the paths are those
    // the game ended on.
    result.sentDirect = m.guest->sentDirect;
    result.sentRelayed = m.guest->sentRelayed;
    m.host->GetMemberPath(1, &result.hostAfter);
    m.guest->GetMemberPath(0, &result.guestAfter);
    guest.LeaveSession();
    host.LeaveSession();
}

// Asks for the exact number of steps on both sides as well as equal hashes: two worlds that
// stopped early at the same point would also have equal hashes.
bool Agreed(const TwoHomeResult& r, uint32_t steps) {
    return r.hostSteps == steps && r.guestSteps == steps && r.hashesAgree && r.hostDesync < 0 && r.guestDesync < 0;
}

// A negative kind accepts any direct path, for the checks that care only that the relay was
// avoided.
bool Direct(const MemberPathReport& r, int kind) { return r.valid && r.path == 2 && (kind < 0 || r.kind == kind); }
bool Relayed(const MemberPathReport& r) { return r.valid && r.path == 1; }

// The report calls the guest the client.
void ReportMeeting(const TwoHomeSetup& setup, const TwoHomeResult& r) {
    ReportPrintf("       %s: settled in %u ms; host %S; client %S\n", setup.label, r.settleTime,
                 PathText(r.hostPath).c_str(), PathText(r.guestPath).c_str());
}

}  // namespace

// Runs each setup to its end before checking anything, so the printed lines come first and the
// checks follow in one piece.
void RunTwoGamesAcrossHomes(Catalogue* catalogue) {
    // The checks below pick results by position, and the last row has its own report line. A row
    // added, removed or moved means changing those indices and the counts of 6 and 5 as well.
    const TwoHomeSetup setups[] = {
        {"one LAN", 0, 2, false, 0, 0, true, 0, 300, -1},
        {"two routers that keep ports", 0, 2, true, 0, 2, false, 0, 300, -1},
        {"per-destination against filter-by-address", 1, 2, true, 0, 1, false, 0, 0, -1},
        {"per-destination against filter-by-address-and-port", 1, 2, true, 0, 2, false, 0, 300, -1},
        {"two routers that keep ports, a quarter lost", 0, 2, true, 0, 2, false, 0.25, 0, -1},
        {"a direct path cut at step 150", 0, 2, true, 0, 2, false, 0, 500, 150},
    };
    // World sounds are switched off while the machines step, and the former output is put back
    // after the last game.
    IWorldSoundOutput* savedOutput = SetWorldSoundOutput(nullptr);
    TwoHomeResult results[6];
    for (int i = 0; i < 6; ++i) {
        Meeting meeting(setups[i]);
        MeetAcrossHomes(meeting, results[i]);
        // The rows with zero steps, at positions 2 and 4, stop after the meeting.
        if (results[i].opened && setups[i].steps > 0) PlayGame(meeting, catalogue, setups[i], results[i]);
        if (i < 5) {
            ReportMeeting(setups[i], results[i]);
        } else {
            // The cut row is told as before and after, since the change of path is its point.
            ReportPrintf("       %s: before, client %S; after, client %S and host %S; the longest wait %u ms\n",
                         setups[i].label, PathText(results[i].guestPath).c_str(),
                         PathText(results[i].guestAfter).c_str(), PathText(results[i].hostAfter).c_str(),
                         results[i].longestWait);
        }
    }
    SetWorldSoundOutput(savedOutput);
    const TwoHomeResult& lan = results[0];
    CheckFlag("the host opens a room", lan.opened, 1);
    CheckFlag("on one LAN both go direct, by the LAN address",
              Direct(lan.hostPath, kCandidateLan) && Direct(lan.guestPath, kCandidateLan), 1);
    // Time moves in fives, so 2050 is the largest value that passes and 2055 fails.
    CheckFlag("chosen within two seconds and a little", lan.settleTime < 2051, 1);
    CheckFlag("the lobby is the lockstep's own, through the room", lan.lobbyFormed, 1);
    CheckFlag("300 steps each", lan.hostSteps == 300 && lan.guestSteps == 300, 1);
    CheckFlag("and the two worlds agree to the bit", lan.hashesAgree && lan.hostDesync < 0 && lan.guestDesync < 0, 1);
    // Counted on the guest's link. With 301 packets sent direct, integer division gives 30, so at
    // most 29 may have gone by the relay.
    CheckFlag("nothing of the game went by the relay once the path was chosen",
              lan.sentDirect > 300 && lan.sentRelayed < lan.sentDirect / 10, 1);
    const TwoHomeResult& keep = results[1];
    // The addresses must be the routers' outside ones, crosswise: the host sends to the guest's
    // home and the guest to the host's.
    CheckFlag("two homes go direct, each to where the server saw the other",
              Direct(keep.hostPath, kCandidateSeen) && Direct(keep.guestPath, kCandidateSeen) &&
                  keep.hostPath.address.ip == kGuestHome && keep.guestPath.address.ip == kHostHome,
              1);
    CheckFlag("the game runs over the punched path and agrees", Agreed(keep, 300), 1);
    // The host's router picks a new port for each destination, so the port the server saw is not
    // the one the guest hears from. A filter by address lets the probe in anyway, and the guest
    // answers to where it came from.
    CheckFlag("a per-destination router still gets through to a lenient one, by where its probe came from",
              Direct(results[2].guestPath, kCandidateReflexive) && Direct(results[2].hostPath, -1), 1);
    // The same host router against a filter that also looks at the port: the probe comes from a
    // port the guest never sent to, and is dropped.
    const TwoHomeResult& strict = results[3];
    CheckFlag("where no punch can work, both take the relay", Relayed(strict.hostPath) && Relayed(strict.guestPath),
              1);
    // The other side of the LAN check: here the relay must not be taken early. The smallest value
    // that passes is 5000.
    CheckFlag("having waited the five seconds for anything direct", strict.settleTime > 4999, 1);
    CheckFlag("the game runs through the relay and agrees", Agreed(strict, 300) && strict.sentRelayed > 300, 1);
    // This row plays no game, so only the paths are judged.
    CheckFlag("a quarter of the packets lost, and the punch still found",
              results[4].opened && Direct(results[4].hostPath, -1) && Direct(results[4].guestPath, -1), 1);
    const TwoHomeResult& cut = results[5];
    CheckFlag("cut from under a run, the path falls back to the relay",
              Direct(cut.guestPath, -1) && Relayed(cut.guestAfter) && Relayed(cut.hostAfter), 1);
    // Milliseconds of the host's longest wait. The lower bound shows that the cut really stopped
    // the run, and the upper one that the relay took over soon.
    CheckFlag("the run waits while it does, and not much longer than it takes to notice",
              cut.longestWait >= 1500 && cut.longestWait <= 3500, 1);
    // The cut comes at about step 150 of 500, so most of the run is played after the fallback.
    CheckFlag("and carries on to the end, agreeing", Agreed(cut, 500), 1);
}

namespace {

// Round trips in milliseconds for the same simulated network, each measured by a different part of
// the code, so that they can be set against each other.
struct PolledRunResult {
    bool lobbyStarted = false;
    // The guest's measurement of the server by echo, taken before it enters a room.
    uint32_t echoTrip = 0;
    // The host's measurement of the same server, from inside its room.
    uint32_t pingTrip = 0;
    uint32_t directByHost = 0;
    uint32_t directByGuest = 0;
    uint32_t relayTrip = 0;
    // The session's own figure, read just before the start, from which the input delay is judged.
    uint32_t lobbyTrip = 0;
    int inputDelay = 0;
};

// The median round trip of the direct candidate in use. The result is 0 if the member is unknown,
// not settled, or settled without a candidate, in which case chosen is negative and must not be
// used as an index.
uint32_t DirectTrip(const CRoomLink& link, int member) {
    for (const RoomMember& m : link.members)
        if (m.member == member && m.settled && m.chosen >= 0)
            return MedianRoundTrip(m.candidates[static_cast<std::size_t>(m.chosen)].samples);
    return 0;
}

// Reads the relay's samples whether or not the relay is in use, so the relay can be judged while
// the game goes direct.
uint32_t RelayTrip(const CRoomLink& link, int member) {
    for (const RoomMember& m : link.members)
        if (m.member == member) return MedianRoundTrip(m.relay.samples);
    return 0;
}

// Members that are not listed do not hold it back. With no members it is true, so the caller also
// asks CanStart.
bool EveryListedMemberSettled(const CRoomLink& link) {
    for (const RoomMember& m : link.members)
        if (m.listed && !m.settled) return false;
    return true;
}

// A host and a guest that read their links once a frame of 16 ms, over paths of 7 ms each way.
void RunHostAndClientPolled(PolledRunResult& result, bool fromArrival) {
    LoopbackHub hub;
    hub.delayMs = 7;
    // The one difference between the two runs: whether a packet is timed from its arrival at the
    // link or from the frame that read it.
    hub.stampArrivals = fromArrival;
    hub.clockMs = 1000;
    CLoopbackLink serverLink(hub, kTestNet + 1, 8480, -1);
    TestRoomServer server;
    server.link = &serverLink;
    server.randomState = 12345;
    CLoopbackLink hostLink(hub, kTestNet + 16, 5000, -1);
    CLoopbackLink guestLink(hub, kTestNet + 32, 6000, -1);
    CRoomLink hostRoom(&hostLink);
    CRoomLink guestRoom(&guestLink);
    hostRoom.homeAddresses = {NetAddress{kTestNet + 16, 5000}};
    guestRoom.homeAddresses = {NetAddress{kTestNet + 32, 6000}};
    CLockstep host(&hostRoom);
    CLockstep guest(&guestRoom);
    host.SetPlayerName(CTString(u"Host"));
    guest.SetPlayerName(CTString(u"Client"));
    guest.SetLevelHashes({ComputeLevelHash(kPackId, kLevelId, 7)});
    hostRoom.OpenRoom(TestServers(), 4, TestBuild(), 1000, 501);
    guestRoom.MeasureServers(TestServers(), TestBuild(), 1000);
    bool hosting = false;
    bool joined = false;
    // One round is one millisecond, up to 12 seconds, and the loop ends as soon as the host has
    // started.
    for (int round = 1; round <= 12000 && !result.lobbyStarted; ++round) {
        const uint32_t v = 1000 + static_cast<uint32_t>(round);
        hub.clockMs = static_cast<int32_t>(v);
        // The server is pumped every millisecond, so it adds no frame delay of its own to the
        // trips being measured.
        server.Pump();
        // The guest's frames fall 5 ms after the host's: the host runs at 1008 and the guest at
        // 1013, then 1024 and 1029. A packet can therefore wait up to 15 ms to be read.
        if (v % 16 == 5) {
            guestRoom.Tick(v);
            if (joined) {
                guest.Tick(v);
                LobbyRules(guest, v);
            } else if (round > 1999 && hostRoom.state == kRoomLinkInRoom) {
                result.echoTrip = guestRoom.serverRoundTrip;
                guestRoom.EnterRoom(TestServers(), hostRoom.roomCode, TestBuild(), v, 502);
                guest.Join(MemberAddress(0), v);
                guest.Tick(v);
                joined = true;
            }
        }
        if (v % 16 == 0) {
            hostRoom.Tick(v);
            if (hosting) host.Tick(v);
            else if (hostRoom.state == kRoomLinkInRoom) {
                // Hosting begins on the first frame in which the room is open.
                host.Host(4, kPackId, kLevelId, 7, false, v);
                hosting = true;
            }
            // The host's start is decided here and not by LobbyRules, which would start at the
            // first chance. Ten seconds let the round trips gather samples first.
            if (round > 10000 && hosting && EveryListedMemberSettled(hostRoom) && host.CanStart(v)) {
                result.lobbyTrip = host.GetLargestRoundTrip();
                result.lobbyStarted = host.StartRound(v);
                result.inputDelay = host.GetInputDelay();
            }
        }
    }
    // The trips are read while the links are up, before the sessions leave.
    result.pingTrip = hostRoom.serverRoundTrip;
    result.directByHost = DirectTrip(hostRoom, 1);
    result.directByGuest = DirectTrip(guestRoom, 0);
    result.relayTrip = RelayTrip(guestRoom, 0);
    guest.LeaveSession();
    host.LeaveSession();
}

void PrintPolled(const char* how, const PolledRunResult& r) {
    ReportPrintf("       %s: server %u and %u ms, direct %u and %u, relay %u, the lobby %u - delay %d steps\n", how,
                 r.echoTrip, r.pingTrip, r.directByHost, r.directByGuest, r.relayTrip, r.lobbyTrip, r.inputDelay);
}

}  // namespace

// Runs the same scene with both ways of timing. The first must give the network's true figures,
// and the second must be visibly worse, which proves that the first result is no accident.
void RunPolledRoomTest() {
    PolledRunResult a;
    PolledRunResult p;
    RunHostAndClientPolled(a, true);
    RunHostAndClientPolled(p, false);
    ReportPrintf("\n35c. the frame's tick is not the network's: a path of 7 ms each way, games polled every 16 ms\n");
    PrintPolled("from arrival", a);
    PrintPolled("from the poll", p);
    CheckFlag("the lobby starts, both ways round", a.lobbyStarted && p.lobbyStarted, 1);
    // 7 ms there and 7 ms back.
    CheckNear("the server, measured by an echo from the list", a.echoTrip, 14, 1);
    CheckNear("and by the host's pings", a.pingTrip, 14, 1);
    CheckNear("the direct path, measured by the host", a.directByHost, 14, 1);
    CheckNear("and by the client", a.directByGuest, 14, 1);
    // Guest to server, server to host, and the same way back: 4 times 7 is 28.
    CheckNear("the relay: four legs of 7", a.relayTrip, 28, 1);
    // 14 and 14 add up to the relay's 28. The tolerance is 2 because each of the two parts may be
    // off by 1.
    CheckNear("the estimate - this game's trip to the server and the host's - is the relay's",
              static_cast<double>(a.pingTrip + a.echoTrip), a.relayTrip, 2);
    CheckNear("the lockstep's own round trip, in the lobby", a.lobbyTrip, 14, 1);
    // A tolerance of zero: exactly 3 steps.
    CheckNear("and the delay chosen from it is the least there is", a.inputDelay, 3, 0);
    // If the lobby reads 14 ms from arrival, it must read at least 22 from the poll.
    CheckFlag("timed from the poll instead, the lobby read longer by the frames",
              p.lobbyTrip >= a.lobbyTrip + 8 && p.directByGuest >= a.directByGuest + 8, 1);
    CheckFlag("and chose more delay than the path needs", a.inputDelay < p.inputDelay, 1);
}

namespace {

// A host, a guest, a third and a fourth, each with a room link and (but the fourth) a session.
struct VisitScene {
    // Gives each player an address 16 apart on the test net. The host is at +16 with port 5000,
    // and the others at +32, +48 and +64 with ports 6000, 6100 and 6200.
    VisitScene() {
        server.link = &serverLink;
        server.randomState = 12345;
        for (int i = 0; i < 4; ++i) {
            links[i] = std::make_unique<CLoopbackLink>(hub, kTestNet + 16 * static_cast<uint32_t>(i + 1),
                                                       static_cast<uint16_t>(i == 0 ? 5000 : 6000 + 100 * (i - 1)), -1);
            rooms[i] = std::make_unique<CRoomLink>(links[i].get());
            rooms[i]->homeAddresses = {NetAddress{kTestNet + 16 * static_cast<uint32_t>(i + 1),
                                                  static_cast<uint16_t>(links[i]->GetLocalPort())}};
        }
        const char16_t* names[3] = {u"Host", u"Client", u"Third"};
        for (int i = 0; i < 3; ++i) {
            sessions[i] = std::make_unique<CLockstep>(rooms[i].get());
            sessions[i]->SetPlayerName(CTString(names[i]));
            // The host names the level itself when it hosts; the other two have to show that they
            // have it.
            if (i > 0) sessions[i]->SetLevelHashes({levelHash});
        }
    }
    // Each layer goes before the one it points to: sessions, then room links, and the loopback
    // links after them as members.
    ~VisitScene() {
        for (auto& session : sessions) session.reset();
        for (auto& room : rooms) room.reset();
    }
    // Moves everything on in ticks of 5 ms, rounding up: 50 makes 10 ticks, and 12 would make 3.
    // The server is pumped after each guest, so an answer need not wait for the next tick.
    void Advance(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 5) {
            clock += 5;
            hub.clockMs = static_cast<int32_t>(clock);
            for (int i = 0; i < 4; ++i) {
                rooms[i]->Tick(clock);
                // A session runs only once it hosts or has joined, so a visitor can have a live
                // room link and a silent session.
                if (i < 3 && ticking[i]) sessions[i]->Tick(clock);
                if (i != 0) server.Pump();
            }
            server.Pump();
        }
    }
    // The number of players is whatever the caller says, not a count. The test uses that to claim
    // a full room.
    void Describe(bool listed, int players) {
        RoomDescription d;
        d.flags = listed ? kRoomListed : 0;
        d.players = static_cast<uint8_t>(players);
        d.hostTrip = static_cast<uint16_t>(rooms[0]->serverRoundTrip);
        d.levelHash = levelHash;
        d.hostName = CTString(u"Host");
        d.levelName = CTString(u"Rock Garden");
        d.packTitle = CTString(u"Classic");
        rooms[0]->Describe(d);
    }
    // Entering touches only the room link, which makes it a visit. The session takes part from
    // Join on.
    void Enter(int i, uint64_t nonce) {
        rooms[i]->EnterRoom(TestServers(), rooms[0]->roomCode, TestBuild(), clock, nonce);
    }
    void Join(int i) {
        sessions[i]->Join(MemberAddress(0), clock);
        ticking[i] = true;
    }
    // The server's count of those in the room, lookers included. The session's peer count holds
    // only those who joined.
    unsigned Members() const { return server.MemberCount(WideToUtf8(rooms[0]->roomCode)); }

    // Declared before the sessions because the constructor hands it to them.
    const uint32_t levelHash = ComputeLevelHash(kPackId, kLevelId, 9);
    LoopbackHub hub;
    // Built from the hub above it, so the order of these members matters.
    CLoopbackLink serverLink{hub, kTestNet + 1, 8480, -1};
    TestRoomServer server;
    std::unique_ptr<CLoopbackLink> links[4];
    std::unique_ptr<CRoomLink> rooms[4];
    std::unique_ptr<CLockstep> sessions[3];
    bool ticking[3] = {false, false, false};
    uint32_t clock = 1000;
};

// One story told on one scene: each part starts from the state the last one left, so the steps
// cannot be reordered or dropped on their own.
void CheckListsAndVisits() {
    VisitScene s;
    CRoomLink& host = *s.rooms[0];
    CRoomLink& guest = *s.rooms[1];
    CLockstep& hostSession = *s.sessions[0];
    host.OpenRoom(TestServers(), 4, TestBuild(), s.clock, 601);
    s.Advance(50);
    // The session has 2 seats while the room has 4. That gap lets a third player into the room and
    // still has the lobby turn it away.
    hostSession.Host(2, kPackId, kLevelId, 11, false, s.clock);
    s.ticking[0] = true;
    s.Describe(true, 1);
    s.Advance(1100);
    std::vector<RoomEntry> list = s.server.ListRooms();
    CheckFlag("a host that says its room is listed is in the list, as it said",
              list.size() == 1 && list[0].code == host.roomCode && list[0].host == CTString(u"Host") &&
                  list[0].level == CTString(u"Rock Garden") && list[0].players == 1 && list[0].seats == 4 &&
                  list[0].levelHash == s.levelHash && list[0].build == TestBuild(),
              1);
    s.Describe(false, 1);
    s.Advance(20);
    CheckFlag("and a private one is not", s.server.ListRooms().empty(), 1);
    s.Describe(true, 1);
    s.Advance(20);
    guest.MeasureServers(TestServers(), TestBuild(), s.clock);
    s.Advance(300);
    CheckFlag("a game in no room measures the server", guest.serverRoundTrip != 0 && s.server.echoes > 1, 1);
    // Entering without joining: the paths must settle while the host's lobby stays empty.
    s.Enter(1, 602);
    s.Advance(2500);
    MemberPathReport path;
    guest.GetMemberPath(0, &path);
    CheckFlag("a visit finds the path to the host, as a join would", path.valid && path.path == 2, 1);
    CheckFlag("and the host's lobby has nobody new in it",
              hostSession.GetPeerCount() == 0 && hostSession.GetSeatCount() == 1, 1);
    CheckFlag("while the room has a looker in it", s.Members() == 2, 1);
    guest.Leave();
    s.Advance(50);
    CheckFlag("moving on leaves the room", s.Members() == 1, 1);
    s.Enter(1, 603);
    s.Advance(2500);
    // Taken before the join, because the point is that the path was ready by then.
    const bool settledBefore = guest.PathsSettled();
    s.Join(1);
    s.Advance(600);
    CheckFlag("joined from a visit, the path is already chosen", settledBefore, 1);
    // Joining goes over the membership the visit already made, so the server still counts two.
    CheckFlag("the host's lobby has the player, and the room no second member for it",
              hostSession.GetPeerCount() == 1 && s.sessions[1]->GetSeatCount() == 2 && s.Members() == 2, 1);
    s.Describe(true, hostSession.GetSeatCount());
    s.Advance(1100);
    CLockstep& guestSession = *s.sessions[1];
    ReportPrintf("       the client's own row, as the host sent it: path %d, %u ms; the host's view: path %d, %u ms\n",
                 guestSession.GetSeatPath(1), guestSession.GetSeatRoundTrip(1), hostSession.GetSeatPath(1),
                 hostSession.GetSeatRoundTrip(1));
    // Seat 1 is the guest itself. Its row must hold the host's own figures, and seat 0 reads path
    // 0 because the host has no path to itself.
    CheckFlag("a client sees how the host reaches every player, not only itself",
              guestSession.GetSeatPath(1) == 2 && hostSession.GetSeatPath(1) == 2 &&
                  guestSession.GetSeatRoundTrip(1) == hostSession.GetSeatRoundTrip(1) &&
                  guestSession.GetSeatPath(0) == 0,
              1);
    // The server lets the third in, since the room has 4 seats. The refusal comes from the host's
    // session, which has only 2.
    s.Enter(2, 604);
    s.Advance(100);
    s.Join(2);
    s.Advance(600);
    CheckFlag("a host with every seat taken says so, rather than saying nothing",
              s.sessions[2]->GetState() == CLockstep::kEnded && s.sessions[2]->GetRefusalReason() == 3 &&
                  hostSession.GetPeerCount() == 1,
              1);
    // Now the description claims all 4 seats are taken, so the fourth is stopped by the server and
    // never reaches the host.
    s.Describe(true, 4);
    s.Advance(20);
    s.Enter(3, 605);
    s.Advance(50);
    CheckFlag("a room whose host says every seat is taken is refused at the server",
              s.rooms[3]->state == kRoomLinkRefused && s.rooms[3]->refusalReason == 4, 1);
    // The tests play as 1.1.120, so a minimum of 1.1.200 shuts them out.
    s.server.minimumBuild = WireBuildOf(VersionNumber(1, 1, 200, 0));
    s.rooms[3]->Leave();
    s.rooms[3]->MeasureServers(TestServers(), TestBuild(), s.clock);
    s.Advance(50);
    CheckFlag("an echo from below the minimum is refused, naming the minimum",
              s.rooms[3]->echoRefusalReason == 1 && s.rooms[3]->echoRefusalBuild == VersionNumber(1, 1, 200, 0), 1);
    // The minimum is lifted again before the sessions say goodbye.
    s.server.minimumBuild = WireBuild();
    for (auto& session : s.sessions) session->LeaveSession();
}

// Tests both directions of a version mismatch by hand: a newer request to our server, then a newer
// server's answer to our game. Nothing loops here; each packet is sent, read and answered in turn.
void CheckOtherVersions() {
    LoopbackHub hub;
    CLoopbackLink serverLink(hub, kTestNet + 1, 8480, -1);
    TestRoomServer server;
    server.link = &serverLink;
    server.randomState = 12345;
    CLoopbackLink raw(hub, kTestNet + 80, 6300, -1);
    CLoopbackLink otherServer(hub, kTestNet + 2, 8480, -1);
    CLoopbackLink gameLink(hub, kTestNet + 96, 6400, -1);
    RoomRequest open;
    open.nonce = 0x77;
    uint8_t b[1400];
    const int length = WriteRoomOpen(kRoomOpen, open, b, sizeof b);
    // Byte 4 of a packet holds the protocol version. The writer fills in our own, so another is
    // written over it afterwards.
    b[4] = 2;
    raw.Send(NetAddress{kTestNet + 1, 8480}, b, length);
    server.Pump();
    NetAddress from;
    // The answer is read into the same buffer, so what is checked below is the reply and no longer
    // the request.
    const int back = ReceiveOnLink(raw, &from, b, sizeof b);
    RoomRefusal refusal;
    // The length is tested first so that the bytes looked at were really received. The answer
    // carries version 2, the sender's, and no room may have been made for it.
    CheckFlag("a registration on a later version is refused, stamped with its own version",
              back > 22 && b[4] == 2 && std::memcmp(b, kRoomMagic, 4) == 0 && b[5] == kRoomRefused &&
                  ReadRoomRefused(b, back, refusal) && refusal.nonce == 0x77 && refusal.reason == 8 &&
                  server.rooms.empty(),
              1);
    CRoomLink game(&gameLink);
    // OpenRoom sends its request at once, so the other server can read it without a tick.
    game.OpenRoom({NetAddress{kTestNet + 2, 8480}}, 2, TestBuild(), 1000, 136);
    const int heard = ReceiveOnLink(otherServer, &from, b, sizeof b);
    RoomRefusal answer;
    RoomReader reader(b, heard);
    // The refusal has to carry the nonce of the request, which ties it to what the game asked.
    answer.nonce = reader.ReadU64();
    answer.reason = 8;
    uint8_t out[64];
    const int written = WriteRoomRefused(answer, out, sizeof out);
    out[4] = 2;
    // The address was filled in when the request was read, so the answer goes back to the game.
    otherServer.Send(from, out, written);
    game.Tick(1010);
    CheckFlag("and a game told no by a server on another version hears it, rather than hearing nothing",
              heard == 256 && game.state == kRoomLinkRefused && game.refusalReason == 8, 1);
}

}  // namespace

void RunRoomListAndVisitsTest() {
    CheckListsAndVisits();
    CheckOtherVersions();
}

namespace {

// Unlike DirectTrip this covers both kinds of path: a settled member without a chosen candidate is
// on the relay, and the relay's median is given. Zero means not settled or no such member.
uint32_t PathTrip(const CRoomLink& link, int member) {
    for (const RoomMember& m : link.members)
        if (m.member == member && m.settled)
            return m.chosen >= 0 ? MedianRoundTrip(m.candidates[static_cast<std::size_t>(m.chosen)].samples)
                                 : MedianRoundTrip(m.relay.samples);
    return 0;
}

// Waits up to 1000 sleeps of 5 ms, about five seconds. False can mean that the look-up failed or
// that it is still going; RoomNotOpenedText tells the two apart.
bool LookUp(CRendezvousLookup& lookup, const CTString& rendezvous) {
    lookup.Start(CTString(), rendezvous);
    for (int i = 0; i < 1000 && !lookup.IsDone(); ++i) plat::SleepMs(5);
    return lookup.HasAddresses();
}

// What the game would tell the player of a room that did not open: the look-up's failure first,
// then the room link's. A link still asking after all that time has heard nothing.
CTString RoomNotOpenedText(const CRendezvousLookup& lookup, const CRoomLink& host) {
    ConnectFacts facts;
    facts.lookup = true;
    facts.lookupDone = lookup.IsDone();
    facts.lookupHasAddresses = lookup.HasAddresses();
    facts.lookupError = lookup.GetError();
    facts.openingRoom = true;
    ConnectVerdict verdict = DecideConnect(facts);
    // The game waits on a look-up for as long as it takes; this test does not.
    if (verdict.action == kConnectWait) return CTString(u"(the server's name was still being looked up)");
    if (verdict.action == kConnectFail) return verdict.message;
    // The look-up has been dealt with, so the same facts are asked about again with only the
    // room's state to decide on.
    facts.lookup = false;
    facts.roomState = host.state == kRoomLinkAsking ? kRoomLinkNoAnswer : host.state;
    facts.refusalReason = host.refusalReason;
    facts.refusalBuild = host.refusalBuild;
    return DecideConnect(facts).message;
}

// Fetches the public room list, checks our entry in it, and returns whether the answer keeps the
// players' addresses to itself. The caller makes a check of the return value.
bool RoomListed(const CTString& server, const CRoomLink& host, const CUdpLink (&sockets)[2]) {
    std::string answer;
    uint32_t status = 0;
    CTString error;
    HttpGet(ServicePath(server, u"/api/v1/rooms"), &answer, nullptr, 262144, 5000, nullptr, nullptr, &status, error);
    std::vector<RoomEntry> rooms;
    ParseRoomList(answer, rooms, error);
    // Stays null if the request failed or the room is not in the list; the check tests it before
    // looking inside.
    const RoomEntry* entry = nullptr;
    for (const RoomEntry& room : rooms)
        if (room.code == host.roomCode) entry = &room;
    ReportPrintf("       GET /api/v1/rooms: %u, %d room(s), %d bytes\n", status, static_cast<int>(rooms.size()),
                 static_cast<int>(answer.size()));
    CheckFlag("the real list has the room, as its host described it",
              entry && entry->host == CTString(u"Self test 35b") && entry->level == CTString(u"Rock Garden") &&
                  entry->build == TestBuild() && entry->seats == 2 && entry->players == 1,
              1);
    // Both sockets are on this machine, so the loopback address and their local ports are what the
    // raw text is searched for.
    bool quiet = answer.find("127.0.0.1") == std::string::npos;
    for (const CUdpLink& socket : sockets)
        quiet = quiet && answer.find(std::to_string(socket.GetLocalPort())) == std::string::npos;
    return quiet;
}

// Plays one meeting through a real server, from the look-up to the started round. Pass 0 lets the
// two find a direct path and also checks the room list; pass 1 forces the relay. If the room does
// not open, the reason is printed and the rest of the pass is skipped.
void RealServerPass(int pass, const CTString& rendezvous, const CTString& server) {
    CUdpLink sockets[2];
    CTString error;
    // Port 0 lets the system pick a free port, so the actual one has to be asked for afterwards.
    const bool open = sockets[0].Open(0, error) && sockets[1].Open(0, error);
    CheckFlag("two sockets open", open, 1);
    CRendezvousLookup lookup;
    const bool found = LookUp(lookup, rendezvous);
    CheckFlag("the server's name resolves", found, 1);
    const std::vector<NetAddress> servers = lookup.GetAddresses();
    CRoomLink host(&sockets[0]);
    CRoomLink guest(&sockets[1]);
    host.homeAddresses = ListHomeAddresses(static_cast<uint16_t>(sockets[0].GetLocalPort()));
    guest.homeAddresses = ListHomeAddresses(static_cast<uint16_t>(sockets[1].GetLocalPort()));
    // Set on both sides before the room is asked for, so that neither goes direct in the second
    // pass.
    host.relayForced = guest.relayForced = pass == 1;
    const uint32_t opened = plat::TimeMs();
    // As the game does, no room is asked for at no address.
    if (found) host.OpenRoom(servers, 2, TestBuild(), opened, 0);
    while (host.state == kRoomLinkAsking && plat::TimeMs() - opened < 8000) {
        host.Tick(plat::TimeMs());
        plat::SleepMs(1);
    }
    CheckFlag(pass == 0 ? "a room opens on the real server" : "a second room opens", host.state == kRoomLinkInRoom, 1);
    if (host.state != kRoomLinkInRoom) {
        ReportPrintf("       %S\n", RoomNotOpenedText(lookup, host).c_str());
        return;
    }
    if (pass == 0) {
        // Only the first pass describes its room, since only that pass looks for it in the list.
        // RoomListed expects these same names.
        RoomDescription d;
        d.flags = kRoomListed;
        d.players = 1;
        d.hostName = CTString(u"Self test 35b");
        d.levelName = CTString(u"Rock Garden");
        d.packTitle = CTString(u"Classic");
        host.Describe(d);
    }
    guest.EnterRoom(servers, host.roomCode, TestBuild(), plat::TimeMs(), 0);
    MemberPathReport hostPath;
    MemberPathReport guestPath;
    // The 15 seconds count from the opening of the room: if that took 2, the paths have 13 left.
    while (plat::TimeMs() - opened < 15000) {
        host.Tick(plat::TimeMs());
        guest.Tick(plat::TimeMs());
        host.GetMemberPath(1, &hostPath);
        guest.GetMemberPath(0, &guestPath);
        if (hostPath.valid && guestPath.valid) break;
        plat::SleepMs(1);
    }
    // The reported round trip is replaced by the median of the samples gathered so far. The relay
    // check below needs it above zero.
    hostPath.roundTrip = PathTrip(host, 1);
    guestPath.roundTrip = PathTrip(guest, 0);
    ReportPrintf("       room %S: host %S; client %S; server %u ms\n", host.roomCode.c_str(), PathText(hostPath).c_str(),
                 PathText(guestPath).c_str(), host.serverRoundTrip);
    if (pass == 0)
        CheckFlag("two games on one machine find each other directly", hostPath.path == 2 && guestPath.path == 2, 1);
    else
        CheckFlag("and told to, go by the real relay",
                  hostPath.path == 1 && guestPath.path == 1 && hostPath.roundTrip > 0 && guestPath.roundTrip > 0, 1);
    CLockstep hostSession(&host);
    CLockstep guestSession(&guest);
    hostSession.SetPlayerName(CTString(u"Host"));
    guestSession.SetPlayerName(CTString(u"Client"));
    guestSession.SetLevelHashes({ComputeLevelHash(kPackId, kLevelId, 1)});
    hostSession.Host(2, kPackId, kLevelId, 99, false, plat::TimeMs());
    guestSession.Join(MemberAddress(0), plat::TimeMs());
    const uint32_t lobbyAt = plat::TimeMs();
    // Up to eight seconds, in the same order as the simulated lobby: room link, then session, then
    // the lobby rules. The real server runs by itself and needs no pumping.
    while (plat::TimeMs() - lobbyAt < 8000 && guestSession.GetState() != CLockstep::kStarted) {
        const uint32_t now = plat::TimeMs();
        host.Tick(now);
        hostSession.Tick(now);
        LobbyRules(hostSession, now);
        guest.Tick(now);
        guestSession.Tick(now);
        LobbyRules(guestSession, now);
        plat::SleepMs(1);
    }
    CheckFlag(pass == 0 ? "the lockstep's lobby and START cross the direct path"
                        : "the lockstep's lobby and START cross the relay",
              guestSession.GetState() == CLockstep::kStarted && guestSession.GetOwnSeat() == 1 &&
                  guestSession.GetSeed() == 99,
              1);
    // Done while the host is still in its room, so that the list can still have it. Without a web
    // address this check is left out.
    if (pass == 0 && !server.IsEmpty())
        CheckFlag("and gives no address away", RoomListed(server, host, sockets), 1);
    // The sessions leave first, while their room links can still carry the goodbye, and only then
    // do the room links leave the room.
    guestSession.LeaveSession();
    hostSession.LeaveSession();
    guest.Leave();
    host.Leave();
    lookup.Stop();
}

// Measures the real server from a loop as coarse as a game's frames, to show that the frame time
// does not end up in the figure.
void MeasureRealServer(const CTString& rendezvous) {
    CUdpLink socket;
    CTString error;
    CheckFlag("a socket opens for the list", socket.Open(0, error), 1);
    CRendezvousLookup lookup;
    LookUp(lookup, rendezvous);
    // With a timer period of 1 ms a sleep of 16 comes close to 16. The period is put back after
    // the loop, as it is a setting beyond this test.
    plat::SetTimerPeriod1ms(true);
    CRoomLink link(&socket);
    link.MeasureServers(lookup.GetAddresses(), TestBuild(), plat::TimeMs());
    const uint32_t start = plat::TimeMs();
    while (plat::TimeMs() - start < 1500) {
        plat::SleepMs(16);
        link.Tick(plat::TimeMs());
    }
    plat::SetTimerPeriod1ms(false);
    ReportPrintf("       the server, echoed from a game polled every 16 ms: %u ms\n", link.serverRoundTrip);
    // Timing from the poll could add up to a frame of 16 ms, far over the limit of 4. The limit
    // also means that the server has to be close by.
    CheckFlag("measured to when the answer arrived, not to the poll that read it",
              link.serverRoundTrip >= 1 && link.serverRoundTrip <= 4, 1);
}

}  // namespace

void RunRealServerRoomTest() {
    std::string rendezvous;
    const bool set = plat::GetEnvA("FYQ_TEST_RENDEZVOUS", rendezvous);
    ReportPrintf("\n35b. two games through the real server%s%s\n", rendezvous.empty() ? "" : " at ",
                 rendezvous.c_str());
    // Without a server the test ends here with no check made. The hint is printed only when
    // GetEnvA reported failure, so a variable set to nothing skips the test quietly.
    if (rendezvous.empty()) {
        if (!set) ReportPrintf("       (FYQ_TEST_RENDEZVOUS names no server - set it and run scripts/selftest)\n");
        return;
    }
    std::string server;
    // Optional: if it is not set, the text stays empty and the passes run without the room list
    // check.
    plat::GetEnvA("FYQ_TEST_SERVER", server);
    for (int pass = 0; pass < 2; ++pass) RealServerPass(pass, Utf8ToWide(rendezvous), Utf8ToWide(server));
    MeasureRealServer(Utf8ToWide(rendezvous));
}
