// The levels online: the table's width at each window size, the box and its button, the focus
// moving between a row and the button, the bar at its edges, untrusted pack texts, and what a
// narrow or a wide window must not take away: the prompt for Enter where the focus is, a failed
// fetch's whole reason, the count line, and a progress that never reads above 100 %.
#include <gtest/gtest.h>

#include "ScreenTestSupport.h"
#include "online/PackRepository.h"
#include "screens/LibraryScreen.h"
#include "ui/UIPrompts.h"
#include "ui/UIWidgets.h"

namespace {

using namespace screens_test;

LibraryItem Item(uint32_t id, std::u16string title, bool canFetch, std::u16string action, int32_t progress = -1) {
    LibraryItem item;
    item.id = id;
    item.packId = u"pack-" + title;
    item.title = std::move(title);
    item.levelsText = u"2";
    item.sizeText = u"1.1 MB";
    item.statusText = canFetch ? u"Not here yet" : u"Here, edition 1.0";
    item.progress = progress;
    item.publisher = u"Published by Idrel / 2 levels";
    item.description = u"Two levels. Its levels: Late, Later.";
    item.actionText = std::move(action);
    item.canFetch = canFetch;
    return item;
}

// The item with another status line.
LibraryItem Saying(LibraryItem item, std::u16string status) {
    item.statusText = std::move(status);
    return item;
}

struct LibraryScreenTest : ScreenTest {
    CLibraryScreen screen;
    void Fill(std::vector<LibraryItem> items) {
        screen.Clear();
        screen.title = u"Levels online";
        screen.items = std::move(items);
        screen.prompts = {{kActionBack, 0, u"Back"}};
    }
};

TEST_F(LibraryScreenTest, WithNothingListedTheStateTextShowsAndBackHasTheFocus) {
    Fill({});
    screen.stateText = u"Asking the server which packs are published";
    screen.Build(0);
    EXPECT_EQ(screen.FocusedWidget()->id, kLibraryBack);
    EXPECT_TRUE(HasText(RenderAt(screen, 1280, 720), u"Asking the server which packs are published"));
}

TEST_F(LibraryScreenTest, TheFocusGoesToTheFirstPackThatCanBeFetchedAndRightReachesTheButton) {
    Fill({Item(1, u"Reactor", false, u"Here"), Item(2, u"Canyon", true, u"Fetch")});
    screen.Build(0);
    EXPECT_EQ(screen.FocusedWidget()->id, 2);
    RenderAt(screen, 1280, 720);
    EXPECT_TRUE(screen.BoxShown());
    UIOutcome out = screen.Act(kActionRight);
    EXPECT_EQ(out.kind, kOutcomeFocusMoved);
    EXPECT_EQ(screen.FocusedWidget()->id, kLibraryFetch);
    EXPECT_EQ(screen.FocusedPack(), 2u) << "the button stands for the pack focused before";
    out = screen.Act(kActionLeft);
    EXPECT_EQ(screen.FocusedWidget()->id, 2);
    // A pack that is here offers its button disabled, with its own words.
    ASSERT_TRUE(screen.Focus(1));
    const auto* button = dynamic_cast<const CUIButton*>(screen.WidgetById(kLibraryFetch));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->enabled);
    EXPECT_EQ(button->label, u"Here");
}

TEST_F(LibraryScreenTest, TheTableIsNarrowAt1024AndWideFrom1184) {
    Fill({Item(1, u"Canyon", true, u"Fetch")});
    screen.Build(0);
    const struct {
        double w;
        double table;
    } cases[] = {{1024, 660}, {1100, 736}, {1184, 820}, {1600, 820}};
    for (const auto& c : cases) {
        screen.Relayout(c.w, 720);
        EXPECT_DOUBLE_EQ(screen.TableWidth(), c.table) << c.w;
        EXPECT_DOUBLE_EQ(screen.ViewShiftX(), c.table / 2);
    }
    screen.Relayout(1024, 720);
    EXPECT_TRUE(screen.BoxShown()) << "1024 - 660 - 64 = 300 is room enough";
}

TEST_F(LibraryScreenTest, ABeyondFullProgressDrawsAFullBarAndItsFigure) {
    Fill({Item(1, u"Clockwork", false, u"Fetching", 130), Item(2, u"Canyon", true, u"Fetch", -1)});
    screen.Build(2);
    const auto records = RenderAt(screen, 1280, 720);
    int32_t widest = 0;
    for (const UIDrawRecord& r : records)
        if (r.kind == 0 && r.colour == kUIAmber && r.bottom - r.top == 8) widest = std::max(widest, r.right - r.left);
    EXPECT_EQ(widest, 130);
    EXPECT_TRUE(HasText(records, u"1") && HasText(records, u"%")) << "the figure 130% is drawn";
}

TEST_F(LibraryScreenTest, UntrustedPackTextsStayInTheirPlacesAtEverySize) {
    const std::u16string odd = u"\u00c5\u00e9 \u4e16\u754c\u0001\u001b " + std::u16string(300, u'M');
    LibraryItem item = Item(1, odd, true, odd);
    item.levelsText = std::u16string(40, u'9');
    item.sizeText = odd;
    item.statusText = odd;
    item.publisher = odd;
    item.description = odd + u" " + odd + u" " + odd;
    Fill({item, Item(2, u"", true, u"")});
    screen.countLine = odd;
    screen.title = odd;
    screen.Build(1);
    for (const WindowSize& s : kSizes) {
        const auto records = RenderAt(screen, s.w, s.h);
        EXPECT_EQ(CountLeavingView(records, s.w, s.h), 0) << s.w << "x" << s.h;
        const auto overlaps = OverlappingTexts(records);
        EXPECT_TRUE(overlaps.empty()) << s.w << "x" << s.h << ": " << overlaps.front();
    }
    DrawPicture(screen, 1280, 720, "library-hostile-texts");
}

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

// The list as the flow fills it: its prompts step through the packs and fetch.
struct KeptLibrary : LibraryScreenTest {
    void Fill(std::vector<LibraryItem> items) {
        LibraryScreenTest::Fill(std::move(items));
        screen.prompts = {{kActionUp, kActionDown, u"Pack"}, {kActionAccept, 0, u"Fetch"}, {kActionBack, 0, u"Back"}};
    }
};

// Enter on Back goes back: the strip does not offer to fetch there.
TEST_F(KeptLibrary, ThePromptSaysWhatEnterDoesWhereTheFocusIs) {
    Fill({Item(1, u"Canyon", true, u"Fetch")});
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
    Fill({Saying(Item(1, u"Night Shift", true, u"Fetch"), failed), Saying(Item(2, u"Deep Field", true, u"Fetch"), longer),
          Item(3, u"Canyon", true, u"Fetch")});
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
        Fill({Item(1, u"Canyon", true, u"Fetch")});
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
        Fill({Saying(Item(1, u"Clockwork", false, u"Here", percent), u"")});
        screen.Build(0);
        const std::u16string drawn = AllText(RenderAt(screen, 1920, 1080));
        EXPECT_TRUE(WordsInOrder(drawn, c.text)) << c.done << " of " << c.total << ": " << plat::Utf16ToUtf8(drawn);
    }
    // A row handed a number past the end still reads 100.
    Fill({Saying(Item(1, u"Clockwork", false, u"Here", 137), u"")});
    screen.Build(0);
    const std::u16string drawn = AllText(RenderAt(screen, 640, 480));
    EXPECT_TRUE(WordsInOrder(drawn, u"100%")) << plat::Utf16ToUtf8(drawn);
    EXPECT_EQ(drawn.find(u"137"), std::u16string::npos) << plat::Utf16ToUtf8(drawn);
}

}  // namespace
