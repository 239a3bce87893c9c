#include "diagnostics/RoomMeetings.h"

#include <memory>
#include <string>
#include <vector>

#include "app/RunRoster.h"
#include "content/Catalogue.h"
#include "diagnostics/SelfTestFixtures.h"
#include "diagnostics/SelfTestReport.h"
#include "diagnostics/TestRoomServer.h"
#include "foundation/JsonLayer.h"
#include "net/Lockstep.h"
#include "net/LoopbackHub.h"
#include "net/UdpLink.h"
#include "net/RendezvousLookup.h"
#include "online/HttpRequest.h"
#include "online/ServerAddress.h"
#include "platform/Clock.h"
#include "platform/Process.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace {

constexpr uint32_t kTestNet = 0xC6336400;  // 198.51.100.0
constexpr uint32_t kHostHome = 0xCB007101;  // 203.0.113.1
constexpr uint32_t kGuestHome = 0xCB007102;

const VersionNumber& TestBuild() {
    static const VersionNumber build(1, 1, 120, 0);
    return build;
}

std::vector<NetAddress> TestServers() { return {NetAddress{kTestNet + 1, 8480}}; }

}  // namespace

CTString PathText(const MemberPathReport& report) {
    CTString text;
    if (report.path == 2) {
        const char* kind = report.kind == kCandidateLan         ? "lan"
                           : report.kind == kCandidateSeen      ? "seen"
                           : report.kind == kCandidateReflexive ? "reflexive"
                                                                : "other";
        text.Format(u"direct via %S %s, %u ms", kind, FormatNetAddress(report.address).c_str(), report.roundTrip);
    } else if (report.path == 1) {
        text.Format(u"relayed, %u ms", report.roundTrip);
    } else {
        text = u"not chosen";
    }
    return text;
}

namespace {

struct TwoHomeSetup {
    const char* label;
    int hostMapping;
    int hostFiltering;
    bool guestHome;
    int guestMapping;
    int guestFiltering;
    bool oneLan;
    double loss;
    int steps;
    int cutStep;
};

struct TwoHomeResult {
    bool opened = false;
    uint32_t settleTime = 0;
    MemberPathReport hostPath;
    MemberPathReport guestPath;
    bool lobbyFormed = false;
    uint32_t hostSteps = 0;
    uint32_t guestSteps = 0;
    bool hashesAgree = false;
    int hostDesync = -1;
    int guestDesync = -1;
    uint32_t sentDirect = 0;
    uint32_t sentRelayed = 0;
    MemberPathReport hostAfter;
    MemberPathReport guestAfter;
    uint32_t longestWait = 0;
};

// The network of one meeting: a hub with its homes, the room server, and two room links.
struct Meeting {
    explicit Meeting(const TwoHomeSetup& setup) {
        if (setup.loss > 0) hub.SetLoss(setup.loss, 31);
        serverLink = std::make_unique<CLoopbackLink>(hub, kTestNet + 1, 8480, -1);
        server.link = serverLink.get();
        server.randomState = 12345;
        const int hostHome = hub.AddHome(kHostHome, setup.hostMapping, setup.hostFiltering);
        int guestHome = -1;
        if (setup.oneLan) guestHome = hostHome;
        else if (setup.guestHome) guestHome = hub.AddHome(kGuestHome, setup.guestMapping, setup.guestFiltering);
        const uint32_t guestIp = setup.oneLan ? 0x0A000003 : guestHome >= 0 ? 0xC0A80102 : kTestNet + 32;
        hostLink = std::make_unique<CLoopbackLink>(hub, 0x0A000002, 5000, hostHome);
        guestLink = std::make_unique<CLoopbackLink>(hub, guestIp, 6000, guestHome);
        host = std::make_unique<CRoomLink>(hostLink.get());
        guest = std::make_unique<CRoomLink>(guestLink.get());
        host->homeAddresses = {NetAddress{0x0A000002, 5000}};
        guest->homeAddresses = {NetAddress{guestIp, 6000}};
    }
    ~Meeting() {
        host.reset();
        guest.reset();
    }

    LoopbackHub hub;
    std::unique_ptr<CLoopbackLink> serverLink;
    TestRoomServer server;
    std::unique_ptr<CLoopbackLink> hostLink;
    std::unique_ptr<CLoopbackLink> guestLink;
    std::unique_ptr<CRoomLink> host;
    std::unique_ptr<CRoomLink> guest;
    uint32_t clock = 1000;
};

void MeetAcrossHomes(Meeting& m, TwoHomeResult& result) {
    m.host->OpenRoom(TestServers(), 4, TestBuild(), m.clock, 1111);
    for (int i = 0; i < 200 && m.host->state == kRoomLinkAsking; ++i) {
        m.server.Pump();
        m.clock += 5;
        m.host->Tick(m.clock);
    }
    result.opened = m.host->state == kRoomLinkInRoom;
    if (!result.opened) return;
    m.guest->EnterRoom(TestServers(), m.host->roomCode, TestBuild(), m.clock, 2222);
    const uint32_t enteredAt = m.clock;
    for (int i = 0; i < 3000; ++i) {
        m.clock += 5;
        m.host->Tick(m.clock);
        m.server.Pump();
        m.guest->Tick(m.clock);
        m.server.Pump();
        m.host->GetMemberPath(1, &result.hostPath);
        m.guest->GetMemberPath(0, &result.guestPath);
        if (result.hostPath.valid && result.guestPath.valid) break;
    }
    result.settleTime = m.clock - enteredAt;
}

const CTString kPackId(u"pack-id");
const CTString kLevelId(u"level-id");

// The host starts once it can; a guest that has the level says it is ready.
void LobbyRules(CLockstep& session, uint32_t now) {
    if (session.IsHost()) {
        if (session.GetState() == CLockstep::kLobby && session.CanStart(now)) session.StartRound(now);
    } else if (session.HasLevel() && !session.IsReady()) {
        session.SetReady(true);
    }
}

bool FormLobby(Meeting& m, CLockstep& host, CLockstep& guest) {
    guest.SetPlayerName(CTString(u"Oru"));
    guest.SetLevelHashes({ComputeLevelHash(kPackId, kLevelId, 24301)});
    host.SetPlayerName(CTString(u"Idrel"));
    host.Host(8, kPackId, kLevelId, 4242, false, m.clock);
    guest.Join(MemberAddress(0), m.clock);
    for (int i = 0; i < 2000 && guest.GetState() != CLockstep::kStarted; ++i) {
        m.clock += 5;
        m.hub.clockMs = static_cast<int32_t>(m.clock);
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

uint8_t HostScript(uint32_t step) { return step < 60 ? 4 : step < 140 ? 6 : step < 200 ? 1 : 4; }
uint8_t GuestScript(uint32_t step) { return step < 40 ? 1 : step < 160 ? 4 : 6; }

// Sets the session's input for the next step from a script, after every step.
class ScriptKeys : public IStepListener {
public:
    ScriptKeys(CLockstep& session, uint8_t (*script)(uint32_t)) : session_(session), script_(script) {
        session_.SetLocalInput(script_(0));
    }
    void OnStep(World* world) override { session_.SetLocalInput(script_(world->stepCount)); }

private:
    CLockstep& session_;
    uint8_t (*script_)(uint32_t);
};

// One machine of a game: its world, its roster and its own copy of the game's random state.
struct Machine {
    Machine(Catalogue* catalogue, CLockstep& session, int seat, uint8_t (*script)(uint32_t))
        : session(session), keys(session, script) {
        RunSeed = 4242;
        BuildRunWorld(&world, catalogue, 2, roster);
        roster.SetLocalSeat(seat);
        seed = 4242;
        session.Attach(&world, roster);
        world.AddStepListener(&keys);
    }
    ~Machine() {
        world.RemoveStepListener(&keys);
        session.Detach(&world, roster);
    }
    void Advance(Catalogue* catalogue, uint32_t steps) {
        if (world.stepCount >= steps) return;
        RunSeed = seed;
        world.Advance(8.0, catalogue, PlaneMask());
        seed = RunSeed;
    }
    uint32_t Hash() {
        RunSeed = seed;
        return world.Hash(seed);
    }

    CLockstep& session;
    ScriptKeys keys;
    World world;
    RunRoster roster;
    uint32_t seed = 4242;
};

void CutChosenPaths(Meeting& m) {
    MemberPathReport hostPath;
    MemberPathReport guestPath;
    m.host->GetMemberPath(1, &hostPath);
    m.guest->GetMemberPath(0, &guestPath);
    m.hub.SetPathCut(static_cast<uint16_t>(m.guestLink->GetLocalPort()), guestPath.address.port, true);
    m.hub.SetPathCut(static_cast<uint16_t>(m.hostLink->GetLocalPort()), hostPath.address.port, true);
}

void PlayGame(Meeting& m, Catalogue* catalogue, const TwoHomeSetup& setup, TwoHomeResult& result) {
    CLockstep host(m.host.get());
    CLockstep guest(m.guest.get());
    result.lobbyFormed = FormLobby(m, host, guest);
    if (result.lobbyFormed) {
        const uint32_t savedSeed = RunSeed;
        const uint32_t steps = static_cast<uint32_t>(setup.steps);
        Machine hostMachine(catalogue, host, 0, HostScript);
        Machine guestMachine(catalogue, guest, 1, GuestScript);
        bool cut = false;
        for (int i = 0; i < 60000 && (hostMachine.world.stepCount < steps || guestMachine.world.stepCount < steps);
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
            if (!cut && setup.cutStep >= 0 && hostMachine.world.stepCount >= static_cast<uint32_t>(setup.cutStep) &&
                guestPath.path == 2) {
                CutChosenPaths(m);
                cut = true;
            }
        }
        result.hostSteps = hostMachine.world.stepCount;
        result.guestSteps = guestMachine.world.stepCount;
        result.hashesAgree = hostMachine.Hash() == guestMachine.Hash();
        result.hostDesync = host.GetDesyncStep();
        result.guestDesync = guest.GetDesyncStep();
        result.longestWait = host.GetLongestWait();
        RunSeed = savedSeed;
    }
    result.sentDirect = m.guest->sentDirect;
    result.sentRelayed = m.guest->sentRelayed;
    m.host->GetMemberPath(1, &result.hostAfter);
    m.guest->GetMemberPath(0, &result.guestAfter);
    guest.LeaveSession();
    host.LeaveSession();
}

bool Agreed(const TwoHomeResult& r, uint32_t steps) {
    return r.hostSteps == steps && r.guestSteps == steps && r.hashesAgree && r.hostDesync < 0 && r.guestDesync < 0;
}

bool Direct(const MemberPathReport& r, int kind) { return r.valid && r.path == 2 && (kind < 0 || r.kind == kind); }
bool Relayed(const MemberPathReport& r) { return r.valid && r.path == 1; }

void ReportMeeting(const TwoHomeSetup& setup, const TwoHomeResult& r) {
    ReportPrintf("       %s: settled in %u ms; host %S; client %S\n", setup.label, r.settleTime,
                 PathText(r.hostPath).c_str(), PathText(r.guestPath).c_str());
}

}  // namespace

void RunTwoGamesAcrossHomes(Catalogue* catalogue) {
    const TwoHomeSetup setups[] = {
        {"one LAN", 0, 2, false, 0, 0, true, 0, 300, -1},
        {"two routers that keep ports", 0, 2, true, 0, 2, false, 0, 300, -1},
        {"per-destination against filter-by-address", 1, 2, true, 0, 1, false, 0, 0, -1},
        {"per-destination against filter-by-address-and-port", 1, 2, true, 0, 2, false, 0, 300, -1},
        {"two routers that keep ports, a quarter lost", 0, 2, true, 0, 2, false, 0.25, 0, -1},
        {"a direct path cut at step 150", 0, 2, true, 0, 2, false, 0, 500, 150},
    };
    IWorldSoundOutput* savedOutput = SetWorldSoundOutput(nullptr);
    TwoHomeResult results[6];
    for (int i = 0; i < 6; ++i) {
        Meeting meeting(setups[i]);
        MeetAcrossHomes(meeting, results[i]);
        if (results[i].opened && setups[i].steps > 0) PlayGame(meeting, catalogue, setups[i], results[i]);
        if (i < 5) {
            ReportMeeting(setups[i], results[i]);
        } else {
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
    CheckFlag("chosen within two seconds and a little", lan.settleTime < 2051, 1);
    CheckFlag("the lobby is the lockstep's own, through the room", lan.lobbyFormed, 1);
    CheckFlag("300 steps each", lan.hostSteps == 300 && lan.guestSteps == 300, 1);
    CheckFlag("and the two worlds agree to the bit", lan.hashesAgree && lan.hostDesync < 0 && lan.guestDesync < 0, 1);
    CheckFlag("nothing of the game went by the relay once the path was chosen",
              lan.sentDirect > 300 && lan.sentRelayed < lan.sentDirect / 10, 1);
    const TwoHomeResult& keep = results[1];
    CheckFlag("two homes go direct, each to where the server saw the other",
              Direct(keep.hostPath, kCandidateSeen) && Direct(keep.guestPath, kCandidateSeen) &&
                  keep.hostPath.address.ip == kGuestHome && keep.guestPath.address.ip == kHostHome,
              1);
    CheckFlag("the game runs over the punched path and agrees", Agreed(keep, 300), 1);
    CheckFlag("a per-destination router still gets through to a lenient one, by where its probe came from",
              Direct(results[2].guestPath, kCandidateReflexive) && Direct(results[2].hostPath, -1), 1);
    const TwoHomeResult& strict = results[3];
    CheckFlag("where no punch can work, both take the relay", Relayed(strict.hostPath) && Relayed(strict.guestPath),
              1);
    CheckFlag("having waited the five seconds for anything direct", strict.settleTime > 4999, 1);
    CheckFlag("the game runs through the relay and agrees", Agreed(strict, 300) && strict.sentRelayed > 300, 1);
    CheckFlag("a quarter of the packets lost, and the punch still found",
              results[4].opened && Direct(results[4].hostPath, -1) && Direct(results[4].guestPath, -1), 1);
    const TwoHomeResult& cut = results[5];
    CheckFlag("cut from under a run, the path falls back to the relay",
              Direct(cut.guestPath, -1) && Relayed(cut.guestAfter) && Relayed(cut.hostAfter), 1);
    CheckFlag("the run waits while it does, and not much longer than it takes to notice",
              cut.longestWait >= 1500 && cut.longestWait <= 3500, 1);
    CheckFlag("and carries on to the end, agreeing", Agreed(cut, 500), 1);
}

void RunPolledRoomTest() {}

void RunRoomListAndVisitsTest() {}

void RunRealServerRoomTest() {
    std::string rendezvous;
    const bool set = plat::GetEnvA("FYQ_TEST_RENDEZVOUS", rendezvous);
    ReportPrintf("\n35b. two games through the real server%s%s\n", rendezvous.empty() ? "" : " at ",
                 rendezvous.c_str());
    if (rendezvous.empty()) {
        if (!set) ReportPrintf("       (FYQ_TEST_RENDEZVOUS names no server - check.bat runs one)\n");
        return;
    }
}
