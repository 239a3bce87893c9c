#include "app/VerifyMode.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/Entry.h"
#include "app/Ghost.h"
#include "app/GhostRecorder.h"
#include "app/HighScoreTable.h"
#include "app/LevelFlight.h"
#include "app/RunRoster.h"
#include "app/Settings.h"
#include "app/AppSound.h"
#include "content/Catalogue.h"
#include "content/RawFiles.h"
#include "foundation/BuildVersion.h"
#include "foundation/JsonLayer.h"
#include "platform/Diagnostics.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "world/CollisionField.h"
#include "world/Physics.h"
#include "world/RunState.h"
#include "world/ShipSprite.h"
#include "world/TowObject.h"
#include "world/TrigTables.h"
#include "world/World.h"

namespace {

constexpr uint32_t kFnvOffsetBasis = 0x811C9DC5u;
constexpr uint32_t kFnvPrime = 16777619u;

std::string Utf8(const CTString& text) { return plat::Utf16ToUtf8(text.View()); }
std::string Hex8(uint32_t value) { return plat::FormatA("%08X", value); }

// Continues an FNV-1a chain with the four bytes of a hash, lowest first.
uint32_t ChainHash(uint32_t chain, uint32_t hash) {
    for (int32_t i = 0; i < 4; ++i) {
        chain ^= (hash >> (8 * i)) & 0xFFu;
        chain *= kFnvPrime;
    }
    return chain;
}

// The verdict text, then the trace lines, to the out path or to standard output.
void WriteVerdict(const JsonDocument& verdict, const std::string& trace, const CTString& outPath) {
    // Texts from a hostile file were made valid UTF-8 on the way in; replace anything else
    // rather than fail to give a verdict.
    std::string text = verdict.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
    text += "\n";
    text += trace;
    if (!outPath.IsEmpty()) {
        CTString message;
        if (!WriteFileBytes(outPath.c_str(), text.data(), text.size(), message)) plat::LogLine(message.View());
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

int Refuse(JsonDocument& verdict, const CTString& why, const CTString& outPath) {
    verdict["result"] = "refused";
    verdict["why"] = Utf8(why);
    plat::LogLine(why.View());
    WriteVerdict(verdict, std::string(), outPath);
    return 2;
}

void AddGhostHeader(JsonDocument& verdict, const Ghost& ghost, int32_t steps) {
    verdict["level"] = Utf8(ghost.level);
    verdict["pack"] = Utf8(ghost.pack);
    verdict["revision"] = ghost.revision;
    verdict["levelEdition"] = ghost.levelEdition.ToText();
    verdict["tilesetEdition"] = ghost.tilesetEdition.ToText();
    verdict["physics"] = ghost.physics;
    verdict["detail"] = ghost.lowDetail ? "low" : "full";
    verdict["seed"] = ghost.seed;
    verdict["steps"] = steps;
    verdict["seats"] = ghost.IsTeam() ? static_cast<int32_t>(ghost.seatTracks.size()) : 1;
    verdict["seat"] = ghost.IsTeam() ? ghost.seat : 0;
    verdict["countdown"] = ghost.countdown;
}

// The first level of the whole catalogue whose id is exactly the ghost's.
CLevelObject* FindGhostLevel(const CTString& id) {
    for (CLinkedListObject* o = TheCatalogue().levels.GetHead(); o; o = o->next) {
        auto* level = static_cast<CLevelObject*>(o);
        if (level->id.GetLength() == id.GetLength() && level->id.View() == id.View()) return level;
    }
    return nullptr;
}

void AddWhatIsHere(JsonDocument& verdict, const CLevelObject* level) {
    Catalogue& catalogue = TheCatalogue();
    PackRecord& pack = catalogue.PackAt(catalogue.current);
    verdict["limitTenths"] = catalogue.level.header.LimitTenths();
    verdict["packHere"] = Utf8(pack.id);
    verdict["revisionHere"] = catalogue.PackDigest(catalogue.current);
    verdict["levelEditionHere"] = RecordedEdition(level->edition).ToText();
    verdict["tilesetEditionHere"] = RecordedEdition(catalogue.CurrentTileset().edition).ToText();
}

// A finished run is recorded on past the touch that stopped its clock: the last drum's glide
// home and the rest of the frame in which the game saw the run over.
constexpr int64_t kStepsAfterTouch = static_cast<int64_t>(kDeliverMs / kStepMs) + 1 + kMaxStepsPerFrame;

// The first step after which a run's clock, started after the count-in, reads more than the limit.
int64_t StepsUntilOutOfTime(int32_t limitTenths, int32_t countdown) {
    const int64_t tenths = std::max<int64_t>(int64_t(limitTenths) + 1, 0);
    return std::max(countdown, 0) + (tenths * 100 + int64_t(kStepMs) - 1) / int64_t(kStepMs);
}

// The most steps of a recording that are judged: as many as a run of the level can have, so
// that a longer one costs no more than the level's time, however large its file.
int32_t MostStepsJudged(int32_t claimedSteps, int32_t limitTenths, int32_t countdown) {
    return static_cast<int32_t>(
        std::min<int64_t>(claimedSteps, StepsUntilOutOfTime(limitTenths, countdown) + kStepsAfterTouch));
}

struct Replay {
    int32_t diverged = -1;
    int32_t replayed = 0;
    // The recording goes on where the game would have ended the run: its time ran out, or the
    // recording is longer than a run of the level can be.
    bool outOfTime = false;
    bool pastLongest = false;
    bool hashBroke = false;
    uint32_t brokenHash = 0;
    uint32_t claimedHash = 0;
    uint32_t chain = kFnvOffsetBasis;
    std::string trace;
};

// Re-flies the judged steps (those the claim holds) one by one, stopping at the first step that
// parts from the claim or where the game would have ended the run for time with steps claimed
// after it.
Replay ReplayAndCompare(const Ghost& claimed, int32_t claimedSteps, int32_t limitTenths, bool traceOn) {
    Replay r;
    const Ghost& flown = g_GhostRecorder.ghost;
    if (flown.poses.empty() || !flown.poses[0].Matches(claimed.PoseAt(0))) {
        r.diverged = 0;
        return r;
    }
    Catalogue& catalogue = TheCatalogue();
    const int32_t steps = claimed.StepCount();
    // The run's clock as the game keeps it: from the count-in, stopped when the run is over.
    RunClock clock;
    clock.Start(&g_World, claimed.countdown);
    while (r.diverged < 0 && r.replayed < steps) {
        g_World.Advance(kStepMs, &catalogue, LevelMask());
        const size_t next = static_cast<size_t>(r.replayed) + 1;
        if (flown.poses.size() < next + 1 || !flown.poses[next].Matches(claimed.poses[next])) r.diverged = r.replayed;
        if (next % 32 == 0) {
            const size_t k = next / 32 - 1;
            const uint32_t h = k < flown.hashes.size() ? flown.hashes[k] : 0;
            r.chain = ChainHash(r.chain, h);
            if (traceOn) r.trace += plat::FormatA("%d %08X\n", static_cast<int32_t>(next), h);
            if (r.diverged < 0 && k < claimed.hashes.size() && claimed.hashes[k] != h) {
                r.diverged = r.replayed;
                r.hashBroke = true;
                r.brokenHash = h;
                r.claimedHash = claimed.hashes[k];
            }
        }
        ++r.replayed;
        const int32_t finish = g_RunRoster.FinishStep();
        if (finish >= 0) clock.Stop(finish + 1);
        if (r.diverged < 0 && r.replayed < claimedSteps && static_cast<int32_t>(clock.Tenths()) > limitTenths) {
            r.diverged = r.replayed;
            r.outOfTime = true;
        }
    }
    if (r.diverged < 0 && r.replayed < claimedSteps) {
        r.diverged = r.replayed;
        r.pastLongest = true;
    }
    // The last steps' inputs show in the world after them before they move the ship.
    if (r.diverged < 0 && claimed.hasWorld && r.replayed > 0) {
        const uint32_t h = g_World.Hash(RunSeed());
        if (h != claimed.world) {
            r.diverged = r.replayed - 1;
            r.hashBroke = true;
            r.brokenHash = h;
            r.claimedHash = claimed.world;
        }
    }
    return r;
}

CTString WhyDiverged(const Replay& r, const Ghost& claimed, int32_t claimedSteps, int32_t limitTenths) {
    CTString why;
    if (r.outOfTime) {
        why.Format(u"the run was out of time after step %d, with the level's %.1f seconds gone, and the recording "
                   u"goes on to step %d",
                   r.diverged, limitTenths * 0.1, claimedSteps);
    } else if (r.pastLongest) {
        why.Format(u"the recording goes on to step %d, and a run of this level, whose limit is %.1f seconds, ends "
                   u"by step %d",
                   claimedSteps, limitTenths * 0.1, r.diverged);
    } else if (r.diverged == 0 && r.replayed == 0) {
        why = CTString(u"the ship does not start where the recording's did");
    } else if (r.hashBroke) {
        why.Format(u"after step %d the ship was where the recording has it, and the rest of the world was not: "
                   u"its hash is %08X and the recording's %08X",
                   r.diverged, r.brokenHash, r.claimedHash);
    } else {
        const Pose& here = g_GhostRecorder.ghost.PoseAt(r.diverged + 1);
        const Pose& there = claimed.PoseAt(r.diverged + 1);
        why.Format(u"after step %d the ship was at %.3f,%.3f heading %.3f and the recording has %.3f,%.3f heading %.3f",
                   r.diverged, here.shipX, here.shipY, here.shipHeading, there.shipX, there.shipY, there.shipHeading);
    }
    return why;
}

// Nothing is drawn here: the particles that only show need only age (the world's bits are the same).
// Nor is the run kept: the world is hashed only at the checks and the end.
struct HeadlessEffects {
    HeadlessEffects() {
        g_World.effectsAgeOnly = 1;
        g_GhostRecorder.everyStepWorld = false;
    }
    ~HeadlessEffects() {
        g_World.effectsAgeOnly = 0;
        g_GhostRecorder.everyStepWorld = true;
    }
    HeadlessEffects(const HeadlessEffects&) = delete;
    HeadlessEffects& operator=(const HeadlessEffects&) = delete;
};

}  // namespace

int RunVerifyMode(const CTString& ghostPath, const CTString& outPath, int32_t trace) {
    // A run of its own: nothing another run left on the plane or in the field reaches the replay.
    FreshRun run;
    EnterQuietMode();
    const HeadlessEffects headless;
    BuildTrigTables();
    AppSound().Open(false);

    JsonDocument verdict = JsonDocument::object();
    verdict["build"] = Utf8(BuildVersionText());
    verdict["physicsHere"] = kPhysicsGeneration;
    verdict["maths"] = Hex8(ComputeMathsFingerprint());

    Ghost claimed;
    CTString message;
    // Only the header first: the steps are decoded once the level says how many can count.
    GhostReader reader;
    if (!reader.ReadFileHeader(claimed, ghostPath, message)) return Refuse(verdict, message, outPath);
    const int32_t claimedSteps = reader.ClaimedSteps();
    const int32_t claimedHashes = reader.ClaimedHashes();
    AddGhostHeader(verdict, claimed, claimedSteps);
    // The server's trust rests on the world checks: a recording that leaves some out is not judged.
    const int32_t wantedHashes = claimedSteps / kGhostHashInterval;
    if (claimedHashes < wantedHashes) {
        message.Format(u"the recording carries %d world hashes where its %d steps need %d, so it cannot be judged",
                       claimedHashes, claimedSteps, wantedHashes);
        return Refuse(verdict, message, outPath);
    }
    if (claimedSteps % kGhostHashInterval != 0 && !claimed.hasWorld) {
        return Refuse(verdict,
                      CTString(u"the recording does not give the world after its last step, so its last inputs "
                               u"cannot be judged"),
                      outPath);
    }

    CLevelObject* level = FindGhostLevel(claimed.level);
    if (!level) {
        // A level the pack holds but refuses for what it holds is there: the verdict says why.
        message = RefusedLevelWords(claimed.level);
        if (message.IsEmpty()) message.Format(u"the pack has no level %s", claimed.level.c_str());
        return Refuse(verdict, message, outPath);
    }
    CTString why;
    if (!LoadLevelForFlight(level, &why)) {
        message = u"the level could not be loaded";
        if (!why.IsEmpty()) message.Format(u"the level could not be loaded: %s", why.c_str());
        return Refuse(verdict, message, outPath);
    }
    Catalogue& catalogue = TheCatalogue();
    if (!BuildLevelCollisionField(&catalogue, LevelMask())) {
        return Refuse(verdict, CTString(u"the level's collision field could not be built"), outPath);
    }
    AddWhatIsHere(verdict, level);
    const int32_t limitTenths = catalogue.level.header.LimitTenths();
    if (!reader.ReadSteps(claimed, MostStepsJudged(claimedSteps, limitTenths, claimed.countdown), message)) {
        return Refuse(verdict, message, outPath);
    }
    reader = GhostReader();  // the file's members are not needed any more

    PlayerCount = 1;
    ClearReplayGhosts();
    g_Settings.lowDetail = claimed.lowDetail ? 1 : 0;
    LowDetail = g_Settings.lowDetail;
    RunSeed() = claimed.seed;
    const int32_t tracks = claimed.IsTeam() ? static_cast<int32_t>(claimed.seatTracks.size()) : 1;
    AttachPlayers(tracks, claimed.IsTeam() ? claimed.seat : 0, nullptr);
    if (!g_RunRoster.LocalShip()) {
        ReleaseRunWorld();
        return Refuse(verdict, CTString(u"the level placed no ship"), outPath);
    }
    if (!claimed.IsTeam()) {
        g_RunRoster.ReplaySeat(g_RunRoster.LocalSeat(), claimed.inputs);
    } else if (g_RunRoster.SeatCount() != tracks) {
        message.Format(u"the run had %d seats and the level placed %d", tracks, g_RunRoster.SeatCount());
        ReleaseRunWorld();
        return Refuse(verdict, message, outPath);
    } else {
        for (int32_t k = 0; k < tracks; ++k) g_RunRoster.ReplaySeat(k, claimed.seatTracks[static_cast<size_t>(k)]);
    }
    g_World.ResetClock();
    // The judged steps are re-flown: their record is made room for once.
    g_GhostRecorder.Reserve(claimed.StepCount());

    const Replay r = ReplayAndCompare(claimed, claimedSteps, limitTenths, trace != 0);
    const int32_t finish = g_RunRoster.FinishStep();
    Ghost timing;
    timing.finish = finish;
    timing.countdown = claimed.countdown;

    verdict["claimedFinish"] = claimed.finish;
    verdict["claimedTime"] = claimed.time;
    verdict["result"] = r.diverged < 0 ? "matched" : "diverged";
    verdict["mode"] = g_RunRoster.coop ? "coop" : "race";
    // A race places no items: each seat tows a drum of its own and the first home decides it, as
    // "finish" says. Only a co-operative run's drums are counted.
    verdict["drums"] = g_RunRoster.coop ? g_RunRoster.ItemCount() : 0;
    verdict["drumsHome"] = g_RunRoster.coop ? g_RunRoster.DoneCount() : 0;
    verdict["replayed"] = r.replayed;
    verdict["diverged"] = r.diverged;
    verdict["finish"] = finish;
    verdict["timeMs"] = timing.FinishMs();
    verdict["world"] = Hex8(g_World.Hash(RunSeed()));
    verdict["chain"] = Hex8(r.chain);
    verdict["worldChecks"] = claimedHashes;
    if (r.diverged >= 0) verdict["why"] = Utf8(WhyDiverged(r, claimed, claimedSteps, limitTenths));

    ReleaseRunWorld();
    WriteVerdict(verdict, r.trace, outPath);
    return r.diverged < 0 ? 0 : 1;
}
