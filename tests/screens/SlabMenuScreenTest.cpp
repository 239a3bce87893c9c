// The slab menu: where its rows go at every window size, how they give way in a short window,
// the focus across rebuilds, texts from packs and servers that are long, foreign or empty, and the
// "Now showing" card where it stands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "screens/SlabMenuScreen.h"
#include "support/ScreenMockups.h"
#include "support/TestText.h"
#include "ui/UIFaces.h"
#include "ui/UIWidgets.h"

namespace {

using fyqtest::kScreenSizes;
using fyqtest::Rendered;

class SlabMenu : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(InstallUIFaces()) << "the UI faces are missing from the test's resources"; }
};

TEST_F(SlabMenu, TheMockMainMenuFitsEveryWindowSize) {
    for (const bool update : {false, true}) {
        for (const fyqtest::WindowSize size : kScreenSizes) {
            CSlabMenuScreen menu;
            fyqtest::MockMainMenu(menu, update);
            Rendered out;
            fyqtest::Render(menu, size, out);
            SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height << (update ? " with update" : ""));
            ASSERT_FALSE(out.sink.Records().empty());
            EXPECT_EQ(fyqtest::RecordsOutside(out.sink, size), 0) << "something is drawn outside the window";
            const double rows = static_cast<double>(menu.items.size());
            EXPECT_LE(menu.GetFirstRowY() + rows * menu.GetRowPitch(), out.designHeight - 64 + 1e-9)
                << "the rows run into the footer";
            EXPECT_GT(out.designWidth - 32 - 300, 420.0) << "the card covers the slab";
            // The focused first row is filled amber across the slab.
            const CUIWidget* first = menu.WidgetById(1);
            ASSERT_NE(first, nullptr);
            bool amber = false;
            for (const UIDrawRecord& r : out.sink.Records())
                if (r.kind == 0 && r.colour == kUIAmber && r.left == 0 &&
                    r.top == UIRound(first->rect.y * out.scale))
                    amber = true;
            EXPECT_TRUE(amber) << "no amber bar on the focused row";
        }
    }
}

TEST_F(SlabMenu, TheMainMenuAt1280x720StartsItsRowsAt306With56Apart) {
    CSlabMenuScreen menu;
    fyqtest::MockMainMenu(menu, false);
    Rendered out;
    fyqtest::Render(menu, {1280, 720}, out);
    EXPECT_EQ(menu.GetFirstRowY(), 306.0);
    EXPECT_EQ(menu.GetRowPitch(), 56.0);
    EXPECT_EQ(menu.WidgetById(2)->rect, (UIRect{0, 362, 420, 54}));
    const CUIWidget* strip = menu.WidgetAt(menu.WidgetCount() - 1);
    EXPECT_EQ(strip->id, -1);
    EXPECT_EQ(strip->rect, (UIRect{440, 670, 1280 - 472, 26}));
}

// Rows in a short window: the pitch shrinks to fit, never below 44; below that the rows start
// higher, never above the header.
TEST_F(SlabMenu, ManyRowsGiveWayInAShortWindow) {
    struct Case {
        int32_t items;
        double height;
        double pitch;
        double firstRow;
    };
    // One heading line: the header ends at 148; the rows must end by height - 80.
    const Case cases[] = {
        {6, 720, 56, 306},     // fits as it is
        {7, 720, 48, 306},     // 336 units for 7 rows
        {5, 640, 51.2, 306},   // 256 units for 5 rows
        {8, 720, 44, 290},     // 42 would be too tight: 44 apart, starting higher
        {20, 720, 44, 148},    // never above the header, and past the foot
    };
    for (const Case& c : cases) {
        CSlabMenuScreen menu;
        menu.heading.emplace_back(u"Quorvane");
        for (int32_t i = 0; i < c.items; ++i) menu.AddItem(i + 1, CTString(u"Row"), CTString(), 0);
        menu.Build();
        menu.Relayout(1280, c.height);
        SCOPED_TRACE(::testing::Message() << c.items << " rows, height " << c.height);
        EXPECT_NEAR(menu.GetRowPitch(), c.pitch, 1e-9);
        EXPECT_NEAR(menu.GetFirstRowY(), c.firstRow, 1e-9);
        EXPECT_NEAR(menu.WidgetById(c.items)->rect.y, c.firstRow + (c.items - 1) * c.pitch, 1e-9);
        EXPECT_NEAR(menu.WidgetById(c.items)->rect.h, c.pitch - 2, 1e-9);
    }
}

TEST_F(SlabMenu, HeadingValueTaglineAndNoticeMakeRoomAboveTheRows) {
    struct Case {
        int32_t headingLines;
        bool value;
        bool tagline;
        const char16_t* notice;
        size_t noticeLines;
        double expected;  // firstRowY with minFirstRowY 0
    };
    const Case cases[] = {
        {1, false, false, u"", 0, 70 + 57 + 21 + 22},
        {4, false, false, u"", 0, 70 + 4 * 57 + 21 + 22},  // every line reserves room; three are drawn
        {1, true, true, u"", 0, 70 + 57 + 21 + 32 + 22 + 22},
        {1, false, false, u"One short line.", 1, 70 + 57 + 21 + 22 + 22},
        // Read whole: the slab has room for more lines than three above its one row.
        {1, false, false,
         u"A notice long enough to need every one of the three lines that the slab gives it, and more "
         u"words than even three lines can hold, so that it goes on under them into a fourth line.",
         4, 70 + 57 + 21 + 4 * 22 + 22},
    };
    for (const Case& c : cases) {
        CSlabMenuScreen menu;
        menu.minFirstRowY = 0;
        for (int32_t i = 0; i < c.headingLines; ++i) menu.heading.emplace_back(u"Line");
        if (c.value) {
            menu.label = u"Time so far";
            menu.value = u"12.3s";
        }
        if (c.tagline) menu.tagline = u"A tagline";
        menu.notice = c.notice;
        menu.AddItem(1, CTString(u"Row"), CTString(), 0);
        menu.Build();
        EXPECT_EQ(menu.GetFirstRowY(), c.expected) << c.headingLines << " heading lines, notice \"" << menu.notice.View().size();
        EXPECT_EQ(menu.NoticeLines().size(), c.noticeLines);
        Rendered out;
        fyqtest::Render(menu, {1280, 720}, out);
        int32_t headingTexts = 0;
        for (const UIDrawRecord& r : out.sink.Records())
            if (r.kind == 1 && r.colour == kUINearWhite && r.Text() == u"L") ++headingTexts;
        EXPECT_EQ(headingTexts, std::min(c.headingLines, 3)) << "heading lines drawn";
    }
}

// A notice is read whole, a failure with its cause among them: in the slab when the rows leave
// it the lines it needs, set as close as they go; beside the slab when they do not. The rows stay
// above the footer either way, and nothing runs off the window.
TEST_F(SlabMenu, ANoticeIsReadWholeInTheSlabOrBesideIt) {
    const std::u16string cause =
        u"The level could not be loaded: parse error at line 1, column 3: syntax error while parsing object key - "
        u"invalid literal; last read: '{ x'; expected string literal";
    std::u16string longer = cause;
    for (int i = 0; i < 5; ++i) longer += u" " + cause;
    const struct {
        const std::u16string& notice;
        bool beside;
    } cases[] = {{cause, false}, {longer, true}};
    for (const auto& c : cases) {
        for (const fyqtest::WindowSize size : kScreenSizes) {
            SCOPED_TRACE(::testing::Message() << c.notice.size() << " letters, " << size.width << "x" << size.height);
            CSlabMenuScreen menu;
            menu.minFirstRowY = 0;
            menu.heading.emplace_back(u"Multiplayer");
            menu.tagline = u"Several machines on one map";
            menu.notice = CTString(std::u16string_view(c.notice));
            for (int32_t id = 1; id <= 7; ++id) menu.AddItem(id, CTString(u"Row"), CTString(), 0);
            menu.Build();
            Rendered out;
            fyqtest::Render(menu, size, out);
            EXPECT_EQ(fyqtest::RecordsOutside(out.sink, size), 0) << "something is drawn outside the window";
            EXPECT_LE(menu.GetFirstRowY() + 7 * menu.GetRowPitch(), out.designHeight - 64 + 1e-9)
                << "the rows run into the footer";
            // The amber texts whole (a record keeps only the start of a long one).
            class AmberTexts final : public IUISink {
            public:
                std::u16string read;
                int32_t left = 1 << 30, right = 0;
                void FillRect(int32_t, int32_t, int32_t, int32_t, uint32_t) override {}
                void DrawText(const FontAtlas& face, int32_t x, int32_t, std::u16string_view text, uint32_t argb) override {
                    if (argb != kUIAmber) return;
                    if (!read.empty()) read += u" ";
                    read += text;
                    left = std::min(left, x);
                    right = std::max(right, x + face.MeasureText(text));
                }
            } amber;
            menu.Render(UIKit(amber, PixelRect{0, 0, size.width, size.height}));
            const std::u16string& read = amber.read;
            const bool inSlab = amber.right <= UIRound(420 * out.scale);
            const bool besideIt = amber.left >= UIRound(420 * out.scale);
            EXPECT_EQ(Narrow(read), Narrow(c.notice)) << "the notice is read whole, in order";
            EXPECT_TRUE(c.beside ? besideIt : inSlab) << (c.beside ? "beside the slab" : "in the slab");
        }
    }
}

TEST_F(SlabMenu, TheFocusSkipsDisabledRowsAndStaysOnItsIdAcrossRebuilds) {
    CSlabMenuScreen menu;
    menu.AddItem(14, CTString(u"Resume"), CTString(), 0);
    menu.items.back().enabled = 0;
    menu.AddItem(15, CTString(u"Restart"), CTString(), 0);
    menu.AddItem(16, CTString(u"Leave"), CTString(), 0);
    menu.Build();
    ASSERT_NE(menu.FocusedWidget(), nullptr);
    EXPECT_EQ(menu.FocusedWidget()->id, 15) << "the first enabled row takes the focus";
    menu.Act(kActionDown);
    EXPECT_EQ(menu.FocusedWidget()->id, 16);
    menu.Act(kActionUp);
    EXPECT_EQ(menu.FocusedWidget()->id, 15);
    menu.Act(kActionUp);
    EXPECT_EQ(menu.FocusedWidget()->id, 16) << "up wraps past the disabled row to the bottom";

    menu.Build();
    EXPECT_EQ(menu.FocusedWidget()->id, 16) << "a rebuild keeps the focused id";
    menu.items.pop_back();
    menu.Build();
    EXPECT_EQ(menu.FocusedWidget()->id, 15) << "with its row gone the first enabled row is focused";

    const UIOutcome accepted = menu.Act(kActionAccept);
    EXPECT_EQ(accepted.kind, kOutcomeAccepted);
    EXPECT_EQ(accepted.id, 15);
}

// Texts that packs, servers and players choose: every one stays inside its room on the slab or
// the card, and the two footer texts never meet.
TEST_F(SlabMenu, UntrustedTextsAreCutToTheirRoomAtEverySize) {
    const std::u16string longWords =
        u"An extraordinarily long pack title that somebody published without a second thought / "
        u"and its even longer level name that goes on and on";
    const std::u16string foreign = u"Ŝŧřåñğé Ĳłéñ ĝŕéâť ñåмé 名前の長いパック — ÿ ž ð þ Ω ß ø æ œ Ŧ ŋ";
    const std::u16string wordless(200, u'W');
    const std::u16string texts[] = {longWords, foreign, wordless, u""};
    for (const std::u16string& text : texts) {
        for (const fyqtest::WindowSize size : kScreenSizes) {
            CSlabMenuScreen menu;
            menu.title = CTString(text);
            menu.heading.emplace_back(text);
            menu.tagline = CTString(text);
            menu.label = CTString(text);
            menu.value = CTString(text);
            menu.footer = CTString(text);
            menu.footerRight = CTString(text);
            menu.showCard = 1;
            menu.cardHead = CTString(text);
            menu.cardTitle = CTString(text);
            menu.cardNote = CTString(text);
            menu.cardValue = CTString(text);
            menu.AddItem(1, CTString(u"Resume"), CTString(), 0);
            menu.Build();
            Rendered out;
            fyqtest::Render(menu, size, out);
            const double s = out.scale;
            const auto px = [s](double v) { return UIRound(v * s); };
            const double H = out.designHeight;
            const double W = out.designWidth;
            SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height << " text of "
                                              << text.size() << " characters");
            EXPECT_EQ(fyqtest::RecordsOutside(out.sink, size), 0);
            // Title line, tagline: inside the slab's text column.
            for (const double y : {48.0 + 6.0, 70.0 + 57.0 + 21.0 + 32.0 + 8.0}) {
                const fyqtest::Extent e = fyqtest::TextExtent(out.sink, px(y - 6), px(y + 6), kUIMutedText);
                if (text.empty()) continue;
                ASSERT_GT(e.count, 0) << "nothing drawn on the line at " << y;
                EXPECT_GE(e.left, px(40) - 1);
                EXPECT_LE(e.right, px(380) + 1) << "the line at " << y << " runs past the slab's text column";
            }
            // Heading and value: inside the slab.
            for (const uint32_t colour : {kUINearWhite, kUIAmber}) {
                const fyqtest::Extent e = fyqtest::TextExtent(out.sink, px(60), px(200), colour);
                EXPECT_LE(e.right, px(420)) << std::hex << colour;
            }
            // The footer and the right-hand footer text never meet: they share a line, or a footer
            // too long to share it has the line to itself and the right-hand text goes under it.
            const fyqtest::Extent footer = fyqtest::TextExtent(out.sink, px(H - 48), px(H - 26), kUIText);
            const fyqtest::Extent beside = fyqtest::TextExtent(out.sink, px(H - 36), px(H - 28), kUIMutedText);
            const fyqtest::Extent under = fyqtest::TextExtent(out.sink, px(H - 22), px(H - 12), kUIMutedText);
            if (!text.empty()) {
                ASSERT_GT(footer.count, 0);
                ASSERT_NE(beside.count > 0, under.count > 0) << "the right-hand text is drawn once, beside or under";
                if (beside.count > 0) { EXPECT_LE(footer.right, beside.left) << "the footer runs into the build text"; }
                EXPECT_LE(footer.right, px(380) + 1);
                EXPECT_LE(std::max(beside.right, under.right), px(380) + 1);
            }
            // The card's texts stay inside the card.
            const double cardX = W - 332;
            const double cardY = H - 168;
            for (const UIDrawRecord& r : out.sink.Records()) {
                if (r.kind != 1 || r.top < px(cardY) || r.bottom > px(cardY + 92) + 2) continue;
                if (r.left < px(cardX)) continue;  // the prompt strip and the slab lie elsewhere
                EXPECT_LE(r.right, px(cardX + 300)) << "a card text leaves the card";
            }
            const fyqtest::Extent note = fyqtest::TextExtent(out.sink, px(cardY + 64), px(cardY + 84), kUIMutedText);
            const fyqtest::Extent value = fyqtest::TextExtent(out.sink, px(cardY + 64), px(cardY + 84), kUIAmber);
            if (!text.empty()) { EXPECT_LE(note.right, value.left) << "the card's note runs into its value"; }
        }
    }
}

}  // namespace

namespace {

// The letters of one colour drawn between two x (pixels) on lines whose centre lies in a band,
// left to right with blanks left out, and where the first starts and the last ends.
struct Lettering {
    std::u16string letters;
    int32_t left = 1 << 30;
    int32_t right = -(1 << 30);
};

Lettering LetteringIn(const CUIRecordSink& sink, uint32_t colour, int32_t left, int32_t right, int32_t bandTop,
                      int32_t bandBottom) {
    std::vector<const UIDrawRecord*> found;
    for (const UIDrawRecord& r : sink.Records()) {
        const int32_t mid = (r.top + r.bottom) / 2;
        if (r.kind == 1 && r.colour == colour && r.left >= left && r.right <= right && mid >= bandTop && mid < bandBottom)
            found.push_back(&r);
    }
    std::stable_sort(found.begin(), found.end(), [](const UIDrawRecord* a, const UIDrawRecord* b) { return a->left < b->left; });
    Lettering out;
    for (const UIDrawRecord* r : found) {
        for (char16_t c : r->Text())
            if (c != u' ') out.letters += c;
        out.left = std::min(out.left, r->left);
        out.right = std::max(out.right, r->right);
    }
    return out;
}

bool Near(int32_t a, int32_t b) { return std::abs(a - b) <= 1; }

// The "Now showing" card in the lower right: its dark fill with an edge, the head and the level's
// title on their lines, the note from the left and the time against the right; and none of it
// when the card is off.
TEST_F(SlabMenu, TheNowShowingCardIsFilledAndLetteredWhereItStands) {
    for (const fyqtest::WindowSize size : {fyqtest::WindowSize{1280, 720}, fyqtest::WindowSize{1920, 1080}}) {
        SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
        CSlabMenuScreen menu;
        fyqtest::MockMainMenu(menu, false);
        ASSERT_TRUE(menu.showCard);
        Rendered out;
        fyqtest::Render(menu, size, out);
        const auto px = [&](double v) { return UIRound(v * out.scale); };
        const double x = out.designWidth - 332;
        const double y = out.designHeight - 168;
        const int32_t cardLeft = px(x), cardRight = px(x + 300);

        bool filled = false, edged = false;
        for (const UIDrawRecord& r : out.sink.Records()) {
            if (r.kind != 0) continue;
            if (r.colour == 0xF50D1013u && Near(r.left, cardLeft) && Near(r.top, px(y)) && Near(r.right, cardRight) &&
                Near(r.bottom, px(y + 92)))
                filled = true;
            if (r.colour == 0xFF2B323Au && Near(r.left, cardLeft) && Near(r.top, px(y))) edged = true;
        }
        EXPECT_TRUE(filled) << "no dark card 300 x 92 at the lower right";
        EXPECT_TRUE(edged) << "the card has no edge";

        const int32_t line = px(16);  // a band around each line's centre
        const Lettering head = LetteringIn(out.sink, 0xFF9AA4AEu, cardLeft, cardRight, px(y + 14), px(y + 14) + line);
        EXPECT_EQ(Narrow(head.letters), "NOWSHOWING/YOURBESTRUN");
        EXPECT_TRUE(Near(head.left, px(x + 16))) << head.left;
        const Lettering title = LetteringIn(out.sink, 0xFFE6EAEEu, cardLeft, cardRight, px(y + 32), px(y + 32) + 2 * line);
        EXPECT_EQ(Narrow(title.letters), "COREBREACH");
        EXPECT_TRUE(Near(title.left, px(x + 16))) << title.left;
        const Lettering note = LetteringIn(out.sink, 0xFF9AA4AEu, cardLeft, cardRight, px(y + 74) - line / 2, px(y + 74) + line / 2);
        EXPECT_EQ(Narrow(note.letters), "Meltdown");
        EXPECT_TRUE(Near(note.left, px(x + 16))) << note.left;
        const Lettering value = LetteringIn(out.sink, 0xFFF2B33Du, cardLeft, cardRight, px(y + 74) - line / 2, px(y + 74) + line / 2);
        EXPECT_EQ(Narrow(value.letters), "26.7s");
        EXPECT_TRUE(Near(value.right, px(x + 284))) << value.right;

        menu.showCard = 0;
        fyqtest::Render(menu, size, out);
        for (const UIDrawRecord& r : out.sink.Records())
            EXPECT_FALSE(r.right > cardLeft && r.bottom > px(y) && r.top < px(y + 92)) << "drawn where no card is: " << r.kind;
    }
}

}  // namespace
