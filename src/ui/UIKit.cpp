/*
 * Turns a layout in design units into pixel rectangles and text runs sent to an IUISink. The
 * constructor fixes the scale and origin from the view, and the drawing methods convert with them.
 * Measuring and drawing both pass text through WorkText and use the same rounded tracking, so a
 * width is measured on the characters that are drawn. Fits rests on that measure, and the
 * ellipsis, shrink and wrap methods search with it for a text or style that the caller can then
 * draw.
 */
#include "ui/UIKit.h"

#include <algorithm>
#include <cmath>

#include "foundation/ShownText.h"
#include "platform/Text.h"
#include "ui/UIFaces.h"

namespace {

uint64_t g_Measures = 0;

constexpr std::u16string_view kEllipsis = u"...";

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The text as drawn: at most 511 units, upper-cased when the style says so, and shown as text
// from outside is: whatever a server, a peer or a file put in it, no control draws, and nothing
// hidden in it goes unseen.
struct WorkText {
    char16_t chars[kUITextBufferChars];
    size_t length = 0;

    WorkText(const UIStyle& style, std::u16string_view text) {
        // No character is shown longer than it is written: the buffer holds what is taken.
        text = text.substr(0, std::min<size_t>(text.size(), kUITextBufferChars - 1));
        for (size_t i = 0; i < text.size();) {
            const size_t units = PutUtf16(NextShownCharacter(text, i), chars + length);
            if (units == 1 && style.upper) chars[length] = plat::ToUpper16(chars[length]);
            length += units;
        }
        chars[length] = 0;
    }
    std::u16string_view View() const { return {chars, length}; }
};

int32_t AdvanceOf(const FontAtlas& face, char32_t c) {
    const GlyphRecord* glyph = face.Glyph(c);
    return glyph ? glyph->advance : face.SpaceAdvance();
}

bool IsSeparator(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

}  // namespace

double UILayoutScale(double width, double height) {
    if (!(width > 0.0) || !(height > 0.0)) return 0.125;
    double s = height / 720.0;
    if (width / s < 1024.0) s = width / 1024.0;
    return std::max(s, 0.125);
}

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2.
int32_t UIRound(double v) { return static_cast<int32_t>(std::floor(v + 0.5)); }

uint64_t UIKitMeasureCount() { return g_Measures; }

// Clamps a cut position to the text and moves it back by one where it would split a surrogate
// pair. With a pair at the very start, k = 1 gives 0, which WrapText uses to recognise such a
// word.
size_t UITextCut(std::u16string_view text, size_t k) {
    k = std::min(k, text.size());
    if (k > 0 && k < text.size() && IsHighSurrogate(text[k - 1]) && IsLowSurrogate(text[k])) --k;
    return k;
}

UIKit::UIKit(IUISink& sink, const PixelRect& view) : sink_(&sink), originX_(view.left), originY_(view.top) {
    scale_ = UILayoutScale(view.right - view.left, view.bottom - view.top);
    designWidth_ = (view.right - view.left) / scale_;
    designHeight_ = (view.bottom - view.top) / scale_;
    // Ages the atlas cache: a face last asked for two kits ago may now be evicted.
    ++UIFrameCounter;
}

void UIKit::FillRect(double x, double y, double w, double h, uint32_t argb) const {
    // Each edge is rounded (not the size), so adjacent boxes meet without seams.
    sink_->FillRect(PixelX(x), PixelY(y), PixelX(x + w), PixelY(y + h), argb);
}

void UIKit::StrokeRect(double x, double y, double w, double h, double lineWidth, uint32_t argb) const {
    const int32_t l = PixelX(x), t = PixelY(y), r = PixelX(x + w), b = PixelY(y + h);
    const int32_t lw = std::max(1, UIRound(lineWidth * scale_));
    // The lines lie inside the box, and the side strips run between the top and bottom ones, so no
    // pixel is filled twice. Once the lines would meet, as with 5 pixel lines in a box 10 pixels
    // wide, the whole box is filled.
    if (2 * lw < r - l && 2 * lw < b - t) {
        sink_->FillRect(l, t, r, t + lw, argb);
        sink_->FillRect(l, b - lw, r, b, argb);
        sink_->FillRect(l, t + lw, l + lw, b - lw, argb);
        sink_->FillRect(r - lw, t + lw, r, b - lw, argb);
    } else {
        sink_->FillRect(l, t, r, b, argb);
    }
}

void UIKit::HazardStripes(double x, double y, double w, double h) const {
    const int32_t l = PixelX(x), t = PixelY(y), r = PixelX(x + w), b = PixelY(y + h);
    if (l >= r || t >= b) return;
    sink_->FillRect(l, t, r, b, kUIInk);
    // The stripe's width along a row: a 45 degree band 14 units thick measures 14 x sqrt(2)
    // across. At scale 1 this is 20 pixels, with a period of 40.
    const int32_t p = std::max(2, UIRound(scale_ * 19.79898984));  // 14 x sqrt(2) design units
    const int32_t period = 2 * p;
    for (int32_t row = t; row < b; ++row) {
        const int32_t v = row - t;
        // Each row starts one pixel further left than the last, which makes the slant. With p =
        // 20, row 25 starts at l - 25: that stripe ends at l - 5 and is clipped away, and the next
        // one begins at l + 15.
        for (int32_t start = l - (v % period); start < r; start += period) {
            const int32_t a = std::max(start, l), e = std::min(start + p, r);
            if (a < e) sink_->FillRect(a, row, e, row + 1, kUIAmber);
        }
    }
}

// Fills the ring row by row, taking the circle's half chord at each row's pixel centre. With the
// centre at (10, 10), R = 3 and I = 2 in pixels, row 9 has d = -0.5: the outer chord covers 7 to
// 13 and the inner one 8 to 12, leaving two spans of one pixel. Rows beyond the inner circle get
// one span, and a thickness of the radius or more gives a full disc.
void UIKit::Ring(double cx, double cy, double radius, double thickness, uint32_t argb) const {
    const double R = radius * scale_;
    const double cxPx = originX_ + cx * scale_, cyPx = originY_ + cy * scale_;
    const double I = R - std::max(1.0, thickness * scale_);
    const int32_t first = static_cast<int32_t>(std::floor(cyPx - R));
    const int32_t last = static_cast<int32_t>(std::ceil(cyPx + R)) - 1;
    for (int32_t i = first; i <= last; ++i) {
        const double d = i + 0.5 - cyPx;
        if (!(std::fabs(d) < R)) continue;
        const double half = std::sqrt(R * R - d * d);
        const int32_t left = static_cast<int32_t>(std::floor(cxPx - half + 0.5));
        const int32_t right = static_cast<int32_t>(std::floor(cxPx + half + 0.5));
        if (I > 0.0 && I > std::fabs(d)) {
            const double inner = std::sqrt(I * I - d * d);
            const int32_t innerLeft = static_cast<int32_t>(std::floor(cxPx - inner + 0.5));
            const int32_t innerRight = static_cast<int32_t>(std::floor(cxPx + inner + 0.5));
            if (left < innerLeft) sink_->FillRect(left, i, innerLeft, i + 1, argb);
            if (innerRight < right) sink_->FillRect(innerRight, i, right, i + 1, argb);
        } else if (left < right) {
            sink_->FillRect(left, i, right, i + 1, argb);
        }
    }
}

// Gives HudFont when the cache has no atlas to offer, as while a UIFaceNeeds notes missing faces;
// widths measured then are those of HudFont. No face is asked for below 6 pixels.
const FontAtlas& UIKit::Face(const UIStyle& style) const {
    const int32_t px = std::max(6, UIRound(style.size * scale_));
    const FontAtlas* face = UIFaceAtSize(style.face, px);
    return face ? *face : HudFont;
}

int32_t UIKit::MeasureText(const FontAtlas& face, const UIStyle& style, std::u16string_view text) const {
    ++g_Measures;
    if (!face.HasGlyphs()) return 0;
    const WorkText work(style, text);
    const int32_t tp = UIRound(style.tracking * scale_);
    int32_t width = 0, count = 0;
    ForEachTextChar(work.View(), [&](char32_t c) {
        width += AdvanceOf(face, c);
        ++count;
    });
    // Tracking lies between characters, not after the last: four characters at 2 pixels add 6.
    if (count > 1) width += tp * (count - 1);
    return width;
}

void UIKit::DrawTextPixels(const FontAtlas& face, const UIStyle& style, int32_t x, int32_t y, std::u16string_view text,
                           uint32_t argb) const {
    const WorkText work(style, text);
    const int32_t tp = UIRound(style.tracking * scale_);
    if (tp == 0) {
        sink_->DrawText(face, x, y, work.View(), argb);
        return;
    }
    // The sink is given no tracking, so each character is drawn by itself at its own x. A
    // surrogate pair goes out in one piece, and a space only moves x.
    const std::u16string_view all = work.View();
    for (size_t i = 0; i < all.size();) {
        size_t n = 1;
        char32_t c = all[i];
        if (IsHighSurrogate(all[i]) && i + 1 < all.size() && IsLowSurrogate(all[i + 1])) {
            n = 2;
            c = 0x10000;
        }
        if (c != U' ') sink_->DrawText(face, x, y, all.substr(i, n), argb);
        x += AdvanceOf(face, c) + tp;
        i += n;
    }
}

double UIKit::MeasureDesign(const UIStyle& style, std::u16string_view text) const {
    return MeasureText(Face(style), style, text) / scale_;
}

double UIKit::Text(const UIStyle& style, double x, double y, std::u16string_view text, uint32_t argb,
                   int32_t align) const {
    const FontAtlas& face = Face(style);
    const int32_t width = MeasureText(face, style, text);
    int32_t px = PixelX(x);
    // Aligned in whole pixels with the measured width, so the right edge lands on the pixel of x
    // whatever the scale.
    if (align == 2) px -= width;
    DrawTextPixels(face, style, px, PixelY(y), text, argb);
    return width / scale_;
}

double UIKit::TextMid(const UIStyle& style, double x, double y, std::u16string_view text, uint32_t argb,
                      int32_t align) const {
    const FontAtlas& face = Face(style);
    const int32_t width = MeasureText(face, style, text);
    int32_t px = PixelX(x);
    if (align == 1) px -= width / 2;
    else if (align == 2) px -= width;
    DrawTextPixels(face, style, px, PixelY(y) - face.LineHeight() / 2, text, argb);
    return width / scale_;
}

bool UIKit::Fits(const UIStyle& style, std::u16string_view text, double maxWidth) const {
    return maxWidth >= MeasureDesign(style, text);
}

std::u16string UIKit::Ellipsize(const UIStyle& style, std::u16string_view text, double maxWidth) const {
    if (Fits(style, text, maxWidth)) return std::u16string(text);
    char16_t buffer[kUITextBufferChars + 4];
    // The view points into the shared buffer and holds only until the next call, so the final
    // result is copied out.
    const auto withEllipsis = [&](size_t k) {
        k = UITextCut(text, std::min<size_t>(k, kUITextBufferChars - 1));
        std::copy_n(text.data(), k, buffer);
        std::copy(kEllipsis.begin(), kEllipsis.end(), buffer + k);
        return std::u16string_view(buffer, k + kEllipsis.size());
    };
    // Searches for the longest prefix that fits with the dots. lo is 0 or a length that fitted,
    // and lengths above hi are ruled out. mid rounds up because lo = mid would otherwise never
    // advance when hi is lo + 1. When not even the dots fit, they are returned alone.
    size_t lo = 0, hi = text.size();
    while (lo < hi) {
        const size_t mid = (lo + hi + 1) / 2;
        if (Fits(style, withEllipsis(mid), maxWidth)) lo = mid;
        else hi = mid - 1;
    }
    return std::u16string(withEllipsis(lo));
}

namespace {

// Keeps about k units, three fifths of them (rounded up) at the end, and puts the dots between.
// For "alpha bravo charlie" and k = 15 the tail takes 9 units, "o charlie", and is cut to
// "charlie"; the head "alpha " loses its space, giving "alpha...charlie".
std::u16string MiddleCut(std::u16string_view text, size_t k) {
    const size_t length = text.size();
    const size_t t = std::min(length, (3 * k + 4) / 5);
    size_t headLength = UITextCut(text, std::min(length, k - std::min(k, t)));
    size_t tailStart = length - t;
    if (tailStart > 0 && tailStart < length && IsLowSurrogate(text[tailStart]) && IsHighSurrogate(text[tailStart - 1]))
        ++tailStart;
    std::u16string_view head = text.substr(0, headLength);
    std::u16string_view tail = text.substr(tailStart);
    // A tail that starts inside a word starts at its next whole word instead.
    if (tailStart < length && tailStart > 0 && text[tailStart - 1] != u' ') {
        const size_t space = tail.find(u' ');
        if (space != std::u16string_view::npos) tail = tail.substr(space + 1);
    }
    while (!head.empty() && head.back() == u' ') head.remove_suffix(1);
    while (!tail.empty() && tail.front() == u' ') tail.remove_prefix(1);
    std::u16string out;
    out.reserve(head.size() + kEllipsis.size() + tail.size());
    out.append(head).append(kEllipsis).append(tail);
    return out;
}

}  // namespace

std::u16string UIKit::EllipsizeMiddle(const UIStyle& style, std::u16string_view text, double maxWidth) const {
    if (Fits(style, text, maxWidth)) return std::u16string(text);
    // The whole text has already failed to fit, so the search starts one unit below it.
    size_t lo = 0, hi = text.empty() ? 0 : text.size() - 1;
    while (lo < hi) {
        const size_t mid = (lo + hi + 1) / 2;
        if (Fits(style, MiddleCut(text, mid), maxWidth)) lo = mid;
        else hi = mid - 1;
    }
    return MiddleCut(text, lo);
}

UIStyle UIKit::ShrinkToFit(const UIStyle& style, std::u16string_view text, double maxWidth, double minFactor) const {
    const double w = MeasureDesign(style, text);
    if (!(w > maxWidth) || !(w > 0.0) || !(minFactor < 1.0)) return style;
    // The first guess assumes width follows size, but pixel sizes and tracking are rounded, so the
    // result is measured again and reduced by 3% at a time. A width of 200 for a box of 150 tries
    // 0.75, then 0.7275. At minFactor the style is returned even if the text is still too wide.
    double f = std::max(minFactor, maxWidth / w);
    const auto scaled = [&](double factor) {
        UIStyle s = style;
        s.size = style.size * factor;
        s.tracking = style.tracking * factor;
        return s;
    };
    UIStyle result = scaled(f);
    while (f > minFactor) {
        if (Fits(result, text, maxWidth)) break;
        f = std::max(minFactor, f * 0.97);
        result = scaled(f);
    }
    return result;
}

std::vector<std::u16string> UIKit::WrapText(const UIStyle& style, std::u16string_view text, double maxWidth,
                                            int32_t maxLines) const {
    std::vector<std::u16string> lines;
    if (maxLines <= 0) return lines;
    std::vector<std::u16string> words;
    for (size_t i = 0; i < text.size();) {
        while (i < text.size() && IsSeparator(text[i])) ++i;
        size_t end = i;
        while (end < text.size() && !IsSeparator(text[end])) ++end;
        if (end > i) words.emplace_back(text.substr(i, end - i));
        i = end;
    }
    std::u16string line;
    size_t index = 0;
    bool stopped = false;
    while (index < words.size()) {
        std::u16string candidate = line.empty() ? words[index] : line + u" " + words[index];
        if (Fits(style, candidate, maxWidth)) {
            line = std::move(candidate);
            ++index;
            continue;
        }
        if (line.empty()) {
            // One word wider than the box: its longest prefix that fits (at least one character).
            const std::u16string& word = words[index];
            // At least one whole character is taken, two units for a surrogate pair, even if it is
            // too wide; otherwise the loop would never get past this word.
            size_t keep = UITextCut(word, 1) == 0 ? std::min<size_t>(2, word.size()) : 1;
            while (keep < word.size()) {
                size_t next = keep + 1;
                if (next < word.size() && IsHighSurrogate(word[next - 1]) && IsLowSurrogate(word[next])) ++next;
                if (!Fits(style, std::u16string_view(word).substr(0, next), maxWidth)) break;
                keep = next;
            }
            line = word.substr(0, keep);
            words[index] = word.substr(keep);
            if (words[index].empty()) ++index;
        }
        // The last allowed line is not stored here: it stays in line, so that the code after the
        // loop can add dots if words remain.
        if (static_cast<int32_t>(lines.size()) == maxLines - 1) {
            stopped = true;
            break;
        }
        lines.push_back(std::move(line));
        // A moved-from string has no guaranteed content, and the tests above need an empty line.
        line.clear();
    }
    if (stopped && index < words.size()) {
        std::u16string r = line;
        // Drops whole words from the end until the rest fits with the dots. A single word that is
        // still too wide is left to Ellipsize, which cuts inside it.
        while (!Fits(style, r + std::u16string(kEllipsis), maxWidth)) {
            const size_t space = r.rfind(u' ');
            if (space == std::u16string::npos) break;
            r.resize(space);
        }
        lines.push_back(Ellipsize(style, r + std::u16string(kEllipsis), maxWidth));
    } else if (!line.empty()) {
        lines.push_back(std::move(line));
    }
    return lines;
}
