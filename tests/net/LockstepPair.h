// A host and a client session over one loopback hub on a test clock, and a stand-in for the
// world that steps only when its session lets it (its hash is the salt alone, the same on both
// machines unless a test changes the salt).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "app/RunRoster.h"
#include "net/Lockstep.h"
#include "net/LoopbackHub.h"
#include "world/World.h"

namespace nettest {

inline const CTString kPack = u"pack-id";
inline const CTString kLevel = u"level-id";

// A log file for the sessions made while it lives.
class NetLog {
public:
    NetLog() {
        const char* tmp = std::getenv("FYQ_TEST_TMP");
        path_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/fyq-netlog-" + std::to_string(::getpid()) + "-" +
                std::to_string(counter_++) + ".txt";
        std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
        std::remove(path_.c_str());
        ::setenv("FYQ_NETLOG", path_.c_str(), 1);
    }
    ~NetLog() {
        ::unsetenv("FYQ_NETLOG");
        std::remove(path_.c_str());
    }
    std::string Text() const {
        std::ifstream in(path_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Lines holding the piece; with a side ("host" or "client"), only that side's lines.
    int Count(const std::string& piece, const std::string& side = "") const {
        std::istringstream lines(Text());
        int n = 0;
        for (std::string line; std::getline(lines, line);)
            if (line.find(piece) != std::string::npos && (side.empty() || line.rfind("[" + side + " ", 0) == 0)) ++n;
        return n;
    }

private:
    std::string path_;
    static inline int counter_ = 0;
};

struct StandInWorld {
    World world;
    RunRoster roster;
    uint32_t salt = 0;

    // One step when the session lets it; true when it ran.
    bool TryStep(CLockstep& session) {
        if (!session.MayStep(world.stepCount)) return false;
        ++world.stepCount;
        const uint32_t saved = RunSeed();
        RunSeed() = salt;
        session.OnStep(&world);
        RunSeed() = saved;
        return true;
    }
};

struct Pair {
    LoopbackHub hub;
    CLoopbackLink hostLink{hub, 7777};
    CLoopbackLink clientLink{hub, 0};
    std::unique_ptr<CLockstep> host = std::make_unique<CLockstep>(&hostLink);
    std::unique_ptr<CLockstep> client = std::make_unique<CLockstep>(&clientLink);
    uint32_t clock = 1000;
    StandInWorld hostWorld, clientWorld;

    Pair() {
        host->SetPlayerName(u"Idrel");
        client->SetPlayerName(u"Oru");
        host->SetBuildStamp(1, 1, 112, 0);
        client->SetBuildStamp(1, 1, 112, 0);
        client->SetLevelHashes({ComputeLevelHash(kPack, kLevel, 24301)});
    }
    ~Pair() {
        client.reset();
        host.reset();
    }

    void HostAndJoin(int limit = 8) {
        host->SetCountdown(0);
        host->Host(limit, kPack, kLevel, 4242, false, clock);
        client->Join(hostLink.GetAddress(), clock);
    }
    void Tick(int times = 1, uint32_t ms = 10) {
        for (int i = 0; i < times; ++i) {
            clock += ms;
            hub.clockMs = static_cast<int32_t>(clock);
            host->Tick(clock);
            client->Tick(clock);
        }
    }
    // The lobby until the client has its START; true when both agreed a round.
    bool PumpUntilStarted() {
        for (int i = 0; i < 200 && client->GetState() != CLockstep::kStarted; ++i) {
            clock += 10;
            hub.clockMs = static_cast<int32_t>(clock);
            host->Tick(clock);
            if (host->CanStart(clock)) host->StartRound(clock);
            client->Tick(clock);
            if (client->HasLevel() && !client->IsReady()) client->SetReady(true);
        }
        return host->GetState() == CLockstep::kStarted && client->GetState() == CLockstep::kStarted;
    }
    void Attach() {
        host->Attach(&hostWorld.world, hostWorld.roster);
        client->Attach(&clientWorld.world, clientWorld.roster);
    }
    // Rounds of 4 ms in which each machine ticks and steps once when it may, until both reach the step.
    bool RunBothTo(uint32_t step, int rounds = 4000) {
        for (int i = 0; i < rounds; ++i) {
            if (hostWorld.world.stepCount >= step && clientWorld.world.stepCount >= step) return true;
            clock += 4;
            hub.clockMs = static_cast<int32_t>(clock);
            host->Tick(clock);
            if (hostWorld.world.stepCount < step && !host->IsPaused()) hostWorld.TryStep(*host);
            client->Tick(clock);
            if (clientWorld.world.stepCount < step && !client->IsPaused()) clientWorld.TryStep(*client);
        }
        return false;
    }
};

}  // namespace nettest
