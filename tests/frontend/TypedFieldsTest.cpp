// The fields a player types in, on the screens that show them, drawn in the smallest window: the
// longest text they take draws nothing outside the field, at rest or being typed in, and the
// caret stays in the field.
#include <gtest/gtest.h>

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
#include "support/SurfaceBlock.h"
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

}  // namespace
