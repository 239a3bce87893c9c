/*
 * Runs the lockstep networking against itself in one process: two sessions talk over loopback
 * links while the test moves their clock by hand. Packet coding, address parsing and the step gate
 * come first because they need no level; the world hash, the lobby and the rounds follow once the
 * level and its collision field are there. In a round, a session and its world are advanced in
 * turn until both machines stand at the same step, and the two world hashes are then compared. The
 * clock is passed along by reference and has to keep rising while a pair of sessions lives.
 */
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "content/Catalogue.h"
#include "diagnostics/LockstepTestMachines.h"
#include "diagnostics/SelfTestFixtures.h"
#include "diagnostics/SelfTestReport.h"
#include "net/LockstepWire.h"
#include "net/LoopbackHub.h"
#include "net/NetAddress.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/WorldSound.h"

namespace {

// A gate the test opens and shuts by hand. It counts refused questions as well as granted ones,
// which shows that a held world keeps asking.
class Gate : public IStepGate {
public:
    bool open = false;
    int32_t calls = 0;
    int32_t MayStep(uint32_t) override {
        ++calls;
        return open ? 1 : 0;
    }
};

class Ear : public IStepListener {
public:
    int32_t calls = 0;
    void OnStep(World*) override { ++calls; }
};

// Encodes two entries of unequal length, 16 inputs and 6, and decodes them again. Sizes and values
// differ between the entries, so a decoder that used a fixed stride or mixed them up would fail
// the field comparison.
void PacketCodec() {
    LockstepHeader header;
    header.session = 77;
    header.type = kLockstepStep;
    header.seat = 1;
    StepEntry entries[2];
    entries[0].seat = 0;
    entries[0].newest = 40;
    entries[0].count = 16;
    entries[0].hashStep = 32;
    entries[0].hash = 0xdeadbeef;
    for (int i = 0; i < 16; ++i) entries[0].inputs[i] = static_cast<uint8_t>(3 * i);
    entries[1].seat = 3;
    entries[1].newest = 5;
    entries[1].count = 6;
    entries[1].hashStep = 0;
    entries[1].hash = 0;
    for (int i = 0; i < 6; ++i) entries[1].inputs[i] = static_cast<uint8_t>(9 - i);
    // One byte more than the 1200 allowed for below, so that a packet of full size could still
    // have a byte appended.
    uint8_t buffer[1201] = {};
    const int len = EncodeStepPacket(header, 0, 0, StepPause{7, 1, 2}, entries, 2, buffer);
    LockstepHeader got;
    StepPause pause;
    StepEntry decoded[8];
    int count = 0;
    const bool decodes = DecodeStepPacket(buffer, len, got, pause, decoded, count);
    CheckFlag("an input packet encodes", len >= 1, 1);
    // 22 bytes of header, 2 x 14 for the entries and 16 + 6 inputs make 72; the pause and the
    // count take the remaining 5.
    CheckNear("to a header, the pause, a count, and fourteen bytes plus the inputs per entry", len, 77, 0);
    CheckNear("and the header is twenty-two bytes: magic, version, session, type, from, sent, echo and held",
              kLockstepHeaderBytes, 22, 0);
    CheckFlag("and decodes", decodes && count == 2, 1);
    CheckFlag("with the header intact",
              decodes && got.session == 77 && got.seat == 1 && got.type == 3 && std::memcmp(buffer, "FYQ1", 4) == 0, 1);
    CheckFlag("and the pause: its number, its state and who", pause.sequence == 7 && pause.paused == 1 && pause.seat == 2,
              1);
    // Starts false unless two entries came out, since there is nothing to compare otherwise.
    // Inputs are compared up to count because the rest of the array was not filled here.
    bool same = count == 2;
    for (int i = 0; same && i < 2; ++i)
        same = decoded[i].seat == entries[i].seat && decoded[i].newest == entries[i].newest &&
               decoded[i].count == entries[i].count && decoded[i].hashStep == entries[i].hashStep &&
               decoded[i].hash == entries[i].hash &&
               std::memcmp(decoded[i].inputs, entries[i].inputs, entries[i].count) == 0;
    CheckFlag("and every field of every entry", same, 1);
    // The refused packets are decoded into the same variables, so the checks on the good packet
    // have to stay above this line.
    CheckFlag("a packet cut short is refused", DecodeStepPacket(buffer, len - 3, got, pause, decoded, count), 0);
    bool longer = false;
    if (len <= 1200) {
        buffer[len] = 0;
        longer = DecodeStepPacket(buffer, len + 1, got, pause, decoded, count);
    }
    CheckFlag("and one with a byte too many", longer, 0);
}

void Addresses() {
    NetAddress address;
    bool ok = ParseNetAddress(u"192.168.1.5:7777", &address);
    CheckFlag("an address parses", ok && address.ip == 0xC0A80105 && address.port == 7777, 1);
    // Reset before the next parse: the texts share port 7777, so a value left over could otherwise
    // pass for a fresh one.
    address = NetAddress();
    ok = ParseNetAddress(u":7777", &address);
    CheckFlag(":port is this machine", ok && address.ip == kLoopbackIp && address.port == 7777, 1);
    address = NetAddress();
    CheckFlag("and a port alone is not an address", ParseNetAddress(u"7777", &address), 0);
}

// Holds a world behind a shut gate, then opens it and counts what runs. Gate and listeners are
// kept as base pointers, as the world takes them, and cast back to read their counters.
void GateAndListeners() {
    auto* world = new World;
    world->ResetClock();
    IStepGate* gateBase = new Gate;
    IStepListener* earA = new Ear;
    IStepListener* earB = new Ear;
    auto& gate = static_cast<Gate&>(*gateBase);
    world->SetStepGate(gateBase);
    world->SetStepListener(earA);
    world->AddStepListener(earB);
    // 320 ms of frames are offered, enough for forty 8 ms steps, and with the gate shut the step
    // number must stay 0.
    for (int i = 0; i < 20; ++i) world->Advance(16.0, nullptr, nullptr);
    CheckNear("a refused step does not run", world->GetStep(), 0, 0);
    CheckFlag("and the gate was asked each time there was time for one", gate.calls >= 20, 1);
    gate.open = true;
    // No new time is added, so the step that runs is the one held back. Running the whole wait at
    // once would make the world jump.
    world->Advance(0.0, nullptr, nullptr);
    CheckNear("when the wait ends ONE held step runs, not the whole wait", world->GetStepsThisFrame(), 1, 0);
    const int32_t a = static_cast<Ear*>(earA)->calls;
    CheckNear("both listeners heard it", a + static_cast<Ear*>(earB)->calls, 2, 0);
    world->RemoveStepListener(earA);
    // 8 ms is one further step: the removed listener stays at 1 and the other goes to 2.
    world->Advance(8.0, nullptr, nullptr);
    CheckFlag("and a removed one hears no more",
              static_cast<Ear*>(earA)->calls == 1 && static_cast<Ear*>(earB)->calls == 2, 1);
    world->SetStepGate(nullptr);
    world->SetStepListener(nullptr);
    delete gateBase;
    delete earA;
    delete earB;
    delete world;
}

// Builds the same two-seat world twice and compares hashes. The worlds live in the inner block, so
// the numbers are taken out before they are destroyed.
void WorldHash(Catalogue* catalogue) {
    uint32_t h1 = 0, h2 = 0, moved = 0, back = 0, reseeded = 0;
    std::size_t bodies = 0;
    {
        World w1, w2;
        w1.ResetClock();
        w2.ResetClock();
        RunRoster r1, r2;
        BuildRunWorld(&w1, catalogue, 2, r1);
        BuildRunWorld(&w2, catalogue, 2, r2);
        h1 = w1.Hash(5);
        h2 = w2.Hash(5);
        ReportPrintf("       two worlds spawned alike hash %08X and %08X\n", h1, h2);
        // If seat 0 has no ship, moved and back stay 0 and the "put back" check shows it. The
        // shift is tiny because lockstep needs worlds equal to the bit, and a hash that rounded
        // positions would hide the start of a drift.
        if (CShipSprite* ship = r2.Seat(0).ship) {
            ship->x += 1e-6;
            moved = w2.Hash(5);
            ship->x -= 1e-6;
            back = w2.Hash(5);
        }
        // Taken from the first world, which was not touched, so the seed is the one thing that
        // differs from h1.
        reseeded = w1.Hash(6);
        std::vector<WorldSnapshotEntry> snapshot;
        w1.Snapshot(snapshot);
        bodies = snapshot.size();
    }
    CheckFlag("two worlds alike hash alike", h1 == h2, 1);
    CheckFlag("a body a millionth of a pixel off does not", moved != h1, 1);
    CheckFlag("and put back, it does again", back == h1, 1);
    CheckFlag("a different seed is a different world", reseeded != h1, 1);
    CheckNear("a snapshot holds every body", static_cast<double>(bodies), 4, 0);
}

// The expected values fit one step per 8 ms of round trip plus one, held between 3 and 16: 40 / 8
// + 1 = 6 and 80 / 8 + 1 = 11, while 1000 would give 126 and is cut to 16.
void InputDelays() {
    CheckNear("no round trip asks for the least delay", InputDelayForRoundTrip(0), 3, 0);
    CheckNear("16ms asks for the least too", InputDelayForRoundTrip(16), 3, 0);
    CheckNear("a 40ms round trip asks for six steps", InputDelayForRoundTrip(40), 6, 0);
    CheckNear("80ms, eleven", InputDelayForRoundTrip(80), 11, 0);
    CheckNear("and a second is capped at the most", InputDelayForRoundTrip(1000), 16, 0);
}

// Walks the lobby in the order its conditions build on each other: a peer, a level, readiness,
// then permission to start. A change is followed by 40 ticks of 10 ms on both sides, because the
// other machine learns of it by packets that move when the sessions tick.
void FirstLobby() {
    uint32_t clock = 1000;
    LockstepTestPair machines;
    auto& host = machines.host;
    auto& client = machines.client;
    host->SetPlayerName(kHostName);
    client->SetPlayerName(u"Oru");
    host->Host(8, u"", u"", 1, false, clock);
    // StartRound is called when CanStart has said no, so a start that skipped the question would
    // be caught too.
    CheckFlag("a host with nobody here cannot start", host->CanStart(1000) || host->StartRound(1000), 0);
    client->Join(machines.hostLink->GetAddress(), clock);
    TickBoth(*host, *client, clock, 40);
    CheckFlag("the client is in the lobby by name",
              host->GetSeatName(1) == u"Oru" && client->GetSeatName(0) == kHostName, 1);
    CheckFlag("with no level chosen the host cannot start", host->CanStart(clock), 0);
    CheckFlag("and the client cannot be told there is one", client->HasLevel(), 0);
    host->SetLevel(u"pack-id", u"level-id", 0, "");
    TickBoth(*host, *client, clock, 40);
    CheckFlag("a chosen level reaches the client", client->HasLevel() && client->GetLevelText() == u"level-id", 1);
    CheckFlag("but nobody is ready, so no start", host->CanStart(clock) || host->AllPeersReady(), 0);
    client->SetReady(true);
    TickBoth(*host, *client, clock, 40);
    CheckFlag("ready reaches the host", host->AllPeersReady() && host->IsSeatReady(1), 1);
    CheckFlag("and the lobby shows it on both sides", client->IsSeatReady(1), 1);
    CheckFlag("now the host may start", host->CanStart(clock), 1);
    // The client said ready to the level it knew, so a new one must clear that on the host and in
    // the client's own flag, or a round could start on a level nobody agreed to.
    host->SetLevel(u"pack-id", u"another-level", 0, "");
    TickBoth(*host, *client, clock, 40);
    CheckFlag("changing the level unreadies everyone", !host->AllPeersReady() && !client->IsReady(), 1);
    host->LeaveSession();
    client->LeaveSession();
}

// What one round left behind. The fields from hostRanOnTo down are filled when the round is run on
// after its decision; otherwise they keep these defaults, where a desync step of -1 stands for
// none.
struct RoundPair {
    int32_t hostStep = 0;
    int32_t clientStep = 0;
    bool alike = false;
    int32_t hostRanOnTo = 0;
    bool hostWaiting = false;
    int32_t hostDesync = -1;
    int32_t stallsAdded = 0;
};

// Plays forty steps of an agreed round on two worlds and reports how they compare. Both sessions
// must have started, since the worlds are built from the seeds they hold. With decide the host
// then plays on alone; with quit the client leaves the run at the end.
RoundPair RunRoundPair(CLockstep& host, CLockstep& client, Catalogue* catalogue, uint32_t& clock, bool quit,
                       bool decide) {
    RoundPair result;
    LockstepTestMachine h, c;
    h.Build(catalogue, host, host.GetSeed(), 0);
    c.Build(catalogue, client, client.GetSeed(), 1);
    // Unequal inputs matter: with equal ones, a machine that fed its own input to both seats would
    // still match the other.
    host.SetLocalInput(4);
    client.SetLocalInput(6);
    // A machine at step 40 is no longer advanced, so both hashes are taken at the same step, but
    // its session goes on ticking so that the one behind still gets its inputs. The bound of 4000
    // passes, 16 seconds of test clock, ends the loop if progress stops.
    for (int i = 0; i < 4000 && (host.GetStep() < 40 || client.GetStep() < 40); ++i) {
        clock += 4;
        host.Tick(clock);
        if (host.GetStep() < 40) h.Advance(catalogue);
        client.Tick(clock);
        if (client.GetStep() < 40) c.Advance(catalogue);
    }
    result.hostStep = host.GetStep();
    result.clientStep = client.GetStep();
    result.alike = h.Hash() == c.Hash();
    if (decide) {
        host.MarkDecided();
        client.MarkDecided();
        // Stalls from the first forty steps are left out by taking the count here as the starting
        // point.
        const uint32_t stalls = host.GetStallCount();
        // The client is neither ticked nor advanced in this loop, so the host has to get from 40
        // to 60 without hearing from it.
        for (int i = 0; i < 400 && host.GetStep() < 60; ++i) {
            clock += 4;
            host.Tick(clock);
            h.Advance(catalogue);
        }
        result.hostRanOnTo = host.GetStep();
        result.hostWaiting = host.IsWaiting();
        result.hostDesync = host.GetDesyncStep();
        result.stallsAdded = static_cast<int32_t>(host.GetStallCount() - stalls);
    }
    // The sessions belong to the caller and outlive both worlds, so they are detached before h and
    // c go.
    h.Detach(host);
    c.Detach(client);
    if (quit) {
        // The host must listen to hear the quit: both tick.
        client.BackToLobby(true);
        for (int i = 0; i < 5; ++i) {
            clock += 10;
            client.Tick(clock);
            host.Tick(clock);
        }
    }
    return result;
}

// Takes one host through two rounds, then through the ways a seat empties: a quit, silence, a
// client leaving and the host leaving. The same host serves throughout, so state left over from
// one part would show in a later one.
void TwoRounds(Catalogue* catalogue, uint32_t& clock) {
    clock = 1000;
    const std::vector<uint32_t> levels = {ComputeLevelHash(u"pack-id", u"level-id", 24301)};
    LockstepTestPair machines;
    auto& host = machines.host;
    auto& client = machines.client;
    client->SetLevelHashes(levels);
    host->SetPlayerName(kHostName);
    host->SetInterval(0);
    client->SetPlayerName(u"Oru");
    host->Host(8, u"pack-id", u"level-id", 4242, false, clock);
    client->Join(machines.hostLink->GetAddress(), clock);

    CheckFlag("round one: the lobby agrees a session", PumpUntilStarted(*host, *client, clock), 1);
    const uint16_t r1 = host->GetRound();
    const RoundPair first = RunRoundPair(*host, *client, catalogue, clock, false, true);
    CheckFlag("and forty steps run alike", first.hostStep == 40 && first.clientStep == 40 && first.alike, 1);
    CheckFlag("the run decided, the host runs its result on without the client",
              first.hostRanOnTo == 60 && !first.hostWaiting && first.stallsAdded == 0, 1);
    CheckFlag("and reports no desync for a world it no longer checks", first.hostDesync < 0, 1);
    ReportPrintf("       decided at 40, the host ran on to %d with the client silent, %d stall(s), desync %d\n",
                 first.hostRanOnTo, first.stallsAdded, first.hostDesync);
    host->BackToLobby(false);
    client->BackToLobby(false);
    // State 1 is the lobby; an agreed round is state 2.
    CheckFlag("the run over, both machines are back in the lobby", host->GetState() == 1 && client->GetState() == 1, 1);
    TickBoth(*host, *client, clock, 40);
    CheckFlag("with everyone still in it and the level still chosen",
              host->GetSeatCount() == 2 && client->GetSeatCount() == 2 && host->GetSeatName(1) == u"Oru" &&
                  client->GetSeatName(0) == kHostName && client->HasLevel() && client->GetLevelText() == u"level-id",
              1);
    CheckFlag("and nobody ready: a new run is a new question",
              !host->AllPeersReady() && !client->IsReady() && !host->IsSeatReady(1) && !client->IsSeatReady(1), 1);
    CheckFlag("so the host cannot start it yet", host->CanStart(clock), 0);
    CheckFlag("the run's count is back at nought on both", host->GetStep() == 0 && client->GetStep() == 0, 1);
    CheckFlag("and the client knows which row it is", client->GetOwnSeat() == 1, 1);

    CheckFlag("round two: ready again, and the host starts again", PumpUntilStarted(*host, *client, clock), 1);
    CheckFlag("as the next round, on both machines", host->GetRound() == r1 + 1 && client->GetRound() == r1 + 1, 1);
    // 4242 is the seed the host was opened with, so seeing it again would mean round two had not
    // drawn a new one.
    CheckFlag("with a seed of its own, agreed", client->GetSeed() != 4242 && client->GetSeed() == host->GetSeed(), 1);
    const RoundPair second = RunRoundPair(*host, *client, catalogue, clock, true, false);
    CheckFlag("and it runs in lockstep to the bit as the first did",
              second.hostStep == 40 && second.clientStep == 40 && second.alike, 1);
    // Seats count from 0 and players from 1, so quitter 1 is shown as PLAYER 2.
    CheckFlag("a client quitting the run is noticed by the host, by name", host->HasQuitter() && host->GetQuitter() == 1,
              1);
    CheckFlag("and as a quit, not as having left",
              host->HasRunEnded() && host->GetStatusText(clock) == u"PLAYER 2 QUIT", 1);
    // The client went back to the lobby when it quit, so the host is the one left to bring back.
    host->BackToLobby(false);
    TickBoth(*host, *client, clock, 40);
    CheckFlag("and both are back in the lobby with the quitter still in its seat",
              host->GetState() == 1 && client->GetState() == 1 && host->GetSeatCount() == 2 &&
                  client->GetSeatCount() == 2 && !host->HasQuitter(),
              1);
    // Seven seconds pass on the host alone. The client is not ticked and so sends nothing, and
    // being dropped for that must not count as quitting.
    for (int i = 0; i < 70; ++i) host->Tick(clock += 100);
    CheckFlag("a client that falls silent is dropped from the lobby", host->GetSeatCount() == 1 && !host->HasQuitter(),
              1);
    client->LeaveSession();

    // Link first, session second: locals are destroyed in reverse, so the session goes before its
    // link, and both go before the hub in machines.
    auto newcomerLink = std::make_unique<CLoopbackLink>(*machines.hub, 0);
    auto newcomer = std::make_unique<CLockstep>(newcomerLink.get());
    newcomer->SetPlayerName(u"Carol");
    newcomer->SetLevelHashes(levels);
    newcomer->Join(machines.hostLink->GetAddress(), clock);
    TickBoth(*host, *newcomer, clock, 40);
    CheckFlag("a newcomer takes the seat as player 2, and is told so in the lobby",
              host->GetSeatName(1) == u"Carol" && newcomer->GetSeatCount() == 2 && newcomer->GetOwnSeat() == 1, 1);
    newcomer->LeaveSession();
    // 50 ms is far short of the seven seconds of silence above, so a seat freed this soon is freed
    // by the leaving itself.
    for (int i = 0; i < 5; ++i) host->Tick(clock += 10);
    CheckFlag("a client leaving the lobby is out of it at once", host->GetSeatCount() == 1 && !host->HasQuitter(), 1);

    auto anotherLink = std::make_unique<CLoopbackLink>(*machines.hub, 0);
    auto another = std::make_unique<CLockstep>(anotherLink.get());
    another->SetPlayerName(u"Dave");
    another->SetLevelHashes(levels);
    another->Join(machines.hostLink->GetAddress(), clock);
    TickBoth(*host, *another, clock, 40);
    CheckFlag("another joins", host->GetSeatCount() == 2 && another->GetSeatCount() == 2, 1);
    host->LeaveSession();
    for (int i = 0; i < 5; ++i) another->Tick(clock += 10);
    // State 4 is what a client is left in once its host has gone.
    CheckFlag("and the host leaving ends the client's session, in the lobby too", another->GetState() == 4, 1);
}

}  // namespace

// The packet, address and gate checks and the UDP check run without a level; the part between them
// needs one. The sound output is taken away while the worlds run and put back at the end, and the
// atlas plane is released after the last world is done.
void RunLockstepTest() {
    ReportPrintf("\n30. lockstep: two machines, one world, and the check that says when they differ\n");
    PacketCodec();
    Addresses();
    GateAndListeners();
    bool loaded = false;
    std::unique_ptr<Catalogue> catalogue(ReloadSheetAndFirstLevel(loaded));
    IWorldSoundOutput* savedOutput = SetWorldSoundOutput(nullptr);
    uint32_t clock = 1000;
    // CheckFlag hands back whether the check held, so a field that fails to build is reported and
    // the checks that rest on it are skipped.
    if (loaded && CheckFlag("the level's field builds", BuildLevelCollisionField(catalogue.get(), PlaneMask()), 1)) {
        WorldHash(catalogue.get());
        InputDelays();
        FirstLobby();
        TwoRounds(catalogue.get(), clock);
        RunLockstepPauseAndRuns(catalogue.get(), clock);
    }
    RunLockstepUdpCheck();
    SetWorldSoundOutput(savedOutput);
    g_AtlasPlane().Release();
}
