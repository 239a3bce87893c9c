#include "diagnostics/RoomMeetings.h"

#include <memory>
#include <string>
#include <vector>

#include "diagnostics/SelfTestReport.h"
#include "diagnostics/TestRoomServer.h"
#include "foundation/JsonLayer.h"
#include "net/LoopbackHub.h"
#include "net/RendezvousLookup.h"
#include "online/HttpRequest.h"
#include "online/ServerAddress.h"
#include "platform/Clock.h"
#include "platform/Process.h"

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

bool Direct(const MemberPathReport& r, int kind) { return r.valid && r.path == 2 && (kind < 0 || r.kind == kind); }
bool Relayed(const MemberPathReport& r) { return r.valid && r.path == 1; }

void ReportMeeting(const TwoHomeSetup& setup, const TwoHomeResult& r) {
    ReportPrintf("       %s: settled in %u ms; host %S; client %S\n", setup.label, r.settleTime,
                 PathText(r.hostPath).c_str(), PathText(r.guestPath).c_str());
}

}  // namespace

void RunTwoGamesAcrossHomes(Catalogue* catalogue) {
    (void)catalogue;
    const TwoHomeSetup setups[] = {
        {"one LAN", 0, 2, false, 0, 0, true, 0, 300, -1},
        {"two routers that keep ports", 0, 2, true, 0, 2, false, 0, 300, -1},
        {"per-destination against filter-by-address", 1, 2, true, 0, 1, false, 0, 0, -1},
        {"per-destination against filter-by-address-and-port", 1, 2, true, 0, 2, false, 0, 300, -1},
        {"two routers that keep ports, a quarter lost", 0, 2, true, 0, 2, false, 0.25, 0, -1},
    };
    TwoHomeResult results[5];
    for (int i = 0; i < 5; ++i) {
        Meeting meeting(setups[i]);
        MeetAcrossHomes(meeting, results[i]);
        ReportMeeting(setups[i], results[i]);
    }
    const TwoHomeResult& lan = results[0];
    CheckFlag("the host opens a room", lan.opened, 1);
    CheckFlag("on one LAN both go direct, by the LAN address",
              Direct(lan.hostPath, kCandidateLan) && Direct(lan.guestPath, kCandidateLan), 1);
    CheckFlag("chosen within two seconds and a little", lan.settleTime < 2051, 1);
    const TwoHomeResult& keep = results[1];
    CheckFlag("two homes go direct, each to where the server saw the other",
              Direct(keep.hostPath, kCandidateSeen) && Direct(keep.guestPath, kCandidateSeen) &&
                  keep.hostPath.address.ip == kGuestHome && keep.guestPath.address.ip == kHostHome,
              1);
    CheckFlag("a per-destination router still gets through to a lenient one, by where its probe came from",
              Direct(results[2].guestPath, kCandidateReflexive) && Direct(results[2].hostPath, -1), 1);
    CheckFlag("where no punch can work, both take the relay",
              Relayed(results[3].hostPath) && Relayed(results[3].guestPath), 1);
    CheckFlag("having waited the five seconds for anything direct", results[3].settleTime > 4999, 1);
    CheckFlag("a quarter of the packets lost, and the punch still found",
              results[4].opened && Direct(results[4].hostPath, -1) && Direct(results[4].guestPath, -1), 1);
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
