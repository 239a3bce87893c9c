// The levels online: the table's width at each window size, the box and its button, the focus
// moving between a row and the button, the bar at its edges, and untrusted pack texts.
#include <gtest/gtest.h>

#include "ScreenTestSupport.h"
#include "screens/LibraryScreen.h"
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

}  // namespace
