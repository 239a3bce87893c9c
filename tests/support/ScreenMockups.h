// The sample data the menus and the HUD were designed from, and the window sizes every screen is
// laid out at: the fixtures of the screens' layout tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/ScreenMockups.h"
#include "screens/HudScreen.h"
#include "screens/SlabMenuScreen.h"
#include "ui/UIKitScreen.h"
#include "ui/UISink.h"

namespace fyqtest {

struct WindowSize {
    int32_t width;
    int32_t height;
};

inline constexpr WindowSize kScreenSizes[6] = {{1280, 720}, {960, 640}, {1024, 768},
                                                {800, 600},  {1920, 1080}, {2560, 1440}};

// The mock-ups themselves are the self-tests' own.
using ::MockHud;
using ::MockMainMenu;

// One render of a screen into a fresh record sink for a window of that size.
struct Rendered {
    CUIRecordSink sink;
    double scale = 1.0;
    double designWidth = 0.0;
    double designHeight = 0.0;
};

inline void Render(CUIScreen& screen, WindowSize size, Rendered& out) {
    out.sink.Clear();
    const UIKit kit(out.sink, PixelRect{0, 0, size.width, size.height});
    out.scale = kit.Scale();
    out.designWidth = kit.DesignWidth();
    out.designHeight = kit.DesignHeight();
    screen.Render(kit);
}

// How many records reach outside the window.
inline int32_t RecordsOutside(const CUIRecordSink& sink, WindowSize size) {
    int32_t outside = 0;
    for (const UIDrawRecord& r : sink.Records())
        if (r.left < 0 || r.top < 0 || r.right > size.width || r.bottom > size.height) ++outside;
    return outside;
}

// The text records whose text starts with the given words (the sink keeps 63 characters).
inline std::vector<UIDrawRecord> TextsStartingWith(const CUIRecordSink& sink, std::u16string_view head) {
    std::vector<UIDrawRecord> found;
    for (const UIDrawRecord& r : sink.Records())
        if (r.kind == 1 && r.Text().substr(0, head.size()) == head) found.push_back(r);
    return found;
}

}  // namespace fyqtest

namespace fyqtest {

// The horizontal extent of the text drawn in one colour whose line box centre lies in a band
// (pixels); a tracked text is drawn a character a call, so a line is many records.
struct Extent {
    int32_t left = 1 << 30;
    int32_t right = -(1 << 30);
    int32_t count = 0;
};

inline Extent TextExtent(const CUIRecordSink& sink, int32_t bandTop, int32_t bandBottom, uint32_t colour) {
    Extent e;
    for (const UIDrawRecord& r : sink.Records()) {
        const int32_t mid = (r.top + r.bottom) / 2;
        if (r.kind != 1 || r.colour != colour || mid < bandTop || mid >= bandBottom) continue;
        e.left = std::min(e.left, r.left);
        e.right = std::max(e.right, r.right);
        ++e.count;
    }
    return e;
}

}  // namespace fyqtest

namespace fyqtest {

// The lines a screen drew, top to bottom, each the texts on one line joined left to right with
// the blanks left out (tracked texts come a letter a call and blanks make no call).
inline std::vector<std::u16string> DrawnLines(const CUIRecordSink& sink) {
    std::vector<const UIDrawRecord*> texts;
    for (const UIDrawRecord& r : sink.Records())
        if (r.kind == 1) texts.push_back(&r);
    std::stable_sort(texts.begin(), texts.end(), [](const UIDrawRecord* a, const UIDrawRecord* b) {
        return a->top != b->top ? a->top < b->top : a->left < b->left;
    });
    std::vector<std::u16string> lines;
    int32_t top = -1 << 30;
    for (const UIDrawRecord* r : texts) {
        if (r->top != top) lines.emplace_back();
        top = r->top;
        for (char16_t c : r->Text())
            if (c != u' ') lines.back() += c;
    }
    return lines;
}

inline bool DrewLine(const CUIRecordSink& sink, std::u16string_view words) {
    std::u16string wanted;
    for (char16_t c : words)
        if (c != u' ') wanted += c;
    for (const std::u16string& line : DrawnLines(sink))
        if (line.find(wanted) != std::u16string::npos) return true;
    return false;
}

}  // namespace fyqtest
