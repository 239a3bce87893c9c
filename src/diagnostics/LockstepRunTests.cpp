/*
 * Runs a host and a client session in one process, each stepping its own world, and checks that
 * the worlds stay equal to the bit through pauses, lost packets, a cut link and input delays, and
 * that a deliberate difference is reported. Time in these runs is a counter the loops move on, so
 * timeouts pass without real waiting. A pass ticks a session before advancing its world, host
 * first and client second. The pause checks and the two-machine runs build their own sessions, and
 * the final check sends one datagram between two real UDP sockets.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "content/Catalogue.h"
#include "diagnostics/LockstepTestMachines.h"
#include "diagnostics/SelfTestReport.h"
#include "diagnostics/SelfTestWait.h"
#include "net/LoopbackHub.h"
#include "net/UdpLink.h"
#include "platform/Clock.h"

namespace {

// The keys held at step s, as bits: the countdown check below takes 1 and 2 as turns and 4 and 8
// as thrust and hook. Step 100 gives 6, a turn together with a bit of the other pair.
uint8_t HostScript(int32_t s) { return s < 60 ? 4 : s < 140 ? 6 : s < 200 ? 1 : 4; }
// Differs from the host's script except in steps 40 to 59, where both give 4, so inputs given to
// the wrong seat would steer the ships differently.
uint8_t ClientScript(int32_t s) { return s < 40 ? 1 : s < 160 ? 4 : 6; }

// Records what the seat's ship took at each step and presses the script's keys for the next.
class Keys : public IStepListener {
public:
    // Keeps references to the session and the roster, which have to outlive the listener. A null
    // list means that nothing is recorded.
    Keys(CLockstep& session, RunRoster& roster, int32_t seat, uint8_t (*script)(int32_t), std::vector<int32_t>* list)
        : session_(session), roster_(roster), seat_(seat), script_(script), list_(list) {}
    void OnStep(World* world) override {
        if (list_) {
            CShipSprite* ship = roster_.Seat(seat_).ship;
            // A missing ship is recorded as 0 and not skipped, so that entry i of the list remains
            // the i-th step.
            list_->push_back(ship ? ship->InputBits() : 0);
        }
        // The key reaches the ship only after the session's input delay, so the recorded entry i
        // is later compared with the script at i minus that delay.
        session_.SetLocalInput(script_(static_cast<int32_t>(world->GetStep())));
    }

private:
    CLockstep& session_;
    RunRoster& roster_;
    int32_t seat_;
    uint8_t (*script_)(int32_t);
    std::vector<int32_t>* list_;
};

// Compares the doubles as bytes, so even 0.0 and -0.0 count as different. A ship missing on either
// machine makes the worlds unequal, also when both lack it.
bool SameShips(LockstepTestMachine& a, LockstepTestMachine& b) {
    for (int32_t seat = 0; seat < 2; ++seat) {
        const CShipSprite* x = a.roster.Seat(seat).ship;
        const CShipSprite* y = b.roster.Seat(seat).ship;
        if (!x || !y) return false;
        const double xs[5] = {x->x, x->y, x->vx, x->vy, x->angle};
        const double ys[5] = {y->x, y->y, y->vx, y->vy, y->angle};
        if (std::memcmp(xs, ys, sizeof xs) != 0) return false;
    }
    return true;
}

// Moves both sessions along on the caller's clock. It holds references only, so the sessions,
// machines and clock must outlive it.
struct PauseRig {
    Catalogue* catalogue;
    uint32_t& clock;
    CLockstep& host;
    CLockstep& client;
    LockstepTestMachine& w1;
    LockstepTestMachine& w2;

    // A machine that has reached step n stops advancing but is still ticked, so the other can go
    // on hearing from it. The limit of 4000 passes of 4 ms, 16 simulated seconds, turns a stuck
    // session into a failed check instead of an endless loop.
    void RunBothToStep(int32_t n) {
        for (int i = 0; i < 4000 && (host.GetStep() < n || client.GetStep() < n); ++i) {
            clock += 4;
            host.Tick(clock);
            if (host.GetStep() < n && !host.IsPaused()) w1.Advance(catalogue);
            client.Tick(clock);
            if (client.GetStep() < n && !client.IsPaused()) w2.Advance(catalogue);
        }
    }
    // Ticks the sessions without advancing the worlds and returns the number of polls until `done`
    // held. The result n can mean either success on the last poll or no success at all, so callers
    // check the state themselves.
    template <typename Predicate>
    int PollSessions(int n, Predicate done) {
        for (int i = 1; i <= n; ++i) {
            clock += 4;
            host.Tick(clock);
            client.Tick(clock);
            if (done()) return i;
        }
        return n;
    }
    bool Alike() { return w1.Hash() == w2.Hash(); }
};

// The checks form one chain on a single session: each starts from the step and the pause state the
// one before left, with the worlds compared at steps 40, 80, 120 and 200. Moving a block changes
// what the later ones test.
void PauseChecks(Catalogue* catalogue, uint32_t& clock) {
    LockstepTestPair machines;
    CLockstep& host = *machines.host;
    CLockstep& client = *machines.client;
    host.SetPlayerName(kHostName);
    host.SetInterval(0);
    client.SetPlayerName(u"Oru");
    client.SetLevelHashes({ComputeLevelHash(u"pack-id", u"level-id", 24301)});
    clock = 1000;
    host.Host(8, u"pack-id", u"level-id", 4242, false, clock);
    client.Join(machines.hostLink->GetAddress(), clock);
    PumpUntilStarted(host, client, clock);
    CheckFlag("a session to pause", client.GetState() == 2, 1);
    LockstepTestMachine w1, w2;
    w1.Build(catalogue, host, host.GetSeed(), 0);
    w2.Build(catalogue, client, client.GetSeed(), 1);
    // No key listener is attached here, so these two inputs are set once and not changed again by
    // the pause checks.
    host.SetLocalInput(4);
    client.SetLocalInput(6);
    PauseRig rig{catalogue, clock, host, client, w1, w2};
    const auto never = [] { return false; };

    rig.RunBothToStep(40);
    CheckFlag("forty steps in, alike", host.GetStep() == 40 && client.GetStep() == 40 && rig.Alike(), 1);
    CheckFlag("and nothing is paused", host.IsPaused() || client.IsPaused(), 0);
    host.SetPaused(true);
    // The pause word holds a seat, 0 for the host and 1 for the client. It is also 0 when nobody
    // has paused, so it says something only together with IsPaused.
    CheckFlag("the host pausing is paused at once, by the host", host.IsPaused() && host.GetPauseWord() == 0, 1);
    const int p1 = rig.PollSessions(20, [&] { return client.IsPaused(); });
    CheckFlag("and the client hears it within a few polls, naming the host",
              client.IsPaused() && client.GetPauseWord() == 0, 1);
    // Taken before the long pause so that it can be shown to add no stalls: 250 polls of 4 ms are
    // the one second the checks speak of.
    const uint32_t stallsH = host.GetStallCount(), stallsC = client.GetStallCount();
    rig.PollSessions(250, never);
    CheckFlag("a second later both still stand paused", host.IsPaused() && client.IsPaused(), 1);
    CheckFlag("with no step run", host.GetStep() == 40 && client.GetStep() == 40, 1);
    CheckFlag("and no wait counted", host.GetStallCount() == stallsH && client.GetStallCount() == stallsC &&
                                         !host.IsWaiting() && !client.IsWaiting(),
              1);
    CheckFlag("and nothing on the HUD, which the menu says instead",
              host.GetStatusText(clock).IsEmpty() && client.GetStatusText(clock).IsEmpty(), 1);
    // Either side may end a pause, whoever began it, and the word then names the one who resumed,
    // here 1.
    client.SetPaused(false);
    rig.PollSessions(3, never);
    CheckFlag("the client resuming resumes both, and both say who",
              !host.IsPaused() && !client.IsPaused() && host.GetPauseWord() == 1 && client.GetPauseWord() == 1, 1);
    rig.RunBothToStep(80);
    CheckFlag("and the run goes on to the same world", host.GetStep() == 80 && client.GetStep() == 80 && rig.Alike() &&
                                                           host.GetDesyncStep() < 0 && client.GetDesyncStep() < 0,
              1);

    machines.hub->SetLoss(0.5, 7);
    // The drop count is read before and after this stretch, so the report line shows only the
    // packets lost while the pause and the resume were on their way.
    const uint32_t d0 = machines.hub->GetDroppedCount();
    client.SetPaused(true);
    const int p2 = rig.PollSessions(100, [&] { return host.IsPaused(); });
    CheckFlag("a pause through a link losing half its packets still arrives",
              host.IsPaused() && host.GetPauseWord() == 1, 1);
    host.SetPaused(false);
    const int p3 = rig.PollSessions(100, [&] { return !client.IsPaused(); });
    CheckFlag("and so does the resume", !client.IsPaused() && !host.IsPaused(), 1);
    const uint32_t d1 = machines.hub->GetDroppedCount();
    machines.hub->SetLoss(0, 7);
    rig.RunBothToStep(120);
    CheckFlag("and the world is still one world", host.GetStep() == 120 && client.GetStep() == 120 && rig.Alike(), 1);

    const uint16_t clientPort = static_cast<uint16_t>(machines.clientLink->GetLocalPort());
    machines.hub->SetPathCut(clientPort, 7777, true);
    // Only the host's world advances, so it uses up the client inputs it already holds and then
    // has to wait. The client is still ticked, to show that the cut and not silence on its side
    // stops the host.
    for (int i = 0; i < 400 && !host.IsWaiting(); ++i) {
        clock += 4;
        host.Tick(clock);
        w1.Advance(catalogue);
        client.Tick(clock);
    }
    CheckFlag("the client cut off, the host waits on it", host.IsWaiting() && host.GetWaitedPlayer() == 1, 1);
    // Pausing while the path is cut leaves the two sides disagreeing for a while; the host may
    // learn of it only once the link is back.
    client.SetPaused(true);
    rig.PollSessions(10, never);
    CheckFlag("the client's pause cannot reach it", host.IsPaused(), 0);
    machines.hub->SetPathCut(clientPort, 7777, false);
    rig.PollSessions(20, [&] { return host.IsPaused(); });
    CheckFlag("the link back, the host hears the pause", host.IsPaused() && host.GetPauseWord() == 1, 1);
    CheckFlag("and the wait is over: a wait during a pause is not a wait", host.IsWaiting(), 0);

    host.SetPaused(false);
    rig.PollSessions(3, never);
    rig.RunBothToStep(200);
    CheckFlag("resumed, both reach step 200 with one world", host.GetStep() == 200 && client.GetStep() == 200 &&
                                                                 rig.Alike() && host.GetDesyncStep() < 0 &&
                                                                 client.GetDesyncStep() < 0,
              1);

    // Only the client is marked, which shows that the refusal belongs to the machine that is
    // decided and not to the session as a whole.
    client.MarkDecided();
    client.SetPaused(true);
    rig.PollSessions(3, never);
    CheckFlag("a decided run refuses a pause", host.IsPaused() || client.IsPaused(), 0);
    host.SetPaused(true);
    rig.PollSessions(3, never);
    CheckFlag("the undecided machine may still pause its own", host.IsPaused() && host.GetPauseWord() == 0, 1);
    CheckFlag("which the decided one carries and does not act on", client.GetPauseWord() == 0 && !client.IsPaused(), 1);

    // The worlds are detached while both sessions still exist and before either one leaves the
    // run.
    w1.Detach(host);
    w2.Detach(client);
    // The host is still paused by its own request from the check above, so this shows that a
    // quitting peer clears the pause as well.
    client.BackToLobby(true);
    TickBoth(host, client, clock, 5);
    CheckFlag("the other machine quitting ends the pause with the run",
              host.HasQuitter() && host.HasRunEnded() && !host.IsPaused(), 1);
    host.BackToLobby(false);
    TickBoth(host, client, clock, 40);
    CheckFlag("and back in the lobby nothing is paused and nobody is named",
              !host.IsPaused() && !client.IsPaused() && host.GetPauseWord() == 0 && client.GetPauseWord() == 0 &&
                  host.GetState() == 1 && client.GetState() == 1,
              1);
    ReportPrintf("       pause: heard in %d poll(s) over a clean link; %d and the resume %d through one that dropped %d "
                 "packets\n",
                 p1, p2, p3, static_cast<int>(d1 - d0));
    host.LeaveSession();
    client.LeaveSession();
}

struct TwoMachineResult {
    int32_t hostStep = 0, clientStep = 0;
    bool worldsEqual = false;
    uint32_t hostHash = 0, clientHash = 0;
    // -1 means none, because step 0 and player 0 are real values.
    int32_t hostDesync = -1, hostNamed = -1, clientDesync = -1, clientNamed = -1;
    int32_t hostStalls = 0, clientStalls = 0;
    // Counts only steps after the countdown; the steps inside it are judged by a looser rule and
    // go to brokeCountdown.
    int32_t notAsPressed = 0;
    bool hudNamed = false;
    uint32_t dropped = 0, sent = 0;
    bool clientTold = false, hostNoticedLeave = false;
    uint32_t longestWait = 0;
    int32_t hostDelay = 0, clientDelay = 0;
    uint32_t hostTrip = 0, clientTrip = 0;
    bool sameLobby = false, hostKnewLevels = false;
    int32_t brokeCountdown = 0;
};

// Plays one whole session, from lobby to leaving, and returns what was seen for the caller to
// judge. perturbStep and countdown are in steps, but cutFrom and cutTo are passes of the 4 ms
// loop, with -1 for no cut. A delay of 0 leaves the choice to the session.
TwoMachineResult TwoMachineRun(Catalogue* catalogue, const char* name, double loss, double reorder,
                               int32_t perturbStep, int32_t cutFrom, int32_t cutTo, int32_t steps, int32_t delay,
                               int32_t countdown) {
    TwoMachineResult r;
    uint32_t clock = 1000;
    LockstepTestPair machines;
    machines.hub->dropProbability = loss;
    machines.hub->reorderProbability = reorder;
    CLockstep& host = *machines.host;
    CLockstep& client = *machines.client;
    const uint32_t a = ComputeLevelHash(u"pack-id", u"level-id", 24301);
    const uint32_t b = ComputeLevelHash(u"pack-id", u"another-level", 24301);
    // The client announces a and b but not x, so the host's list can be tested for what it must
    // lack as well as for what it must hold.
    const uint32_t x = ComputeLevelHash(u"pack-id", u"a-level-the-client-lacks", 24301);
    client.SetLevelHashes({a, b});
    host.SetPlayerName(kHostName);
    host.SetInterval(countdown);
    client.SetPlayerName(u"Oru");
    host.Host(8, u"pack-id", u"level-id", 4242, false, clock);
    client.Join(machines.hostLink->GetAddress(), clock);
    if (delay > 0) host.SetInputDelay(delay);
    const uint32_t lobbyBegan = clock;
    for (int i = 0; i < 200 && client.GetState() != 2; ++i) {
        clock += 10;
        host.Tick(clock);
        if (host.GetState() == 1 && host.GetPeerCount() > 0 && host.HasLevel() &&
            (host.GetPeerCount() == 1 || host.AllPeersReady() || clock - lobbyBegan >= 2000))
            host.StartRound(clock);
        client.Tick(clock);
        // The client can only be ready for a level it has been told of, and the flag is raised
        // once.
        if (client.HasLevel() && !client.IsReady()) client.SetReady(true);
    }
    r.clientTold = client.GetState() == 2 && client.GetOwnSeat() == 1 && client.GetPlayerCount() == 2 &&
                   client.GetSeed() == 4242 && client.GetLevelText() == u"level-id" &&
                   client.GetPackText() == u"pack-id";
    r.sameLobby = true;
    for (CLockstep* s : {&host, &client})
        r.sameLobby = r.sameLobby && s->GetSeatName(0) == kHostName && s->GetSeatName(1) == u"Oru" &&
                      s->IsSeatReady(0) && s->IsSeatReady(1) && s->GetSeatCount() == 2;
    r.sameLobby = r.sameLobby && client.GetLevelText() == u"level-id";
    // With no peer the result keeps its false, so the check fails instead of reading past the end
    // of an empty list.
    if (!host.GetPeers().empty()) {
        const std::vector<uint32_t>& known = host.GetPeers()[0].levelHashes;
        const auto has = [&known](uint32_t h) { return std::find(known.begin(), known.end(), h) != known.end(); };
        r.hostKnewLevels = has(a) && has(b) && !has(x);
    }
    r.hostDelay = host.GetInputDelay();
    r.clientDelay = client.GetInputDelay();
    r.hostTrip = host.GetLargestRoundTrip();
    r.clientTrip = client.GetLargestRoundTrip();

    LockstepTestMachine w1, w2;
    w1.Build(catalogue, host, 4242, 0);
    w2.Build(catalogue, client, 4242, 1);
    std::vector<int32_t> recorded;
    Keys hostKeys(host, w1.roster, 0, HostScript, &recorded);
    Keys clientKeys(client, w2.roster, 1, ClientScript, nullptr);
    w1.world.AddStepListener(&hostKeys);
    w2.world.AddStepListener(&clientKeys);
    // The listeners set a key only when a step runs, so the key for the start has to be set by
    // hand.
    host.SetLocalInput(HostScript(0));
    client.SetLocalInput(ClientScript(0));
    bool perturbed = false;
    const uint16_t clientPort = static_cast<uint16_t>(machines.clientLink->GetLocalPort());
    for (int32_t t = 0; t < 40000 && (host.GetStep() < steps || client.GetStep() < steps); ++t) {
        clock += 4;
        machines.hub->SetPathCut(clientPort, 7777, cutFrom <= t && t < cutTo);
        host.Tick(clock);
        if (host.GetStep() < steps) w1.Advance(catalogue);
        // Moves the host's ship in the client's world alone, between the host's turn and the
        // client's. The flag is needed because the client's world can stand on the same step for
        // several passes, and the shift must happen once.
        if (perturbStep >= 0 && !perturbed && static_cast<int32_t>(w2.world.GetStep()) == perturbStep) {
            if (CShipSprite* ship = w2.roster.Seat(0).ship) ship->x += 0.001;
            perturbed = true;
        }
        client.Tick(clock);
        if (client.GetStep() < steps) w2.Advance(catalogue);
        // The compared text is 20 characters long, so whatever follows it is ignored. Players are
        // shown counting from one, which makes seat 1 player 2.
        if (host.IsWaiting() && host.GetStatusText(clock).View().substr(0, 20) == u"WAITING FOR PLAYER 2") r.hudNamed = true;
    }
    // The path must be open again before the client leaves below, or the host could not hear of
    // it.
    machines.hub->SetPathCut(clientPort, 7777, false);
    r.hostStep = host.GetStep();
    r.clientStep = client.GetStep();
    r.hostHash = w1.Hash();
    r.clientHash = w2.Hash();
    r.worldsEqual = SameShips(w1, w2);
    r.hostDesync = host.GetDesyncStep();
    r.hostNamed = host.GetDesyncPlayer();
    r.clientDesync = client.GetDesyncStep();
    r.clientNamed = client.GetDesyncPlayer();
    r.hostStalls = static_cast<int32_t>(host.GetStallCount());
    r.clientStalls = static_cast<int32_t>(client.GetStallCount());
    r.longestWait = host.GetLongestWait();
    r.dropped = machines.hub->dropped;
    r.sent = machines.hub->sent;
    const int32_t hostDelay = host.GetInputDelay();
    for (int32_t i = 0; i < static_cast<int32_t>(recorded.size()); ++i) {
        // With a delay of 3 the first three entries must be 0, entry 3 is HostScript(0) = 4, and
        // the change to 6 at script step 60 shows up in entry 63.
        const int32_t want = i < hostDelay ? 0 : HostScript(i - hostDelay);
        const int32_t got = recorded[static_cast<std::size_t>(i)];
        if (i < countdown) {
            // During the countdown bits 4 and 8 have to be off while the turns still match. Where
            // the script wants 6, the ship must have taken 2.
            if ((got & 12) != 0 || (got & 3) != (want & 3)) ++r.brokeCountdown;
        } else if (got != want) {
            ++r.notAsPressed;
        }
    }
    client.LeaveSession();
    for (int i = 1; i <= 5; ++i) host.Tick(clock + 10 * i);
    r.hostNoticedLeave = host.GetQuitter() == 1;
    // The listeners were declared after the machines and are destroyed before them, so they are
    // removed first to leave no world with a dangling pointer.
    w1.world.RemoveStepListener(&hostKeys);
    w2.world.RemoveStepListener(&clientKeys);
    w1.Detach(host);
    w2.Detach(client);
    ReportPrintf("       %s: host %d steps, client %d, %d/%d packets dropped, stalls %d/%d, longest wait %lums, hashes "
                 "%08X/%08X, delay %d/%d, round trip %lu/%lu ms\n",
                 name, r.hostStep, r.clientStep, static_cast<int32_t>(r.dropped), static_cast<int32_t>(r.sent),
                 r.hostStalls, r.clientStalls, r.longestWait, r.hostHash, r.clientHash, r.hostDelay, r.clientDelay,
                 r.hostTrip, r.clientTrip);
    return r;
}

void TwoMachineRuns(Catalogue* catalogue) {
    const TwoMachineResult clean = TwoMachineRun(catalogue, "clean", 0, 0, -1, -1, -1, 300, 0, 0);
    CheckFlag("the client is told the session: who it is, how many, the seed and the level", clean.clientTold, 1);
    CheckFlag("both machines run every step", clean.hostStep == 300 && clean.clientStep == 300, 1);
    CheckFlag("and end with the same world, to the bit", clean.worldsEqual && clean.hostHash == clean.clientHash, 1);
    CheckFlag("and neither reports a desync", clean.hostDesync < 0 && clean.clientDesync < 0, 1);
    CheckNear("the local input lands exactly the delay after it was pressed", clean.notAsPressed, 0, 0);
    CheckFlag("the host notices the client leave", clean.hostNoticedLeave, 1);
    CheckFlag("the round trip was measured by both sides", clean.hostTrip != 0 && clean.clientTrip != 0, 1);
    // The lobby loop ticks every 10 ms, so 30 allows three passes at most.
    CheckFlag("and is a lobby tick or two over the loopback", clean.hostTrip <= 30 && clean.clientTrip <= 30, 1);
    CheckFlag("so the delay chosen is the least, and the client learned it",
              clean.hostDelay == 3 && clean.clientDelay == 3, 1);
    CheckFlag("both machines saw the same lobby: names, who was ready, and the level", clean.sameLobby, 1);
    CheckFlag("and the host knew which levels the client had", clean.hostKnewLevels, 1);

    // 435 steps leave 60 after the countdown of 375. By then the script holds 4, one of the bits
    // held back until that point, so its arrival is tested too.
    const TwoMachineResult countdown = TwoMachineRun(catalogue, "countdown", 0, 0, -1, -1, -1, 435, 0, 375);
    CheckNear("during the countdown no thrust or hook gets through, and turns do", countdown.brokeCountdown, 0, 0);
    CheckNear("and after it every input lands as pressed", countdown.notAsPressed, 0, 0);
    CheckFlag("with both machines agreeing to the bit",
              countdown.worldsEqual && countdown.hostHash == countdown.clientHash, 1);

    const TwoMachineResult delay9 = TwoMachineRun(catalogue, "delay 9", 0, 0, -1, -1, -1, 300, 9, 0);
    CheckFlag("a delay the host sets reaches the client", delay9.hostDelay == 9 && delay9.clientDelay == 9, 1);
    CheckNear("and the local input lands exactly nine steps after it was pressed", delay9.notAsPressed, 0, 0);
    CheckFlag("with both machines agreeing to the bit", delay9.worldsEqual && delay9.hostHash == delay9.clientHash &&
                                                           delay9.hostStep == 300 && delay9.clientStep == 300,
              1);

    const TwoMachineResult lossy = TwoMachineRun(catalogue, "lossy", 0.25, 0.33, -1, -1, -1, 300, 0, 0);
    CheckFlag("with loss and reordering both machines still run every step",
              lossy.hostStep == 300 && lossy.clientStep == 300, 1);
    CheckFlag("and still agree to the bit", lossy.worldsEqual && lossy.hostHash == lossy.clientHash, 1);
    CheckFlag("with no desync reported", lossy.hostDesync < 0 && lossy.clientDesync < 0, 1);
    CheckFlag("and packets really were dropped", lossy.dropped >= 1, 1);

    // Passes 200 to 499 are cut, 300 times 4 ms or 1200 ms of silence, well above the 150 ms wait
    // the check asks for.
    const TwoMachineResult cut = TwoMachineRun(catalogue, "cut", 0, 0, -1, 200, 500, 300, 0, 0);
    CheckFlag("a machine whose peer goes quiet waits", cut.hostStalls >= 1 && cut.longestWait >= 150, 1);
    CheckFlag("and says which player it is waiting for", cut.hudNamed, 1);
    CheckFlag("and catches up when the peer is back", cut.hostStep == 300 && cut.clientStep == 300, 1);
    CheckFlag("agreeing to the bit", cut.worldsEqual && cut.hostHash == cut.clientHash, 1);

    // The shift is made when the client's world stands at step 150 and must be reported for step
    // 160, with no tolerance: earlier would be a false alarm, later a missed checkpoint.
    const TwoMachineResult perturbed = TwoMachineRun(catalogue, "perturbed", 0, 0, 150, -1, -1, 300, 0, 0);
    CheckFlag("a body moved a thousandth of a pixel on one machine is caught",
              perturbed.hostDesync >= 0 && perturbed.clientDesync >= 0, 1);
    CheckNear("by the host, at the next checkpoint", perturbed.hostDesync, 160, 0);
    CheckNear("and by the client, at the same one", perturbed.clientDesync, 160, 0);
    CheckFlag("each naming the other", perturbed.hostNamed == 1 && perturbed.clientNamed == 0, 1);
    CheckFlag("and the run goes on regardless", perturbed.hostStep == 300 && perturbed.clientStep == 300, 1);
    // A desync is reported and not repaired, so the difference has to be there still at the end.
    CheckFlag("with the worlds now different", !perturbed.worldsEqual, 1);
}

}  // namespace

// The pause checks set the caller's clock to 1000 and leave it advanced; the runs after them use a
// clock of their own.
void RunLockstepPauseAndRuns(Catalogue* catalogue, uint32_t& clock) {
    PauseChecks(catalogue, clock);
    TwoMachineRuns(catalogue);
}

void RunLockstepUdpCheck() {
    auto a = std::make_unique<CUdpLink>();
    auto b = std::make_unique<CUdpLink>();
    CTString error;
    // Port 0 lets the system choose a free port. If the first open fails the second isn't tried,
    // so the error text is that of the one that failed.
    const bool opened = a->Open(0, error) && b->Open(0, error);
    if (!CheckFlag("two UDP sockets open on any port", opened, 1)) {
        ReportPrintf("       %S\n", error.c_str());
        return;
    }
    const NetAddress to{kLoopbackIp, static_cast<uint16_t>(b->GetLocalPort())};
    CheckFlag("one sends a datagram to the other", a->Send(to, "ping", 4), 1);
    uint8_t buffer[16] = {};
    NetAddress from;
    int length = 0;
    // A datagram need not have arrived when Send returns, so the receive is repeated until it
    // gives something other than 0. A negative result ends the wait too and then fails the length
    // check.
    WaitUntil([&] { return (length = b->Receive(&from, buffer, sizeof buffer, nullptr)) != 0; });
    ReportPrintf("       a datagram from port %u to port %u: %d bytes\n", static_cast<unsigned>(a->GetLocalPort()),
                 static_cast<unsigned>(b->GetLocalPort()), length);
    CheckFlag("and the other receives it, from the sender's port",
              length == 4 && std::memcmp(buffer, "ping", 4) == 0 && from.port == a->GetLocalPort(), 1);
    CheckFlag("and nothing more", b->Receive(&from, buffer, sizeof buffer, nullptr) == 0, 1);
}
