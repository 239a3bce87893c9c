#include "diagnostics/KitTests.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <string>

#include "diagnostics/SelfTestReport.h"
#include "platform/Text.h"
#include "ui/UIFaces.h"
#include "ui/UIKit.h"
#include "ui/UISink.h"

namespace {

SelfTestReport g_KitReport;

struct FaceRow {
    const char16_t* family;
};
constexpr FaceRow kFamilies[kUIFaceCount] = {{u"Barlow Condensed SemiBold"}, {u"Barlow Condensed"}, {u"Barlow"},
                                             {u"Barlow Medium"},             {u"IBM Plex Mono"},    {u"IBM Plex Mono Medium"}};

struct WorldSlot {
    int32_t face;
    const char* start;
};
constexpr WorldSlot kWorldSlots[3] = {
    {1, "the world's words are"}, {5, "the world's figures are"}, {0, "a name tag is"}};

bool SameName(const std::u16string& a, const char16_t* b) { return plat::CmpOrdinal16(a.c_str(), b) == 0; }

int32_t WidthIn(const FontAtlas& face, std::u16string_view text) {
    int32_t width = 0;
    ForEachTextChar(text, [&](char32_t c) {
        const GlyphRecord* glyph = face.Glyph(c);
        width += glyph ? glyph->advance : face.SpaceAdvance();
    });
    return width;
}

std::string FamilyText(const char16_t* family) { return plat::Utf16ToUtf8(family); }

void CheckFaces() {
    g_KitReport.ExpectBool("the faces load out of the executable", InstallUIFaces(), 1);
    for (int32_t i = 0; i < kUIFaceCount; ++i) {
        const FontAtlas* face = UIFaceAtSize(i, 24);
        g_KitReport.ExpectBool(plat::FormatA("face %d is %s", i, FamilyText(kFamilies[i].family).c_str()).c_str(),
                               face && SameName(face->faceName, kFamilies[i].family), 1);
    }
    const FontAtlas* mono = UIFaceAtSize(4, 24);
    g_KitReport.ExpectBool("a face at a size is built once and kept", mono && mono == UIFaceAtSize(4, 24), 1);
    if (mono)
        g_KitReport.ExpectInt("the figures' face is monospaced", WidthIn(*mono, u"1111"), WidthIn(*mono, u"0000"));
    const FontAtlas* semi = UIFaceAtSize(0, 30);
    const FontAtlas* bold = UIFaceAtSize(1, 30);
    if (semi && bold)
        g_KitReport.ExpectBool("the bold is wider than the semibold",
                               WidthIn(*bold, u"MULTIPLAYER") > WidthIn(*semi, u"MULTIPLAYER"), 1);
}

void CheckWorldText() {
    for (int32_t slot = 0; slot < 3; ++slot) {
        const FontAtlas* font = WorldTextFont(slot);
        const char16_t* family = kFamilies[kWorldSlots[slot].face].family;
        g_KitReport.ExpectBool(plat::FormatA("%s %s", kWorldSlots[slot].start, FamilyText(family).c_str()).c_str(),
                               font && font->HasGlyphs() && SameName(font->faceName, family), 1);
    }
    // The name tag's font: baked once from the installed faces, else the fallback, never tried twice.
    const FontAtlas* first = WorldTextFont(2);
    const uint64_t bakes = UIFaceBakes();
    const FontAtlas* second = WorldTextFont(2);
    const bool baked = first && SameName(first->faceName, kFamilies[0].family);
    const bool kept = second == (baked ? first : &HudSmallFont) && UIFaceBakes() == bakes;
    g_KitReport.ExpectBool("  built once and kept", kept, 1);
}

void CheckScale() {
    CUIRecordSink sink;
    const auto kitFor = [&](int32_t w, int32_t h) { return UIKit(sink, PixelRect{0, 0, w, h}); };
    const auto equal = [](const char* sentence, double got, double want) {
        g_KitReport.ExpectReal(sentence, std::abs(got - want) <= 1e-9, got, want);
    };
    const UIKit a = kitFor(1280, 720);
    equal("1280x720 is the design size: scale", a.Scale(), 1.0);
    equal("  and 1280 units wide", a.DesignWidth(), 1280);
    const UIKit b = kitFor(960, 640);
    equal("960x640 is scaled by its height", b.Scale(), 640.0 / 720.0);
    equal("  to 1080 units wide", b.DesignWidth(), 1080);
    equal("  and 720 high", b.DesignHeight(), 720);
    const UIKit c = kitFor(800, 600);
    equal("800x600 is too narrow, so by its width", c.Scale(), 0.78125);
    equal("  to the least width a screen is laid out for", c.DesignWidth(), 1024);
    g_KitReport.ExpectBool("  and more than 720 high", c.DesignHeight() > 720, 1);
    const UIKit d = kitFor(2560, 1440);
    equal("2560x1440 is twice the size", d.Scale(), 2.0);

    // Boxes that share edges in design units, at a scale that is not whole: no gap, no overlap.
    CUIRecordSink edges;
    const UIKit odd(edges, PixelRect{0, 0, 1000, 777});
    for (int32_t i = 0; i < 60; ++i) odd.FillRect(3.3 + i * 13.7, 20.1 + i * 7.9, 13.7, 7.9, 0xFFFFFFFF);
    int32_t broken = 0;
    const auto& r = edges.Records();
    for (size_t i = 1; i < r.size(); ++i) broken += (r[i].left != r[i - 1].right) + (r[i].top != r[i - 1].bottom);
    if (r.size() != 60) broken += 1000;
    g_KitReport.ExpectInt("shared edges stay shared at an odd scale", broken, 0);
}

void CheckTextLayout() {
    CUIRecordSink sink;
    const UIKit kit(sink, PixelRect{0, 0, 1280, 720});
    const UIStyle tracked{4, 11, 2, false}, plain{4, 11, 0, false};
    const FontAtlas& mono11 = kit.Face(tracked);
    const double diff = kit.MeasureText(mono11, tracked, u"AAAA") - kit.MeasureText(mono11, plain, u"AAAA");
    g_KitReport.ExpectReal("tracking goes between the letters, not after", std::abs(diff - 6.0) <= 0.000000001, diff,
                           6.0);

    const UIStyle capitals{0, 30, 1.5, true};
    kit.MeasureText(kit.Face(capitals), capitals, u"abc");
    kit.Text(capitals, 100, 100, u"abc", 0xFFE6EAEE);
    const auto& rec = sink.Records();
    g_KitReport.ExpectBool(
        "a style in capitals draws capitals",
        rec.size() == 3 && rec[0].text[0] == u'A' && rec[1].text[0] == u'B' && rec[2].text[0] == u'C', 1);
    sink.Clear();
    kit.Text(UIStyle{2, 15, 0, false}, 100, 100, u"abc", 0xFFE6EAEE);
    g_KitReport.ExpectBool("and one that is not leaves the text alone",
                           sink.Records().size() == 1 && sink.Records()[0].text[0] == u'a', 1);
    sink.Clear();
    kit.Text(tracked, 500, 100, u"16 LEVELS", 0xFFE6EAEE, 2);
    int32_t right = 0;
    for (const UIDrawRecord& r : sink.Records()) right = std::max(right, r.right);
    g_KitReport.ExpectInt("text set to the right ends on its edge", right, 500);
}

}  // namespace

int TestFrontEndKit(std::FILE* report) {
    if (!g_KitReport.Begin(report, "the front end's kit", false)) return 0;
    CheckFaces();
    CheckWorldText();
    CheckScale();
    CheckTextLayout();
    return g_KitReport.failures;
}
