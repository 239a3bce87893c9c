// The kit board drawn through the GL quad renderer and read back, against the same board drawn
// into the software canvas: the fills must land on the same pixels in the same colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "platform/Window.h"
#include "render/FontAtlas.h"
#include "render/QuadRenderer.h"
#include "support/SurfaceBlock.h"
#include "ui/UIFaces.h"
#include "ui/UIKit.h"
#include "ui/UIKitScreen.h"

namespace {

constexpr int32_t kBoardWidth = 1280;
constexpr int32_t kBoardHeight = 720;

uint32_t Rgb(const test_support::SurfaceBlock& b, int32_t x, int32_t y) { return b.At(x, y) & 0xFFFFFF; }

int32_t ChannelGap(uint32_t a, uint32_t b) {
    int32_t most = 0;
    for (int32_t shift : {0, 8, 16})
        most = std::max(most, std::abs(int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF)));
    return most;
}

// The GL quad renderer in a hidden window, as the game draws its screens, and the software canvas.
struct KitBoardGl : ::testing::Test {
    std::unique_ptr<plat::Window> window;
    std::unique_ptr<QuadRenderer> renderer;
    void SetUp() override {
        ASSERT_TRUE(InstallUIFaces()) << "the UI faces are not in the test's resources";
        plat::WindowOptions options;
        options.hidden = true;
        options.width = kBoardWidth;
        options.height = kBoardHeight;
        std::string error;
        window = plat::Window::Create(options, error);
        ASSERT_NE(window, nullptr) << "no window with a GL 3.3 core context: " << error;
        renderer = CreateQuadRenderer(*window);
        ASSERT_NE(renderer, nullptr);
        ASSERT_EQ(RendererKind, 1) << "the shaders did not build";
        SetFontRenderer(renderer.get());
    }
    void TearDown() override {
        ReleaseUIFaces();  // the atlases' textures go back to this renderer before it goes
        SetFontRenderer(nullptr);
        renderer.reset();
        window.reset();
    }
    // The board through the quads and read back, and into the canvas over black.
    void Draw(CUIKitScreen& board, test_support::SurfaceBlock& gl, test_support::SurfaceBlock& canvas) {
        ASSERT_TRUE(renderer->BeginFrame(kBoardWidth, kBoardHeight, 0.0f, kBoardWidth, kBoardHeight));
        ASSERT_TRUE(renderer->BeginScreenPass());
        const QuadTarget target{&renderer->Batch(), nullptr, 1};
        board.DrawQuads(target, Rect{0, 0, kBoardWidth, kBoardHeight});
        renderer->Batch().Flush();
        ASSERT_TRUE(renderer->EndFrame(&gl.surface));
        board.DrawCanvas(canvas.surface, Rect{0, 0, kBoardWidth, kBoardHeight}, 0, 0);
    }
};

struct Point {
    int32_t x, y;
    uint32_t rgb;
};

TEST_F(KitBoardGl, QuadsAndCanvasDrawTheSameBoard) {
    CUIKitScreen board;
    board.Build(true);
    test_support::SurfaceBlock gl(kBoardWidth, kBoardHeight);
    test_support::SurfaceBlock canvas(kBoardWidth, kBoardHeight, 0xFF000000u);
    Draw(board, gl, canvas);

    // Points that must be there: the focused row, the slab, a swatch, the typing field's border,
    // the refused field's border, the disabled button, and black outside the board.
    const Point points[] = {{8, 312, 0xF2B33D}, {460 + 5 * 40 + 10, 70, 0xF2B33D}, {650, 540, 0xF2B33D},
                            {840, 540, 0xFF8A80}, {845, 375, 0x262C33},              {430, 100, 0x000000}};
    for (const Point& p : points) {
        EXPECT_LE(ChannelGap(Rgb(gl, p.x, p.y), p.rgb), 2) << "quads at " << p.x << "," << p.y;
        EXPECT_LE(ChannelGap(Rgb(canvas, p.x, p.y), p.rgb), 2) << "canvas at " << p.x << "," << p.y;
    }
    // Everywhere else the two pictures agree but for the edges of glyphs.
    int32_t different = 0;
    for (int32_t y = 0; y < kBoardHeight; ++y)
        for (int32_t x = 0; x < kBoardWidth; ++x) different += ChannelGap(Rgb(gl, x, y), Rgb(canvas, x, y)) > 40;
    EXPECT_LT(different, kBoardWidth * kBoardHeight / 100) << different << " pixels differ";
}

// The compact slider (70 of 0..100, at 710,462, 302 x 26) with the focus, on the dark ground:
// its fill, knob and figure stay light, and the focus is the near-white outline around it.
TEST_F(KitBoardGl, AFocusedCompactSliderStaysLightOnTheDarkGround) {
    CUIKitScreen board;
    board.Build(false);
    ASSERT_TRUE(board.Focus(12));
    test_support::SurfaceBlock gl(kBoardWidth, kBoardHeight);
    test_support::SurfaceBlock canvas(kBoardWidth, kBoardHeight, 0xFF000000u);
    Draw(board, gl, canvas);

    // The track is 240 long from x 710, 8 high from y 471; the knob 14 x 24 at 70 % of it.
    const Point points[] = {{720, 474, kUISoftText & 0xFFFFFF},  {870, 474, kUISoftText & 0xFFFFFF},
                            {900, 474, kUILine & 0xFFFFFF},      {940, 474, kUILine & 0xFFFFFF},
                            {878, 466, kUINearWhite & 0xFFFFFF}, {878, 484, kUINearWhite & 0xFFFFFF},
                            {698, 475, kUINearWhite & 0xFFFFFF}, {960, 457, kUINearWhite & 0xFFFFFF}};
    // The figure "70%" right-aligned at 1012: its strokes hold pixels of the text colour.
    const auto figureShown = [](const test_support::SurfaceBlock& picture) {
        int32_t lit = 0;
        for (int32_t y = 462; y < 488; ++y)
            for (int32_t x = 962; x < 1013; ++x) lit += ChannelGap(Rgb(picture, x, y), kUIText & 0xFFFFFF) <= 24;
        return lit;
    };
    for (const auto& [name, picture] : {std::pair<const char*, const test_support::SurfaceBlock*>{"quads", &gl},
                                        {"canvas", &canvas}}) {
        for (const Point& p : points)
            EXPECT_LE(ChannelGap(Rgb(*picture, p.x, p.y), p.rgb), 2)
                << name << " at " << p.x << "," << p.y << ": " << std::hex << Rgb(*picture, p.x, p.y);
        EXPECT_GE(figureShown(*picture), 20) << name << ": the figure is not drawn in the text colour";
    }
}

}  // namespace
