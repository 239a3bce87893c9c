// The sinks, the kit's scale, primitives and text operations, and the face cache.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "support/RecordingQuadRenderer.h"
#include "support/SurfaceBlock.h"
#include "ui/UIFaces.h"
#include "ui/UIKit.h"
#include "ui/UISink.h"

namespace {

using test_support::SurfaceBlock;

// IBM Plex Mono: every glyph has the same advance, so widths are counts of characters.
constexpr UIStyle kMono{4, 20, 0, false};

// Gives the face kMono uses at scale 1. A failed bake is reported as a test failure and HudFont is
// returned instead, since a reference has to refer to something.
const FontAtlas& MonoFace() {
    const FontAtlas* face = UIFaceAtSize(4, 20);
    EXPECT_NE(face, nullptr) << "the mono face did not bake from the resources";
    return face ? *face : HudFont;
}

// At 1280 x 720 the layout scale is 1, so one design unit is one pixel and the expected positions
// below can be written directly as pixel counts.
struct KitFixture : ::testing::Test {
    CUIRecordSink sink;
    UIKit kit{sink, PixelRect{0, 0, 1280, 720}};
    double A = 0;  // one character of kMono, design units at scale 1
    // An ASSERT that fails here keeps the test body from running. The tests write their box widths
    // as multiples of A, which holds only if narrow letters are as wide as "x"; four "i" against 4
    // * A proves that before any of them starts.
    void SetUp() override {
        ASSERT_TRUE(InstallUIFaces());
        A = kit.MeasureDesign(kMono, u"x");
        ASSERT_GT(A, 4.0);
        ASSERT_EQ(kit.MeasureDesign(kMono, u"iiii"), 4 * A) << "the mono face is not monospaced";
    }
};

// The expected scales fit the smaller of w / 1024 and h / 720, held at 0.125 or more. For 800 x
// 720 that is 800 / 1024 = 0.78125, so the design canvas is 1024 by 720 / 0.78125 = 921.6. Where
// the lower bound takes over the canvas may be smaller than 1024 x 720: 10 x 10 gives 10 / 0.125 =
// 80 each way.
TEST(UILayoutScale, KeepsTheDesignCanvasAtLeast1024By720) {
    struct Case {
        double w, h, scale, designW, designH;
    } cases[] = {
        {1280, 720, 1.0, 1280, 720},
        {800, 720, 0.78125, 1024, 921.6},
        {1920, 1080, 1.5, 1280, 720},
        {0, 720, 0.125, 0, 5760},
        {10, 10, 0.125, 80, 80},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(UILayoutScale(c.w, c.h), c.scale) << c.w << "x" << c.h;
        CUIRecordSink sink;
        const UIKit kit(sink, PixelRect{0, 0, int32_t(c.w), int32_t(c.h)});
        // Width and height come from a division by the scale, so they are compared with a
        // tolerance, unlike the scale itself.
        EXPECT_NEAR(kit.DesignWidth(), c.designW, 1e-9);
        EXPECT_NEAR(kit.DesignHeight(), c.designH, 1e-9);
    }
}

// A rectangle with no width, or with its right edge left of its left edge, must leave a canvas
// untouched. The recording sink keeps such calls as they came, so a test can see what was asked
// for.
TEST(UISinks, EmptyRectanglesAreDrawnByNoneButRecorded) {
    SurfaceBlock block(20, 20, 0xFF000000u);
    CUICanvasSink canvas(block.surface, 2, 3);
    canvas.FillRect(5, 5, 5, 9, 0xFFFFFFFFu);
    canvas.FillRect(9, 5, 5, 9, 0xFFFFFFFFu);
    EXPECT_EQ(block.CountNot(0xFF000000u), 0);
    // The right and bottom edges are exclusive: x 1 to 3 and y 1 to 2 make two pixels. With the
    // canvas origin (2, 3) they land at (3, 4) and (4, 4).
    canvas.FillRect(1, 1, 3, 2, 0xFFF2B33Du);
    EXPECT_EQ(block.CountNot(0xFF000000u), 2);
    EXPECT_EQ(block.At(3, 4) & 0xFFFFFF, 0xF2B33Du);  // the origin is added
    EXPECT_EQ(block.At(4, 4) & 0xFFFFFF, 0xF2B33Du);

    CUIRecordSink record;
    record.FillRect(5, 5, 5, 9, 0x01020304u);
    record.FillRect(9, 5, 5, 9, 0x01020304u);
    ASSERT_EQ(record.Records().size(), 2u);
    // The reversed rectangle is stored with left still 9, neither swapped nor clamped.
    EXPECT_EQ(record.Records()[1].left, 9);
    EXPECT_EQ(record.Records()[1].kind, 0);

    // The quad sink takes the address of a batch pointer, so the batch can be absent while the
    // sink exists. Drawing must then do nothing.
    QuadBatch* none = nullptr;
    CUIQuadSink quads(&none);
    quads.FillRect(0, 0, 10, 10, 0xFFFFFFFFu);  // no batch: nothing, no failure
    quads.DrawText(MonoFace(), 0, 0, u"abc", 0xFFFFFFFFu);
}

// Fills and glyphs reach the renderer by different paths, yet the same colour given to the sink
// must end as the same red, green and blue in the vertices. Amber suits this because its three
// channels, F2, B3 and 3D, all differ, so a swapped pair on either path would show.
TEST(UISinks, AmberReachesGlyphsSwappedAndQuadsUnchanged) {
    ASSERT_TRUE(InstallUIFaces());
    RecordingQuadRenderer renderer;
    SetFontRenderer(&renderer);
    ASSERT_TRUE(renderer.BeginFrame(320, 200, 0.0f, 0, 0));
    ASSERT_TRUE(renderer.BeginScreenPass());
    QuadBatch* batch = &renderer.Batch();
    CUIQuadSink sink(&batch);
    sink.FillRect(10, 20, 30, 60, 0xFFF2B33Du);
    // Left equals right here, so this call must add no quad; the count of one fill at the end
    // depends on it.
    sink.FillRect(10, 20, 10, 60, 0xFFF2B33Du);
    sink.DrawText(MonoFace(), 5, 5, u"H", 0xFFF2B33Du);
    sink.DrawText(MonoFace(), 5, 5, u"H", 0x00F2B33Du);  // alpha 0
    // The quads collected in the batch have to be handed on before the recorded runs are read.
    batch->Flush();
    int32_t fills = 0, glyphs = 0;
    for (const RecordedRun& run : renderer.runs) {
        // Vertices are walked one quad at a time. Colour is read from the first vertex of each
        // quad; for a fill, vertex 0 is the top left corner and vertex 2 the bottom right one.
        for (int32_t v = 0; v < run.vertexCount; v += kQuadVertexCount) {
            const QuadVertex& q = run.vertices[v];
            EXPECT_NEAR(q.r, 0xF2 / 255.0, 1e-4);
            EXPECT_NEAR(q.g, 0xB3 / 255.0, 1e-4);
            EXPECT_NEAR(q.b, 0x3D / 255.0, 1e-4);
            EXPECT_NEAR(q.a, 1.0, 1e-4);
            // Fills are drawn with the renderer's white texture and glyphs with the atlas's, so
            // the texture handle tells the two apart.
            if (run.texture == renderer.WhiteTexture()->handle) {
                ++fills;
                EXPECT_FLOAT_EQ(run.vertices[v].x, 10.0f);
                EXPECT_FLOAT_EQ(run.vertices[v].y, 20.0f);
                EXPECT_FLOAT_EQ(run.vertices[v + 2].x, 30.0f);
                EXPECT_FLOAT_EQ(run.vertices[v + 2].y, 60.0f);
            } else {
                ++glyphs;
            }
        }
    }
    EXPECT_EQ(fills, 1);
    // Two "H" were drawn, but the one with alpha 0 must not become a quad.
    EXPECT_EQ(glyphs, 1);
    ReleaseUIFaces();  // the atlas's texture goes back to this renderer before it goes
    SetFontRenderer(nullptr);
}

// Text with alpha 0 and an empty string must leave the surface as it was, so these two calls come
// first, while an untouched surface can still be checked for.
TEST(UISinks, CanvasTextHonoursAlphaAndColourOrder) {
    ASSERT_TRUE(InstallUIFaces());
    SurfaceBlock block(80, 40, 0xFF000000u);
    CUICanvasSink sink(block.surface, 0, 0);
    sink.DrawText(MonoFace(), 4, 4, u"HH", 0x00FF0000u);
    sink.DrawText(MonoFace(), 4, 4, u"", 0xFFFF0000u);
    EXPECT_EQ(block.CountNot(0xFF000000u), 0);
    sink.DrawText(MonoFace(), 4, 4, u"HH", 0xFFFF0000u);
    uint32_t brightest = 0;
    // Red is the highest of the three bytes, so comparing words as plain numbers finds the reddest
    // pixel. Fully covered red gives 0xFF0000. Swapped channels could reach only 0x0000FF, and a
    // trace of green or blue on a full red pixel would give more than 0xFF0000.
    for (uint32_t w : block.words) brightest = std::max(brightest, w & 0xFFFFFF);
    EXPECT_EQ(brightest, 0xFF0000u) << "red text must stay red";
}

// The record stores only the first 63 characters, but its right edge must come from the advances
// of the whole text. For 100 letters at x 7 that is 7 + 100 advances, not 7 + 63.
TEST(UISinks, RecordedTextKeeps63CharactersAndMeasuresAdvances) {
    const FontAtlas& face = MonoFace();
    CUIRecordSink sink;
    const std::u16string hundred(100, u'k');
    sink.DrawText(face, 7, 9, hundred, 0xFF112233u);
    sink.DrawText(face, 0, 0, u"a\u00e9", 0xFF112233u);  // a Latin-1 letter by its own glyph
    sink.DrawText(face, 0, 0, u"a\U0001F680", 0xFF112233u);  // a surrogate pair is one character (the mark)
    ASSERT_EQ(sink.Records().size(), 3u);
    const UIDrawRecord& r = sink.Records()[0];
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.Text(), hundred.substr(0, 63));
    EXPECT_EQ(r.right, 7 + 100 * face.Glyph(U'k')->advance);
    EXPECT_EQ(r.bottom, 9 + face.LineHeight());
    EXPECT_EQ(sink.Records()[1].right, face.Glyph(U'a')->advance + face.Glyph(0xE9)->advance);
    // The pair is two UTF-16 units but must add one advance, that of the glyph found for U+1F680.
    EXPECT_EQ(sink.Records()[2].right, face.Glyph(U'a')->advance + face.Glyph(0x1F680)->advance);
    // The pointers are compared, not the glyphs' contents: two unrelated characters that the face
    // lacks must lead to the very same glyph record.
    EXPECT_EQ(face.Glyph(0x1F680), face.Glyph(0x4E2D)) << "one mark for what the face lacks";
}

// Each edge is scaled and rounded by itself, and a width is what lies between two rounded edges.
// Rectangles that meet in design units therefore share a pixel edge, with neither a gap nor an
// overlap. The kit's own origin, (10, 20), is added to the result.
TEST(UIKitPrimitives, EdgesAreRoundedNotSizes) {
    CUIRecordSink sink;
    const UIKit kit(sink, PixelRect{10, 20, 10 + 800, 20 + 720});  // scale 0.78125
    kit.FillRect(1.3, 1.3, 1.3, 1.3, 0xFF000001u);
    kit.FillRect(2.6, 1.3, 1.3, 1.3, 0xFF000001u);
    ASSERT_EQ(sink.Records().size(), 2u);
    const auto& a = sink.Records()[0];
    const auto& b = sink.Records()[1];
    EXPECT_EQ(a.left, 10 + 1);    // round(1.015625)
    EXPECT_EQ(a.right, 10 + 2);   // round(2.03125)
    EXPECT_EQ(b.left, a.right);   // seamless
    EXPECT_EQ(a.top, 20 + 1);
}

// The top and bottom edges take the full width and the sides fill only the rows between them, here
// 12 to 18. No pixel is painted twice, which would show at the corners with a translucent colour.
TEST(UIKitPrimitives, StrokeIsFourEdgesOrOneFill) {
    CUIRecordSink sink;
    const UIKit kit(sink, PixelRect{0, 0, 1280, 720});
    kit.StrokeRect(10, 10, 20, 10, 2, 1);
    ASSERT_EQ(sink.Records().size(), 4u);
    const auto& r = sink.Records();
    EXPECT_EQ((std::array{r[0].left, r[0].top, r[0].right, r[0].bottom}), (std::array{10, 10, 30, 12}));
    EXPECT_EQ((std::array{r[1].left, r[1].top, r[1].right, r[1].bottom}), (std::array{10, 18, 30, 20}));
    EXPECT_EQ((std::array{r[2].left, r[2].top, r[2].right, r[2].bottom}), (std::array{10, 12, 12, 18}));
    EXPECT_EQ((std::array{r[3].left, r[3].top, r[3].right, r[3].bottom}), (std::array{28, 12, 30, 18}));
    sink.Clear();
    kit.StrokeRect(10, 10, 20, 4, 2, 1);  // 2 x 2 is not less than the height: one fill
    ASSERT_EQ(sink.Records().size(), 1u);
    EXPECT_EQ(sink.Records()[0].bottom, 14);
}

TEST(UIKitPrimitives, HazardStripesLeanOnePixelPerRow) {
    SurfaceBlock block(100, 4, 0);
    CUICanvasSink sink(block.surface, 0, 0);
    // The period is 40 pixels, 20 amber and 20 dark. Row 0 turns dark at x 20, row 1 already at x
    // 19, because the phase is x + v: the boundary moves one pixel left per row down.
    const UIKit kit(sink, PixelRect{0, 0, 1280, 720});  // p = 20, period 40
    kit.HazardStripes(0, 0, 100, 4);
    kit.HazardStripes(50, 0, 0, 4);  // empty: nothing
    for (int32_t v = 0; v < 4; ++v) {
        for (int32_t x = 0; x < 100; ++x) {
            const int32_t phase = ((x + v) % 40 + 40) % 40;
            const uint32_t want = phase < 20 ? 0xF2B33Du : 0x14110Au;
            ASSERT_EQ(block.At(x, v) & 0xFFFFFF, want) << x << "," << v;
        }
    }
}

// The radius is the outer one and the thickness goes inward: radius 20 and thickness 4 leave a
// hole of radius 16. The probe at (30, 17) is about 13 from the centre and so lies in the hole.
// With thickness 20 the hole shrinks to nothing and the centre is painted.
TEST(UIKitPrimitives, RingLeavesItsMiddleOpenAndThickRingsAreDiscs) {
    SurfaceBlock block(60, 60, 0);
    CUICanvasSink sink(block.surface, 0, 0);
    const UIKit kit(sink, PixelRect{0, 0, 1280, 720});
    kit.Ring(30, 30, 20, 4, 0xFFFFFFFFu);
    EXPECT_EQ(block.At(30, 30), 0u);
    EXPECT_NE(block.At(30, 11), 0u);   // on the ring, top
    EXPECT_NE(block.At(48, 30), 0u);   // on the ring, right
    EXPECT_EQ(block.At(30, 17), 0u);   // inside the inner radius
    EXPECT_EQ(block.At(2, 2), 0u);     // outside
    kit.Ring(30, 30, 20, 20, 0xFFFFFFFFu);
    EXPECT_NE(block.At(30, 30), 0u);
}

// Two characters have one gap between them, so a tracking of 2 widens "ab" by 2 and not by 4.
TEST_F(KitFixture, TrackingGoesBetweenCharactersAndSpacesDrawNothing) {
    const UIStyle tracked{4, 20, 2, false};
    const FontAtlas& face = kit.Face(tracked);
    EXPECT_EQ(kit.MeasureText(face, tracked, u"ab"), kit.MeasureText(face, kMono, u"ab") + 2);
    sink.Clear();
    // Tracked text is drawn one character at a time so that each can be placed. The space makes no
    // record but still moves the pen, so "b" stands two advances and two trackings to the right of
    // 100.
    kit.DrawTextPixels(face, tracked, 100, 50, u"a b", 0xFFFFFFFFu);
    ASSERT_EQ(sink.Records().size(), 2u);
    EXPECT_EQ(sink.Records()[0].Text(), u"a");
    EXPECT_EQ(sink.Records()[1].Text(), u"b");
    EXPECT_EQ(sink.Records()[1].left, 100 + 2 * (UIRound(A) + 2));
    sink.Clear();
    // Without tracking the string goes out in one call, its space included.
    kit.DrawTextPixels(face, kMono, 100, 50, u"a b", 0xFFFFFFFFu);
    ASSERT_EQ(sink.Records().size(), 1u);
    // Upper-casing is the style's.
    const UIStyle upper{4, 20, 0, true};
    sink.Clear();
    kit.Text(upper, 0, 0, u"abc", 0xFFFFFFFFu);
    EXPECT_EQ(sink.Records()[0].Text(), u"ABC");
}

// Every text a screen draws may have come from a server, another machine or a file: what is drawn
// and measured has no control in it, a line break is a space, nothing turns the text around, and
// each control or hidden character is marked where it stands (a name with one in it never reads
// as the name without), one mark for a hidden character beyond the basic plane too.
TEST_F(KitFixture, ATextFromOutsideIsDrawnAndMeasuredWithItsControlsMarked) {
    // In order: the escape and the direction override become one mark each, the carriage return
    // and the line feed one space each, and the last four characters one mark each. The final one,
    // U+E0041, takes two UTF-16 units and still gives a single mark.
    const std::u16string sent = u"Kit\x1B[2J\u202E\r\nevil\x07\u2066\u200B\U000E0041";
    const std::u16string shown = u"Kit\uFFFD[2J\uFFFD  evil\uFFFD\uFFFD\uFFFD\uFFFD";
    kit.Text(kMono, 10, 10, sent, 0xFFFFFFFFu);
    ASSERT_EQ(sink.Records().size(), 1u);
    EXPECT_EQ(sink.Records()[0].Text(), shown);
    // Measuring must use the same replacement as drawing, or alignment, cutting and wrapping would
    // work with a width that isn't the one drawn.
    EXPECT_EQ(kit.MeasureDesign(kMono, sent), kit.MeasureDesign(kMono, shown));
    // The zero width space has to take up room, so that the two names differ on the screen.
    EXPECT_GT(kit.MeasureDesign(kMono, u"Ali\u200Bce"), kit.MeasureDesign(kMono, u"Alice"));
    const UIStyle upperTracked{4, 20, 2, true};
    sink.Clear();
    // The literal is in two pieces because "\x1Bb" would be read as one character, 0x1BB: a
    // hexadecimal escape takes in as many digits as follow it. Tracking gives a record per
    // character, which lets the mark be checked by itself between the two letters.
    kit.Text(upperTracked, 10, 10, u"a\x1B" u"b", 0xFFFFFFFFu);
    ASSERT_EQ(sink.Records().size(), 3u);
    EXPECT_EQ(sink.Records()[1].Text(), u"\uFFFD");
    EXPECT_EQ(sink.Records()[2].Text(), u"B");
    EXPECT_EQ(kit.MeasureDesign(upperTracked, u"a\x1B" u"b"), kit.MeasureDesign(upperTracked, u"a\uFFFD" u"b"));
}

// Size 20 at scale 0.125 would be 2.5 pixels, so the least size of 6 applies. Comparing addresses
// shows that the kit uses the cached face itself.
TEST_F(KitFixture, SmallStylesAreDrawnAtSixPixels) {
    CUIRecordSink small;
    const UIKit tiny(small, PixelRect{0, 0, 128, 90});  // scale 0.125
    const FontAtlas& six = tiny.Face(UIStyle{4, 20, 0, false});
    EXPECT_EQ(&six, UIFaceAtSize(4, 6));
}

TEST_F(KitFixture, AlignmentsPlaceTheText) {
    const int32_t w = UIRound(A) * 4;
    // The last argument is the alignment: 0 starts the text at x, 1 centres it on x and 2 ends it
    // there. The 1 before it is only a colour. For TextMid, y is the middle of the line and not
    // its top.
    kit.Text(kMono, 100, 10, u"abcd", 1, 2);
    kit.TextMid(kMono, 100, 50, u"abcd", 1, 1);
    kit.TextMid(kMono, 100, 50, u"abcd", 1, 0);
    const auto& r = sink.Records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].left, 100 - w);
    EXPECT_EQ(r[0].top, 10);
    EXPECT_EQ(r[1].left, 100 - w / 2);
    EXPECT_EQ(r[1].top, 50 - MonoFace().LineHeight() / 2);
    EXPECT_EQ(r[2].left, 100);
}

// The longest start that fits together with "..." is kept, counted in whole characters. In a box
// of 5.9, two letters, the pair and the dots need 6, so the pair goes; in a box of 6 it stays. The
// dots are given even when the box is narrower than they are.
TEST_F(KitFixture, EllipsizeTable) {
    const std::u16string pair = u"\U0001F600";  // one character, two units
    struct Case {
        std::u16string text;
        // Box width as a number of characters, multiplied by A when the kit is called.
        double boxChars;
        std::u16string want;
    } cases[] = {
        {u"", 0, u""},
        {u"abcdef", 6, u"abcdef"},
        {u"abcdefgh", 6, u"abc..."},
        {u"abcdefgh", 3.5, u"..."},   // only the ellipsis fits
        {u"abcdefgh", 1, u"..."},     // a box narrower than "..."
        {u"ab" + pair + u"cdefgh", 5.9, u"ab..."},
        {u"ab" + pair + u"cdefgh", 6, u"ab" + pair + u"..."},
        {u"a" + pair + u"cdefgh", 4.5, u"a..."},  // the pair is never split
        {u"     ", 4, u"."},  // placeholder replaced below
    };
    // Spaces count like other characters: of five in a box of four, one is kept before the dots.
    cases[8].want = u" ...";
    for (const Case& c : cases) {
        const std::u16string got = kit.Ellipsize(kMono, c.text, c.boxChars * A);
        EXPECT_EQ(got, c.want) << "box " << c.boxChars;
        // Looks for a high surrogate without its low half, which a cut in the middle of a pair
        // would leave. Writing i + 1 < size keeps the loop from running on an empty result.
        for (size_t i = 0; i + 1 < got.size(); ++i)
            if (got[i] >= 0xD800 && got[i] <= 0xDBFF) { EXPECT_TRUE(got[i + 1] >= 0xDC00 && got[i + 1] <= 0xDFFF); }
    }
}

// The cut must be found by halving the range and not by trying one length after another, which
// would need hundreds of measurements for 400 characters.
TEST_F(KitFixture, EllipsizeMeasuresLogarithmically) {
    const std::u16string text(400, u'w');
    // The counter is not reset here, so only the difference across the call means anything.
    const uint64_t before = UIKitMeasureCount();
    const std::u16string cut = kit.Ellipsize(kMono, text, 50 * A);
    // 50 characters of room less 3 for the dots leaves 47 letters.
    EXPECT_EQ(cut.size(), 47u + 3u);
    EXPECT_LE(UIKitMeasureCount() - before, 2u + 10u);  // the whole text, then log2(401) rounded up
}

// The middle is dropped in favour of the end: the tail is longer than the head and begins at a
// word, while the head only has to be a start of the text.
TEST_F(KitFixture, EllipsizeMiddleKeepsBothEndsOnWholeWords) {
    const std::u16string name = u"alpha bravo charlie delta echo foxtrot golf";
    const std::u16string cut = kit.EllipsizeMiddle(kMono, name, 25 * A);
    ASSERT_NE(cut.find(u"..."), std::u16string::npos);
    EXPECT_LE(cut.size(), 25u);
    // The name has no full stop in it, so the first "..." found is the one that was put in, and
    // the result splits there into head and tail.
    const std::u16string head = cut.substr(0, cut.find(u"..."));
    const std::u16string tail = cut.substr(cut.find(u"...") + 3);
    EXPECT_EQ(name.rfind(head, 0), 0u) << "the head is the start of the text";
    EXPECT_EQ(name.substr(name.size() - tail.size()), tail);
    EXPECT_EQ(name[name.size() - tail.size() - 1], u' ') << "the tail starts on a whole word";
    EXPECT_GT(tail.size(), head.size());
    EXPECT_EQ(kit.EllipsizeMiddle(kMono, u"short", 25 * A), u"short");
    EXPECT_EQ(kit.EllipsizeMiddle(kMono, u"", 0), u"");
    const std::u16string pairs = u"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600";
    const std::u16string mid = kit.EllipsizeMiddle(kMono, pairs, 6 * A);
    // Surrogates are checked in both directions, since a cut on the left could lose a low half and
    // a cut on the right a high one.
    for (size_t i = 0; i < mid.size(); ++i) {
        const bool high = mid[i] >= 0xD800 && mid[i] <= 0xDBFF, low = mid[i] >= 0xDC00 && mid[i] <= 0xDFFF;
        if (high) { EXPECT_TRUE(i + 1 < mid.size() && mid[i + 1] >= 0xDC00 && mid[i + 1] <= 0xDFFF); }
        if (low) { EXPECT_TRUE(i > 0 && mid[i - 1] >= 0xD800 && mid[i - 1] <= 0xDBFF); }
    }
}

// Line breaks count as spaces, and text of spaces alone gives no lines. "aaa bbb" fills a box of 7
// exactly and stays on one line. When the lines run out, the last one gets "..." after a whole
// word: "aaa bbb..." needs 10, so a box of 7 gets "aaa...". A word wider than the box is split by
// characters, 40 into 15, 15 and 10, but never inside a surrogate pair.
TEST_F(KitFixture, WrapTextTable) {
    const std::u16string word40(40, u'q');
    struct Case {
        std::u16string text;
        double boxChars;
        int32_t maxLines;
        std::vector<std::u16string> want;
    } cases[] = {
        {u"", 10, 3, {}},
        {u"  \n \r\n\t  ", 10, 3, {}},
        {u"one two", 10, 0, {}},
        {u"aaa bbb ccc", 7, 3, {u"aaa bbb", u"ccc"}},
        {u"aaa bbb ccc", 7, 1, {u"aaa..."}},
        {u"aaa bbb ccc", 10, 1, {u"aaa bbb..."}},
        {u"aaa\nbbb", 10, 3, {u"aaa bbb"}},
        {word40, 15, 5, {word40.substr(0, 15), word40.substr(15, 15), word40.substr(30)}},
        {u"x\U0001F600yz", 1.5, 5, {u"x", u"\U0001F600", u"y", u"z"}},
        {u"x\U0001F600yz", 2, 5, {u"x\U0001F600", u"yz"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kit.WrapText(kMono, c.text, c.boxChars * A, c.maxLines), c.want)
            << "box " << c.boxChars << " lines " << c.maxLines;
    }
    // Tracking counts between the characters of a line, spaces included.
    const UIStyle tracked{4, 20, 3, false};
    // Five characters have four gaps of 3, so this width fits exactly; one unit less in the next
    // check must break the line at the space.
    const auto lines = kit.WrapText(tracked, u"ab cd", 5 * A + 4 * 3, 2);
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"ab cd"}));
    EXPECT_EQ(kit.WrapText(tracked, u"ab cd", 5 * A + 4 * 3 - 1, 2), (std::vector<std::u16string>{u"ab", u"cd"}));
}

// The least factor limits the shrinking. At 1.0 the style comes back unchanged although ten
// characters don't fit in five, and text that already fits isn't touched either.
TEST_F(KitFixture, ShrinkToFitScalesDownToTheLeastFactor) {
    const std::u16string text = u"abcdefghij";
    EXPECT_EQ(kit.ShrinkToFit(kMono, text, 5 * A, 1.0).size, kMono.size);
    EXPECT_EQ(kit.ShrinkToFit(kMono, text, 20 * A, 0.5).size, kMono.size);
    const UIStyle half = kit.ShrinkToFit(kMono, text, 5 * A, 0.5);
    EXPECT_LT(half.size, kMono.size);
    EXPECT_GE(half.size, 0.5 * kMono.size - 1e-9);
    EXPECT_LE(kit.MeasureDesign(half, text), 5 * A);
    // One character of room would need a factor far below 0.7, so the size stops there. The text
    // is then still wider than the box, and a caller has to cope with that.
    const UIStyle floor = kit.ShrinkToFit(kMono, text, 1 * A, 0.7);
    EXPECT_DOUBLE_EQ(floor.size, 0.7 * kMono.size);
    EXPECT_EQ(floor.face, kMono.face);
}

TEST(UIFaces, OutOfRangeFacesGiveNull) {
    // Faces are numbered 0 to 5, so 6 is the first index past the end.
    EXPECT_EQ(UIFaceAtSize(6, 20), nullptr);
    EXPECT_EQ(UIFaceAtSize(-1, 20), nullptr);
}

TEST(UIFaces, FacesBakedSideBySideAreTheFacesBakedOneByOne) {
    ASSERT_TRUE(InstallUIFaces());
    // The list holds a repeated entry and a face that doesn't exist, which leaves three to bake.
    // The expected 3 needs them not to be cached beforehand; no other test in this file asks for
    // these sizes.
    const std::vector<UIFaceSize> sizes = {{0, 37}, {5, 23}, {0, 37}, {2, 41}, {7, 20}};
    const uint64_t before = UIFaceBakes();
    EXPECT_EQ(BakeUIFaces(sizes), 3) << "each face once, and none that does not exist";
    EXPECT_EQ(UIFaceBakes(), before + 3);
    EXPECT_EQ(BakeUIFaces(sizes), 0) << "what is kept is not baked again";
    // Copies of an atlas's data, needed because the comparison is made after ReleaseUIFaces has
    // let the first atlases go.
    struct Kept {
        std::vector<uint8_t> coverage, outline;
        std::vector<int16_t> boxes;
    };
    const auto keep = [](const FontAtlas& atlas) {
        Kept k{atlas.coverage, atlas.outline, {}};
        for (const GlyphRecord& g : atlas.glyphs)
            k.boxes.insert(k.boxes.end(), {g.x, g.y, g.width, g.height, g.offsetX, g.offsetY, g.advance});
        return k;
    };
    std::vector<Kept> side;
    for (const auto& [face, px] : {UIFaceSize{0, 37}, UIFaceSize{5, 23}, UIFaceSize{2, 41}}) {
        const FontAtlas* atlas = UIFaceAtSize(face, px);
        ASSERT_NE(atlas, nullptr);
        side.push_back(keep(*atlas));
    }
    // No further bake was counted, so what was copied came from the joint bake and not from a new
    // one made by the lookups.
    EXPECT_EQ(UIFaceBakes(), before + 3);
    // Empties the cache, so that the lookups below have to bake each face again, this time singly.
    ReleaseUIFaces();
    ASSERT_TRUE(InstallUIFaces());
    size_t i = 0;
    for (const auto& [face, px] : {UIFaceSize{0, 37}, UIFaceSize{5, 23}, UIFaceSize{2, 41}}) {
        const FontAtlas* atlas = UIFaceAtSize(face, px);
        ASSERT_NE(atlas, nullptr);
        const Kept one = keep(*atlas);
        EXPECT_EQ(one.coverage, side[i].coverage) << face << " at " << px;
        EXPECT_EQ(one.outline, side[i].outline) << face << " at " << px;
        EXPECT_EQ(one.boxes, side[i].boxes) << face << " at " << px;
        ++i;
    }
}

// A start compiles the first frame's drawing on the window's thread while the main menu's faces
// bake on workers: the work runs once, on the baking thread, after the bakes have started.
TEST(UIFaces, WorkGivenForABakeRunsOnceOnTheBakingThreadWhileTheFacesBake) {
    ASSERT_TRUE(InstallUIFaces());
    // Bakes this face beforehand, so that the first BakeUIFaces call below has nothing to do and
    // must leave the work waiting.
    ASSERT_NE(UIFaceAtSize(3, 29), nullptr);
    std::vector<std::thread::id> ran;
    uint64_t bakesStartedWhenRun = 0;
    // The work runs inside BakeUIFaces on the calling thread, so it can write these locals without
    // a lock. It holds references to them and therefore must have run or been taken back before
    // the test ends.
    SetWorkWhileFacesBake([&] {
        ran.push_back(std::this_thread::get_id());
        bakesStartedWhenRun = UIFaceBakes();
    });
    EXPECT_EQ(BakeUIFaces(std::vector<UIFaceSize>{{3, 29}}), 0);
    EXPECT_TRUE(ran.empty()) << "run by a bake with nothing to bake";

    const uint64_t before = UIFaceBakes();
    EXPECT_EQ(BakeUIFaces(std::vector<UIFaceSize>{{1, 33}, {2, 35}}), 2);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0], std::this_thread::get_id());
    // A bake is counted when it starts, so the work already sees both of them.
    EXPECT_EQ(bakesStartedWhenRun, before + 2) << "run before the faces were put to bake";
    EXPECT_EQ(BakeUIFaces(std::vector<UIFaceSize>{{1, 34}}), 1);
    // The work is dropped once it has run; a later bake doesn't start it again.
    EXPECT_EQ(ran.size(), 1u) << "run twice";

    // Taken back before a bake: never run.
    SetWorkWhileFacesBake([&] { ran.push_back(std::this_thread::get_id()); });
    SetWorkWhileFacesBake(nullptr);
    EXPECT_EQ(BakeUIFaces(std::vector<UIFaceSize>{{1, 35}}), 1);
    EXPECT_EQ(ran.size(), 1u);
}

// While a UIFaceNeeds lives, a lookup that misses returns null and notes the face and size instead
// of baking. Only the innermost one takes notes: (3, 14) goes to the inner list alone, and when
// that ends the outer list goes on. Asking for (1, 51) twice leaves one entry.
TEST(UIFaces, WhileFacesAreNeededTheMissingAreNotedOnceAndNotBaked) {
    ASSERT_TRUE(InstallUIFaces());
    const FontAtlas* kept = UIFaceAtSize(4, 19);
    ASSERT_NE(kept, nullptr);
    const uint64_t before = UIFaceBakes();
    {
        UIFaceNeeds outer;
        EXPECT_EQ(UIFaceAtSize(4, 19), kept) << "a baked face is given as ever";
        EXPECT_EQ(UIFaceAtSize(1, 51), nullptr);
        {
            UIFaceNeeds inner;
            EXPECT_EQ(UIFaceAtSize(3, 14), nullptr);
            EXPECT_EQ(inner.Missing(), (std::vector<UIFaceSize>{{3, 14}}));
        }
        EXPECT_EQ(UIFaceAtSize(1, 51), nullptr);
        EXPECT_EQ(outer.Missing(), (std::vector<UIFaceSize>{{1, 51}}));
    }
    EXPECT_EQ(UIFaceBakes(), before);
    EXPECT_NE(UIFaceAtSize(1, 51), nullptr) << "baked as soon as nobody is noting";
    EXPECT_EQ(UIFaceBakes(), before + 1);
}

// The cache is emptied first so that the first lookup has to bake. The second must give the same
// pointer and leave the counter alone.
TEST(UIFaces, CacheBakesOnceAndNeverEvictsWhatIsInUse) {
    ReleaseUIFaces();
    ASSERT_TRUE(InstallUIFaces());
    const uint64_t bakes = UIFaceBakes();
    FontAtlas* a = UIFaceAtSize(0, 24);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(UIFaceAtSize(0, 24), a);
    EXPECT_EQ(UIFaceBakes(), bakes + 1);
    ReleaseUIFaces();
}

TEST(UIFaces, AFullCacheEvictsTheOldestEntryNotUsedInTheLastTwoFrames) {
    ReleaseUIFaces();
    ASSERT_TRUE(InstallUIFaces());
    RecordingQuadRenderer renderer;
    SetFontRenderer(&renderer);
    ASSERT_TRUE(renderer.BeginFrame(64, 64, 0.0f, 0, 0));
    // Moves well past the current frame, so that earlier uses can't count as recent.
    const uint32_t c = UIFrameCounter + 10;
    UIFrameCounter = c;
    // 96 small sizes: the six faces at 6..21 px, all used in this frame.
    for (int32_t face = 0; face < 6; ++face)
        for (int32_t px = 6; px < 22; ++px) ASSERT_NE(UIFaceAtSize(face, px), nullptr);
    ASSERT_EQ(UIFaceCacheCount(), kUIFaceCacheSize);
    const uint64_t full = UIFaceBakes();
    // With nothing that may be evicted, the lookup gives null and bakes nothing. Callers must
    // expect null for a face that exists.
    EXPECT_EQ(UIFaceAtSize(0, 40), nullptr) << "all 96 used this frame";
    UIFrameCounter = c + 1;
    EXPECT_EQ(UIFaceAtSize(0, 40), nullptr) << "all 96 used in the frame before";
    EXPECT_EQ(UIFaceBakes(), full);
    EXPECT_EQ(UIFaceCacheCount(), kUIFaceCacheSize);

    // The victim has a texture: it goes with it.
    FontAtlas* victim = UIFaceAtSize(0, 6);
    QuadTarget target{&renderer.Batch(), nullptr, 1};
    victim->DrawQuads(target, 0, 0, u"A", 0xFFFFFF, 0, 0, 0, 255);
    ASSERT_NE(victim->texture, nullptr);
    UIFrameCounter = c + 2;
    UIFaceAtSize(0, 7);  // used later than (0, 6)
    // Everything but (0, 6) and (0, 7) is used again in this frame. Those two were last used in c
    // + 1 and c + 2, both outside the protected two frames, so either could go and the older one
    // must.
    UIFrameCounter = c + 4;
    for (int32_t face = 0; face < 6; ++face)
        for (int32_t px = 6; px < 22; ++px)
            if (face != 0 || px > 7) UIFaceAtSize(face, px);
    // A new atlas has no texture until it is drawn, so the eviction alone should lower this count
    // by one.
    const int32_t textures = renderer.liveTextures;
    FontAtlas* fresh = UIFaceAtSize(0, 40);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(renderer.liveTextures, textures - 1) << "the evicted atlas's texture is released";
    EXPECT_EQ(UIFaceCacheCount(), kUIFaceCacheSize);
    const uint64_t after = UIFaceBakes();
    // Had (0, 7) been evicted instead, this lookup would have to bake it again.
    UIFaceAtSize(0, 7);
    EXPECT_EQ(UIFaceBakes(), after) << "(0, 7) was used later and stays";
    SetFontRenderer(nullptr);
    ReleaseUIFaces();
}

// InstallUIFaces isn't called here: slot 1 must still give a font with glyphs, and asking again
// must not start another bake. A slot number outside the known ones gives HudFont.
TEST(UIFaces, WorldTextFallsBackAndIsTriedOnce) {
    ReleaseUIFaces();
    const FontAtlas* slot1 = WorldTextFont(1);
    ASSERT_NE(slot1, nullptr);
    EXPECT_TRUE(slot1->HasGlyphs());
    EXPECT_EQ(slot1->LineHeight(), WorldTextFont(1)->LineHeight());
    const uint64_t bakes = UIFaceBakes();
    WorldTextFont(1);
    EXPECT_EQ(UIFaceBakes(), bakes);
    EXPECT_EQ(WorldTextFont(7), &HudFont);
    ReleaseUIFaces();
}

}  // namespace
