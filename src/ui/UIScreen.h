// The base of every front-end screen: a flat list of widgets laid out in design units, optional
// scroll regions, the focus and its movement by geometry, and the turning of actions, keys,
// typed characters, clicks and mouse movement into one small outcome for the flow.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "render/UIOverlay.h"
#include "ui/UIKit.h"

// Front-end actions.
enum UIAction : int32_t {
    kActionNone = 0,
    kActionUp = 1,
    kActionDown = 2,
    kActionLeft = 3,
    kActionRight = 4,
    kActionAccept = 5,
    kActionBack = 6,
    kActionPageBack = 7,
    kActionPageForward = 8,
    kActionSelect = 9,
    kActionStart = 10,
};

// Outcome kinds.
enum UIOutcomeKind : int32_t {
    kOutcomeNothing = 0,
    kOutcomeFocusMoved = 1,
    kOutcomeAccepted = 2,
    kOutcomeChanged = 3,  // a value changed or an edit ended
    kOutcomeBack = 4,
    kOutcomePage = 5,
    kOutcomeSelect = 6,
};

struct UIOutcome {
    int32_t kind = 0;
    int32_t id = 0;
    int32_t step = 0;
    int32_t action = 0;  // inside a click only: an action for the screen to perform instead
    bool operator==(const UIOutcome&) const = default;
};

class UIFaceNeeds;

class CUIWidget {
public:
    int32_t id = 0;
    UIRect rect;
    bool enabled = true;
    bool visible = true;
    int32_t region = -1;  // scroll region index, -1 none

    explicit CUIWidget(int32_t widgetId = 0) : id(widgetId) {}
    virtual ~CUIWidget() = default;
    virtual bool IsFocusable() const { return true; }
    virtual void Paint(const UIKit& kit, const UIRect& r, bool focused) = 0;
    virtual bool Act(int32_t action, UIOutcome& out);
    virtual bool Click(double x, double y, const UIRect& r, UIOutcome& out);
    virtual bool IsEditing() const { return false; }
    virtual bool Key(int32_t /*virtualKey*/, UIOutcome& /*out*/) { return false; }
    virtual bool Char(char16_t /*c*/, UIOutcome& /*out*/) { return false; }
    virtual void OnBlur() {}
};

struct ScrollRegion {
    UIRect viewport;
    double scroll = 0.0;
};

struct UIPromptEntry;

class CUIScreen : public IUIOverlay {
public:
    CUIScreen() = default;
    ~CUIScreen() override;
    CUIScreen(const CUIScreen&) = delete;
    CUIScreen& operator=(const CUIScreen&) = delete;

    // What the view host asks.
    void DrawCanvas(Surface& surface, const Rect& view, int32_t originX, int32_t originY) override;
    void DrawQuads(const QuadTarget& target, const Rect& view) override;
    uint32_t Tint() const override { return BackdropTint(); }
    int32_t CameraShiftX() const override { return UIRound(ViewShiftX()); }
    int32_t CameraShiftY() const override { return UIRound(ViewShiftY()); }
    double LayoutScale(int32_t viewWidth, int32_t viewHeight) const override {
        return UILayoutScale(viewWidth, viewHeight);
    }
    // Draws through the quad sink over the place of the current batch.
    void DrawQuadsAt(QuadBatch* const* currentBatch, const Rect& view);
    // Draws into nothing, so that needs (live for the call) learns which faces the real draw will
    // ask for. When it holds some (found now, or by a layout earlier in its life) the next draw
    // lays the screen out again: that one measured with stand-ins.
    void Rehearse(const Rect& view, const UIFaceNeeds& needs);
    // Its last layout measured with stand-ins: the next draw lays it out again.
    void LayOutAtNextDraw() { relayoutDue_ = true; }
    // Bakes, side by side, the faces a draw over view will ask for: those in needs and those a
    // rehearsal finds. Texts fitted to their room are measured again with the faces baked, which
    // may ask for other sizes: those are found and baked too, so the draw bakes nothing itself.
    void BakeFaces(const Rect& view, const UIFaceNeeds& needs);

    virtual uint32_t BackdropTint() const { return backdropTint_; }
    virtual double ViewShiftX() const { return viewShiftX_; }
    virtual double ViewShiftY() const { return viewShiftY_; }
    virtual void Layout(double /*designWidth*/, double /*designHeight*/) {}
    virtual void Paint(const UIKit& /*kit*/) {}
    virtual void PaintOver(const UIKit& /*kit*/) {}
    virtual bool OnAction(int32_t /*action*/, UIOutcome& /*out*/) { return false; }
    virtual void OnFocusChanged() {}

    void ClearWidgets();
    // The screen owns what it is given; returns it for the caller to keep a typed pointer.
    template <typename W>
    W* AddWidget(std::unique_ptr<W> widget) {
        W* raw = widget.get();
        widgets_.push_back(std::move(widget));
        return raw;
    }
    // Puts widgets in the place of the count from first on. The focus stays on the widget it was
    // on; when that one goes it is blurred first and nothing is left focused.
    void ReplaceWidgets(int32_t first, int32_t count, std::vector<std::unique_ptr<CUIWidget>> widgets);
    int32_t AddRegion(const ScrollRegion& region);
    ScrollRegion* Region(int32_t index);
    int32_t WidgetCount() const { return static_cast<int32_t>(widgets_.size()); }
    CUIWidget* WidgetAt(int32_t index) const;
    CUIWidget* WidgetById(int32_t id) const;
    // The prompt strip (the unfocusable widget of id -1) shows these entries.
    void ShowPromptEntries(const std::vector<UIPromptEntry>& entries);
    // The same with the accept prompt kept only where Enter does what it says on the focused widget
    // (not on Back, nor where it does nothing), named by acceptLabel when one is given.
    void ShowPromptEntries(const std::vector<UIPromptEntry>& entries, bool enterActs, std::u16string_view acceptLabel = {});
    CUIWidget* FocusedWidget() const { return WidgetAt(focus_); }
    int32_t FocusIndex() const { return focus_; }
    bool CanFocus(int32_t index) const;
    bool Focus(int32_t id);
    void FocusFirst();
    void SetFocusIndex(int32_t index);
    void ScrollIntoView(int32_t index);
    UIRect DisplayRect(const CUIWidget& widget) const;
    bool IsInView(const CUIWidget& widget) const;
    void Relayout(double designWidth, double designHeight);
    bool IsEditing() const;
    bool FocusedIsEditing() const;
    int32_t FindNeighbour(int32_t direction) const;
    UIOutcome Act(int32_t action);
    UIOutcome KeyDown(int32_t virtualKey);
    UIOutcome Char(char16_t c);
    UIOutcome Click(int32_t pixelX, int32_t pixelY);
    bool Hover(int32_t pixelX, int32_t pixelY);
    // The wheel turned over the screen: the scroll region under the pointer moves by three of its
    // rows a notch (up positive), as far as its rows go. True when it moved.
    bool Wheel(int32_t pixelX, int32_t pixelY, int32_t notches);
    // Moves a region's scroll by the design units given, kept between its first row and its last
    // row at the viewport's foot. True when it moved.
    bool ScrollRegionBy(int32_t index, double by);
    int32_t HitTest(double x, double y) const;
    void Render(const UIKit& kit);

    double LastDesignWidth() const { return lastWidth_; }
    double LastDesignHeight() const { return lastHeight_; }

protected:
    // The window the screen was last drawn in, in pixels (1280 x 720 before any): a layout measures
    // its texts at that size, as they will be drawn, so a line wrapped to a panel fits it.
    PixelRect MeasureView() const { return PixelRect{0, 0, measureWidth_, measureHeight_}; }

    uint32_t backdropTint_ = 0x50000000;
    double viewShiftX_ = 0.0;
    double viewShiftY_ = 0.0;

private:
    void ChangeFocus(int32_t index);
    const ScrollRegion* RegionOf(const CUIWidget& widget) const;

    std::vector<std::unique_ptr<CUIWidget>> widgets_;
    int32_t focus_ = -1;
    std::vector<ScrollRegion> regions_;
    bool mappingValid_ = false;
    double mappingScale_ = 1.0;
    int32_t mappingX_ = 0;
    int32_t mappingY_ = 0;
    double lastWidth_ = 0.0;
    double lastHeight_ = 0.0;
    int32_t measureWidth_ = 1280;
    int32_t measureHeight_ = 720;
    bool relayoutDue_ = false;  // the last layout was a rehearsal's
};
