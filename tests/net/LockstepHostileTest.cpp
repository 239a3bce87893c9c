// Every datagram that reaches a session is taken as hostile: one table of what may arrive, from
// whom and when, and what the session must (not) do with it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "net/LockstepPair.h"

namespace {

using nettest::Pair;

// Each stage stops the set-up at a later point: Joining before any tick has run, Seated after ten
// ticks, when the client has its seat, and Round once both worlds have run 20 steps. The same
// bytes can count at one stage and not at another: a REFUSED ends a joining client but is nothing
// to a seated one.
enum class Stage { Joining, Seated, Round };
enum class From { Host, Client, Stranger };
enum class To { Host, Client };

// Brings a real host and client to the wanted stage, then lets a test send bytes from one of three
// addresses and tick the receiver. Sessions judge a datagram by where it came from as well as by
// what it holds, so the host's and the client's ports each get a second link here to send from.
struct Scene {
    // Has to stay the first member: the links below are made from its hub, so it must be built
    // before them and destroyed after them.
    Pair pair;
    CLoopbackLink asHost{pair.hub, 7777};       // sends with the host's address
    CLoopbackLink stranger{pair.hub, 0};         // 50001
    std::unique_ptr<CLoopbackLink> asClient;     // sends with the client's address

    explicit Scene(Stage stage) {
        asClient = std::make_unique<CLoopbackLink>(pair.hub, pair.clientLink.GetLocalPort());
        pair.HostAndJoin();
        // Nothing has ticked yet, so the client has not read a LOBBY and a REFUSED can still end
        // it.
        if (stage == Stage::Joining) return;
        pair.Tick(10);
        if (stage == Stage::Seated) return;
        EXPECT_TRUE(pair.PumpUntilStarted());
        pair.Attach();
        // Gives the host a run of the client's inputs up to at least step 20, the floor that
        // several STEP cases check afterwards.
        EXPECT_TRUE(pair.RunBothTo(20));
    }
    ~Scene() { asClient.reset(); }
    // Fills in what a genuine datagram of the session would carry, so that a case which spoils one
    // field is dropped for that field and not for a wrong session or a stale time.
    LockstepHeader Header(uint8_t type) const {
        LockstepHeader header;
        header.session = pair.host->GetSession();
        header.type = type;
        header.sentAt = pair.clock;
        return header;
    }
    // Puts the bytes on the hub and ticks only the side they are meant for, 1 ms later. No world
    // is stepped here, so the round does not move on by itself between the datagram and the check.
    void Send(From from, To to, const std::vector<uint8_t>& bytes) {
        CLoopbackLink& link = from == From::Host ? asHost : from == From::Client ? *asClient : stranger;
        const NetAddress address = to == To::Host ? pair.hostLink.GetAddress() : pair.clientLink.GetAddress();
        // The hub refuses what a link may not send; a raw endpoint still gets the rest there.
        if (!bytes.empty() && bytes.size() <= 1200) link.Send(address, bytes.data(), static_cast<int>(bytes.size()));
        (to == To::Host ? pair.host : pair.client)->Tick(pair.clock += 1);
    }
};

// Writes a whole refusal into a roomy buffer and then cuts it to the length asked for: 18 bytes is
// all of it, 17 lacks the last one. The build it names equals the client's own, and the 18-byte
// case still expects the client to end.
std::vector<uint8_t> Refused(int length) {
    std::vector<uint8_t> bytes(1200);
    const uint32_t build[4] = {1, 1, 112, 0};
    EncodeRefused(kRefusedBuild, build, bytes.data());
    bytes.resize(static_cast<std::size_t>(length));
    return bytes;
}

// Builds a START in which each argument can be spoiled alone. The sound one is 163 bytes, 2
// players, seat 1, delay 3, interval 32, round 1; the cases step just outside it, such as seat 2
// of 2 players, where only 0 and 1 exist, or delay 17, one above the longest delay a host picks.
std::vector<uint8_t> Start(const Scene& s, int length, int players, int seat, int delay, int interval, int round,
                           uint16_t session = 0) {
    StartMessage start;
    start.players = players;
    start.seat = seat;
    start.delay = delay;
    start.interval = interval;
    start.round = static_cast<uint16_t>(round);
    start.seed = 77;
    start.pack = "pack-id";
    start.level = "level-id";
    // As the host writes it: echoing the client's last JOIN.
    LockstepHeader header = s.Header(kLockstepStart);
    if (!s.pair.host->GetPeers().empty()) header.echo = s.pair.host->GetPeers()[0].lastSentAt;
    // Nought can mean "keep the host's session" because a host never has session 0.
    if (session != 0) header.session = session;
    std::vector<uint8_t> bytes(1200);
    EncodeStart(header, start, bytes.data());
    bytes.resize(static_cast<std::size_t>(length));
    return bytes;
}

// Builds a LOBBY that differs from the true one in two visible places, the level and the name in
// seat 0. A test can then tell from either whether the client took it: seat 0 still reading Idrel
// means it did not. All of it is 493 bytes.
std::vector<uint8_t> Lobby(const Scene& s, int length, const char* level) {
    LobbyMessage lobby;
    lobby.seatCount = 2;
    lobby.levelChosen = true;
    lobby.yourSeat = 1;
    lobby.level = level;
    lobby.seats[0].name = "Mallory";
    std::vector<uint8_t> bytes(1200);
    EncodeLobby(s.Header(kLockstepLobby), lobby, bytes.data());
    bytes.resize(static_cast<std::size_t>(length));
    return bytes;
}

// Makes a datagram that is a header and nothing more, which is all that LEAVE and QUIT need. The
// full length is 22; asking for 21 cuts the header itself short.
std::vector<uint8_t> Bare(const Scene& s, uint8_t type, int length, uint16_t session) {
    std::vector<uint8_t> bytes(kLockstepHeaderBytes);
    LockstepHeader header = s.Header(type);
    header.session = session;
    WriteLockstepHeader(bytes.data(), header);
    bytes.resize(static_cast<std::size_t>(length));
    return bytes;
}

// Builds a STEP with a single entry for seat 1, whose inputs end at newest and go back count
// steps. Newest 60 with 40 inputs covers steps 21 to 60, while newest 5 would begin at step -34.
// Newest 0x80000005 is negative as an int, and taking 39 from it wraps in 32 bits to 0x7FFFFFDE, a
// large positive step, so a check of the first step alone would not catch it.
std::vector<uint8_t> Step(const Scene& s, uint16_t session, int newest, StepPause pause = StepPause{},
                          uint32_t hashStep = kNoHashStep, uint8_t count = 40) {
    StepEntry entry;
    entry.seat = 1;
    entry.newest = newest;
    entry.count = count;
    entry.hashStep = hashStep;
    LockstepHeader header = s.Header(kLockstepStep);
    header.session = session;
    header.seat = 1;
    std::vector<uint8_t> bytes(1200);
    // The encoder returns the length it wrote, so the datagram carries no padding that could get
    // it dropped for its size.
    bytes.resize(static_cast<std::size_t>(EncodeStepPacket(header, 0, 0, pause, &entry, 1, bytes.data())));
    return bytes;
}

// The furthest step of its own the client can hold: none runs a step before the host's input for
// it has come, and the host's newest input is the step it asked for plus the delay.
int ClientReach(const Scene& s) { return s.pair.host->GetNewestContiguous(0) + 1 + s.pair.host->GetInputDelay(); }

// A STEP from the client as far as it can reach, every input from step 0, with the hash given.
std::vector<uint8_t> FurthestStep(const Scene& s, int beyond, uint32_t hashStep = kNoHashStep) {
    // Asks for newest + 1 inputs so that the run starts at step 0 and leaves no gap: if the host
    // takes it, its newest contiguous step becomes exactly this one. With the host's input at step
    // 22 and a delay of 3, the reach is 22 + 1 + 3 = 26, sent as 27 inputs. The count is a single
    // byte, which is enough for a round that has only run to about step 20.
    const int newest = ClientReach(s) + beyond;
    return Step(s, s.pair.host->GetSession(), newest, StepPause{}, hashStep, static_cast<uint8_t>(newest + 1));
}

// A STEP from the client whose pause word says the given seat paused, one sequence ahead.
std::vector<uint8_t> PausedBy(const Scene& s, int seat) {
    // The sequence has to be ahead of the host's, or the word would be old news whichever seat it
    // names. The seat is then the one thing that differs between the three pause cases.
    const StepPause pause{static_cast<uint16_t>(s.pair.host->GetPauseSequence() + 1), 1, static_cast<uint8_t>(seat)};
    // Ends at an input the host already holds, so the pause word is the only new thing in the
    // datagram.
    return Step(s, s.pair.host->GetSession(), s.pair.host->GetNewestContiguous(1), pause);
}

// Protocol 9 with build part 112 is what the host seats; 8 or 111 in its place draws a refusal.
// The header keeps its default session, since a newcomer has not been told one yet.
std::vector<uint8_t> Join(uint16_t protocol, uint32_t buildPart, const std::string& name = "Mallory") {
    JoinMessage join;
    join.name = name;
    join.build[0] = 1, join.build[1] = 1, join.build[2] = buildPart;
    std::vector<uint8_t> bytes(1200);
    LockstepHeader header;
    header.protocol = protocol;
    bytes.resize(static_cast<std::size_t>(EncodeJoin(header, join, bytes.data())));
    return bytes;
}

// What the stranger's link received: the reason of each 18-byte refusal, and -1 for anything else.
std::vector<int> Answers(Scene& s) {
    // Reading empties the link, so a second call sees only what came after the first. Byte 8 is
    // the type and byte 9 the reason.
    std::vector<int> out;
    uint8_t buffer[1200];
    for (int n; (n = s.stranger.Receive(nullptr, buffer, sizeof buffer, nullptr)) > 0;)
        out.push_back(n == 18 && buffer[8] == kLockstepRefused ? buffer[9] : -1);
    return out;
}

// One row of the table. The bytes come from a function because the session number, the clock and
// the newest steps are known only once the row's own scene is up. The check gets a scene it may
// change, since reading the stranger's answers drains its link.
struct HostileLockstepDatagram {
    const char* what;
    Stage stage;
    From from;
    To to;
    std::function<std::vector<uint8_t>(const Scene&)> bytes;
    std::function<bool(Scene&)> holds;
};

// Runs each row in a fresh scene: build the bytes, send them, tick the receiver once, then look at
// the session. Most kinds of datagram have a row that is accepted beside rows with one thing
// wrong, so a drop can be laid to that one thing and not to a badly built datagram.
TEST(LockstepHostile, EveryDatagramIsCheckedBeforeItIsBelieved) {
    // Captures the number by value, as the inner function is called long after this one has
    // returned. The rows expect 1 while the client is still in the lobby, 2 once it has taken a
    // START and 4 once its session has ended.
    const auto clientIn = [](int state) { return [state](Scene& s) { return s.pair.client->GetState() == state; }; };
    constexpr uint16_t anySession = 0x5151;
    // Rows that expect nothing recorded check a range and not a fixed step: at least 20, because
    // the round had already got that far, and below 100, because a jump to a forged step would
    // overshoot it. Rows with a stranger reuse bytes that would count from the right address, so
    // there the sender alone makes the difference.
    const std::vector<HostileLockstepDatagram> cases = {
        {"a REFUSED from the host while joining ends the session", Stage::Joining, From::Host, To::Client,
         [](const Scene&) { return Refused(18); },
         [](Scene& s) { return s.pair.client->GetState() == 4 && s.pair.client->GetRefusalReason() == 1; }},
        {"a REFUSED of 17 bytes is nothing", Stage::Joining, From::Host, To::Client,
         [](const Scene&) { return Refused(17); }, clientIn(1)},
        {"a REFUSED from a stranger is nothing", Stage::Joining, From::Stranger, To::Client,
         [](const Scene&) { return Refused(18); }, clientIn(1)},
        {"a REFUSED after a LOBBY is nothing", Stage::Seated, From::Host, To::Client,
         [](const Scene&) { return Refused(18); }, clientIn(1)},
        {"a sound START from the host starts", Stage::Seated, From::Host, To::Client,
         [](const Scene& s) { return Start(s, 163, 2, 1, 3, 32, 1); }, clientIn(2)},
        {"a START of 162 bytes is dropped", Stage::Seated, From::Host, To::Client,
         [](const Scene& s) { return Start(s, 162, 2, 1, 3, 32, 1); }, clientIn(1)},
        {"a START of 9 players is refused", Stage::Seated, From::Host, To::Client,
         [](const Scene& s) { return Start(s, 163, 9, 1, 3, 32, 1); }, clientIn(1)},
        {"a START seating us at the player count is refused", Stage::Seated, From::Host, To::Client,
         [](const Scene& s) { return Start(s, 163, 2, 2, 3, 32, 1); }, clientIn(1)},
        {"a START with delay 0 is refused", Stage::Seated, From::Host, To::Client,
         [](const Scene& s) { return Start(s, 163, 2, 1, 0, 32, 1); }, clientIn(1)},
        {"a START with delay 17 is refused", Stage::Seated, From::Host, To::Client,
         [](const Scene& s) { return Start(s, 163, 2, 1, 17, 32, 1); }, clientIn(1)},
        {"a START hashing every 16 steps is refused", Stage::Seated, From::Host, To::Client,
         [](const Scene& s) { return Start(s, 163, 2, 1, 3, 16, 1); }, clientIn(1)},
        {"a START for a round already played is ignored", Stage::Seated, From::Host, To::Client,
         [](const Scene& s) { return Start(s, 163, 2, 1, 3, 32, 0); }, clientIn(1)},
        {"a START of another session is ignored", Stage::Seated, From::Host, To::Client,
         [](const Scene& s) { return Start(s, 163, 2, 1, 3, 32, 1, anySession); }, clientIn(1)},
        {"a START from a stranger is ignored", Stage::Seated, From::Stranger, To::Client,
         [](const Scene& s) { return Start(s, 163, 2, 1, 3, 32, 1); }, clientIn(1)},
        {"the host's LEAVE ends the client", Stage::Seated, From::Host, To::Client,
         [](const Scene& s) { return Bare(s, kLockstepLeave, 22, s.pair.host->GetSession()); }, clientIn(4)},
        {"a LEAVE of 21 bytes is dropped", Stage::Seated, From::Host, To::Client,
         [](const Scene& s) { return Bare(s, kLockstepLeave, 21, s.pair.host->GetSession()); }, clientIn(1)},
        {"a LEAVE of another session is dropped", Stage::Seated, From::Host, To::Client,
         [](const Scene& s) { return Bare(s, kLockstepLeave, 22, anySession); }, clientIn(1)},
        {"a LEAVE from a stranger is dropped", Stage::Seated, From::Stranger, To::Client,
         [](const Scene& s) { return Bare(s, kLockstepLeave, 22, s.pair.host->GetSession()); }, clientIn(1)},
        {"a LEAVE from a stranger does not unseat anyone", Stage::Seated, From::Stranger, To::Host,
         [](const Scene& s) { return Bare(s, kLockstepLeave, 22, s.pair.host->GetSession()); },
         [](Scene& s) { return s.pair.host->GetPeerCount() == 1; }},
        {"a LOBBY from the host names the level", Stage::Seated, From::Host, To::Client,
         [](const Scene& s) { return Lobby(s, 493, "forged"); },
         [](Scene& s) { return s.pair.client->GetLevelText() == u"forged"; }},
        {"a LOBBY of 492 bytes is dropped", Stage::Seated, From::Host, To::Client,
         [](const Scene& s) { return Lobby(s, 492, "forged"); },
         [](Scene& s) { return s.pair.client->GetLevelText() == u"level-id"; }},
        {"a LOBBY from a stranger is dropped", Stage::Seated, From::Stranger, To::Client,
         [](const Scene& s) { return Lobby(s, 493, "forged"); },
         [](Scene& s) { return s.pair.client->GetSeatName(0) == u"Idrel"; }},
        {"a JOIN of another protocol is refused for its protocol", Stage::Seated, From::Stranger, To::Host,
         [](const Scene&) { return Join(8, 112); },
         [](Scene& s) { return Answers(s) == std::vector<int>{2} && s.pair.host->GetPeerCount() == 1; }},
        {"a JOIN of another build is refused for its build", Stage::Seated, From::Stranger, To::Host,
         [](const Scene&) { return Join(9, 111); },
         [](Scene& s) { return Answers(s) == std::vector<int>{1} && s.pair.host->GetPeerCount() == 1; }},
        {"a JOIN of this build is seated", Stage::Seated, From::Stranger, To::Host,
         [](const Scene&) { return Join(9, 112); },
         [](Scene& s) { return s.pair.host->GetPeerCount() == 2; }},
        {"a JOIN during a round is not seated", Stage::Round, From::Stranger, To::Host,
         [](const Scene&) { return Join(9, 112); },
         [](Scene& s) { return s.pair.host->GetPeerCount() == 1 && Answers(s).empty(); }},
        {"a STEP from the client is taken, up to the furthest step the client can have", Stage::Round, From::Client,
         To::Host, [](const Scene& s) { return FurthestStep(s, 0); },
         [](Scene& s) { return s.pair.host->GetNewestContiguous(1) == ClientReach(s); }},
        {"a STEP one step beyond what the client can have is dropped", Stage::Round, From::Client, To::Host,
         [](const Scene& s) { return FurthestStep(s, 1); },
         [](Scene& s) { return s.pair.host->GetNewestContiguous(1) < ClientReach(s); }},
        {"a STEP with the hash of a step the host has not given its input for is dropped", Stage::Round, From::Client,
         To::Host,
         [](const Scene& s) {
             // Rounds up to the next multiple of 32 above the host's newest input: 22 gives 54,
             // and clearing the low five bits leaves 32; 32 itself gives 64. It is therefore a
             // proper hash step, only too early, and the inputs beside it are within reach, so the
             // hash alone must get the datagram dropped.
             return FurthestStep(s, 0, static_cast<uint32_t>(s.pair.host->GetNewestContiguous(0) + 32) & ~31u);
         },
         [](Scene& s) { return s.pair.host->GetNewestContiguous(1) < ClientReach(s); }},
        {"a STEP with a hash between two hash steps is dropped", Stage::Round, From::Client, To::Host,
         [](const Scene& s) { return FurthestStep(s, 0, 1); },
         [](Scene& s) { return s.pair.host->GetNewestContiguous(1) < ClientReach(s); }},
        {"a STEP of another session is dropped", Stage::Round, From::Client, To::Host,
         [](const Scene& s) { return Step(s, anySession, 60); },
         [](Scene& s) { return s.pair.host->GetNewestContiguous(1) < 60; }},
        {"a STEP from a stranger is dropped", Stage::Round, From::Stranger, To::Host,
         [](const Scene& s) { return Step(s, s.pair.host->GetSession(), 60); },
         [](Scene& s) { return s.pair.host->GetNewestContiguous(1) < 60; }},
        {"a STEP more than 511 steps ahead records nothing", Stage::Round, From::Client, To::Host,
         [](const Scene& s) { return Step(s, s.pair.host->GetSession(), 600); },
         [](Scene& s) { return s.pair.host->GetNewestContiguous(1) < 100; }},
        {"a STEP starting before step 0 (newest 0x80000005, 40 inputs) records nothing", Stage::Round, From::Client,
         To::Host, [](const Scene& s) { return Step(s, s.pair.host->GetSession(), static_cast<int>(0x80000005u)); },
         [](Scene& s) { return s.pair.host->GetNewestContiguous(1) >= 20 && s.pair.host->GetNewestContiguous(1) < 100; }},
        {"a STEP ending at the largest step records nothing", Stage::Round, From::Client, To::Host,
         [](const Scene& s) { return Step(s, s.pair.host->GetSession(), 0x7FFFFFFF); },
         [](Scene& s) { return s.pair.host->GetNewestContiguous(1) >= 20 && s.pair.host->GetNewestContiguous(1) < 100; }},
        {"a STEP of 40 inputs ending at step 5 records nothing", Stage::Round, From::Client, To::Host,
         [](const Scene& s) { return Step(s, s.pair.host->GetSession(), 5); },
         [](Scene& s) { return s.pair.host->GetNewestContiguous(1) >= 20 && s.pair.host->GetNewestContiguous(1) < 100; }},
        {"the client pausing in its own seat pauses the round", Stage::Round, From::Client, To::Host,
         [](const Scene& s) { return PausedBy(s, 1); },
         [](Scene& s) { return s.pair.host->IsPaused() && s.pair.host->GetPauseWord() == 1; }},
        {"the client pausing in the host's seat is not believed", Stage::Round, From::Client, To::Host,
         [](const Scene& s) { return PausedBy(s, 0); },
         [](Scene& s) { return !s.pair.host->IsPaused() && s.pair.host->GetPauseSequence() == 0; }},
        {"the client pausing in another client's seat is not believed", Stage::Round, From::Client, To::Host,
         [](const Scene& s) { return PausedBy(s, 2); },
         [](Scene& s) { return !s.pair.host->IsPaused() && s.pair.host->GetPauseSequence() == 0; }},
        {"a QUIT from a stranger names nobody", Stage::Round, From::Stranger, To::Host,
         [](const Scene& s) { return Bare(s, kLockstepQuit, 22, s.pair.host->GetSession()); },
         [](Scene& s) { return !s.pair.host->HasQuitter(); }},
        {"the client's QUIT names it", Stage::Round, From::Client, To::Host,
         [](const Scene& s) { return Bare(s, kLockstepQuit, 22, s.pair.host->GetSession()); },
         [](Scene& s) { return s.pair.host->GetQuitter() == 1; }},
    };
    for (const HostileLockstepDatagram& c : cases) {
        // Names the row in the failure message, since every row fails at the same EXPECT below.
        SCOPED_TRACE(c.what);
        Scene scene(c.stage);
        scene.Send(c.from, c.to, c.bytes(scene));
        EXPECT_TRUE(c.holds(scene));
    }
}

// Throws 3000 random datagrams from the stranger at a running round, then checks that nothing
// moved and that play goes on. The fixed seed makes each run send the same bytes. At 1 ms a send
// the loop takes three seconds of test time, less than the four a silent client is shown to
// survive in the lobby.
TEST(LockstepHostile, NoiseOfEverySizeChangesNothing) {
    Scene scene(Stage::Round);
    std::mt19937 random(11);
    // No world steps during the noise, so the host's record of the client's inputs has to be
    // exactly this afterwards.
    const int stepBefore = scene.pair.host->GetNewestContiguous(1);
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> bytes(1 + random() % 1200);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        // Half of them wear the magic and the protocol, to get past the first look.
        if (i % 2 == 0 && bytes.size() >= 9) {
            // Four bytes of magic, then protocol 9 with its low byte first.
            std::memcpy(bytes.data(), "FYQ1\x09\x00", 6);
            // Runs through types 1 to 7. Index 8 is why a datagram shorter than nine bytes is left
            // as it is.
            bytes[8] = static_cast<uint8_t>(1 + i % 7);
        }
        // One in three goes to the client. As every second one is dressed up, both sides get
        // dressed and plain noise.
        scene.Send(From::Stranger, i % 3 == 0 ? To::Client : To::Host, bytes);
    }
    EXPECT_EQ(scene.pair.host->GetState(), CLockstep::kPlaying);
    EXPECT_EQ(scene.pair.client->GetState(), CLockstep::kPlaying);
    EXPECT_EQ(scene.pair.host->GetPeerCount(), 1);
    EXPECT_EQ(scene.pair.host->GetNewestContiguous(1), stepBefore);
    EXPECT_FALSE(scene.pair.host->HasQuitter());
    // Another 180 steps cross several hash steps, so damage that the checks above cannot see would
    // have a chance to show as a desync.
    EXPECT_TRUE(scene.pair.RunBothTo(200)) << "and the round still runs";
    EXPECT_LT(scene.pair.host->GetDesyncStep(), 0);
}

TEST(LockstepHostile, APeersNameCannotForgeLinesInTheNetworkLog) {
    nettest::NetLog log;  // before the sessions, so that they open it
    Scene scene(Stage::Seated);
    // Holds a line break followed by text shaped like the host's own log line, then a carriage
    // return and two control characters.
    const std::string forged = "M\n[host 1] player 1 left\r\x01\x7F";
    const auto lines = [&log] { return log.Count("["); };
    // The sessions have already logged their own lines, so only the difference counts.
    const int before = lines();
    scene.Send(From::Stranger, To::Host, Join(9, 111, forged));  // refused: its name is logged
    scene.Send(From::Stranger, To::Host, Join(9, 112, forged));  // seated: and logged again
    ASSERT_EQ(scene.pair.host->GetPeerCount(), 2);
    // Each JOIN may add one line. Had the break in the name gone through, each would have added
    // two, making four.
    EXPECT_EQ(lines(), before + 2) << log.Text();
    EXPECT_EQ(log.Count("player 1 left"), 2) << "the name stays inside its own lines";
    // Looks for the escaped name on lines that begin as the host's own, which shows that the break
    // was written out as text and did not start a line.
    EXPECT_EQ(log.Count("M\\x0A[host 1] player 1 left\\x0D\\x01\\x7F", "host"), 2) << log.Text();
    EXPECT_EQ(log.Text().find('\r'), std::string::npos);
    // The seat keeps the name as every screen shows it: its breaks are spaces, its controls marked.
    EXPECT_EQ(scene.pair.host->GetSeatName(2), CTString(std::u16string_view(u"M [host 1] player 1 left \uFFFD\uFFFD")));
}

}  // namespace
