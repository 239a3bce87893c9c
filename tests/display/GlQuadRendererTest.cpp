// The OpenGL quad renderer on a hidden window: quads drawn into the present target and read
// back. Runs under a display (ctest wraps this program in xvfb-run); no display is a failure.
#include "render/GlQuadRenderer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/GpuDevice.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "support/ScratchRoot.h"
#include "support/SurfaceBlock.h"

namespace {

constexpr int32_t kViewWidth = 64;
constexpr int32_t kViewHeight = 32;

using Picture = test_support::SurfaceBlock;

int32_t Channel(uint32_t pixel, int32_t shift) { return int32_t((pixel >> shift) & 255u); }

Quad Box(float left, float top, float width, float height, uint32_t colour) {
    Quad q;
    q.centreX = left + width / 2.0f;
    q.centreY = top + height / 2.0f;
    q.width = width;
    q.height = height;
    q.sourceWidth = 1.0f;
    q.sourceHeight = 1.0f;
    q.colour = colour;
    return q;
}

class GlRenderer : public ::testing::Test {
protected:
    void SetUp() override {
        plat::WindowOptions options;
        options.hidden = true;
        options.width = kViewWidth;
        options.height = kViewHeight;
        std::string error;
        window = plat::Window::Create(options, error);
        ASSERT_NE(window, nullptr) << "no window with a GL 3.3 core context (DISPLAY="
                                   << (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "unset") << "): " << error;
        renderer = std::make_unique<GlQuadRenderer>(*window);
        ASSERT_TRUE(renderer->Create(error)) << error;
        ASSERT_TRUE(renderer->CreateShaders());
        ASSERT_NE(renderer->WhiteTexture(), nullptr);
    }
    void TearDown() override {
        renderer.reset();
        window.reset();
    }
    // Draws the world quads, then the screen quads, and reads the presented picture back.
    Picture Frame(const std::vector<std::pair<BlendMode, Quad>>& world,
                  const std::vector<std::pair<BlendMode, Quad>>& screen = {}) {
        Picture picture(kViewWidth, kViewHeight, 0xDEADBEEFu);
        EXPECT_TRUE(renderer->BeginFrame(kViewWidth, kViewHeight, 0.0f, kViewWidth, kViewHeight));
        for (const auto& [blend, quad] : world)
            renderer->Batch().AddQuad(renderer->WhiteTexture(), blend, ShaderKind::Colour, quad);
        EXPECT_TRUE(renderer->BeginScreenPass());
        for (const auto& [blend, quad] : screen)
            renderer->Batch().AddQuad(renderer->WhiteTexture(), blend, ShaderKind::Colour, quad);
        EXPECT_TRUE(renderer->EndFrame(&picture.surface));
        return picture;
    }

    std::unique_ptr<plat::Window> window;
    std::unique_ptr<GlQuadRenderer> renderer;
};

TEST_F(GlRenderer, TheTopOfTheFrameIsTheFirstRowReadBack) {
    const Picture p = Frame({{BlendMode::Opaque, Box(0, 0, 16, 8, 0xFFFF0000u)},
                             {BlendMode::Opaque, Box(48, 24, 16, 8, 0xFF00FF00u)}});
    EXPECT_EQ(p.At(2, 2) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(p.At(60, 30) & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(p.At(60, 2) & 0xFFFFFFu, 0u);   // cleared to black
    EXPECT_EQ(p.At(2, 30) & 0xFFFFFFu, 0u);
}

// Before a window's first frame the present's drawing is made ready with triangles of no area:
// the window's picture is as it was, nothing is presented, and the frames after it draw as ever.
TEST_F(GlRenderer, AWarmUpForThePresentChangesNoPixelAndPresentsNothing) {
    int32_t w = 0, h = 0;
    window->ClientSize(w, h);
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    plat::GpuDevice probe;  // on the same context: the window's back buffer, read as it is
    probe.BindTarget(0, w, h);
    probe.Clear(0.2f, 0.4f, 0.6f, 1.0f);
    Picture before(w, h), after(w, h);
    ASSERT_TRUE(probe.ReadTarget(0, h, w, h, before.surface.pixels, before.surface.pitch));
    renderer->WarmUpPresent();
    ASSERT_TRUE(probe.ReadTarget(0, h, w, h, after.surface.pixels, after.surface.pitch));
    EXPECT_EQ(after.words, before.words) << "the warm-up drew on the window";
    EXPECT_EQ(before.CountNot(before.At(0, 0)), 0) << "the window was not cleared for the check";
    EXPECT_EQ(renderer->Stats().frames, 0);

    const Picture p = Frame({{BlendMode::Opaque, Box(0, 0, 16, 8, 0xFFFF0000u)}});
    EXPECT_EQ(p.At(2, 2) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(p.At(60, 30) & 0xFFFFFFu, 0u);
}

TEST_F(GlRenderer, EachBlendModeMixesAsItShould) {
    const uint32_t base = 0xFF406080u;
    const uint32_t top = 0x80FF2000u;  // half-transparent
    struct Case {
        BlendMode blend;
        int32_t r, g, b;
    };
    const Case cases[] = {
        {BlendMode::Opaque, 255, 32, 0},                                          // the source as it is
        {BlendMode::Alpha, (255 * 128 + 64 * 127) / 255, (32 * 128 + 96 * 127) / 255, (128 * 127) / 255},
        {BlendMode::Additive, 64 + (255 * 128) / 255, 96 + (32 * 128) / 255, 128},  // source * alpha + destination
    };
    for (const Case& c : cases) {
        // Drawn in the screen pass so that no downscale touches the values.
        const Picture p = Frame({}, {{BlendMode::Opaque, Box(0, 0, 64, 32, base)}, {c.blend, Box(8, 8, 16, 16, top)}});
        const uint32_t pixel = p.At(16, 16);
        EXPECT_NEAR(Channel(pixel, 16), c.r, 2) << int(c.blend);
        EXPECT_NEAR(Channel(pixel, 8), c.g, 2) << int(c.blend);
        EXPECT_NEAR(Channel(pixel, 0), c.b, 2) << int(c.blend);
        EXPECT_EQ(p.At(2, 2) & 0xFFFFFFu, base & 0xFFFFFFu);
    }
}

TEST_F(GlRenderer, TheWorldCanvasIsTwiceTheViewAndAveragedDown) {
    // Half a view pixel wide: one canvas column, so the presented pixel is half white.
    const Picture p = Frame({{BlendMode::Opaque, Box(10.0f, 0, 0.5f, 32, 0xFFFFFFFFu)},
                             {BlendMode::Opaque, Box(20.0f, 0, 1.0f, 32, 0xFFFFFFFFu)}});
    EXPECT_EQ(renderer->CanvasWidth(), 2 * kViewWidth);
    EXPECT_EQ(renderer->CanvasHeight(), 2 * kViewHeight);
    EXPECT_NEAR(Channel(p.At(10, 5), 8), 128, 2);
    EXPECT_EQ(p.At(9, 5) & 0xFFFFFFu, 0u);
    EXPECT_EQ(p.At(11, 5) & 0xFFFFFFu, 0u);
    EXPECT_EQ(p.At(20, 5) & 0xFFFFFFu, 0xFFFFFFu);
}

TEST_F(GlRenderer, TexturesAreSampledTexelForTexelAndCoverageReadsRed) {
    Picture art(2, 2);
    art.words = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x80FFFFFFu};
    GpuTexture* texture = renderer->CreateTexture(art.surface);
    Picture glyph(1, 1);
    glyph.words = {0xFF800000u};  // coverage 128 in the red channel
    GpuTexture* coverage = renderer->CreateTexture(glyph.surface, true);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(coverage, nullptr);
    Picture p(kViewWidth, kViewHeight);
    ASSERT_TRUE(renderer->BeginFrame(kViewWidth, kViewHeight, 0.0f, 0, 0));
    ASSERT_TRUE(renderer->BeginScreenPass());
    Quad q = Box(0, 0, 8, 8, 0xFFFFFFFFu);
    q.sourceWidth = 2.0f;
    q.sourceHeight = 2.0f;
    renderer->Batch().AddQuad(texture, BlendMode::Opaque, ShaderKind::Colour, q);
    renderer->Batch().AddQuad(coverage, BlendMode::Alpha, ShaderKind::Colour, Box(16, 0, 8, 8, 0xFF00FF00u));
    ASSERT_TRUE(renderer->EndFrame(&p.surface));
    EXPECT_EQ(p.At(1, 1) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(p.At(6, 1) & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(p.At(1, 6) & 0xFFFFFFu, 0x0000FFu);
    EXPECT_NEAR(Channel(p.At(20, 4), 8), 128, 2);  // green at half coverage over black
    EXPECT_EQ(Channel(p.At(20, 4), 16), 0);
    renderer->ReleaseTexture(texture);
    renderer->ReleaseTexture(coverage);
}

TEST_F(GlRenderer, ASingleChannelCoverageTextureDrawsAsItsThirtyTwoBitCopyPlaneByPlane) {
    // Rows three bytes wide: packed tight, not to four bytes. Top plane a ramp, bottom plane its inverse.
    const std::vector<uint8_t> top = {0, 64, 128, 192, 255, 32};
    const std::vector<uint8_t> bottom = {255, 191, 127, 63, 0, 223};
    const uint8_t* planes[2] = {top.data(), bottom.data()};
    GpuTexture* narrow = renderer->CreateCoverageTexture(3, 2, planes);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(narrow->width, 3);
    EXPECT_EQ(narrow->height, 4);
    Picture wide(3, 4);
    for (size_t i = 0; i < top.size(); ++i) {
        wide.words[i] = 0xFF000000u | (uint32_t{top[i]} << 16);
        wide.words[top.size() + i] = 0xFF000000u | (uint32_t{bottom[i]} << 16);
    }
    GpuTexture* copy = renderer->CreateTexture(wide.surface, true);
    ASSERT_NE(copy, nullptr);
    // Each texel drawn as a 4 x 4 block: the single-channel texture on the left, its copy on the right.
    Picture p(kViewWidth, kViewHeight);
    ASSERT_TRUE(renderer->BeginFrame(kViewWidth, kViewHeight, 0.0f, 0, 0));
    ASSERT_TRUE(renderer->BeginScreenPass());
    for (GpuTexture* texture : {narrow, copy}) {
        Quad q = Box(texture == narrow ? 0.0f : 32.0f, 0, 12, 16, 0xFF00FF00u);
        q.sourceWidth = 3.0f;
        q.sourceHeight = 4.0f;
        renderer->Batch().AddQuad(texture, BlendMode::Alpha, ShaderKind::Colour, q);
    }
    ASSERT_TRUE(renderer->EndFrame(&p.surface));
    for (int32_t row = 0; row < 4; ++row) {
        for (int32_t column = 0; column < 3; ++column) {
            const uint8_t expected = row < 2 ? top[size_t(row * 3 + column)] : bottom[size_t((row - 2) * 3 + column)];
            const uint32_t single = p.At(column * 4 + 2, row * 4 + 2);
            EXPECT_NEAR(Channel(single, 8), expected, 2) << "texel " << column << "," << row;
            EXPECT_EQ(Channel(single, 16), 0);
            EXPECT_EQ(single & 0xFFFFFFu, p.At(32 + column * 4 + 2, row * 4 + 2) & 0xFFFFFFu) << "texel " << column << "," << row;
        }
    }
    renderer->ReleaseTexture(narrow);
    renderer->ReleaseTexture(copy);
}

TEST_F(GlRenderer, PuffsFadeFromTheMiddleAndBeamsAreBrightestAlongTheAxis) {
    Picture p(kViewWidth, kViewHeight);
    ASSERT_TRUE(renderer->BeginFrame(kViewWidth, kViewHeight, 0.0f, 0, 0));
    ASSERT_TRUE(renderer->BeginScreenPass());
    renderer->Batch().AddQuad(renderer->WhiteTexture(), BlendMode::Alpha, ShaderKind::Puff,
                              Box(0, 0, 32, 32, 0xFFFFFFFFu));
    renderer->Batch().AddQuad(renderer->WhiteTexture(), BlendMode::Alpha, ShaderKind::Beam,
                              MakeLineQuad(34, 16, 62, 16, 12, 0xFF0000FFu));
    ASSERT_TRUE(renderer->EndFrame(&p.surface));
    const int32_t middle = Channel(p.At(16, 16), 8);
    const int32_t off = Channel(p.At(24, 16), 8);  // d = 0.53: (1 - 0.28)^2 = 0.52
    EXPECT_GT(middle, 240);
    EXPECT_NEAR(off, 133, 12);
    EXPECT_EQ(p.At(1, 1) & 0xFFFFFFu, 0u);
    const int32_t axis = Channel(p.At(48, 16), 0);
    const int32_t edge = Channel(p.At(48, 11), 0);
    EXPECT_GT(axis, 200);
    EXPECT_LT(edge, axis);
}

TEST_F(GlRenderer, QuadsOffTheTargetAreClippedToIt) {
    const struct {
        const char* what;
        Quad quad;
        int32_t x, y;  // a pixel that must be red afterwards, or -1
    } cases[] = {
        {"over the top-left corner", Box(-8, -8, 16, 16, 0xFFFF0000u), 7, 7},
        {"over the bottom-right corner", Box(56, 24, 100, 100, 0xFFFF0000u), 63, 31},
        {"wholly outside", Box(1.0e6f, -1.0e6f, 16, 16, 0xFFFF0000u), -1, -1},
        {"huge and around everything", Box(-1.0e5f, -1.0e5f, 2.0e5f, 2.0e5f, 0xFFFF0000u), 32, 16},
    };
    for (const auto& c : cases) {
        const Picture p = Frame({{BlendMode::Opaque, c.quad}});
        int32_t red = 0;
        for (uint32_t word : p.words) red += (word & 0xFFFFFFu) == 0xFF0000u;
        if (c.x < 0) {
            EXPECT_EQ(red, 0) << c.what;
        } else {
            EXPECT_EQ(p.At(c.x, c.y) & 0xFFFFFFu, 0xFF0000u) << c.what;
            EXPECT_GT(red, 0) << c.what;
        }
    }
    const Picture corner = Frame({{BlendMode::Opaque, Box(-8, -8, 16, 16, 0xFFFF0000u)}});
    EXPECT_EQ(corner.At(8, 8) & 0xFFFFFFu, 0u);
    EXPECT_EQ(corner.CountNot(0xFF000000u), 64);
}

TEST(GlRendererText, MesasSoftwareRasterisersAreKnownByTheirNames) {
    const struct {
        const char* text;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits), 4.5 (Core Profile) Mesa 22.3.6", true},
        {"softpipe, 3.3 (Core Profile) Mesa 22.3.6", true},
        {"Software Rasterizer (SWRAST)", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2), 4.6 (Core Profile) Mesa 22.3.6", false},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49), 4.6", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSoftwareRasteriser(c.text), c.software) << c.text;
}

// Xvfb's GL is llvmpipe: the view-sized canvas and the window path are the ones taken.
TEST_F(GlRenderer, AFrameTheWindowAlreadyShowsIsNotDrawnAgain) {
    EXPECT_TRUE(renderer->SoftwareRasteriser());
    Quad box = Box(4, 4, 8, 8, 0xFFFF0000u);
    auto frame = [&](Surface* readBack = nullptr) {
        EXPECT_TRUE(renderer->BeginFrame(kViewWidth, kViewHeight, 0.0f, kViewWidth, kViewHeight));
        renderer->Batch().AddQuad(renderer->WhiteTexture(), BlendMode::Opaque, ShaderKind::Colour, box);
        EXPECT_TRUE(renderer->BeginScreenPass());
        EXPECT_TRUE(renderer->EndFrame(readBack));
        return renderer->Stats().frames;
    };
    EXPECT_EQ(frame(), 1);
    EXPECT_EQ(frame(), 1);
    EXPECT_EQ(renderer->Stats().framesSkipped, 1);
    box.centreX += 1.0f;  // moved
    EXPECT_EQ(frame(), 2);
    EXPECT_EQ(frame(), 2);
    renderer->RedrawNextFrame();
    EXPECT_EQ(frame(), 3);
    Picture pixel(1, 1, 0xFFFFFFFFu);
    GpuTexture* texture = renderer->CreateTexture(pixel.surface);
    EXPECT_EQ(frame(), 4);  // a texture changed
    renderer->ReleaseTexture(texture);
    // A frame read back is always drawn, on the doubled canvas as on any GPU.
    Picture picture(kViewWidth, kViewHeight, 0xDEADBEEFu);
    EXPECT_EQ(frame(&picture.surface), 5);
    EXPECT_EQ(picture.At(8, 8) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(frame(&picture.surface), 6);
    EXPECT_EQ(frame(), 6);  // the read-back frame went onto the window too
    EXPECT_EQ(renderer->Stats().framesSkipped, 3);
}

TEST_F(GlRenderer, KeptProgramsAreTakenNextTimeAndADamagedOneIsCompiledOver) {
    const std::filesystem::path folder = test_support::MakeScratchRoot("fyq-programs") / "kept";
    // A frame through every program that reads a texture: the colour, the coverage and the plain
    // (all-white colour) ones.
    Picture glyph(1, 1);
    glyph.words = {0xFF800000u};
    const auto drawn = [&](GlQuadRenderer& r) {
        Picture picture(kViewWidth, kViewHeight, 0xDEADBEEFu);
        GpuTexture* coverage = r.CreateTexture(glyph.surface, true);
        GpuTexture* plain = r.CreateTexture(glyph.surface);
        EXPECT_TRUE(r.BeginFrame(kViewWidth, kViewHeight, 0.0f, kViewWidth, kViewHeight));
        r.Batch().AddQuad(r.WhiteTexture(), BlendMode::Opaque, ShaderKind::Colour, Box(4, 4, 16, 8, 0xFF2040FFu));
        r.Batch().AddQuad(plain, BlendMode::Opaque, ShaderKind::Colour, Box(24, 4, 4, 4, 0xFFFFFFFFu));
        EXPECT_TRUE(r.BeginScreenPass());
        r.Batch().AddQuad(coverage, BlendMode::Alpha, ShaderKind::Colour, Box(30, 10, 8, 8, 0xFF00FF00u));
        EXPECT_TRUE(r.EndFrame(&picture.surface));
        EXPECT_EQ(picture.At(25, 5) & 0xFFFFFFu, 0x800000u) << "a white quad shows its texture as it is";
        r.ReleaseTexture(plain);
        r.ReleaseTexture(coverage);
        return picture.words;
    };
    const std::vector<uint32_t> compiled = drawn(*renderer);
    const auto build = [&](const std::filesystem::path& keptIn) {
        auto r = std::make_unique<GlQuadRenderer>(*window);
        std::string error;
        r->KeepProgramsIn(plat::Utf8ToUtf16(keptIn.string()));
        EXPECT_TRUE(r->Create(error)) << error;
        EXPECT_TRUE(r->CreateShaders());
        return r;
    };
    const auto keptFiles = [&] {
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(folder))
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                if (entry.path().extension() == ".bin") files.push_back(entry.path());
        return files;
    };
    const uint64_t taken = plat::GpuDevice::ProgramsTakenFromFiles();
    EXPECT_EQ(drawn(*build(folder)), compiled);
    ASSERT_EQ(keptFiles().size(), 5u) << "one file a program";
    EXPECT_EQ(plat::GpuDevice::ProgramsTakenFromFiles(), taken);
    EXPECT_EQ(drawn(*build(folder)), compiled);
    EXPECT_EQ(plat::GpuDevice::ProgramsTakenFromFiles(), taken + 5) << "the second renderer compiled nothing";

    // One file with a byte of its binary turned, one cut short, one that is only the mark.
    const std::vector<std::filesystem::path> files = keptFiles();
    const auto rewrite = [](const std::filesystem::path& path, const std::function<void(std::string&)>& change) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        change(bytes);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    };
    rewrite(files[0], [](std::string& b) { b[b.size() - 7] = char(b[b.size() - 7] ^ 0x5A); });
    rewrite(files[1], [](std::string& b) { b.resize(b.size() / 2); });
    rewrite(files[2], [](std::string& b) { b.resize(8); });
    const uint64_t beforeDamaged = plat::GpuDevice::ProgramsTakenFromFiles();
    EXPECT_EQ(drawn(*build(folder)), compiled);
    EXPECT_EQ(plat::GpuDevice::ProgramsTakenFromFiles(), beforeDamaged + 2) << "only the whole files are taken";
    EXPECT_EQ(drawn(*build(folder)), compiled);
    EXPECT_EQ(plat::GpuDevice::ProgramsTakenFromFiles(), beforeDamaged + 2 + 5) << "the damaged ones were kept again";

    // A folder that cannot be made: the programs are compiled and nothing is kept.
    const std::filesystem::path blocked = folder.parent_path() / "blocked";
    std::ofstream(blocked) << "a file where the folder would go";
    const uint64_t beforeBlocked = plat::GpuDevice::ProgramsTakenFromFiles();
    EXPECT_EQ(drawn(*build(blocked)), compiled);
    EXPECT_EQ(drawn(*build(blocked)), compiled);
    EXPECT_EQ(plat::GpuDevice::ProgramsTakenFromFiles(), beforeBlocked);
    test_support::RemoveScratchRoot(folder.parent_path());
}

// A link at the name a program is written under before it takes its own (planted there, or left by
// the player) leads nothing astray: the file it leads to keeps its bytes and mode, and the
// program is kept in a file of the game's own.
TEST_F(GlRenderer, ALinkAtAKeptProgramsPartFileLeadsNothingAstray) {
    const std::filesystem::path scratch = test_support::MakeScratchRoot("fyq-program-parts");
    const auto keptIn = [&](const std::filesystem::path& folder) {
        auto r = std::make_unique<GlQuadRenderer>(*window);
        std::string error;
        r->KeepProgramsIn(plat::Utf8ToUtf16(folder.string()));
        EXPECT_TRUE(r->Create(error)) << error;
        EXPECT_TRUE(r->CreateShaders());
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> programs = keptIn(scratch / "first");
    ASSERT_FALSE(programs.empty());
    const std::filesystem::path folder = scratch / "second";
    const std::filesystem::path mine = scratch / "mine.txt";
    std::ofstream(mine) << "the player's own";
    std::filesystem::permissions(mine, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::create_directories(folder);
    std::vector<std::string> expected = programs;
    for (const std::string& program : programs) {
        const std::string part = program + "." + std::to_string(::getpid()) + ".part";
        std::filesystem::create_symlink(mine, folder / part);
        expected.push_back(part);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keptIn(folder), expected) << "a program was not kept, or a part file left";
    std::ifstream in(mine);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "the player's own");
    EXPECT_EQ(std::filesystem::status(mine).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    for (const std::string& program : programs) {
        EXPECT_TRUE(std::filesystem::is_symlink(folder / (program + "." + std::to_string(::getpid()) + ".part")));
        EXPECT_EQ(std::filesystem::symlink_status(folder / program).type(), std::filesystem::file_type::regular);
        EXPECT_GT(std::filesystem::file_size(folder / program), 8u);
    }
    test_support::RemoveScratchRoot(scratch);
}

TEST_F(GlRenderer, SoftwareFramesNeedNoShaders) {
    GlQuadRenderer bare(*window);
    std::string error;
    ASSERT_TRUE(bare.Create(error)) << error;
    EXPECT_FALSE(bare.HasShaders());
    EXPECT_FALSE(bare.BeginFrame(kViewWidth, kViewHeight, 0.0f, 0, 0));
    Picture frame(100, 50, 0xFF336699u);
    EXPECT_TRUE(bare.PresentSurface(frame.surface, Rect{10, 5, 74, 37}));
    EXPECT_EQ(bare.Stats().frames, 1);
    EXPECT_FALSE(bare.PresentSurface(frame.surface, Rect{10, 5, 10, 37}));
    EXPECT_FALSE(bare.PresentSurface(frame.surface, Rect{200, 100, 300, 200}));
}

}  // namespace
