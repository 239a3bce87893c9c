// The front end's menu: a dark slab down the left edge with hazard stripes, a title line, a big
// heading, an optional label and value, a tagline, the notice's lines (in a panel beside the slab
// when the slab has no room for them all), one row per item, a footer, and optionally a "Now
// showing" card over the level behind the menus. The main, pause
// and multiplayer menus are the three instances; their builders fill the fields and call Build.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/TString.h"
#include "ui/UIPrompts.h"
#include "ui/UIScreen.h"

struct SlabMenuItem {
    CTString label;
    CTString detail;  // right-aligned in the row
    int32_t id = 0;   // the command id
    uint8_t enabled = 1;
    uint8_t accent = 0;  // detail in amber
};

// The slab's texts take the kit's styles.
inline constexpr const UIStyle& kSlabTitleStyle = KitStyleLabel;
inline constexpr const UIStyle& kSlabHeadingStyle = KitStyleLogo;
inline constexpr const UIStyle& kSlabValueStyle = KitStyleValue;
inline constexpr const UIStyle& kSlabBodyStyle = KitStyleBody;
inline constexpr const UIStyle& kSlabFooterStyle = KitStyleTableRow;
inline constexpr const UIStyle& kSlabFooterRightStyle = KitStyleTag;

inline constexpr double kSlabWidth = 420.0;
inline constexpr double kSlabTextWidth = 340.0;

class CSlabMenuScreen : public CUIScreen {
public:
    CTString title;
    std::vector<CTString> heading;  // at most three lines are drawn
    CTString label;
    CTString value;  // the label and value line shows only with a value
    CTString tagline;
    CTString notice;  // read whole: wrapped in the slab, or beside it when too long for it
    std::vector<SlabMenuItem> items;
    CTString footer;
    uint32_t footerColour = 0xFF7FB2FF;
    CTString footerRight;
    uint8_t showCard = 0;
    CTString cardHead, cardTitle, cardNote, cardValue;
    std::vector<UIPromptEntry> prompts;
    double minFirstRowY = 306.0;

    CSlabMenuScreen();
    void Clear();
    void AddItem(int32_t id, const CTString& itemLabel, const CTString& detail, uint8_t itemAccent);
    void Build();
    void SetTint(uint32_t tint) { backdropTint_ = tint; }
    void SetViewShiftX(double shift) { viewShiftX_ = shift; }

    void Layout(double width, double height) override;
    void Paint(const UIKit& kit) override;

    double GetFirstRowY() const { return firstRowY_; }
    double GetRowPitch() const { return rowPitch_; }
    const std::vector<CTString>& NoticeLines() const { return noticeLines_; }

private:
    static double BesideWidth(double width);
    double BesideBottom(double height) const;

    double firstRowY_ = 306.0;
    double rowPitch_ = 56.0;
    double layoutWidth_ = 1280.0;
    double layoutHeight_ = 720.0;
    std::vector<CTString> noticeLines_;
    std::vector<std::u16string> besideLines_;
};

extern CSlabMenuScreen MainMenuScreen;
extern CSlabMenuScreen PauseMenuScreen;
extern CSlabMenuScreen MultiplayerMenuScreen;

// Wraps at scale 1 on a 1280 x 720 recording kit, so that line breaks do not follow the window.
std::vector<std::u16string> WrapAtDesignScale(const UIStyle& style, std::u16string_view text, double width,
                                              int32_t maxLines);
