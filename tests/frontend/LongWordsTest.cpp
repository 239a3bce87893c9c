// Long words where the screens give them a fixed room, drawn at every window size the game runs in:
// a long online name on the Multiplayer menu shares its row with the row's label without the two
// meeting, and the About page's sound line with sounds from the sounds folder reads whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>

#include "FlowTestSupport.h"
#include "audio/AudioOutput.h"
#include "audio/SoundSet.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/MenuBuilders.h"
#include "online/Identity.h"
#include "online/ServerAddress.h"
#include "screens/InfoScreen.h"
#include "screens/SlabMenuScreen.h"
#include "support/DrawnWords.h"
#include "support/TestText.h"
#include "ui/UIKit.h"
#include "ui/UISink.h"

namespace long_words_test {

using namespace flow_test;

struct Size {
    int32_t w, h;
};
constexpr Size kSizes[] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1366, 768}, {1920, 1080}, {2560, 1440}};

constexpr int32_t kNameItem = 33;   // "Your name online"
constexpr int32_t kOtherItem = 27;  // "Find a game online"

// What a slab-menu row drew: its label's letters and its detail's, told apart by their line
// height (the label's face is 30 units, the detail's 13), with where each starts and ends.
struct RowWords {
    std::u16string label, detail;
    int32_t labelLeft = INT_MAX, labelRight = INT_MIN, detailLeft = INT_MAX, detailRight = INT_MIN;
    int32_t rowLeft = 0, rowRight = 0;
    double scale = 1.0;
};

RowWords DrawRow(CUIScreen& screen, int32_t id, Size size) {
    CUIRecordSink sink;
    const UIKit kit(sink, PixelRect{0, 0, size.w, size.h});
    screen.Render(kit);
    RowWords row;
    row.scale = kit.Scale();
    const CUIWidget* widget = screen.WidgetById(id);
    if (widget == nullptr) return row;
    const UIRect r = screen.DisplayRect(*widget);
    const double s = kit.Scale();
    row.rowLeft = UIRound(r.x * s);
    row.rowRight = UIRound(r.Right() * s);
    for (const UIDrawRecord& record : sink.Records()) {
        const double mid = (record.top + record.bottom) / 2.0;
        if (record.kind != 1 || mid < r.y * s || mid > r.Bottom() * s) continue;
        if (record.bottom - record.top > 24 * s) {
            row.label += record.Text();
            row.labelLeft = std::min(row.labelLeft, record.left);
            row.labelRight = std::max(row.labelRight, record.right);
        } else {
            row.detail += record.Text();
            row.detailLeft = std::min(row.detailLeft, record.left);
            row.detailRight = std::max(row.detailRight, record.right);
        }
    }
    return row;
}

std::u16string Letters(std::u16string_view text) {
    std::u16string letters;
    for (char16_t c : text)
        if (c != u' ') letters += test_support::Capital(c);
    return letters;
}

struct MultiplayerName : FlowTest {
    void SetUp() override {
        FlowTest::SetUp();
        ResetFrontEndFlow();
    }
    void TearDown() override {
        PlayerIdentity().ForgetServer(ServerUrl());
        ServerRegistersNoNames = false;
        ResetFrontEndFlow();
        FlowTest::TearDown();
    }
    // The Multiplayer menu as the player opens it, with this name registered at the server (none
    // when empty).
    static void Open(const CTString& name) {
        if (!name.IsEmpty()) PlayerIdentity().SetServer(ServerUrl(), "pl4y3r1d00000001", name);
        SetFrontEndState(kStateMultiplayer);
        ASSERT_EQ(CurrentScreen(), &MultiplayerMenuScreen);
    }
};

// Whatever the name online, up to the longest a name can be, the row's label and the name both
// read whole and never meet: with the row focused (its label bold) or not, at every size.
TEST_F(MultiplayerName, TheNameOnlineAndItsLabelNeverMeet) {
    const struct {
        const char16_t* registered;  // empty: none
        const char16_t* detail;
    } cases[] = {
        {u"Constantinople-7", u"Constantinople-7"},
        {u"", u"unregistered"},
    };
    for (const auto& c : cases) {
        ServerRegistersNoNames = true;
        ASSERT_NO_FATAL_FAILURE(Open(CTString(c.registered)));
        for (const int32_t focus : {kNameItem, kOtherItem}) {
            ASSERT_TRUE(MultiplayerMenuScreen.Focus(focus));
            for (const Size size : kSizes) {
                SCOPED_TRACE(Narrow(c.detail) + " at " + std::to_string(size.w) + "x" + std::to_string(size.h) +
                             (focus == kNameItem ? ", focused" : ""));
                const RowWords row = DrawRow(MultiplayerMenuScreen, kNameItem, size);
                EXPECT_EQ(row.label, Letters(u"Your name online")) << Narrow(row.label);
                EXPECT_EQ(row.detail, Letters(c.detail)) << Narrow(row.detail);
                // Clear space between them, an eighth of a glyph of the label's face at least.
                EXPECT_GE(row.detailLeft - row.labelRight, UIRound(4 * row.scale))
                    << "label ends at " << row.labelRight << ", the name starts at " << row.detailLeft;
                EXPECT_GE(row.labelLeft, row.rowLeft);
                EXPECT_LE(row.detailRight, row.rowRight);
            }
        }
        PlayerIdentity().ForgetServer(ServerUrl());
    }
}

TEST_F(MultiplayerName, AShortNameAndItsLabelReadWhole) {
    ASSERT_NO_FATAL_FAILURE(Open(u"Bea"));
    for (const int32_t focus : {kNameItem, kOtherItem}) {
        ASSERT_TRUE(MultiplayerMenuScreen.Focus(focus));
        for (const Size size : kSizes) {
            SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) + (focus == kNameItem ? ", focused" : ""));
            const RowWords row = DrawRow(MultiplayerMenuScreen, kNameItem, size);
            EXPECT_EQ(Narrow(row.label), "YOURNAMEONLINE");
            EXPECT_EQ(Narrow(row.detail), "BEA");
        }
    }
}

struct AboutSound : FlowTest {
    SoundSet sounds;
    SoundSet* was = nullptr;
    void SetUp() override {
        FlowTest::SetUp();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ResetFrontEndFlow();
        was = g_SoundSet;
    }
    void TearDown() override {
        ResetFrontEndFlow();
        g_SoundSet = was;
        sounds.Close();
        FlowTest::TearDown();
    }
};

// Two sounds in the sounds folder: the About page's sound line, the output's description and the
// count of sounds after it, reads whole at every size and stays in its room.
TEST_F(AboutSound, TheSoundLineReadsWholeWithSoundsFromTheSoundsFolder) {
    const std::filesystem::path folder = root / "sounds";
    std::filesystem::create_directories(folder);
    for (const char* name : {"knock.wav", "smash.wav"})
        std::filesystem::copy_file(std::filesystem::path(FYQ_SOURCE_DIR "/assets/sounds") / name, folder / name);
    ASSERT_TRUE(sounds.Load(Wide(folder).c_str(), true));
    ASSERT_EQ(sounds.folderCount, 2);
    sounds.enabled = 1;
    g_SoundSet = &sounds;
    ASSERT_TRUE(PollFor([this] { return sounds.output && sounds.output->state == kAudioRunning; }))
        << Narrow(sounds.Describe());
    const std::u16string line(sounds.Describe().View());
    ASSERT_EQ(line.rfind(u"48000 Hz, ", 0), 0u) << Narrow(line);
    ASSERT_NE(line.find(u", 2 sounds from the sounds folder"), std::u16string::npos) << Narrow(line);

    SetFrontEndState(kStateAbout);
    ASSERT_EQ(CurrentScreen(), &AboutScreen);
    for (const Size size : kSizes) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        CUIRecordSink sink;
        const UIKit kit(sink, PixelRect{0, 0, size.w, size.h});
        AboutScreen.Render(kit);
        const std::u16string drawn = test_support::DrawnWords(sink.Records());
        // The line's value starts with the output's rate, which nothing before it on the page says.
        const size_t value = drawn.find(u"48000 HZ");
        ASSERT_NE(value, std::u16string::npos) << Narrow(drawn);
        const std::u16string after = drawn.substr(value);
        EXPECT_TRUE(test_support::SaysInOrder(after, line)) << Narrow(after);
        EXPECT_EQ(after.find(u"..."), std::u16string::npos) << Narrow(after);
        // The value's room, 406 units from x 182, is the right end of every word on the page's panel.
        const int32_t roomRight = UIRound((182 + 406) * kit.Scale());
        for (const UIDrawRecord& record : sink.Records())
            if (record.kind == 1 && record.left < UIRound(620 * kit.Scale())) {
                EXPECT_LE(record.right, roomRight + 1) << Narrow(std::u16string(record.Text()));
            }
    }
}

}  // namespace long_words_test
