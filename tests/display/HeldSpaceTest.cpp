// Space held to skip a run's banner goes on repeating into the result that follows, as a player's
// keyboard repeats it: the name field the result opens on takes nothing from it, and the name kept
// on this machine's table and in the settings has no spaces at its ends. The game runs in a child
// process with folders of its own, on a level whose drum starts on the collector, and its files
// are read after it quits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/FrontEndHook.h"
#include "app/MainWindow.h"
#include "foundation/JsonLayer.h"
#include "frontend/AppFrontEnd.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "platform/Keys.h"
#include "platform/Text.h"
#include "screens/RunOverScreen.h"
#include "support/AppTestSupport.h"
#include "support/ChildProgram.h"
#include "support/ClosedPort.h"
#include "support/FileBytes.h"
#include "support/ForwardingFrontEnd.h"
#include "support/GameChild.h"
#include "support/InstantPack.h"

namespace held_space_test {

constexpr int32_t kVkBack = 8;
constexpr int32_t kVkReturn = 13;
constexpr int32_t kVkSpace = 32;
// A keyboard's repeat: the first after half a second, then thirty a second.
constexpr uint32_t kHeldMs = 1500;
constexpr uint32_t kRepeatDelayMs = 500;
constexpr uint32_t kRepeatEveryMs = 33;

void Send(uint32_t id, int32_t vk, bool repeat) {
    plat::Msg key;
    key.id = id;
    key.vk = vk;
    key.repeat = repeat;
    MainWndProc(key);
}

// A key going down (or repeating) as the window hears it, followed by the character it types.
void KeyWithText(int32_t vk, bool repeat, std::u16string_view text) {
    Send(plat::kMsgKeyDown, vk, repeat);
    if (text.empty()) return;
    plat::Msg typed;
    typed.id = plat::kMsgChar;
    typed.text = text;
    MainWndProc(typed);
}

// The game's front end with a player's hands on it: Space goes down as the run starts and is held,
// repeating, through the banner and into the result, for 1.5 s and at least half a second of the
// result. Once it is let go the result's field is printed, with the repeats the result heard;
// with FYQ_HELD_RETYPE set, the name is rubbed out and that text typed key by key; Enter keeps the
// name, Enter again leaves, and the game quits on the level select.
class HeldSpaceHands : public fyqtest::ForwardingFrontEnd {
public:
    explicit HeldSpaceHands(IFrontEnd& real) : ForwardingFrontEnd(real) {}
    IUIOverlay* UpdateHud() override {
        Hold();
        return real_.UpdateHud();
    }
    void Tick() override {
        real_.Tick();
        Hold();
        if (FrontEndState == kStateResult && released_ && !left_) {
            left_ = true;
            std::printf("HELD [%s]\nREPEATS %d\n", plat::Utf16ToUtf8(RunOverScreen.Text()).c_str(), repeatsHeard_);
            if (const char* retype = std::getenv("FYQ_HELD_RETYPE")) {
                for (size_t n = RunOverScreen.Text().size(); n > 0; --n) KeyWithText(kVkBack, false, u"");
                for (char16_t c : plat::Utf8ToUtf16(retype)) KeyWithText(c == u' ' ? kVkSpace : 'A', false, {&c, 1});
                std::printf("TYPED [%s]\n", plat::Utf16ToUtf8(RunOverScreen.Text()).c_str());
            }
            plat::PostKeyDown(kVkReturn);  // keeps the name
            plat::PostKeyDown(kVkReturn);  // Done
        }
        if (left_ && FrontEndState == kStateLevelSelect && !quit_) {
            quit_ = true;
            plat::PostQuit(0);
        }
    }

private:
    void Hold() {
        const uint32_t now = plat::TimeMs();
        if (!pressed_) {
            if (FrontEndState != kStateFlying) return;
            pressed_ = true;
            pressedAt_ = now;
            nextRepeat_ = now + kRepeatDelayMs;
            plat::SetKeyHeld(kVkSpace, true);
            KeyWithText(kVkSpace, false, u" ");
            return;
        }
        if (released_) return;
        if (FrontEndState == kStateResult && !resultSeen_) {
            resultSeen_ = true;
            resultAt_ = now;
        }
        // However slowly this machine got there, the result hears the key repeat for a while.
        const uint32_t end = resultSeen_ ? std::max(pressedAt_ + kHeldMs, resultAt_ + kRepeatDelayMs) : now + 1;
        for (; static_cast<int32_t>(end - nextRepeat_) > 0 && static_cast<int32_t>(now - nextRepeat_) >= 0;
             nextRepeat_ += kRepeatEveryMs) {
            KeyWithText(kVkSpace, true, u" ");
            repeatsHeard_ += FrontEndState == kStateResult ? 1 : 0;
        }
        if (static_cast<int32_t>(now - end) < 0) return;
        plat::SetKeyHeld(kVkSpace, false);
        Send(plat::kMsgKeyUp, kVkSpace, false);
        released_ = true;
    }

    bool pressed_ = false;
    bool released_ = false;
    bool left_ = false;
    bool quit_ = false;
    bool resultSeen_ = false;
    int32_t repeatsHeard_ = 0;
    uint32_t pressedAt_ = 0;
    uint32_t resultAt_ = 0;
    uint32_t nextRepeat_ = 0;
};

TEST(HeldSpaceChild, DISABLED_FinishesALevelWithSpaceHeld) {
    const char* level = std::getenv("FYQ_HELD_LEVEL");
    ASSERT_TRUE(level) << "started by the HeldSpace tests only";
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ConnectTheGame();
    static HeldSpaceHands hands(FrontEnd());
    SetFrontEnd(&hands);
    const int code = fyqtest::RunTheGame({"quorvane", "--data", FYQ_BUILD_DIR, "--level", level, "--server",
                                          plat::Utf16ToUtf8(fyqtest::ClosedServerUrl().View())});
    // As the two-games test does: the game's window is gone with its GL context.
    _exit(code == 0 && !::testing::Test::HasFailure() ? 0 : 1);
}

namespace fs = std::filesystem;

JsonDocument ReadJson(const fs::path& path) {
    JsonDocument document;
    std::string message;
    EXPECT_TRUE(ParseJsonText(fyqtest::ReadAll(path.string()), document, message)) << path << ": " << message;
    return document;
}

struct Played {
    std::string out;
    std::vector<std::string> runNames;  // the names of the level's runs in scores.json
    std::string userName;               // User_Name in settings.json
};

// The level finished with Space held, in a fresh scratch folder whose settings hold userName.
Played PlayWithSpaceHeld(const std::string& name, const std::string& userName, const char* retype) {
    Played played;
    const fs::path scratch = fyqtest::MakeScratchFolder(name);
    fyqtest::PutInstantPack(scratch / "data/FYQ/packs");
    fs::create_directories(scratch / "cfg/FYQ");
    EXPECT_TRUE(fyqtest::WriteBytes((scratch / "cfg/FYQ/settings.json").string(),
                                    "{\"User_Name\": \"" + userName + "\"}\n"));
    const fyqtest::ScopedEnv level("FYQ_HELD_LEVEL", "tiny");
    const fyqtest::ScopedEnv typed("FYQ_HELD_RETYPE", retype);
    const fyqtest::ChildRun run = fyqtest::RunProgram(
        fyqtest::ThisTestProgram(), scratch.string(), fyqtest::OneDisabledTest("HeldSpaceChild.DISABLED_FinishesALevelWithSpaceHeld"),
        120);
    played.out = run.out;
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const JsonDocument scores = ReadJson(scratch / "data/FYQ/scores.json");
    if (scores.contains("levels"))
        for (const JsonDocument& entry : scores["levels"])
            if (entry.value("id", "") == "tiny" && entry.contains("scores"))
                for (const JsonDocument& run : entry["scores"]) played.runNames.push_back(run.value("name", ""));
    played.userName = ReadJson(scratch / "cfg/FYQ/settings.json").value("User_Name", "(none)");
    return played;
}

// The settings hold the name with the spaces an earlier game let in; Space is held through the
// end and Enter keeps the name the field shows.
TEST(HeldSpace, ASpaceHeldThroughARunsEndTypesNothingIntoTheNameKept) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const Played played = PlayWithSpaceHeld("held-space", "Bea   ", nullptr);
    EXPECT_GE(std::atoi(fyqtest::LineStarting(played.out, "REPEATS ").c_str()), 10) << played.out;
    EXPECT_EQ(fyqtest::LineStarting(played.out, "HELD "), "[Bea]") << "the result's field once Space was let go";
    EXPECT_EQ(played.runNames, std::vector<std::string>{"Bea"}) << "the run in scores.json";
    EXPECT_EQ(played.userName, "Bea") << "User_Name in settings.json";
}

// A name typed with spaces before and after it is kept without them.
TEST(HeldSpace, ANameTypedWithSpacesAtItsEndsIsKeptWithoutThem) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const Played played = PlayWithSpaceHeld("typed-spaces", "Bea", "  Kit  ");
    EXPECT_EQ(fyqtest::LineStarting(played.out, "TYPED "), "[  Kit  ]") << "the spaces were typed into the field";
    EXPECT_EQ(played.runNames, std::vector<std::string>{"Kit"}) << "the run in scores.json";
    EXPECT_EQ(played.userName, "Kit") << "User_Name in settings.json";
}

}  // namespace held_space_test
