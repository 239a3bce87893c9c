// The world's sounds in a run started as the game starts one, heard through the game's own sound
// set and mixer: knocks away from the local ship are quieter and panned, vents are heard, and
// another seat's engine keeps its own timer and is heard at the loudness of where it is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "app/AppSound.h"
#include "app/Entry.h"
#include "app/FrontEndHook.h"
#include "app/LevelFlight.h"
#include "app/RunRoster.h"
#include "app/Settings.h"
#include "audio/AppSoundOutput.h"
#include "audio/SoundSet.h"
#include "content/Catalogue.h"
#include "support/AppTestSupport.h"
#include "world/World.h"

namespace {

// The voice the mixer started last.
Voice LastVoice(Mixer& mixer) {
    std::lock_guard<std::mutex> hold(mixer.lock);
    const Voice* last = &mixer.voices[0];
    for (const Voice& v : mixer.voices)
        if (v.sequence > last->sequence) last = &v;
    return *last;
}

// The newest voice playing the sound, or none.
const Voice* NewestVoiceOf(Mixer& mixer, const Sound* sound, Voice& out) {
    std::lock_guard<std::mutex> hold(mixer.lock);
    const Voice* found = nullptr;
    for (const Voice& v : mixer.voices)
        if (v.sound == sound && (!found || v.sequence > found->sequence)) found = &v;
    if (found) out = *found;
    return found ? &out : nullptr;
}

// Always thrusting.
class Thrusting : public IInputSource {
public:
    uint8_t NextInput() override { return 4; }
};

class FlownRunSound : public ::testing::Test {
protected:
    void SetUp() override {
        // The dummy device drains in real time like a real one and needs no sound card.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        fyqtest::PointTheGameAtTheBuild();
        g_Settings.soundEnabled = 1;
        g_Settings.soundVolume = 100;
        ConnectSoundToApp();
        AppSound().Open(true);
        ASSERT_NE(g_SoundSet, nullptr);
        ASSERT_TRUE(g_SoundSet->enabled);
    }
    void TearDown() override {
        if (InPlay) CloseLevel(0);
        fyqtest::EmptyTheFlownWorld();
        PlayerCount = 1;
        AppSound().Close();
        SetAppSound(nullptr);
    }
    // The level flown as the menus start it, for the given seats.
    void Fly(const char16_t* id, int32_t seats) {
        CLevelObject* level = TheCatalogue().FindLevel(id);
        ASSERT_NE(level, nullptr);
        PlayerCount = seats;
        ASSERT_TRUE(LoadLevelForFlight(level));
        StartLevel();
        ASSERT_EQ(InPlay, 1);
        ASSERT_EQ(g_RunRoster.SeatCount(), seats);
    }
    void Advance(int32_t steps) {
        for (int32_t i = 0; i < steps; ++i) g_World.Advance(kStepMs, &TheCatalogue(), LevelMask());
    }
};

TEST_F(FlownRunSound, AKnockAThousandPixelsRightOfTheShipIsQuieterAndOnTheRight) {
    Fly(u"rock-garden", 1);
    const CShipSprite* ship = g_RunRoster.LocalShip();
    ASSERT_NE(ship, nullptr);
    CRotatableSprite* rock = nullptr;
    for (CLinkedListObject* e = g_World.MainList().GetHead(); e && !rock; e = e->next) {
        auto* body = dynamic_cast<CRotatableSprite*>(e);
        if (body && body != ship && !dynamic_cast<CTowObject*>(e)) rock = body;
    }
    ASSERT_NE(rock, nullptr) << "the level has no loose body";
    rock->x = ship->x + 1000.0;
    rock->y = ship->y;
    const int32_t before = g_SoundSet->totalPlays;
    // Below the rock's toughness: it knocks, 857 down for the blow, 2785 for the distance.
    rock->OnImpact(0.2, rock->x, rock->y);
    ASSERT_EQ(g_SoundSet->totalPlays, before + 1) << "the knock never reached the sound set";
    const Voice voice = LastVoice(*g_SoundSet->mixer);
    EXPECT_LE(voice.volume, -857 - 2785);
    EXPECT_GE(voice.volume, -857 - 2785 - 150) << "a knock varies by 1.5 dB at most";
    EXPECT_GT(voice.rightGain, 5.0f * voice.leftGain) << "a knock on the right is heard on the right";
}

TEST_F(FlownRunSound, TheVentsBeginningToHissAndToBlowAreHeard) {
    Fly(u"steam-vents", 1);
    // Twelve seconds: every vent's cycle is four, so each warns and blows at least twice.
    Advance(1500);
    EXPECT_GT(g_SoundSet->plays[8], 0) << "no vent hiss";
    EXPECT_GT(g_SoundSet->plays[9], 0) << "no vent blast";
}

TEST_F(FlownRunSound, AnotherSeatsEngineKeepsItsOwnTimerAndLeavesTheLocalShipsAlone) {
    Fly(u"rock-garden", 2);
    Thrusting thrust;
    CShipSprite* other = g_RunRoster.Seat(1).ship;
    ASSERT_NE(other, nullptr);
    other->SetInputSource(&thrust);
    Advance(5);
    other->SetInputSource(nullptr);
    EXPECT_GT(other->thrustSoundTimer, 0.0) << "the other ship's engine ran on the local ship's timer";
    EXPECT_EQ(g_SoundSet->thrustTimer, 0.0) << "the local ship never thrust";
}

TEST_F(FlownRunSound, AnotherSeatsEngineAThousandPixelsRightIsHeardAtThatDistancesGain) {
    Fly(u"rock-garden", 2);
    const CShipSprite* local = g_RunRoster.LocalShip();
    CShipSprite* other = g_RunRoster.Seat(1).ship;
    ASSERT_NE(local, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(local, other);
    Thrusting thrust;
    other->SetInputSource(&thrust);
    const int32_t before = g_SoundSet->plays[1];
    // Held a thousand pixels to the right of the local ship until its engine first sounds.
    for (int32_t i = 0; i < 40 && g_SoundSet->plays[1] == before; ++i) {
        other->x = other->previousX = local->x + 1000.0;
        other->y = other->previousY = local->y;
        other->vx = other->vy = 0.0;
        Advance(1);
    }
    other->SetInputSource(nullptr);
    ASSERT_EQ(g_SoundSet->plays[1], before + 1) << "the other ship's engine was never heard";
    Voice voice;
    ASSERT_NE(NewestVoiceOf(*g_SoundSet->mixer, g_SoundSet->SoundFor(1), voice), nullptr);
    // 35 dB down for every tenfold distance past 160 px: 2785 at 1000 px; within a step's drift.
    EXPECT_LE(voice.volume, -2780);
    EXPECT_GE(voice.volume, -2790);
    EXPECT_GT(voice.rightGain, 5.0f * voice.leftGain) << "an engine on the right is heard on the right";
    EXPECT_EQ(g_SoundSet->thrustTimer, 0.0) << "the local ship never thrust";
}

}  // namespace
