// The world's drawing passes (list order, culling), the sprites' draws into either target with
// nothing written outside the surface, and the name tags' fading and layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "world/KinematicSprite.h"
#include "world/NameTags.h"
#include "world/ShipSprite.h"
#include "world/SmallSprite.h"
#include "world/TowObject.h"
#include "world/World.h"

namespace {

// Records the order in which sprites draw.
std::vector<int32_t> g_Drawn;

class Marker : public CGraphicObject {
public:
    Marker(int32_t idIn, double atX, double atY, double radius) : id(idIn), r(radius) {
        x = previousX = atX;
        y = previousY = atY;
    }
    void Update(double, World*, Catalogue*, const uint8_t*) override {}
    void DrawSoftware(Surface*, Surface*, int32_t, int32_t) override { g_Drawn.push_back(id); }
    void DrawQuads(const QuadTarget&, int32_t, int32_t) override { g_Drawn.push_back(100 + id); }
    double GetRadius() override { return r; }
    int32_t id;
    double r;
};

// A 32-bit block with guard words before and after the surface's pixels.
struct Guarded {
    static constexpr size_t kGuard = 2048;
    static constexpr uint32_t kGuardWord = 0xDEADBEEFu;
    std::vector<uint32_t> words;
    Surface surface;
    Guarded(int32_t w, int32_t h) : words(size_t(w) * size_t(h) + 2 * kGuard, kGuardWord) {
        std::fill(words.begin() + kGuard, words.end() - kGuard, 0u);
        surface.Init(words.data() + kGuard, w, h, 0);
    }
    bool Intact() const {
        return std::all_of(words.begin(), words.begin() + kGuard, [](uint32_t w) { return w == kGuardWord; }) &&
               std::all_of(words.end() - kGuard, words.end(), [](uint32_t w) { return w == kGuardWord; });
    }
    int32_t Ink() const {
        return static_cast<int32_t>(std::count_if(words.begin() + kGuard, words.end() - kGuard, [](uint32_t w) { return w != 0; }));
    }
};

// A picture of one opaque 40 x 24 block at (8, 8) of a 64 x 64 plane.
struct Plane {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(64 * 64, 0u);
    Surface surface;
    Rect art{8, 8, 48, 32};
    Plane() {
        for (int32_t y = art.top; y < art.bottom; ++y)
            for (int32_t x = art.left; x < art.right; ++x) pixels[size_t(y) * 64 + size_t(x)] = 0xFF40C080u;
        surface.Init(pixels.data(), 64, 64, 0);
    }
};

class HiddenBody : public CRotatableSprite {
public:
    HiddenBody() : CRotatableSprite(-1) {}
    double GetDrawScale() override { return 0.0; }
};

TEST(WorldPasses, ListsDrawInTheirOrderAndBodiesAreCulledByRadius) {
    World world;
    const Rect view{0, 0, 100, 100};
    // Main list: one ordinary body inside, one exactly its radius beyond the left edge, one a
    // pixel closer; bursts and text far outside still draw.
    world.lists[kListMain].AddTail(new Marker(6, 50, 50, 10));
    world.lists[kListMain].AddTail(new Marker(60, -10, 50, 10));
    world.lists[kListMain].AddTail(new Marker(61, -9, 50, 10));
    world.lists[kListDecorUnder].AddTail(new Marker(2, 10, 10, 5));
    world.lists[kListSpare].AddTail(new Marker(3, 10, 10, 5));
    world.lists[kListSmall].AddTail(new Marker(4, -500, -500, 1));
    world.lists[kListBurstsUnder].AddTail(new Marker(5, 900, 900, 1));
    world.lists[kListDecorOver].AddTail(new Marker(7, 99, 99, 1));
    world.lists[kListDecorOver].AddTail(new Marker(70, 101, 50, 1));
    world.lists[kListBurstsOver].AddTail(new Marker(8, -900, 0, 1));
    world.lists[kListText].AddTail(new Marker(9, 5000, 5000, 1));
    g_Drawn.clear();
    Guarded target(100, 100);
    world.DrawSoftware(&target.surface, nullptr, 0, 0, view);
    EXPECT_EQ(g_Drawn, (std::vector<int32_t>{2, 3, 4, 5, 6, 61, 7, 8, 9}));
    g_Drawn.clear();
    world.DrawQuads(QuadTarget{}, 0, 0, view);
    EXPECT_EQ(g_Drawn, (std::vector<int32_t>{102, 103, 104, 105, 106, 161, 107, 108, 109}));
    // The view offset moves the sprites, not the rectangle.
    g_Drawn.clear();
    world.DrawSoftware(&target.surface, nullptr, -45, 0, view);
    EXPECT_EQ(std::count(g_Drawn.begin(), g_Drawn.end(), 6), 1);
    EXPECT_EQ(std::count(g_Drawn.begin(), g_Drawn.end(), 61), 0);
}

// Scenery set into a wall lies under everything else: a body and a spark over it are drawn over
// it. The world's picture is held against the same sprites drawn one by one in that order, and
// that order must show something the scenery drawn last would hide.
TEST(WorldPasses, SceneryInAWallIsDrawnUnderTheBodiesAndTheParticles) {
    std::vector<uint32_t> pixels(64 * 64, 0u);
    const Rect sceneryArt{0, 0, 40, 40};
    const Rect bodyArt{40, 0, 56, 16};
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 56; ++x) pixels[size_t(y) * 64 + size_t(x)] = x < 40 ? 0xFF2060A0u : (y < 16 ? 0xFFC04020u : 0u);
    Surface plane;
    plane.Init(pixels.data(), 64, 64, 0);
    g_FrameBlend() = 1.0;

    World world;
    auto* scenery = new CKinematicSprite(-1);
    scenery->SetArt(sceneryArt, 20, 20);
    scenery->inWall = 1;
    scenery->StartPath(50, 50, 0.0, 0.0, 0);
    auto* body = new CRotatableSprite(-1);
    body->SetArt(bodyArt, 8, 8);
    body->x = body->previousX = 50;
    body->y = body->previousY = 50;
    auto* spark = new CSmallSprite;
    spark->x = spark->previousX = 36;
    spark->y = spark->previousY = 36;
    spark->lifetime = 700;
    spark->age = 250.0;  // a cross of five pixels
    // The body is listed before the scenery: the pass, not the list, puts the scenery under it.
    world.lists[kListMain].AddTail(body);
    world.lists[kListMain].AddTail(scenery);
    world.lists[kListSmall].AddTail(spark);

    const auto drawnInOrder = [&](std::vector<CGraphicObject*> order) {
        Guarded target(100, 100);
        for (CGraphicObject* sprite : order) sprite->DrawSoftware(&target.surface, &plane, 0, 0);
        return target.words;
    };
    const std::vector<uint32_t> wanted = drawnInOrder({scenery, spark, body});
    ASSERT_NE(wanted, drawnInOrder({spark, body, scenery})) << "the scenery drawn last would hide nothing";
    ASSERT_NE(wanted, drawnInOrder({body, scenery, spark})) << "the scenery drawn after the body would hide nothing";

    Guarded target(100, 100);
    world.DrawSoftware(&target.surface, &plane, 0, 0, Rect{0, 0, 100, 100});
    EXPECT_TRUE(target.words == wanted) << "the world's picture is not the scenery under the body and the spark";
    EXPECT_EQ(target.words[Guarded::kGuard + 50 * 100 + 50], 0xFFC04020u) << "the body's middle";
    EXPECT_EQ(target.words[Guarded::kGuard + 36 * 100 + 36] & 0xFFFFFFu, g_ExhaustRamp[1] & 0xFFFFFFu) << "the spark";
}

TEST(WorldPasses, TurnedAndScaledBodiesOffEveryEdgeAreClipped) {
    Plane plane;
    const struct {
        double x, y;
        bool someInk;
    } places[] = {{40, 30, true}, {-10, 30, true}, {90, -5, true}, {70, 70, true},
                  {-300, 30, false}, {40, 900, false}, {1e6, -1e6, false}};
    for (const double angle : {0.0, 0.5, 37.0, 200.25}) {
        for (const double scale : {1.0, 2.5}) {
            for (const auto& p : places) {
                struct Scaled : CRotatableSprite {
                    double k;
                    explicit Scaled(double scale) : CRotatableSprite(-1), k(scale) {}
                    double GetDrawScale() override { return k; }
                } body(scale);
                body.SetArt(plane.art, 20, 12);
                body.x = body.previousX = p.x;
                body.y = body.previousY = p.y;
                body.angle = body.previousAngle = angle;
                Guarded target(80, 60);
                body.DrawSoftware(&target.surface, &plane.surface, 0, 0);
                EXPECT_TRUE(target.Intact()) << angle << " " << scale << " at " << p.x << "," << p.y;
                EXPECT_EQ(target.Ink() > 0, p.someInk) << angle << " " << scale << " at " << p.x << "," << p.y;
            }
        }
    }
}

TEST(WorldPasses, AHiddenBodyDrawsNothingInEitherPass) {
    Plane plane;
    HiddenBody body;
    body.SetArt(plane.art, 20, 12);
    body.x = body.previousX = 40;
    body.y = body.previousY = 30;
    Guarded target(80, 60);
    body.DrawSoftware(&target.surface, &plane.surface, 0, 0);
    EXPECT_EQ(target.Ink(), 0);
    QuadBatch batch;
    GpuTexture atlas{64, 64, 0, 7};
    body.DrawQuads(QuadTarget{&batch, &atlas, 2}, 0, 0);
    EXPECT_EQ(batch.VertexCount(), 0);
}

// Keeps the runs a batch hands over.
struct RunLog : IQuadRunSink {
    struct Run {
        uint32_t texture;
        BlendMode blend;
        ShaderKind kind;
        int32_t quads;
    };
    std::vector<Run> runs;
    void DrawRun(const QuadVertex*, int32_t count, const GpuTexture& texture, BlendMode blend, ShaderKind kind) override {
        runs.push_back({texture.handle, blend, kind, count / kQuadVertexCount});
    }
};

TEST(WorldPasses, QuadDrawsUseTheAtlasForArtAndTheWhiteTextureForParticlesAndBeams) {
    RunLog log;
    QuadBatch batch(&log);
    GpuTexture white{1, 1, 0, 1};
    GpuTexture atlas{64, 64, 0, 2};
    batch.SetWhiteTexture(&white);
    const QuadTarget target{&batch, &atlas, 2};

    Plane plane;
    CRotatableSprite body(-1);
    body.SetArt(plane.art, 20, 12);
    body.angle = body.previousAngle = 64.0;
    body.DrawQuads(target, 0, 0);
    CSmallSprite spark;
    spark.lifetime = 700;
    spark.age = 250.0;  // stage 2: a cross of five pixels
    spark.DrawQuads(target, 0, 0);
    batch.Flush();
    ASSERT_EQ(log.runs.size(), 2u);
    EXPECT_EQ(log.runs[0].texture, 2u);
    EXPECT_EQ(log.runs[0].blend, BlendMode::Alpha);
    EXPECT_EQ(log.runs[0].quads, 1);
    EXPECT_EQ(log.runs[1].texture, 1u);
    EXPECT_EQ(log.runs[1].blend, BlendMode::Opaque);
    EXPECT_EQ(log.runs[1].quads, 5);
}

// Advances of 10 px a character, lines of 20 px; records the names drawn.
class FakeFont : public WorldFont {
public:
    mutable std::vector<std::u16string> drawn;
    bool HasGlyphs() const override { return true; }
    int32_t LineHeight() const override { return 20; }
    int32_t MeasureText(std::u16string_view text) const override { return 10 * static_cast<int32_t>(text.size()); }
    void DrawStyled(Surface*, int32_t, int32_t, std::u16string_view text, uint32_t, int32_t, int32_t, uint32_t,
                    int32_t) const override {
        drawn.emplace_back(text);
    }
    void DrawQuads(const QuadTarget&, int32_t, int32_t, std::u16string_view text, uint32_t, int32_t, int32_t,
                   uint32_t, int32_t) const override {
        drawn.emplace_back(text);
    }
};

TEST(NameTags, FadeInStayFadeOutThenDeleteThemselves) {
    FakeFont font;
    World world;
    auto* tags = new CNameTags(&font, 3000.0, 800, 600);
    world.lists[kListText].AddTail(tags);
    tags->AddTag(nullptr, u"Ada", 0x12345678u);
    EXPECT_EQ(tags->tags[0].colour, 0x345678u);
    EXPECT_EQ(tags->lifetime, 3750);
    g_FrameBlend() = 1.0;
    tags->age = 100.0;
    EXPECT_EQ(tags->Opacity(), 128);
    tags->age = 3000.0 + 375.0;
    EXPECT_EQ(tags->Opacity(), 128);
    g_FrameBlend() = 0.0;  // the age blended back a step
    tags->age = 8.0;
    EXPECT_EQ(tags->Opacity(), 0);
    tags->age = 3740.0;
    tags->Update(8.0, &world, nullptr, nullptr);
    EXPECT_EQ(world.lists[kListText].GetCount(), 1u);
    tags->Update(2.0, &world, nullptr, nullptr);
    EXPECT_EQ(world.lists[kListText].GetCount(), 0u);
}

TEST(NameTags, BoxesFollowTheirShipsAndKeepClearOfEachOther) {
    FakeFont font;
    g_FrameBlend() = 1.0;
    Marker left(1, 100, 30, 1), right(2, 112, 30, 1), edge(3, 780, 300, 1);
    CNameTags tags(&font, 3000.0, 800, 600);
    tags.AddTag(&left, u"Ada", 0xFF0000);
    tags.AddTag(&right, u"Bo", 0x00FF00);
    tags.AddTag(&edge, u"Cy", 0x0000FF);
    tags.AddTag(nullptr, u"Dee", 0xFFFFFF);
    const std::vector<NameTagPlacement> placed = tags.LayOut();
    ASSERT_EQ(placed.size(), 4u);
    // Near the top: below and to the right of the ship, 30 + 6 high and 3 x 10 + 15 wide.
    EXPECT_EQ(placed[0].v, 1);
    EXPECT_EQ(placed[0].h, 1);
    EXPECT_EQ(placed[0].box, (Rect{123, 53, 168, 79}));
    EXPECT_TRUE(placed[0].stem.IsEmpty());
    EXPECT_EQ(placed[0].accent, (Rect{123, 53, 126, 79}));
    EXPECT_EQ(placed[0].textX, 132);
    // The second is pushed down clear of the first with a 2-pixel gap, and gets a stem.
    EXPECT_EQ(placed[1].v, 1);
    EXPECT_EQ(placed[1].box.top, placed[0].box.bottom + 2);
    EXPECT_FALSE(placed[1].stem.IsEmpty());
    EXPECT_EQ(placed[1].stem.Width(), 2);
    // Near the right edge: on the left, with the accent bar on the box's right side.
    EXPECT_EQ(placed[2].h, -1);
    EXPECT_EQ(placed[2].v, -1);
    EXPECT_EQ(placed[2].box.right, 780 - 23 + 1);
    EXPECT_EQ(placed[2].accent.right, placed[2].box.right);
    EXPECT_EQ(placed[2].textX, placed[2].box.left + 6);
    // A tag without a sprite is laid out at (0, 0).
    EXPECT_EQ(placed[3].leaderX, 12);
    EXPECT_EQ(placed[3].leaderY, 12);

    Guarded target(800, 600);
    tags.age = 1000.0;
    tags.DrawSoftware(&target.surface, nullptr, 0, 0);
    EXPECT_EQ(font.drawn, (std::vector<std::u16string>{u"Ada", u"Bo", u"Cy", u"Dee"}));
    // The first box's fill is the dark box colour at 190/255, over black.
    const uint32_t inside = target.words[Guarded::kGuard + 60 * 800 + 150];
    EXPECT_EQ(inside & 0xFFFFFF, (uint32_t(10 * 190 / 255) << 16) | (uint32_t(12 * 190 / 255) << 8) | (16 * 190 / 255));
    EXPECT_TRUE(target.Intact());
}

TEST(NameTags, TheReservedRectangleAroundTheOwnShipPushesOthersAway) {
    FakeFont font;
    g_FrameBlend() = 1.0;
    Marker own(1, 400, 300, 1), other(2, 380, 300, 1);
    CNameTags tags(&font, 3000.0, 800, 600);
    tags.AddTag(&own, u"Me", 0xFF0000);
    tags.AddTag(&other, u"You", 0x00FF00);
    tags.ownTag = 0;
    tags.reserved = Rect{-60, -120, 60, 60};
    const std::vector<NameTagPlacement> placed = tags.LayOut();
    // The own tag ignores its own rectangle; the other box ends 2 px above it.
    EXPECT_EQ(placed[0].box.bottom, 300 - 23 + 1);
    EXPECT_LE(placed[1].box.bottom + 2, 300 - 120);
    EXPECT_FALSE(placed[1].stem.IsEmpty());
}

}  // namespace
