// The view host without a display: layout and clamps, the back buffer's growth, tile
// rectangles, both frame paths on the recording renderer, and diagnostics files that cannot
// be written.
#include "render/ViewHost.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "content/Level.h"
#include "render/FontAtlas.h"
#include "render/GraphicsPool.h"
#include "support/RecordingQuadRenderer.h"
#include "support/ScratchRoot.h"
#include "world/AtlasPlane.h"
#include "world/FrameProfiler.h"

namespace {

Level MakeLevel(int32_t columns, int32_t rows, uint16_t tile = 1) {
    Level level;
    level.width = columns;
    level.height = rows;
    level.grid.assign(size_t(columns) * size_t(rows), tile);
    return level;
}

uint32_t CellColour(int32_t cell) { return 0xFF000000u | (uint32_t(cell) << 16) | 0x40u; }

struct Host : ::testing::Test {
    ViewHost host;
    AtlasPlane plane;
    std::filesystem::path scratch;

    void SetUp() override {
        scratch = test_support::MakeScratchRoot("fyq-viewhost");
        ::unsetenv("FYQ_DUMP_FRAME");
        ::unsetenv("FYQ_TIMING");
        ::unsetenv("FYQ_FRAMELOG");
        ResetFrameProfiler();
        ASSERT_TRUE(plane.CreateBlank(128));
        for (int32_t cell = 0; cell < 20; ++cell)
            for (int32_t y = 0; y < 64; ++y)
                for (int32_t x = 0; x < 64; ++x)
                    plane.pixels[size_t((cell / 10) * 64 + y) * size_t(plane.width) + size_t((cell % 10) * 64 + x)] =
                        CellColour(cell);
        host.world = nullptr;
        host.plane = &plane;
        RendererKind = 1;
    }
    void TearDown() override {
        host.ReleaseRenderer();
        RendererKind = 1;
        ResetFrameProfiler();
        test_support::RemoveScratchRoot(scratch);
    }
    RecordingQuadRenderer& UseRecorder() {
        host.renderer = std::make_unique<RecordingQuadRenderer>();
        return static_cast<RecordingQuadRenderer&>(*host.renderer);
    }
    // A 320 x 200 window whose menu frames are presented as the game presents them.
    bool StartStills() {
        host.clientWidth = 320;
        host.clientHeight = 200;
        return host.EnsureBackBuffer(320, 200);
    }
    // True when the frame was drawn and presented, false when the still was kept.
    bool PresentStill(IUIOverlay& screen) {
        if (host.StillUnchanged(&screen, 320, 200)) return false;
        EXPECT_TRUE(host.Repaint());
        return true;
    }
};

TEST_F(Host, LayoutClampsTheCameraAndFindsTheVisibleTiles) {
    struct Case {
        const char* what;
        int32_t clientW, clientH, columns, rows, cameraX, cameraY;
        bool fullscreen;
        int32_t viewW, viewH, clamp, firstColumn, firstRow, sourceLeft, offsetX;
    };
    const Case cases[] = {
        {"middle of a big level", 640, 480, 40, 40, 1000, 1000, false, 640, 480, 0, 10, 11, 64 + 40, 64 + 40 - 680},
        {"centre at half the width pins left", 640, 480, 40, 40, 320, 1000, false, 640, 480, 1, 0, 11, 64, 64},
        {"pinned right and bottom", 640, 480, 20, 10, 5000, 5000, false, 640, 480, 2 | 8, 10, 2, 64, 64 - 640},
        {"narrow level, camera at its left: shown from the left", 640, 480, 9, 40, 0, 1000, false, 640, 480, 1, 0,
         11, 64, 64},
        {"level narrower than the view", 640, 480, 5, 40, 100, 1000, false, 640, 480, 1 | 2, -5, 11, 64, 64 + 320},
        {"full screen scales the view to the level", 2560, 1440, 20, 15, 640, 480, true, 1280, 720, 1, 0, 1, 64, 64},
        {"a window larger than the level is scaled as full screen is", 2560, 1440, 30, 18, 640, 480, false, 1920,
         1080, 1 | 4, 0, 0, 64, 64},
        {"a client of nothing is one pixel", 0, 0, 40, 40, 1000, 1000, false, 1, 1, 0, 15, 15, 64 + 40, 64 + 40 - 1000},
    };
    for (const Case& c : cases) {
        const Level level = MakeLevel(c.columns, c.rows);
        host.clientWidth = c.clientW;
        host.clientHeight = c.clientH;
        host.cameraX = c.cameraX;
        host.cameraY = c.cameraY;
        host.fullscreen = c.fullscreen;
        ViewLayout layout;
        ASSERT_TRUE(host.LayoutView(&level, layout)) << c.what;
        EXPECT_EQ(layout.view, (Rect{0, 0, c.viewW, c.viewH})) << c.what;
        EXPECT_EQ(layout.clamp, c.clamp) << c.what;
        EXPECT_EQ(layout.firstColumn, c.firstColumn) << c.what;
        EXPECT_EQ(layout.firstRow, c.firstRow) << c.what;
        EXPECT_EQ(layout.source.left, c.sourceLeft) << c.what;
        EXPECT_EQ(layout.source.Width(), c.viewW) << c.what;
        EXPECT_EQ(layout.worldOffsetX, c.offsetX) << c.what;
        EXPECT_LE(layout.source.right, host.backBuffer.width) << c.what;
        EXPECT_LE(layout.source.bottom, host.backBuffer.height) << c.what;
    }
}

TEST_F(Host, AClientTooLargeForAnyBackBufferEndsTheFrame) {
    // The largest level: a larger client is drawn fitted to it, and even that is too large.
    const Level level = MakeLevel(kLevelMaxCells, kLevelMaxCells);
    host.clientWidth = 200000;
    host.clientHeight = 200000;
    ViewLayout layout;
    EXPECT_FALSE(host.LayoutView(&level, layout));
    EXPECT_FALSE(host.PresentFrame(&level));
    EXPECT_FALSE(host.LayoutView(nullptr, layout));
    // With a buffer already there, the old one is kept and drawing stays clipped to it.
    host.clientWidth = 640;
    host.clientHeight = 480;
    ASSERT_TRUE(host.LayoutView(&level, layout));
    host.clientWidth = 200000;
    host.clientHeight = 200000;
    EXPECT_TRUE(host.LayoutView(&level, layout));
    EXPECT_EQ(host.backBuffer.width, 896);
}

TEST_F(Host, TheBackBufferGrowsInStepsAndNeverShrinks) {
    const struct {
        int32_t w, h, capacityW, capacityH;
    } steps[] = {{640, 480, 896, 768}, {600, 400, 896, 768}, {700, 400, 1024, 768}, {1, 1, 1024, 768}};
    for (const auto& s : steps) {
        ASSERT_TRUE(host.EnsureBackBuffer(s.w, s.h));
        EXPECT_EQ(host.backBuffer.width, s.capacityW) << s.w << "x" << s.h;
        EXPECT_EQ(host.backBuffer.height, s.capacityH) << s.w << "x" << s.h;
    }
}

// A start makes the first back buffer on a worker while the window is made: the pages a frame of
// the asked size draws on are the process's own by then, and the host takes it as its own.
TEST_F(Host, ABackBufferMadeElsewhereHasTheFramesPagesAndIsTakenInPlace) {
    ViewHost::PreparedBackBuffer prepared = ViewHost::PrepareBackBuffer(640, 480);
    ASSERT_NE(prepared.block, nullptr);
    EXPECT_EQ(prepared.capacityWidth, 896);
    EXPECT_EQ(prepared.capacityHeight, 768);
    const long page = sysconf(_SC_PAGESIZE);
    const uintptr_t first = reinterpret_cast<uintptr_t>(prepared.block.get()) / uintptr_t(page) * uintptr_t(page);
    const uintptr_t end = reinterpret_cast<uintptr_t>(prepared.block.get()) + 479u * 896u * 4u + 640u * 4u;
    std::vector<unsigned char> resident((end - first + uintptr_t(page) - 1) / uintptr_t(page));
    ASSERT_EQ(mincore(reinterpret_cast<void*>(first), end - first, resident.data()), 0);
    EXPECT_EQ(std::count(resident.begin(), resident.end(), 0), 0) << "pages the first frame draws on are not in";

    const uint32_t* pixels = prepared.block.get();
    host.AdoptBackBuffer(std::move(prepared));
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(host.backBuffer.pixels), pixels);
    ASSERT_TRUE(host.EnsureBackBuffer(640, 480));
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(host.backBuffer.pixels), pixels) << "made again at the same size";
    EXPECT_EQ(host.backBuffer.width, 896);
    EXPECT_EQ(host.backBuffer.height, 768);

    // One smaller than the buffer there, or one too large to make, leaves it in place.
    host.AdoptBackBuffer(ViewHost::PrepareBackBuffer(320, 200));
    host.AdoptBackBuffer(ViewHost::PrepareBackBuffer(100000, 100000));
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(host.backBuffer.pixels), pixels);
    EXPECT_EQ(host.backBuffer.width, 896);
}

TEST_F(Host, TileRectanglesFollowAnimationAndTurnedTiles) {
    Tileset tileset;
    TilesetTile looped;
    looped.id = 3;
    looped.x = 0;
    looped.y = 64;
    looped.w = 64;
    looped.h = 64;
    looped.frames = 3;
    looped.ms = 100;
    TilesetTile bounced = looped;
    bounced.id = 4;
    bounced.mode = kAnimPingpong;
    tileset.tiles = {looped, bounced};
    plane.turnedCount = 1;
    plane.turnedSource[0] = 3;
    const int32_t turned = plane.cellCount;
    struct Case {
        int32_t tile;
        uint32_t ms;
        Rect expect;
    };
    const Case cases[] = {
        {3, 0, {0, 64, 64, 128}},      {3, 250, {128, 64, 192, 128}}, {3, 300, {0, 64, 64, 128}},
        {4, 300, {64, 64, 128, 128}},  {4, 400, {0, 64, 64, 128}},    {7, 999, {448, 0, 512, 64}},
        {turned, 150, {(turned + 1) % 10 * 64, (turned + 1) / 10 * 64, (turned + 1) % 10 * 64 + 64,
                       (turned + 1) / 10 * 64 + 64}},
    };
    for (const Case& c : cases) EXPECT_EQ(GetTileSourceRect(&tileset, plane, c.tile, c.ms), c.expect) << c.tile;
    EXPECT_EQ(GetTileSourceRect(nullptr, plane, 13, 0), (Rect{192, 64, 256, 128}));
}

// A frame looks each cell's tile up in the tileset it is given then: the first record of an id,
// the last of a turned tile's source, ids past 255, ids it has no record of, a tileset changed in
// place or swapped between frames, and none at all.
TEST_F(Host, EachCellIsDrawnFromTheRecordItsTilesetHasAtThatFrame) {
    constexpr int32_t kColumns = 10;
    constexpr int32_t kRows = 8;
    Level level = MakeLevel(kColumns, kRows, 7);
    const int32_t turned = plane.cellCount;
    plane.turnedCount = 1;
    plane.turnedSource[0] = 2;
    const uint16_t ids[] = {1, 2, 7, 300, 65535, uint16_t(turned), 5};
    for (size_t i = 0; i < level.grid.size(); ++i) level.grid[i] = ids[(i * 5 + i / 3) % std::size(ids)];

    auto tile = [](int32_t id, int32_t x, int32_t frames) {
        TilesetTile record;
        record.id = id;
        record.x = x;
        record.y = 64;
        record.w = 64;
        record.h = 64;
        record.frames = frames;
        record.ms = 100;
        return record;
    };
    Tileset first;
    first.tiles = {tile(1, 0, 3), tile(2, 64, 1), tile(1, 320, 1), tile(300, 128, 1), tile(2, 256, 2),
                   tile(65535, 192, 1)};
    Tileset second;
    second.tiles = {tile(2, 384, 1), tile(1, 448, 2)};

    host.clientWidth = kColumns * 64;
    host.clientHeight = kRows * 64;
    host.cameraX = host.cameraY = 0;
    host.animationClock = 150;
    // Each visible cell's quad, in the order the grid is walked, against the tileset's own answer.
    auto drawnAsTheTilesetSays = [&](const Tileset* tileset, const char* frame) {
        host.tileset = tileset;
        RecordingQuadRenderer& recorder = UseRecorder();
        ASSERT_TRUE(host.PresentFrame(&level)) << frame;
        // The frame moves the animation on by the time since the last one: a slow machine's frame
        // shows a later animation frame, so the answer is asked at the time the frame drew.
        const uint32_t drawnAt = uint32_t(host.animationClock);
        ASSERT_FALSE(recorder.runs.empty()) << frame;
        const std::vector<QuadVertex>& vertices = recorder.runs[0].vertices;
        ASSERT_EQ(vertices.size(), level.grid.size() * 6u) << frame;
        for (size_t cell = 0; cell < level.grid.size(); ++cell) {
            Rect drawn{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
            for (size_t v = cell * 6; v < cell * 6 + 6; ++v) {
                drawn.left = std::min(drawn.left, int32_t(vertices[v].u));
                drawn.top = std::min(drawn.top, int32_t(vertices[v].v));
                drawn.right = std::max(drawn.right, int32_t(vertices[v].u));
                drawn.bottom = std::max(drawn.bottom, int32_t(vertices[v].v));
            }
            EXPECT_EQ(drawn, GetTileSourceRect(tileset, plane, level.grid[cell], drawnAt))
                << frame << ": cell " << cell << ", tile " << level.grid[cell];
        }
    };
    drawnAsTheTilesetSays(&first, "the first tileset");
    first.tiles[3].x = 0;
    first.tiles[0].id = 5;
    drawnAsTheTilesetSays(&first, "the first tileset changed in place");
    drawnAsTheTilesetSays(&second, "another tileset");
    drawnAsTheTilesetSays(nullptr, "no tileset");
    drawnAsTheTilesetSays(&first, "the first again");
    host.tileset = nullptr;
}

// A pack's tile may be as large as its plane: each cell is handed on as no more than a cell of
// it, its top-left, just as a tile of a cell's size is.
TEST_F(Host, ATileLargerThanACellIsDrawnAsACellOfIt) {
    const Level level = MakeLevel(40, 40, 5);
    auto tileQuads = [&](int32_t w, int32_t h) {
        Tileset tileset;
        TilesetTile tile;
        tile.id = 5;
        tile.x = 64;
        tile.w = w;
        tile.h = h;
        tileset.tiles = {tile};
        host.tileset = &tileset;
        RecordingQuadRenderer& recorder = UseRecorder();
        host.clientWidth = 640;
        host.clientHeight = 480;
        host.cameraX = 1000;
        host.cameraY = 1000;
        EXPECT_TRUE(host.PresentFrame(&level));
        host.tileset = nullptr;
        return recorder.runs.empty() ? std::vector<QuadVertex>() : recorder.runs[0].vertices;
    };
    const std::vector<QuadVertex> cell = tileQuads(64, 64);
    ASSERT_EQ(cell.size(), 12u * 10u * 6u);
    for (const QuadVertex& v : cell) {
        EXPECT_TRUE(v.u == 64.0f || v.u == 128.0f) << v.u;
        EXPECT_TRUE(v.v == 0.0f || v.v == 64.0f) << v.v;
    }
    const std::vector<QuadVertex> large = tileQuads(1024, 15552 - 64);
    ASSERT_EQ(large.size(), cell.size());
    for (size_t k = 0; k < cell.size(); ++k) {
        EXPECT_EQ(large[k].x, cell[k].x) << k;
        EXPECT_EQ(large[k].y, cell[k].y) << k;
        EXPECT_EQ(large[k].u, cell[k].u) << k;
        EXPECT_EQ(large[k].v, cell[k].v) << k;
    }
}

TEST_F(Host, TheAtlasIsUploadedOnlyWhenThePlaneChanges) {
    RecordingQuadRenderer& recorder = UseRecorder();
    const Level level = MakeLevel(40, 40, 2);
    host.clientWidth = 640;
    host.clientHeight = 480;
    host.cameraX = 1000;
    host.cameraY = 1000;
    for (int32_t frame = 0; frame < 3; ++frame) ASSERT_TRUE(host.PresentFrame(&level));
    EXPECT_EQ(recorder.Stats().textureUploads, 1);
    // Every visible cell is one opaque quad of the atlas, all in one run.
    ASSERT_EQ(recorder.runs.size(), 3u);
    EXPECT_EQ(recorder.runs[0].vertexCount, 12 * 10 * 6);  // columns 10..21, rows 11..20
    EXPECT_EQ(recorder.runs[0].texture, host.atlasTexture->handle);
    plane.sink = &g_GraphicsPool;
    plane.WriteFragmentPixels(Rect{0, plane.fragmentTop, 16, plane.fragmentTop + 16}, plane.pixels.data(), 16);
    ASSERT_TRUE(host.PresentFrame(&level));
    ASSERT_TRUE(host.PresentFrame(&level));
    EXPECT_EQ(recorder.Stats().textureUploads, 2);
    // New artwork announced by its loader.
    g_GraphicsPool.ArtworkReplaced();
    ASSERT_TRUE(host.PresentFrame(&level));
    EXPECT_EQ(recorder.Stats().textureUploads, 3);
    plane.sink = nullptr;
}

TEST_F(Host, ASoftwareFrameShowsTheTilesAndIsDumpedAsItWasPresented) {
    RendererKind = 0;
    RecordingQuadRenderer& recorder = UseRecorder();
    const Level level = MakeLevel(3, 3, 5);
    const std::string dump = (scratch / "frame.ppm").string();
    ::setenv("FYQ_DUMP_FRAME", dump.c_str(), 1);
    host.clientWidth = 320;
    host.clientHeight = 200;
    // A 192 x 192 level in a 320 x 200 view: both clamps on each axis, the level at the right
    // and bottom edges. Laying out pins the camera, so the frame starts from the same place again.
    host.cameraX = 100;
    host.cameraY = 100;
    ViewLayout laid;
    ASSERT_TRUE(host.LayoutView(&level, laid));
    EXPECT_EQ(laid.clamp, 1 | 2 | 4 | 8);
    host.cameraX = 100;
    host.cameraY = 100;
    ASSERT_TRUE(host.PresentFrame(&level));
    EXPECT_EQ(recorder.lastPresentedRect, laid.source);
    std::ifstream in(dump, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string header = "P6\n320 200\n255\n";
    ASSERT_EQ(bytes.size(), header.size() + 320u * 200u * 3u);
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    auto rgb = [&](int32_t x, int32_t y) {
        const size_t at = header.size() + (size_t(y) * 320u + size_t(x)) * 3u;
        return (uint32_t(uint8_t(bytes[at])) << 16) | (uint32_t(uint8_t(bytes[at + 1])) << 8) | uint8_t(bytes[at + 2]);
    };
    EXPECT_EQ(rgb(319, 199), CellColour(5) & 0xFFFFFFu);
    EXPECT_EQ(rgb(128, 8), CellColour(5) & 0xFFFFFFu);  // the level's top-left corner
    EXPECT_EQ(rgb(127, 8), 0u);                          // left of the grid: not drawn
    EXPECT_EQ(rgb(200, 7), 0u);                          // above it
    ::unsetenv("FYQ_DUMP_FRAME");
}

// A flown level is drawn from its working grid (a turned cell's baked variant, art cut away),
// not from the ids the level was loaded with.
TEST_F(Host, TheWorkingGridIsWhatIsDrawn) {
    const Level level = MakeLevel(3, 3, 5);
    std::vector<uint16_t> working(level.grid.begin(), level.grid.end());
    working[0] = 7;   // top-left: a baked variant
    working[8] = 12;  // bottom-right: another
    host.cells = working.data();
    host.clientWidth = 320;
    host.clientHeight = 200;
    host.cameraX = 100;
    host.cameraY = 100;
    RendererKind = 0;
    UseRecorder();
    const std::string dump = (scratch / "working.ppm").string();
    ::setenv("FYQ_DUMP_FRAME", dump.c_str(), 1);
    ASSERT_TRUE(host.PresentFrame(&level));
    ::unsetenv("FYQ_DUMP_FRAME");
    {
        std::ifstream in(dump, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string header = "P6\n320 200\n255\n";
        ASSERT_EQ(bytes.size(), header.size() + 320u * 200u * 3u);
        auto rgb = [&](int32_t x, int32_t y) {
            const size_t at = header.size() + (size_t(y) * 320u + size_t(x)) * 3u;
            return (uint32_t(uint8_t(bytes[at])) << 16) | (uint32_t(uint8_t(bytes[at + 1])) << 8) |
                   uint8_t(bytes[at + 2]);
        };
        EXPECT_EQ(rgb(128, 8), CellColour(7) & 0xFFFFFFu);     // the level's top-left cell
        EXPECT_EQ(rgb(319, 199), CellColour(12) & 0xFFFFFFu);  // its bottom-right cell
        EXPECT_EQ(rgb(200, 100), CellColour(5) & 0xFFFFFFu);   // the middle, as loaded
    }
}

TEST_F(Host, DiagnosticsThatCannotBeWrittenAreReportedAndTheGameGoesOn) {
    UseRecorder();
    const Level level = MakeLevel(20, 20);
    const std::string missing = (scratch / "no such folder" / "file").string();
    struct Case {
        const char* variable;
        const char* words;
    };
    const Case cases[] = {{"FYQ_DUMP_FRAME", "frame dump"}, {"FYQ_TIMING", "timing report"},
                          {"FYQ_FRAMELOG", "frame log"}};
    for (const Case& c : cases) {
        ViewHost fresh;
        fresh.world = nullptr;
        fresh.plane = &plane;
        fresh.renderer = std::make_unique<RecordingQuadRenderer>();
        ResetFrameProfiler();
        ::setenv(c.variable, missing.c_str(), 1);
        testing::internal::CaptureStderr();
        const bool first = fresh.PresentFrame(&level);
        const bool second = fresh.PresentFrame(&level);
        const std::string said = testing::internal::GetCapturedStderr();
        ::unsetenv(c.variable);
        EXPECT_TRUE(first) << c.variable;
        EXPECT_TRUE(second) << c.variable;
        EXPECT_NE(said.find(c.words), std::string::npos) << said;
        EXPECT_NE(said.find(missing), std::string::npos) << said;
        EXPECT_EQ(said.find(c.words), said.rfind(c.words)) << "said once: " << said;
        fresh.ReleaseRenderer();
    }
    ResetFrameProfiler();
}

// A screen that draws one box of a colour it is given.
struct BoxScreen final : IUIOverlay {
    uint32_t colour = 0xFF336699u;
    void DrawCanvas(Surface& surface, const Rect& rect, int32_t, int32_t) override {
        surface.FillRect(Rect{rect.left, rect.top, rect.left + 10, rect.top + 10}, colour);
    }
    void DrawQuads(const QuadTarget& target, const Rect& rect) override {
        Quad q;
        q.centreX = float(rect.left + 5);
        q.centreY = float(rect.top + 5);
        q.width = q.height = 10.0f;
        q.sourceWidth = q.sourceHeight = 1.0f;
        q.colour = colour;
        target.batch->AddQuad(target.batch->WhiteTexture(), BlendMode::Alpha, ShaderKind::Colour, q);
    }
};

// The menus' still: drawn again only when the screen's quads, the size or the renderer's
// textures changed, something else was presented, or the window asked for it.
TEST_F(Host, AStillIsDrawnAgainOnlyWhenSomethingChanged) {
    RecordingQuadRenderer& recorder = UseRecorder();
    BoxScreen screen;
    ASSERT_TRUE(StartStills());
    auto present = [&] { return PresentStill(screen); };
    EXPECT_TRUE(present());
    EXPECT_FALSE(present());
    EXPECT_FALSE(present());
    screen.colour = 0xFF996633u;  // the screen changed
    EXPECT_TRUE(present());
    EXPECT_FALSE(present());
    EXPECT_FALSE(host.StillUnchanged(&screen, 321, 200));  // another size
    host.RedrawNextFrame();  // the window was uncovered
    EXPECT_TRUE(present());
    Surface blank = plane.DescribeSurface();
    GpuTexture* texture = recorder.CreateTexture(blank);  // a texture changed (a glyph was baked)
    EXPECT_TRUE(present());
    EXPECT_FALSE(present());
    recorder.PresentSurface(host.backBuffer, Rect{0, 0, 8, 8});  // something else was shown
    EXPECT_TRUE(present());
    EXPECT_EQ(recorder.Stats().frames, 6);
    // A frame dumped every time is drawn every time.
    ::setenv("FYQ_DUMP_FRAME", (scratch / "still.ppm").string().c_str(), 1);
    EXPECT_TRUE(present());
    EXPECT_TRUE(present());
    ::unsetenv("FYQ_DUMP_FRAME");
    recorder.ReleaseTexture(texture);
}

// A screen of one line of text.
struct TextScreen final : IUIOverlay {
    const FontAtlas* face = nullptr;
    std::u16string text = u"Play";
    void DrawCanvas(Surface& surface, const Rect& rect, int32_t, int32_t) override {
        face->DrawStyled(&surface, rect.left + 4, rect.top + 4, text, 0xFFFFFF, kAlignLeft, 0, 0, 255);
    }
    void DrawQuads(const QuadTarget& target, const Rect& rect) override {
        face->DrawQuads(target, rect.left + 4, rect.top + 4, text, 0xFFFFFF, kAlignLeft, 0, 0, 255);
    }
};

// Telling one still from the next needs no glyph texture: a menu drawn in software makes none.
TEST_F(Host, AStillOfTextIsToldApartWithoutGlyphTextures) {
    RecordingQuadRenderer& recorder = UseRecorder();
    FontAtlas face;
    const char16_t* faces[] = {u"Courier New"};
    ASSERT_EQ(face.BakeFirstAvailable(nullptr, faces, 1, 20, false), 0);
    SetFontRenderer(&recorder);
    TextScreen screen;
    screen.face = &face;
    ASSERT_TRUE(StartStills());
    auto present = [&] { return PresentStill(screen); };
    const int32_t textures = recorder.liveTextures;
    EXPECT_TRUE(present());
    EXPECT_FALSE(present());
    screen.text = u"Plan";  // one letter changed
    EXPECT_TRUE(present());
    EXPECT_FALSE(present());
    screen.text = u"Pl\u00e1n";  // the atlas bakes its Latin letters, and is another atlas
    EXPECT_TRUE(present());
    EXPECT_FALSE(present());
    EXPECT_EQ(recorder.liveTextures, textures) << "no glyph texture was made";
    EXPECT_EQ(face.texture, nullptr);
    SetFontRenderer(nullptr);
}

TEST(Renderer, TheEnvironmentPicksTheSoftwareSurface) {
    const struct {
        const char* value;
        int32_t kind;
    } cases[] = {{"software", 0}, {"SoftWare", 0}, {"quad", 1}, {"", 1}, {nullptr, 1}};
    for (const auto& c : cases) {
        if (c.value != nullptr)
            ::setenv("FYQ_RENDERER", c.value, 1);
        else
            ::unsetenv("FYQ_RENDERER");
        ChooseRendererFromEnvironment();
        EXPECT_EQ(RendererKind, c.kind) << (c.value ? c.value : "(unset)");
    }
    ::unsetenv("FYQ_RENDERER");
    RendererKind = 1;
}

}  // namespace
