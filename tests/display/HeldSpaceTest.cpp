// Space held to skip a run's banner goes on repeating into the result that follows, as a player's
// keyboard repeats it: the name field the result opens on takes nothing from it, and the name kept
// on this machine's table and in the settings has no spaces at its ends. The game runs in a child
// process with folders of its own, on a level whose drum a river carries home at once, and its
// files are read after it quits.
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
#include "support/JsonFile.h"
#include "support/InstantPack.h"

namespace held_space_test {

constexpr int32_t kVkBack = 8;
constexpr int32_t kVkSpace = 32;
// A keyboard's repeat: the first after half a second, then thirty a second.
constexpr uint32_t kHeldMs = 1500;
constexpr uint32_t kRepeatDelayMs = 500;
constexpr uint32_t kRepeatEveryMs = 33;
// A screen hears no repeats in its first second; the key is held well past that.
constexpr uint32_t kResultHeldMs = 2000;
constexpr uint32_t kScreenDeafMs = 1000;
// Repeats the result hears after its first second before a fresh key is pressed.
constexpr int32_t kLateRepeatsBeforeFresh = 10;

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

// The text a key types, none for Backspace and Enter.
std::u16string_view TextOf(int32_t vk) { return vk == kVkSpace ? u" " : u""; }

bool FieldBeingEdited() {
    const CUIWidget* field = RunOverScreen.WidgetById(kResultNameField);
    return field != nullptr && field->IsEditing();
}

// The game's front end with a player's hands on it: a key (Space, or FYQ_HELD_KEY) goes down as
// the run starts and is held, repeating, through the banner and into the result, for 1.5 s and
// at least two seconds of the result; with FYQ_HELD_FRESH set, once the result has heard it
// repeat after its first second, a fresh key types that text while the first is still down (and
// no longer repeats, as a keyboard's does not). Once it is let go the result's field is printed,
// with the repeats the result heard after its first second, whether the field is still being
// typed in and the state the game is in; with FYQ_HELD_RETYPE set, the name is rubbed out and
// that text typed key by key; Enter keeps the name and the field is printed again, Enter again
// leaves, and the game quits on the level select.
class HeldSpaceHands : public fyqtest::ForwardingFrontEnd {
public:
    explicit HeldSpaceHands(IFrontEnd& real) : ForwardingFrontEnd(real) {
        if (const char* key = std::getenv("FYQ_HELD_KEY")) heldKey_ = std::atoi(key);
        if (const char* fresh = std::getenv("FYQ_HELD_FRESH")) fresh_ = plat::Utf8ToUtf16(fresh);
    }
    IUIOverlay* UpdateHud() override {
        Hold();
        return real_.UpdateHud();
    }
    // A frame that stalled on a busy machine pauses the run: it is flown on, as a player would.
    void Pause() override {
        real_.Pause();
        if (RunPaused) plat::PostKeyDown(plat::kVkEscape);
    }
    void Tick() override {
        real_.Tick();
        Hold();
        if (released_ && !reported_) {
            reported_ = true;
            std::printf("HELD [%s]\nLATE %d\nEDITING %d\nSTATE %d\n", plat::Utf16ToUtf8(RunOverScreen.Text()).c_str(),
                        lateRepeats_, FieldBeingEdited() ? 1 : 0, FrontEndState);
            // Somewhere else than the result: nothing more to do here.
            if (FrontEndState != kStateResult) {
                quit_ = true;
                plat::PostQuit(0);
                return;
            }
            if (const char* retype = std::getenv("FYQ_HELD_RETYPE")) {
                for (size_t n = RunOverScreen.Text().size(); n > 0; --n) KeyWithText(kVkBack, false, u"");
                for (char16_t c : plat::Utf8ToUtf16(retype)) KeyWithText(c == u' ' ? kVkSpace : 'A', false, {&c, 1});
                std::printf("TYPED [%s]\n", plat::Utf16ToUtf8(RunOverScreen.Text()).c_str());
            }
            plat::PostKeyDown(plat::kVkReturn);  // keeps the name
            keeping_ = true;
        }
        if (keeping_ && FrontEndState == kStateResult && !FieldBeingEdited()) {
            keeping_ = false;
            std::printf("SHOWN [%s]\n", plat::Utf16ToUtf8(RunOverScreen.Text()).c_str());
            plat::PostKeyDown(plat::kVkReturn);  // Done
        }
        if (reported_ && FrontEndState == kStateLevelSelect && !quit_) {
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
            plat::SetKeyHeld(heldKey_, true);
            KeyWithText(heldKey_, false, TextOf(heldKey_));
            return;
        }
        if (released_) return;
        if (FrontEndState == kStateResult && !resultSeen_) {
            resultSeen_ = true;
            resultAt_ = now;
        }
        // However slowly this machine got there, the result hears the key repeat well past its
        // first second.
        const uint32_t end = resultSeen_ ? std::max(pressedAt_ + kHeldMs, resultAt_ + kResultHeldMs) : now + 1;
        for (; !freshSent_ && static_cast<int32_t>(end - nextRepeat_) > 0 &&
               static_cast<int32_t>(now - nextRepeat_) >= 0;
             nextRepeat_ += kRepeatEveryMs) {
            KeyWithText(heldKey_, true, TextOf(heldKey_));
            const bool late = FrontEndState == kStateResult && now - StateEnteredAt >= kScreenDeafMs;
            lateRepeats_ += late ? 1 : 0;
        }
        if (!fresh_.empty() && !freshSent_ && lateRepeats_ >= kLateRepeatsBeforeFresh) {
            freshSent_ = true;
            const int32_t vk = 'A' + (fresh_[0] - u'a');  // the text is a small letter
            KeyWithText(vk, false, fresh_);
            Send(plat::kMsgKeyUp, vk, false);
        }
        if (static_cast<int32_t>(now - end) < 0) return;
        plat::SetKeyHeld(heldKey_, false);
        Send(plat::kMsgKeyUp, heldKey_, false);
        released_ = true;
    }

    int32_t heldKey_ = kVkSpace;
    std::u16string fresh_;
    bool pressed_ = false;
    bool released_ = false;
    bool reported_ = false;
    bool keeping_ = false;
    bool quit_ = false;
    bool resultSeen_ = false;
    bool freshSent_ = false;
    int32_t lateRepeats_ = 0;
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

struct Played {
    std::string out;
    std::vector<std::string> runNames;  // the names of the level's runs in scores.json
    std::string userName;               // User_Name in settings.json
};

// How the hands play: the key held (null: Space), the text a fresh key types while it is held
// (null: none), the name typed in the field after it (null: none).
struct Hands {
    const char* heldKey = nullptr;
    const char* fresh = nullptr;
    const char* retype = nullptr;
};

// The level finished with a key held, in a fresh scratch folder whose settings hold userName.
Played PlayWithKeyHeld(const std::string& name, const std::string& userName, const Hands& hands) {
    Played played;
    const fs::path scratch = fyqtest::MakeScratchFolder(name);
    fyqtest::PutInstantPack(scratch / "data/FYQ/packs");
    fs::create_directories(scratch / "cfg/FYQ");
    EXPECT_TRUE(fyqtest::WriteBytes((scratch / "cfg/FYQ/settings.json").string(),
                                    "{\"User_Name\": \"" + userName + "\"}\n"));
    const fyqtest::ScopedEnv level("FYQ_HELD_LEVEL", "tiny");
    const fyqtest::ScopedEnv key("FYQ_HELD_KEY", hands.heldKey);
    const fyqtest::ScopedEnv fresh("FYQ_HELD_FRESH", hands.fresh);
    const fyqtest::ScopedEnv typed("FYQ_HELD_RETYPE", hands.retype);
    const fyqtest::ChildRun run = fyqtest::RunProgram(
        fyqtest::ThisTestProgram(), scratch.string(), fyqtest::OneDisabledTest("HeldSpaceChild.DISABLED_FinishesALevelWithSpaceHeld"));
    played.out = run.out;
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const JsonDocument scores = fyqtest::ReadJsonFile(scratch / "data/FYQ/scores.json");
    if (scores.contains("levels"))
        for (const JsonDocument& entry : scores["levels"])
            if (entry.value("id", "") == "tiny" && entry.contains("scores"))
                for (const JsonDocument& run : entry["scores"]) played.runNames.push_back(run.value("name", ""));
    played.userName = fyqtest::ReadJsonFile(scratch / "cfg/FYQ/settings.json").value("User_Name", "(none)");
    return played;
}

// The settings hold the name with the spaces an earlier game let in; Space is held through the
// end and Enter keeps the name the field shows.
TEST(HeldSpace, ASpaceHeldThroughARunsEndTypesNothingIntoTheNameKept) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const Played played = PlayWithKeyHeld("held-space", "Bea   ", {});
    EXPECT_GE(std::atoi(fyqtest::LineStarting(played.out, "LATE ").c_str()), 10) << played.out;
    EXPECT_EQ(fyqtest::LineStarting(played.out, "HELD "), "[Bea]") << "the result's field once Space was let go";
    EXPECT_EQ(played.runNames, std::vector<std::string>{"Bea"}) << "the run in scores.json";
    EXPECT_EQ(played.userName, "Bea") << "User_Name in settings.json";
}

// Whatever key is held from before the result opened, its repeats do nothing there, in its first
// second or after: Backspace rubs nothing out, Enter neither keeps the name nor leaves. A key
// pressed afresh while it is still down does what it does.
TEST(HeldSpace, AKeyHeldFromBeforeTheResultOpenedDoesNothingThereUntilLetGo) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const struct {
        const char* what;
        Hands hands;
        const char* field;  // once the held key was let go
        const char* kept;   // the run's name and User_Name
    } cases[] = {
        {"Backspace held", {"8", nullptr, nullptr}, "[Bea]", "Bea"},
        {"Enter held", {"13", nullptr, nullptr}, "[Bea]", "Bea"},
        {"K pressed while Space is held", {"32", "k", nullptr}, "[Beak]", "Beak"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Played played = PlayWithKeyHeld("held-key-" + std::to_string(++n), "Bea", c.hands);
        EXPECT_GE(std::atoi(fyqtest::LineStarting(played.out, "LATE ").c_str()), 10)
            << "the result heard too few repeats after its first second\n" << played.out;
        EXPECT_EQ(fyqtest::LineStarting(played.out, "STATE "), std::to_string(kStateResult)) << played.out;
        EXPECT_EQ(fyqtest::LineStarting(played.out, "EDITING "), "1") << "the field was no longer typed in";
        EXPECT_EQ(fyqtest::LineStarting(played.out, "HELD "), c.field) << "the result's field once the key was let go";
        EXPECT_EQ(played.runNames, std::vector<std::string>{c.kept}) << "the run in scores.json";
        EXPECT_EQ(played.userName, c.kept) << "User_Name in settings.json";
    }
}

// A name typed with spaces before and after it, ordinary or not, is kept without them, and the
// field shows it so once Enter kept it.
TEST(HeldSpace, ANameTypedWithSpacesAtItsEndsIsKeptAndShownWithoutThem) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const struct {
        const char* typed;
    } cases[] = {{"  Kit  "}, {"\u00a0Kit\u00a0"}, {"\u3000 Kit\u2003"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const Played played = PlayWithKeyHeld("typed-spaces-" + std::to_string(++n), "Bea", {nullptr, nullptr, c.typed});
        EXPECT_EQ(fyqtest::LineStarting(played.out, "TYPED "), std::string("[") + c.typed + "]")
            << "the spaces were typed into the field";
        EXPECT_EQ(fyqtest::LineStarting(played.out, "SHOWN "), "[Kit]") << "the field once Enter kept the name";
        EXPECT_EQ(played.runNames, std::vector<std::string>{"Kit"}) << "the run in scores.json";
        EXPECT_EQ(played.userName, "Kit") << "User_Name in settings.json";
    }
}

}  // namespace held_space_test
