// The fields a player types in, on the screens that show them, drawn in the smallest window: the
// longest text they take draws nothing outside the field, at rest or being typed in, and the
// caret stays in the field.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FlowTestSupport.h"
#include "app/MainLoop.h"
#include "app/Settings.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/JoinController.h"
#include "frontend/OptionsController.h"
#include "frontend/ResultController.h"
#include "screens/FieldScreen.h"
#include "screens/OptionsScreen.h"
#include "screens/RunOverScreen.h"
#include "support/ScreenMockups.h"
#include "support/SurfaceBlock.h"
#include "support/TestText.h"
#include "ui/UIKit.h"
#include "ui/UIWidgets.h"

namespace {

using namespace flow_test;

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

struct TypedFields : FlowTest {
    void TearDown() override {
        LastRunPlace = 0;
        LastRun.Init();
        ResetFrontEndFlow();
        FlowTest::TearDown();
    }
    // The options on their Game tab with the name field focused, as Q and E page to it.
    static void OpenGameTab() {
        SetFrontEndState(kStateOptions);
        for (int32_t page = 0; page < 4 && OptionsScreen.Tab() != 3; ++page) WindowKeyDown('E');
        ASSERT_EQ(OptionsScreen.Tab(), 3);
        ASSERT_TRUE(OptionsScreen.Focus(kOptionName));
    }
};

std::vector<uint32_t> DrawSmallest(CUIScreen& screen) {
    test_support::SurfaceBlock block(kWidth, kHeight, 0xFF000000u);
    screen.DrawCanvas(block.surface, Rect{0, 0, kWidth, kHeight}, 0, 0);
    return block.words;
}

struct PixelBox {
    int32_t left, top, right, bottom;
    bool Holds(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// The field's place on the picture, a pixel wider all round for rounding.
PixelBox BoxOf(const CUIScreen& screen, const CUIWidget& field) {
    const double scale = UILayoutScale(kWidth, kHeight);
    const UIRect r = screen.DisplayRect(field);
    return {UIRound(r.x * scale) - 1, UIRound(r.y * scale) - 1, UIRound(r.Right() * scale) + 1,
            UIRound(r.Bottom() * scale) + 1};
}

// Pixels outside the box that differ between two pictures.
int32_t ChangedOutside(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const PixelBox& box) {
    int32_t n = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            n += !box.Holds(x, y) && a[size_t(y) * kWidth + size_t(x)] != b[size_t(y) * kWidth + size_t(x)];
    return n;
}

// Amber pixels inside the field, clear of its border: the caret.
int32_t CaretPixels(const std::vector<uint32_t>& picture, const PixelBox& box) {
    int32_t n = 0;
    for (int32_t y = box.top + 5; y < box.bottom - 5; ++y)
        for (int32_t x = box.left + 5; x < box.right - 5; ++x) n += (picture[size_t(y) * kWidth + size_t(x)] & 0xFFFFFF) == (kUIAmber & 0xFFFFFF);
    return n;
}

// The field with the longest text drawn at rest and being typed in, against the same field empty.
void ExpectTextStaysInside(CUIScreen& screen, int32_t fieldId, const std::u16string& longest) {
    auto* field = dynamic_cast<CUIField*>(screen.WidgetById(fieldId));
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->visible);
    ASSERT_EQ(field->limit, static_cast<int32_t>(longest.size())) << "not the longest text the field takes";
    DrawSmallest(screen);  // laid out for the window
    const PixelBox box = BoxOf(screen, *field);
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "being typed in" : "at rest");
        field->editing = editing;
        field->text.clear();
        const std::vector<uint32_t> empty = DrawSmallest(screen);
        field->text = longest;
        const std::vector<uint32_t> full = DrawSmallest(screen);
        EXPECT_NE(full, empty) << "the text was not drawn";
        EXPECT_EQ(ChangedOutside(full, empty, box), 0) << "the text runs out of its field";
        if (editing) {
            EXPECT_GT(CaretPixels(full, box), 10) << "the caret is not in the field";
        }
    }
    field->editing = false;
}

TEST_F(TypedFields, AnAddressOfFortyEightCharactersStaysInTheJoinField) {
    const std::u16string address = u"[fd12:3456:789a:1::1]:7777" + std::u16string(22, u'7');
    g_Settings.lastHost = CTString(std::u16string_view(address));
    JoinByCodeMode = 0;
    SetFrontEndState(kStateJoin);
    ASSERT_EQ(CurrentScreen(), &JoinScreen);
    ExpectTextStaysInside(JoinScreen, kFieldWidget, address);
}

TEST_F(TypedFields, AFullNameStaysInTheOptionsNameField) {
    const std::u16string name(kPlayerNameLimit, u'W');
    g_Settings.userName = CTString(std::u16string_view(name));
    SetFrontEndState(kStateOptions);
    BuildOptions(3);
    ASSERT_EQ(OptionsScreen.Tab(), 3);
    ExpectTextStaysInside(OptionsScreen, kOptionName, name);
}

TEST_F(TypedFields, AFullNameStaysInTheResultsNameField) {
    LoadPacks({WritePack(root / "packs/a", "pack-a", "A", {{"one", "One"}})});
    const std::u16string name(kPlayerNameLimit, u'W');
    g_Settings.userName = CTString(std::u16string_view(name));
    LastRun.Init();
    LastRun.finished = 1;
    LastRun.tenths = 267;
    LastRun.levelId = u"one";
    LastRunPlace = 1;
    SetFrontEndState(kStateResult);
    ASSERT_TRUE(RunOverScreen.nameFieldShown);
    ExpectTextStaysInside(RunOverScreen, kResultNameField, name);
}

// The words of a screen's prompt strip as drawn in a 1280 x 720 window, left to right, blanks left
// out: a key cap's name, then its prompt.
std::u16string PromptStripWords(CUIScreen& screen) {
    fyqtest::Rendered drawn;
    fyqtest::Render(screen, {1280, 720}, drawn);
    const CUIWidget* strip = nullptr;
    for (int32_t i = 0; i < screen.WidgetCount(); ++i)
        if (screen.WidgetAt(i)->id == -1) strip = screen.WidgetAt(i);
    if (strip == nullptr) return u"";
    const UIRect r = screen.DisplayRect(*strip);
    const double s = drawn.scale;
    std::vector<const UIDrawRecord*> texts;
    for (const UIDrawRecord& record : drawn.sink.Records()) {
        const double mid = (record.top + record.bottom) / 2.0;
        if (record.kind == 1 && mid >= r.y * s && mid <= r.Bottom() * s && record.left >= r.x * s - 1) texts.push_back(&record);
    }
    std::stable_sort(texts.begin(), texts.end(), [](const UIDrawRecord* a, const UIDrawRecord* b) { return a->left < b->left; });
    std::u16string words;
    for (const UIDrawRecord* record : texts)
        for (char16_t c : record->Text())
            if (c != u' ') words += c;
    return words;
}

// While the name is typed, Q, E and the other letters go into it: the strip offers only the way
// out of the typing, and the pages come back after it.
TEST_F(TypedFields, WhileTheNameIsTypedTheStripOffersOnlyDoneTyping) {
    g_Settings.userName = u"Bea";
    ASSERT_NO_FATAL_FAILURE(OpenGameTab());
    EXPECT_NE(PromptStripWords(OptionsScreen).find(u"QEPage"), std::u16string::npos) << "not typing: the pages";
    WindowKeyDown(13);
    ASSERT_TRUE(OptionsScreen.FocusedIsEditing());
    EXPECT_EQ(PromptStripWords(OptionsScreen), u"ENTERDonetyping");
    WindowTyped(u"qe");
    EXPECT_EQ(OptionsScreen.TypedName(), u"Beaqe") << "Q and E are letters of the name while it is typed";
    EXPECT_EQ(OptionsScreen.Tab(), 3);
    EXPECT_EQ(PromptStripWords(OptionsScreen), u"ENTERDonetyping");
    WindowKeyDown(13);
    ASSERT_FALSE(OptionsScreen.FocusedIsEditing());
    EXPECT_NE(PromptStripWords(OptionsScreen).find(u"QEPage"), std::u16string::npos) << "typing done: the pages again";
}

// A name typed with spaces before and after it, each key pressed as the window hears it, is kept
// without them once the typing is done.
TEST_F(TypedFields, ANameTypedInTheOptionsIsKeptWithoutSpacesAtItsEnds) {
    g_Settings.userName = u"Bea";
    ASSERT_NO_FATAL_FAILURE(OpenGameTab());
    WindowKeyDown(13);
    ASSERT_TRUE(OptionsScreen.FocusedIsEditing());
    for (size_t i = OptionsScreen.TypedName().size(); i > 0; --i) WindowKeyDown(8);
    for (const char16_t c : std::u16string(u"  Kit  ")) {
        WindowKeyDown(c == u' ' ? 32 : 'K');
        WindowTyped(std::u16string(1, c));
    }
    ASSERT_EQ(OptionsScreen.TypedName(), u"  Kit  ");
    WindowKeyDown(13);
    ASSERT_FALSE(OptionsScreen.FocusedIsEditing());
    EXPECT_EQ(Narrow(g_Settings.userName), "Kit");
}

// The pixels of a field on the smallest window's picture of its screen.
std::vector<uint32_t> FieldPixels(CUIScreen& screen, const CUIWidget& field) {
    const std::vector<uint32_t> picture = DrawSmallest(screen);
    const PixelBox box = BoxOf(screen, field);
    std::vector<uint32_t> pixels;
    for (int32_t y = std::max(box.top, 0); y < std::min(box.bottom, kHeight); ++y)
        for (int32_t x = std::max(box.left, 0); x < std::min(box.right, kWidth); ++x)
            pixels.push_back(picture[size_t(y) * kWidth + size_t(x)]);
    return pixels;
}

// The longest text a field takes (an address of the most letters, the longest name), typed a
// letter at a time in the smallest window: the field sets it smaller as it grows, so that its
// first letters and the last ones typed are both in the field.
TEST_F(TypedFields, TheLongestTextAFieldTakesStaysWholeWhileTyped) {
    const auto typed = [](CUIScreen& screen, const std::function<std::u16string()>& text, const std::u16string& typing) {
        for (size_t i = text().size(); i > 0; --i) WindowKeyDown(8);
        for (char16_t c : typing) WindowTyped(std::u16string(1, c));
        EXPECT_EQ(text(), typing);
        return FieldPixels(screen, *screen.FocusedWidget());
    };
    const auto bothEnds = [&](CUIScreen& screen, const std::function<std::u16string()>& text, size_t longest) {
        const std::u16string wide(longest - 3, u'W');
        EXPECT_NE(typed(screen, text, wide + u"ABC"), typed(screen, text, wide + u"XYZ"))
            << "the last letters typed are not in the field";
        EXPECT_NE(typed(screen, text, u"ABC" + wide), typed(screen, text, u"XYZ" + wide))
            << "the first letters are not in the field";
    };
    g_Settings.lastHost = CTString();
    JoinByCodeMode = 0;
    SetFrontEndState(kStateJoin);
    ASSERT_TRUE(JoinScreen.Focus(kFieldWidget));
    if (!JoinScreen.FocusedIsEditing()) WindowKeyDown(13);
    ASSERT_TRUE(JoinScreen.FocusedIsEditing());
    bothEnds(JoinScreen, [] { return JoinScreen.Text(); }, static_cast<size_t>(JoinScreen.limit));

    g_Settings.userName = CTString();
    ASSERT_NO_FATAL_FAILURE(OpenGameTab());
    WindowKeyDown(13);
    ASSERT_TRUE(OptionsScreen.FocusedIsEditing());
    bothEnds(OptionsScreen, [] { return OptionsScreen.TypedName(); }, kPlayerNameLimit);
}

}  // namespace
