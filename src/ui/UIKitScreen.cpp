/*
 * Fills the kit board with sample widgets, gives each a fixed place and paints the panel, palette
 * and type samples around them. Build makes the widgets and numbers them from 1. Layout later
 * finds each one by that number, so an id changed in one must be changed in the other. Paint draws
 * the panel, text and headings, at coordinates that match the rectangles Layout hands out.
 */
#include "ui/UIKitScreen.h"

#include <memory>

#include "ui/UIPrompts.h"
#include "ui/UIWidgets.h"

CUIKitScreen KitScreen;

CUIKitScreen::CUIKitScreen() { backdropTint_ = 0x70000000; }

// Safe to repeat only because the old widgets are cleared first; otherwise a second call would
// leave two widgets with each id.
void CUIKitScreen::Build(bool typing) {
    ClearWidgets();
    // Row i gets id i + 1, so the order here is also the order down the panel.
    static const struct {
        const char16_t* label;
        const char16_t* value;
    } kRows[6] = {{u"Play", u"16 levels"}, {u"Multiplayer", u"6 rooms open"}, {u"World tables", u""},
                  {u"Options", u""},       {u"About", u""},                   {u"Quit", u""}};
    for (int32_t i = 0; i < 6; ++i) {
        auto row = std::make_unique<CUIRow>(i + 1, kRows[i].label, kRows[i].value);
        row->indent = 40;
        row->style = KitStyleMenuRow;
        row->focusedStyle = KitStyleMenuRowFocused;
        row->valueStyle = KitStyleTag;
        row->valueColour = kUIMutedText;
        AddWidget(std::move(row));
    }
    AddWidget(std::make_unique<CUIButton>(7, u"Play", true));
    AddWidget(std::make_unique<CUIButton>(8, u"Leave"));
    AddWidget(std::make_unique<CUIButton>(9, u"Start"))->enabled = false;
    AddWidget(std::make_unique<CUISwitch>(10, u"", true));
    AddWidget(std::make_unique<CUISwitch>(11, u"", false));
    AddWidget(std::make_unique<CUISlider>(12, u"", 70));
    AddWidget(std::make_unique<CUIField>(13, kSampleRoomCode, 5));
    // Shows the first three characters, "PZV", so that the field is partly filled; it is marked as
    // being edited only when typing is true.
    AddWidget(std::make_unique<CUIField>(14, std::u16string(kSampleRoomCode).substr(0, 3), 5))->editing = typing;
    AddWidget(std::make_unique<CUIField>(15, kSamplePlayerName, 16))->refused = true;
    auto prompts = std::make_unique<CUIPrompts>();
    prompts->Add(kActionUp, u"Select", kActionDown);
    prompts->Add(kActionAccept, u"Confirm");
    prompts->Add(kActionBack, u"Back");
    prompts->rightAligned = false;
    AddWidget(std::move(prompts));
    viewShiftX_ = 210;
    // Comes after the last AddWidget, because Layout places only the widgets already in the list.
    Relayout(1280, 720);
    Focus(1);
}

// The x positions are fixed and the width is ignored; the height is only kept for LaidOutHeight.
// Rows are 56 apart: id 1 starts at 306 and id 6 at 306 + 56 * 5 = 586, ending at 640, above the
// rule Paint draws at 656 on a 720-unit canvas. Ids outside 1 to 15 fall to the last branch, which
// is where the prompts go.
void CUIKitScreen::Layout(double, double designHeight) {
    height_ = designHeight;
    for (int32_t i = 0; i < WidgetCount(); ++i) {
        CUIWidget& w = *WidgetAt(i);
        const int32_t id = w.id;
        if (id >= 1 && id <= 6) w.rect = UIRect{0, 306.0 + 56.0 * (id - 1), 420, 54};
        else if (id >= 7 && id <= 9) w.rect = UIRect{460.0 + 190.0 * (id - 7), 370, 180, 48};
        else if (id == 10 || id == 11) w.rect = UIRect{460.0 + 110.0 * (id - 10), 462, 100, 26};
        else if (id == 12) w.rect = UIRect{710, 462, 302, 26};
        else if (id >= 13 && id <= 15) w.rect = UIRect{460.0 + 190.0 * (id - 13), 532, 180, 44};
        else w.rect = UIRect{460, 620, 560, 26};
    }
}

void CUIKitScreen::Paint(const UIKit& kit) {
    const double H = kit.DesignHeight();
    kit.FillRect(0, 0, 420, H, kUIPanelDark);
    kit.FillRect(420, 0, 1, H, kUILine);
    kit.HazardStripes(0, 0, 420, 10);
    kit.Text(KitStyleLabel, 40, 48, u"Vorn 04 / Towing", kUIMutedText);
    // The title's words, one a line.
    const std::u16string_view title = kProductTitle;
    double y = 70;
    // Lines start at 70, 127 and 184, so at most three words are drawn and the tagline at 262
    // stays clear. A doubled space gives an empty word, which takes no line. With one word, find
    // returns npos, end becomes the length, and start then passes it and ends the loop.
    for (size_t start = 0; start < title.size() && y <= 184;) {
        size_t end = title.find(u' ', start);
        if (end == std::u16string_view::npos) end = title.size();
        if (end > start) {
            kit.Text(KitStyleLogo, 40, y, title.substr(start, end - start), kUINearWhite);
            y += 57;
        }
        start = end + 1;
    }
    kit.Text(KitStyleBody, 40, 262, kProductTagline, kUIMutedText);

    // The footer is measured up from H so that it follows the canvas bottom. The strip is 64 high,
    // and the square (H - 39 plus half of 14) and both texts share its middle, H - 32.
    kit.FillRect(0, H - 64, 420, 1, kUILine);
    kit.FillRect(40, H - 39, 14, 14, 0xFF7FB2FF);
    std::u16string name = kSamplePlayerName;
    for (char16_t& c : name)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    kit.TextMid(KitStyleTableRow, 66, H - 32, name, kUIText, 0);
    kit.TextMid(KitStyleTag, 380, H - 32, u"Kit board", kUIMutedText, 2);

    kit.Text(KitStyleLabel, 460, 34, u"Colour", kUIMutedText);
    static constexpr uint32_t kPalette[10] = {0xFF0D1013, 0xFF262C33, 0xFF2B323A, 0xFFE6EAEE, 0xFF9AA4AE,
                                              0xFFF2B33D, 0xFF14110A, 0xFF8FD8FF, 0xFF8FE39A, 0xFFFF8A80};
    // Swatches are 28 wide at a pitch of 40, so the tenth runs from 820 to 848. The outline keeps
    // the dark ones visible.
    for (int32_t k = 0; k < 10; ++k) {
        kit.FillRect(460 + 40 * k, 56, 28, 28, kPalette[k]);
        kit.StrokeRect(460 + 40 * k, 56, 28, 28, 1, kUIOutlineGrey);
    }

    kit.Text(KitStyleLabel, 460, 108, u"Type", kUIMutedText);
    kit.Text(KitStyleScreenTitle, 460, 126, u"Screen title 40", kUINearWhite);
    kit.Text(KitStyleMenuRow, 460, 174, u"Menu row 30", kUILightText);
    kit.Text(KitStyleTableRow, 460, 212, u"Table row 24", kUILightText);
    kit.Text(KitStyleBody, 460, 246, u"Body 15. A level's description, a line of help, a reason.", kUISoftText);
    kit.Text(KitStyleLabel, 460, 272, u"Label 11, tracked", kUIMutedText);
    kit.Text(KitStyleFigures, 460, 292, u"26.7s 0123456789", kUIAmber);

    kit.Text(KitStyleLabel, 460, 348, u"Button: main, other, not available", kUIMutedText);
    kit.Text(KitStyleLabel, 460, 440, u"Switch and slider", kUIMutedText);
    kit.Text(KitStyleLabel, 460, 510, u"Field: at rest, being typed in, refused", kUIMutedText);
    kit.Text(KitStyleLabel, 460, 598, u"Prompts", kUIMutedText);
}
