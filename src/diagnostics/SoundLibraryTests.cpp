// The second half of test 46: every sound by name and the player's own, a pack's own sounds
// with their decoding cache, and what a small world sounds like.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/SoundSet.h"
#include "content/OpenPacks.h"
#include "content/Tileset.h"
#include "diagnostics/AudioTests.h"
#include "diagnostics/SelfTestFixtures.h"
#include "diagnostics/SelfTestReport.h"
#include "diagnostics/SelfTestTemp.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "world/Breaking.h"
#include "world/ShipSprite.h"
#include "world/TowObject.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace {

// Writes the low byte first whatever the host's own byte order: 0x1234 goes out as 34 12.
void Put16(std::FILE* f, uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

void Put32(std::FILE* f, uint32_t v) {
    Put16(f, static_cast<uint16_t>(v));
    Put16(f, static_cast<uint16_t>(v >> 16));
}

// A mono 16-bit PCM file of n frames; sample i is (7i mod 2000) - 1000.
bool WriteTestWave(const std::u16string& path, uint32_t rate, uint32_t n) {
    std::FILE* f = std::fopen(plat::Utf16ToUtf8(path).c_str(), "wb");
    if (!f) return false;
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size leaves out its own 8-byte header: 4 bytes of form type, 24 of format chunk and
    // 8 of data header make 36, plus two bytes a frame. For 1234 frames that is 2504.
    Put32(f, 36 + 2 * n);
    std::fwrite("WAVEfmt ", 1, 8, f);
    Put32(f, 16);
    Put16(f, 1);
    Put16(f, 1);
    Put32(f, rate);
    // Bytes per second: one channel of two-byte samples.
    Put32(f, rate * 2);
    Put16(f, 2);
    Put16(f, 16);
    std::fwrite("data", 1, 4, f);
    Put32(f, 2 * n);
    // The cast to int16_t comes before the subtraction, so the sum is signed: i = 0 gives -1000,
    // stored as 0xFC18.
    for (uint32_t i = 0; i < n; ++i) Put16(f, static_cast<uint16_t>(static_cast<int16_t>((7 * i) % 2000) - 1000));
    std::fclose(f);
    return true;
}

// Loads v with the built-in sounds and leaves it loaded, which TestLoops and the smash comparison
// in TestPlayersFolder rely on.
void TestNamesAndVariation(SoundSet& v) {
    ReportPrintf("  -- the library: every sound by name, and the player's own --\n");
    int32_t named = 0;
    int32_t found = 0;
    for (int32_t id = 1; id <= 19; ++id) {
        const WCHAR* name = SoundNameOf(id);
        if (!name) continue;
        ++named;
        // The name of id 2 is expected to lead back to id 1, the others to their own id, so a full
        // score is still 19.
        found += SoundIdByName(name) == (id == 2 ? 1 : id) ? 1 : 0;
    }
    CheckNear("every sound has a name", named, 19, 0);
    CheckNear("and is found by it", found, 19, 0);
    CheckFlag("a name that is not one is nobody's", SoundIdByName(u"squeak") != 0, 0);
    v.Load(nullptr, false);
    CheckFlag("a headless device with the built-in sounds is enabled", v.enabled, 1);
    CheckNear("and none of its sounds is the player's", v.folderCount, 0, 0);
    int32_t withSample = 0;
    for (int32_t id = 1; id <= 19; ++id) {
        const Sound* s = v.SoundFor(id);
        withSample += s && s->sampleRate > 0 && !s->samples.empty() ? 1 : 0;
    }
    CheckNear("every sound has a sample", withSample, 19, 0);
    // What follows reads through SoundFor's result without a null check, so it needs an enabled
    // set.
    if (!v.enabled) return;
    auto secs = [&](int32_t id) { return v.SoundFor(id)->Seconds(); };
    ReportPrintf("       the samples: knock %.3fs, smash %.3fs, metal %.3f/%.3fs, stone %.3f/%.3fs, deliver %.3fs, win "
                 "%.3fs, menu %.3f/%.3fs\n",
                 secs(4), secs(7), secs(12), secs(13), secs(14), secs(15), secs(16), secs(17), secs(18), secs(19));

    const int32_t knockRate = v.SoundFor(4)->sampleRate;
    int32_t firstRate = 0;
    int32_t lowest = 0x7FFFFFFF;
    int32_t highest = 0;
    int32_t differing = 0;
    for (int i = 0; i < 40; ++i) {
        v.Play(4, 0, 0, 0, 0, 0);
        const int32_t rate = v.lastRate;
        if (i == 0) firstRate = rate;
        differing += rate != firstRate ? 1 : 0;
        lowest = std::min(lowest, rate);
        highest = std::max(highest, rate);
    }
    ReportPrintf("       forty knocks were pitched between %lu and %lu Hz about %d\n", static_cast<uint32_t>(lowest),
                 static_cast<uint32_t>(highest), knockRate);
    // One play of sound 5 replaces lastRate and lastId, which the last two checks read. The knock
    // figures were gathered before it and plays[4] stays at 40.
    v.Play(5, 0, 0, 0, 0, 0);
    CheckNear("forty knocks played", v.plays[4], 40, 0);
    // A semitone is a factor of about 1.0595 up or 0.944 down, and the limits leave a little
    // slack. A sample at 22050 Hz may be played from 20704 to 23395.
    CheckFlag("each within a semitone of the sample's rate",
              lowest >= static_cast<int32_t>(knockRate * 0.939) && highest <= static_cast<int32_t>(knockRate * 1.061), 1);
    CheckFlag("and not all alike", differing > 10, 1);
    CheckNear("the coupling is never varied", v.lastRate, v.SoundFor(5)->sampleRate, 0);
    CheckFlag("and is the last thing played", v.lastId == 5, 1);
}

void TestLoops(SoundSet& v) {
    SoundLoop loop = v.StartLoop(1, 0, 0);
    // Kept apart because StopLoop clears the handle, and the check that the voice has ended still
    // needs its number.
    const int32_t voice = loop.voice;
    CheckFlag("a loop is given a handle", voice >= 0, 1);
    // One second of stereo at 48000 frames. The test calls Mix itself, so time passes for the loop
    // without any waiting.
    std::vector<float> buffer(2 * 48000, 0.0f);
    for (int i = 0; i < 3; ++i) v.mixer->Mix(buffer.data(), 48000);
    CheckFlag("and is still going three seconds on", v.mixer->IsPlaying(voice, loop.sequence), 1);
    CheckFlag("round inside its sample", v.mixer->VoicePosition(voice) < v.SoundFor(1)->samples.size(), 1);
    v.MoveLoop(loop, -1000, 500);
    CheckFlag("moved, it is the same voice", v.mixer->IsPlaying(voice, loop.sequence), 1);
    v.StopLoop(loop);
    CheckFlag("stopped, it is over", v.mixer->VoiceActive(voice), 0);
    CheckFlag("and the handle is cleared", loop.voice >= 0, 0);

    // A constant sample makes the result independent of where the loop wraps. A thousand frames is
    // ten passes, and index 2 * 999 is the left channel of the last frame. The buffer still holds
    // the earlier mix, so the exact 0.5 also expects Mix to overwrite instead of adding.
    Sound flat;
    flat.sampleRate = 48000;
    flat.samples.assign(100, 0.5f);
    Mixer m;
    const int32_t looped = m.Play(&flat, 0, 0, 0, 1);
    m.Mix(buffer.data(), 1000);
    CheckFlag("a hundred-frame loop is still going after a thousand", m.VoiceActive(looped), 1);
    CheckFlag("at a position inside its hundred", m.VoicePosition(looped) < 100.0, 1);
    CheckNear("and every frame of it was the sample", buffer[2 * 999], 0.5, 1e-6);
}

// Puts a single knock.wav in a temporary folder, so one sound should come from there and the rest
// stay built in. The smash is compared with the one in v, so v must still be loaded on entry; it
// is closed at the end.
void TestPlayersFolder(SoundSet& v) {
    const std::u16string folder = SelfTestTempPath() + u"fyq-sounds-test";
    plat::fs::CreateDir(folder);
    const std::u16string knock = folder + u"/knock.wav";
    CheckFlag("a test knock is written", WriteTestWave(knock, 8000, 1234), 1);
    SoundSet u;
    u.Load(folder.c_str(), false);
    CheckFlag("a device given the folder is enabled", u.enabled, 1);
    CheckNear("one sound is the player's", u.folderCount, 1, 0);
    const Sound* uKnock = u.SoundFor(4);
    const Sound* uSmash = u.SoundFor(7);
    const Sound* vSmash = v.SoundFor(7);
    // A missing sound counts as 0 frames, which fails the check instead of reading through null.
    CheckNear("the knock is the file's 1234 frames", uKnock ? uKnock->FrameCount() : 0, 1234, 0);
    CheckNear("at the file's rate", uKnock ? uKnock->sampleRate : 0, 8000, 0);
    CheckFlag("and the smash is still the built-in", uSmash && vSmash && uSmash->FrameCount() == vSmash->FrameCount(), 1);
    CheckFlag("which About says", u.Describe().View().find(u"1 sound from the sounds folder") != std::u16string_view::npos, 1);
    u.Close();
    plat::fs::Delete(knock);
    plat::fs::RemoveDir(folder);
    u.Load(u"C:\\no\\such\\folder\\anywhere", false);
    CheckFlag("a folder that is not there leaves every sound built in", u.enabled && u.folderCount == 0, 1);
    u.Close();
    v.Close();
}

void TestPackSounds(SoundSet& v) {
    ReportPrintf("  -- a pack's own sounds: a material from the pack's files, varied, and kept --\n");
    const std::u16string folder = SelfTestTempPath() + u"fyq-pack-sounds-test";
    plat::fs::CreateDir(folder);
    const std::u16string first = folder + u"/wet-knock-1.wav";
    const std::u16string second = folder + u"/wet-knock-2.wav";
    // The lengths and rates differ on purpose: the length shows which file SoundFor returned, and
    // the rate shows which one a Play picked.
    WriteTestWave(first, 22050, 100);
    WriteTestWave(second, 44100, 300);
    Tileset q;
    BuildClassicTileset(q);
    SoundRecord wet;
    wet.name = u"wet";
    wet.knock = {CTString(u"wet-knock-1.wav"), CTString(u"wet-knock-2.wav")};
    // This file is not written, so the material has a break sound by name but no sample for it.
    wet.breaks = {CTString(u"wet-burst.wav")};
    CTString message;
    CheckFlag("a tileset takes a material of the pack's own", q.AddSound(wet, message), 1);
    PackContext r;
    OpenPackPath(r, folder.c_str(), message);
    v.Load(nullptr, false);
    v.LoadPackSounds(q, &r, u"test-pack");
    const int32_t material = kImpactOwnFirst + q.FindSound(u"wet");
    CheckFlag("its knock and break are the pack's first two ids",
              KnockSoundOf(material) == 32 && BreakSoundOf(material) == 33, 1);
    // The count is of decoded files, not ids: both knocks belong to id 32.
    CheckNear("the two knocks are decoded and the missing break is not", v.PackSoundCount(), 2, 0);
    const Sound* knock = v.SoundFor(32);
    CheckNear("the knock's first file is its 100 frames", knock ? knock->FrameCount() : 0, 100, 0);

    // The asked pitch of 13000 is taken against the first file's rate, so the second, recorded at
    // twice that rate, comes out near 26000. With the semitone of variation the bands are about
    // 12207 to 13793 and 24414 to 27586. They cannot overlap, so lastRate alone identifies the
    // file. Inside the loop r is that rate and hides the pack context.
    int32_t nearLow = 0;
    int32_t nearHigh = 0;
    int32_t other = 0;
    for (int i = 0; i < 200; ++i) {
        v.Play(32, 0, 0, 13000, 0, 0);
        const double r = v.lastRate;
        if (std::fabs(r / 13000.0 - 1.0) <= 0.061)
            ++nearLow;
        else if (std::fabs(r / 26000.0 - 1.0) <= 0.061)
            ++nearHigh;
        else
            ++other;
    }
    CheckNear("every knock is the pack's", v.plays[32], 200, 0);
    // Of 200 even picks about 100 fall to each file, with a standard deviation near 7. A floor of
    // 61 is over five deviations down, so chance alone will hardly fail it.
    CheckFlag("both files are heard, each about half the time", nearLow >= 61 && nearHigh >= 61, 1);
    CheckNear("each at the thud's pitch for its own rate", other, 0, 0);
    const int32_t smashes = v.plays[7];
    // The fallback is counted under the smash, id 7, and not under 33. The count is compared with
    // its value just before the call.
    v.Play(33, 0, 0, 0, 0, 0);
    CheckFlag("a break whose file is missing smashes instead", v.plays[7] == smashes + 1 && v.plays[33] == 0, 1);

    Tileset p;
    BuildClassicTileset(p);
    // Tileset p has no sounds of its own, so the pack ids empty out while the two decoded samples
    // stay in the cache for a later return to q.
    v.LoadPackSounds(p, &r, u"other-pack");
    CheckFlag("a pack with none leaves no pack sound and keeps the samples",
              v.PackSoundCount() == 0 && v.packSounds && v.PackCacheCount() == 2 && !v.SoundFor(32), 1);
    const int32_t knocks = v.plays[4];
    v.Play(32, 0, 0, 0, 0, 0);
    CheckFlag("and a knock asked of it clonks", v.plays[4] == knocks + 1, 1);
    v.LoadPackSounds(q, &r, u"test-pack");
    CheckFlag("going back decodes nothing again", v.PackSoundCount() == 2 && v.PackCacheCount() == 2, 1);

    // Spoils the second knock after it has been decoded. The pack is then closed and reopened
    // under the same name, and the count must drop from 2 to 1, so the earlier decoded copy must
    // not be used again.
    if (std::FILE* f = std::fopen(plat::Utf16ToUtf8(second).c_str(), "wb")) {
        std::fputs("RIFF not really", f);
        std::fclose(f);
    }
    r.Close();
    OpenPackPath(r, folder.c_str(), message);
    v.LoadPackSounds(q, &r, u"test-pack");
    CheckNear("a file that is not a sound is left out", v.PackSoundCount(), 1, 0);

    // This set is never given a Load, so offering it the same pack must leave its cache empty.
    SoundSet silent;
    silent.LoadPackSounds(q, &r, u"test-pack");
    CheckFlag("a silent device takes nothing", silent.PackCacheCount() > 0, 0);
    plat::fs::Delete(first);
    plat::fs::Delete(second);
    plat::fs::RemoveDir(folder);
    v.Close();
}

// Runs a ship and a drum in a real World with a local SoundSet in the global's place, then reads
// what was played from that set's counters. Both the global and the world's sound output are put
// back at the end, since the local set does not outlive the function.
void TestWorldSounds() {
    ReportPrintf("  -- in a world: the grapple silent as it reaches, and the drum drawn in --\n");
    const TileObject drumDef = TestDrum();
    const TileObject shipDef = TestShip();

    SoundSet s;
    s.Load(nullptr, false);
    SoundSet* const previousSet = g_SoundSet;
    g_SoundSet = &s;
    IWorldSoundOutput* const previousOutput = InstallWorldSoundOutput();
    {
        World w;
        w.ResetClock();
        auto* drum = static_cast<CTowObject*>(w.CreateSprite(6, 44));
        PlaceAtRest(drum, drumDef, 600, 300);
        auto* ship = static_cast<CShipSprite*>(w.CreateSprite(4, 48));
        PlaceAtRest(ship, shipDef, 600, 600);
        ship->SetTowedObject(drum);
        ship->SetInput(kInputGrapple);
        // Twenty-five advances of 8.0, 200 in all, after which the hook is expected to be still on
        // its way.
        for (int i = 0; i < 25; ++i) w.Advance(8.0, nullptr, nullptr);
        CheckFlag("the ship is reaching", ship->HookState() == 0, 1);
        CheckFlag("and nothing but the slow thrust is heard of it", s.plays[2] == s.totalPlays && s.plays[2] > 0, 1);
        // Each play of sound 2 accounts for one active voice, so anything above that count would
        // be a loop. Without a mixer the value is -1, which fails.
        CheckNear("with no loop going", s.mixer ? s.mixer->ActiveVoices() - s.plays[2] : -1, 0, 0);
        drum->Deliver(static_cast<int32_t>(w.GetStep()));
        CheckNear("a delivery plays its sound once", s.plays[16], 1, 0);
        const Sound* deliver = s.SoundFor(16);
        CheckFlag("the sample lasts the drawing-in and a little", deliver && deliver->Seconds() >= 0.7, 1);
        // The second call runs on a world that is already empty.
        w.Clear();
        w.Clear();
    }
    SetWorldSoundOutput(previousOutput);
    g_SoundSet = previousSet;
    s.Close();
}

}  // namespace

// The order matters for the shared v: the first test loads it, the loop test needs it enabled, and
// the folder test compares against it and closes it. The pack test then loads it afresh, and the
// world test uses a set of its own.
void TestSoundLibrary() {
    SoundSet v;
    TestNamesAndVariation(v);
    if (v.enabled) TestLoops(v);
    TestPlayersFolder(v);
    TestPackSounds(v);
    TestWorldSounds();
}
