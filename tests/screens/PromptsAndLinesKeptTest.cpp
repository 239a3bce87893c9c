// What a narrow or a wide window must not take from the player: the options' way to the other
// pages, the levels online's prompts for what Enter does where the focus is, a failed fetch's
// whole reason, and a progress that never reads above 100 %.
#include <gtest/gtest.h>

#include "ScreenTestSupport.h"
#include "online/PackRepository.h"
#include "screens/LibraryScreen.h"
#include "screens/OptionsScreen.h"
#include "support/DrawnWords.h"
#include "ui/UIPrompts.h"

namespace kept_lines_test {

using namespace screens_test;

constexpr WindowSize kSmallAndLarge[2] = {{640, 480}, {1920, 1080}};

std::u16string AllText(const std::vector<UIDrawRecord>& records) { return test_support::DrawnWords(records); }

bool WordsInOrder(const std::u16string& drawn, std::u16string_view text) { return test_support::SaysInOrder(drawn, text); }

// A text there whole, wherever its lines break, when its letters are drawn apart (a tracked style
// at a large scale draws them one by one): spaces are not compared.
bool SaysWhole(const std::u16string& drawn, std::u16string_view text) {
    std::u16string all, wanted;
    for (char16_t c : drawn)
        if (c != u' ') all += c;
    for (char16_t c : text)
        if (c != u' ') wanted += test_support::Capital(c);
    return all.find(wanted) != std::u16string::npos;
}

struct KeptOptions : ScreenTest {
    COptionsScreen screen;
    void SetUp() override {
        ScreenTest::SetUp();
        screen.Clear();
        screen.audioStatus = u"48000 Hz, 2 channels";
        screen.padStatus = u"None connected";
        screen.playerName = u"Bea";
        OptionEntry thrust;
        thrust.label = u"Thrust";
        thrust.keys = {u"Up", u"W"};
        thrust.pads = {u"RT", u""};
        screen.bindings = {thrust};
        screen.help = {{1, u"Sound", u"Every sound the game makes.", false}};
    }
};

// The other pages are found through Q and E: every tab's strip keeps them at both sizes.
TEST_F(KeptOptions, TheStripKeepsPageOnEveryTabSmallAndLarge) {
    for (int32_t tab = 0; tab < 4; ++tab) {
        screen.Build(tab);
        for (const WindowSize& size : kSmallAndLarge) {
            const auto records = RenderAt(screen, size.w, size.h);
            const std::u16string drawn = AllText(records);
            const std::string where = "tab " + std::to_string(tab) + " at " + std::to_string(size.w) + "x" +
                                      std::to_string(size.h) + ": " + plat::Utf16ToUtf8(drawn);
            EXPECT_TRUE(WordsInOrder(drawn, u"Q E Page")) << where;
            EXPECT_TRUE(WordsInOrder(drawn, u"Esc Back")) << where;
            EXPECT_TRUE(WordsInOrder(drawn, tab == 2 ? u"Enter Rebind" : u"A D Change")) << where;
            EXPECT_EQ(CountLeavingView(records, size.w, size.h), 0) << where;
            EXPECT_TRUE(OverlappingTexts(records).empty()) << where << "\n" << OverlappingTexts(records).front();
        }
    }
}

LibraryItem Pack(uint32_t id, std::u16string title, bool canFetch, std::u16string status, int32_t progress = -1) {
    LibraryItem item;
    item.id = id;
    item.packId = u"pack-" + title;
    item.title = std::move(title);
    item.levelsText = u"2";
    item.sizeText = u"1.1 MB";
    item.statusText = std::move(status);
    item.progress = progress;
    item.publisher = u"Published by Idrel / 2 levels";
    item.description = u"Two levels. Its levels: Late, Later.";
    item.actionText = canFetch ? u"Fetch" : u"Here";
    item.canFetch = canFetch;
    return item;
}

struct KeptLibrary : ScreenTest {
    CLibraryScreen screen;
    void Fill(std::vector<LibraryItem> items) {
        screen.Clear();
        screen.title = u"Levels online";
        screen.items = std::move(items);
        screen.prompts = {{kActionUp, kActionDown, u"Pack"}, {kActionAccept, 0, u"Fetch"}, {kActionBack, 0, u"Back"}};
    }
};

// Enter on Back goes back: the strip does not offer to fetch there.
TEST_F(KeptLibrary, ThePromptSaysWhatEnterDoesWhereTheFocusIs) {
    Fill({Pack(1, u"Canyon", true, u"Not here yet")});
    screen.Build(0);
    for (const WindowSize& size : kSmallAndLarge) {
        ASSERT_TRUE(screen.Focus(1));
        std::u16string drawn = AllText(RenderAt(screen, size.w, size.h));
        EXPECT_TRUE(WordsInOrder(drawn, u"Enter Fetch")) << plat::Utf16ToUtf8(drawn);
        ASSERT_TRUE(screen.Focus(kLibraryBack));
        drawn = AllText(RenderAt(screen, size.w, size.h));
        EXPECT_FALSE(WordsInOrder(drawn, u"Enter Fetch")) << size.w << ": " << plat::Utf16ToUtf8(drawn);
        EXPECT_TRUE(WordsInOrder(drawn, u"Esc Back")) << plat::Utf16ToUtf8(drawn);
    }
}

// The row of a failed fetch says the whole reason, focused or not.
TEST_F(KeptLibrary, AFailedFetchsRowShowsItsWholeReason) {
    const std::u16string failed = u"Failed: the server answered 404";
    const std::u16string longer = u"Failed: the server sent more than the 243712 bytes expected";
    Fill({Pack(1, u"Night Shift", true, failed), Pack(2, u"Deep Field", true, longer), Pack(3, u"Canyon", true, u"Not here yet")});
    screen.Build(3);
    for (const WindowSize& size : {WindowSize{640, 480}, WindowSize{960, 640}, WindowSize{1920, 1080}}) {
        for (uint32_t focus : {3u, 1u}) {
            ASSERT_TRUE(screen.Focus(static_cast<int32_t>(focus)));
            const auto records = RenderAt(screen, size.w, size.h);
            const std::u16string drawn = AllText(records);
            EXPECT_TRUE(WordsInOrder(drawn, failed + u" Deep Field")) << size.w << ": " << plat::Utf16ToUtf8(drawn);
            EXPECT_TRUE(WordsInOrder(drawn, longer)) << size.w << ": " << plat::Utf16ToUtf8(drawn);
            EXPECT_TRUE(OverlappingTexts(records).empty()) << size.w << "\n" << OverlappingTexts(records).front();
        }
    }
}

// The count line beside the title is read whole, and so is the title, at every size.
TEST_F(KeptLibrary, TheCountLineIsReadWhole) {
    for (const char16_t* count : {u"5 packs / each approved by a moderator", u"30000 packs / each approved by a moderator"}) {
        Fill({Pack(1, u"Canyon", true, u"Not here yet")});
        screen.countLine = count;
        screen.Build(0);
        for (const WindowSize& size : {WindowSize{640, 480}, WindowSize{960, 640}, WindowSize{1920, 1080}}) {
            const auto records = RenderAt(screen, size.w, size.h);
            const std::u16string drawn = AllText(records);
            const std::string where = std::to_string(size.w) + ": " + plat::Utf16ToUtf8(drawn);
            EXPECT_TRUE(SaysWhole(drawn, u"Levels online")) << where;
            EXPECT_TRUE(SaysWhole(drawn, count)) << where;
            EXPECT_EQ(CountLeavingView(records, size.w, size.h), 0) << where;
            EXPECT_TRUE(OverlappingTexts(records).empty()) << where << "\n" << OverlappingTexts(records).front();
        }
    }
}

// The percent of a fetch from the bytes come and the size listed; a server that sends more than
// it listed does not make the row read above 100.
TEST_F(KeptLibrary, TheProgressTextIsClampedToWhatWasListed) {
    const struct {
        uint64_t done, total;
        int32_t percent;
        const char16_t* text;
    } cases[] = {
        {0, 0, 0, u"0%"},
        {0, 1048576, 0, u"0%"},
        {524288, 1048576, 50, u"50%"},
        {1048576, 1048576, 100, u"100%"},
        {1436549, 1048576, 100, u"100%"},
        {5, 0, 0, u"0%"},
    };
    for (const auto& c : cases) {
        const int32_t percent = FetchPercent(c.done, c.total);
        EXPECT_EQ(percent, c.percent) << c.done << " of " << c.total;
        Fill({Pack(1, u"Clockwork", false, u"", percent)});
        screen.Build(0);
        const std::u16string drawn = AllText(RenderAt(screen, 1920, 1080));
        EXPECT_TRUE(WordsInOrder(drawn, c.text)) << c.done << " of " << c.total << ": " << plat::Utf16ToUtf8(drawn);
    }
    // A row handed a number past the end still reads 100.
    Fill({Pack(1, u"Clockwork", false, u"", 137)});
    screen.Build(0);
    const std::u16string drawn = AllText(RenderAt(screen, 640, 480));
    EXPECT_TRUE(WordsInOrder(drawn, u"100%")) << plat::Utf16ToUtf8(drawn);
    EXPECT_EQ(drawn.find(u"137"), std::u16string::npos) << plat::Utf16ToUtf8(drawn);
}

}  // namespace kept_lines_test
