/*
 * Turns the world around the camera into one presented frame. PresentFrame advances the animation
 * clock, has LayoutView clamp the camera and work out visible tiles and offsets, then takes one of
 * two paths: quads handed to the renderer's batch, or pixels drawn into the back buffer and
 * presented as a surface. Both go through tiles, world, HUD, tint and overlay in that order and
 * close a drawn frame with EndFrameLog. The back buffer also serves frame dumps and still screens,
 * for which StillUnchanged is asked first and Repaint follows. The atlas texture follows the
 * generation counted in g_GraphicsPool.
 */
#include "render/ViewHost.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "content/Level.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "render/GraphicsPool.h"
#include "world/AtlasPlane.h"
#include "world/FrameProfiler.h"
#include "world/Sprite.h"
#include "world/World.h"
#include "world/WorldDrawing.h"

CaptureFrameClock g_CaptureClock;
CGraphicsPool g_GraphicsPool;
ViewHost g_ViewHost;

namespace {

constexpr int32_t kTile = 64;
// Beyond this many pixels the back buffer is not even tried (a 8K display with margins fits).
constexpr int64_t kMaxBackBufferPixels = int64_t(1) << 26;

void Complain(const std::string& text) { plat::LogLine(plat::Utf8ToUtf16(text)); }

std::string EnvPath(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

int32_t LevelPixelWidth(const Level& level) { return level.width * kTile; }
int32_t LevelPixelHeight(const Level& level) { return level.height * kTile; }

// One axis of the camera clamp: the centre and the flags it sets.
void ClampAxis(int32_t& centre, int32_t size, int32_t levelSize, int32_t lowFlag, int32_t highFlag, int32_t& flags) {
    // An odd size gives its extra pixel to the far side: 801 splits into 400 and 401, so centre -
    // half and centre + rest are exactly the view's edges.
    const int32_t half = size / 2;
    const int32_t rest = size - half;
    // Both tests use the centre as it came in, so a small level can set both flags. With size 800,
    // level 640 and centre 300, the first test gives 400, then 300 + 400 > 640 gives 240, and the
    // view spans -160 to 640.
    const int32_t unclamped = centre;
    // A view resting exactly on the low edge is flagged, while one ending exactly at levelSize is
    // not.
    if (unclamped - half <= 0) {
        centre = half;
        flags |= lowFlag;
    }
    if (unclamped + rest > levelSize) {  // a level narrower than the view: this one wins
        centre = levelSize - rest;
        flags |= highFlag;
    }
}

// The atlas rectangle of a tile at an animation time, its records found by first(id) (the tile's
// own: its animation) and last(id) (a turned tile's source: moved on by its frame).
template <class First, class Last>
Rect TileSourceRect(const AtlasPlane& plane, int32_t tile, uint32_t ms, First first, Last last) {
    if (const TilesetTile* record = first(tile)) {
        // Frames lie side by side: frame 2 of a record at x 128 that is 64 wide spans 256 to 320.
        const int32_t k = record->FrameAt(ms);
        return Rect{record->x + k * record->w, record->y, record->x + (k + 1) * record->w, record->y + record->h};
    }
    int32_t cell = tile;
    const int32_t turned = tile - plane.cellCount;
    // Ids from cellCount on are turned tiles, in the order of turnedSource. The frame is added to
    // the turned tile's own id, so the turned copies of one animation need consecutive ids.
    if (turned >= 0 && turned < plane.turnedCount) {
        if (const TilesetTile* record = last(plane.turnedSource[turned])) cell = tile + record->FrameAt(ms);
    }
    const int32_t left = (cell % kCellsPerRow) * kTile;
    const int32_t top = (cell / kCellsPerRow) * kTile;
    return Rect{left, top, left + kTile, top + kTile};
}

// Calls visit(column, row, atlas rectangle) for every visible cell inside the level's grid.
template <typename Visit>
void ForEachVisibleTile(const Level& level, const uint16_t* cells, const ViewLayout& layout, const Tileset* tileset,
                        const AtlasPlane& plane, uint32_t ms, TileLookup& lookup, Visit visit) {
    // When cells is given it replaces the level's own grid but is read with the level's width and
    // height, so it has to hold that many entries.
    const uint16_t* grid = cells != nullptr ? cells : level.grid.data();
    // Filled each frame, from the tileset as it is: a pack's may hold thousands of tiles, and a
    // search of it for every visible cell cost more than the rest of the frame's tiles.
    lookup.Fill(tileset);
    auto first = [&](int32_t id) { return lookup.Find(id); };
    auto last = [&](int32_t id) { return lookup.FindLast(id); };
    // The end row and column are visited too. The layout may start before 0 or end past the grid,
    // so such cells are skipped before the grid is read.
    for (int32_t row = layout.firstRow; row <= layout.endRow; ++row) {
        for (int32_t column = layout.firstColumn; column <= layout.endColumn; ++column) {
            if (row < 0 || column < 0 || row >= level.height || column >= level.width) continue;
            const uint16_t tile = grid[size_t(row) * size_t(level.width) + size_t(column)];
            // A cell shows at most a cell of its tile: a pack's tile may be as large as its
            // plane, and drawn whole at every cell it would cover the view hundreds of times.
            Rect rect = TileSourceRect(plane, tile, ms, first, last);
            rect.right = std::min(rect.right, rect.left + kTile);
            rect.bottom = std::min(rect.bottom, rect.top + kTile);
            visit(column, row, rect);
        }
    }
}

}  // namespace

// Any value but "software" (in either case), or none, picks the quad renderer. Call it before the
// renderer is made: later it would undo the drop to 0 after failed shaders.
void ChooseRendererFromEnvironment() {
    const char* value = std::getenv("FYQ_RENDERER");
    RendererKind = (value != nullptr && strcasecmp(value, "software") == 0) ? 0 : 1;
}

// Looks up a single tile without the table ForEachVisibleTile fills. With no tileset both searches
// give null and the tile's plain atlas cell comes back.
Rect GetTileSourceRect(const Tileset* tileset, const AtlasPlane& plane, int32_t tile, uint32_t ms) {
    auto first = [&](int32_t id) { return tileset != nullptr ? tileset->FindTile(id) : nullptr; };
    auto last = [&](int32_t id) -> const TilesetTile* {
        if (tileset == nullptr) return nullptr;
        // Searched from the back, so the last of several records with the same id is found.
        for (auto record = tileset->tiles.rbegin(); record != tileset->tiles.rend(); ++record)
            if (record->id == id) return &*record;
        return nullptr;
    };
    return TileSourceRect(plane, tile, ms, first, last);
}

ViewHost::ViewHost() : world(&g_World), placement(&ownPlacement_) {}

// A plane set on the host goes before the global one. Tile drawing, world drawing and the upload
// all ask here, so they work from the same artwork.
AtlasPlane& ViewHost::Plane() const { return plane ? *plane : g_AtlasPlane(); }

ViewHost::~ViewHost() { ReleaseRenderer(); }

// At least 1 x 1, so callers may divide by it. WindowClientRect gives the raw size, which
// PresentQuadFrame needs to notice an empty window.
void ViewHost::ClientSize(int32_t& width, int32_t& height) const {
    WindowClientRect(width, height);
    width = std::max(width, 1);
    height = std::max(height, 1);
}

void ViewHost::WindowClientRect(int32_t& width, int32_t& height) const {
    if (window != nullptr) {
        window->ClientSize(width, height);
    } else {
        width = clientWidth;
        height = clientHeight;
    }
}

namespace {

// Room for a client of this size, with headroom for growing.
int64_t BackBufferRoom(int32_t size) { return (int64_t(std::max(size, 0)) + 383) / 128 * 128; }

// The block is empty both for a size over the limit and when calloc fails. The product is taken in
// 64 bits, so a huge size is refused instead of wrapping round.
ViewHost::BackBlock NewBackBlock(int64_t width, int64_t height) {
    ViewHost::BackBlock block;
    if (width * height <= kMaxBackBufferPixels) block.reset(static_cast<uint32_t*>(std::calloc(size_t(width * height), 4)));
    return block;
}

}  // namespace

bool ViewHost::EnsureBackBuffer(int32_t width, int32_t height) {
    // 1920 x 1080 asks for 2176 x 1408: each side rounded up to a multiple of 128, plus 256.
    // LayoutView starts the picture up to 127 pixels in from the corner, and this headroom takes
    // that in.
    const int64_t wantW = BackBufferRoom(width);
    const int64_t wantH = BackBufferRoom(height);
    const bool have = backBlock_ != nullptr;
    if (have && wantW <= backBufferCapacityWidth && wantH <= backBufferCapacityHeight) return true;
    PreparedBackBuffer grown;
    // Neither side shrinks when only the other grows, or AdoptBackBuffer would refuse the block.
    // The old pixels are not carried over.
    grown.capacityWidth = int32_t(std::max<int64_t>(wantW, backBufferCapacityWidth));
    grown.capacityHeight = int32_t(std::max<int64_t>(wantH, backBufferCapacityHeight));
    grown.block = NewBackBlock(grown.capacityWidth, grown.capacityHeight);
    if (grown.block == nullptr) return have;  // drawing stays clipped to the old buffer
    AdoptBackBuffer(std::move(grown));
    return true;
}

// Makes a block ahead of its use and changes nothing in the host, so the cost of first touching
// its pages falls here and not in a drawn frame. AdoptBackBuffer takes the result over and ignores
// an empty one.
ViewHost::PreparedBackBuffer ViewHost::PrepareBackBuffer(int32_t width, int32_t height) {
    PreparedBackBuffer prepared;
    if (width <= 0 || height <= 0) return prepared;
    prepared.capacityWidth = int32_t(BackBufferRoom(width));
    prepared.capacityHeight = int32_t(BackBufferRoom(height));
    prepared.block = NewBackBlock(prepared.capacityWidth, prepared.capacityHeight);
    if (prepared.block == nullptr) return prepared;
    // The client's rows, headroom between them included (less than a page each): writing a zero
    // where calloc's zero already is gives each page its own frame now.
    const size_t pitch = size_t(prepared.capacityWidth) * 4u;
    const size_t span = size_t(height - 1) * pitch + size_t(width) * 4u;
    auto* bytes = reinterpret_cast<volatile uint8_t*>(prepared.block.get());
    constexpr size_t kPage = 4096;
    for (size_t at = 0; at < span; at += kPage) bytes[at] = 0;
    // The block need not start on a page boundary, so steps of 4096 can stop short of the last
    // page; the span's last byte reaches it.
    bytes[span - 1] = 0;
    return prepared;
}

// A block smaller than the current one in either direction is dropped, so one prepared for an
// earlier, smaller size cannot undo a growth.
void ViewHost::AdoptBackBuffer(PreparedBackBuffer prepared) {
    if (prepared.block == nullptr) return;
    if (backBlock_ != nullptr &&
        (prepared.capacityWidth < backBufferCapacityWidth || prepared.capacityHeight < backBufferCapacityHeight))
        return;
    // This frees the old block, so backBuffer has to be set up again at once: it does not own the
    // pixels it points to.
    backBlock_ = std::move(prepared.block);
    backBufferCapacityWidth = prepared.capacityWidth;
    backBufferCapacityHeight = prepared.capacityHeight;
    backBuffer.Init(backBlock_.get(), backBufferCapacityWidth, backBufferCapacityHeight, 0);
}

// The view is the client's size unless it has to fit the level; then both sides shrink by one
// factor and the shape stays. A 2560 x 1440 client on a level of 20 x 20 tiles (1280 x 1280) takes
// min(1, 0.5, 0.89) and gets a view of 1280 x 720.
void ViewHost::ViewSize(const Level& level, int32_t& width, int32_t& height) const {
    ClientSize(width, height);
    const int32_t levelWidth = LevelPixelWidth(level);
    const int32_t levelHeight = LevelPixelHeight(level);
    // A window the system made larger than the level's largest (a tiling desktop, a maximised
    // window the limits did not hold) is drawn as full screen is, not pinned in a corner.
    const bool fit = fullscreen || fitToLevel || ClientAboveLevelSize(level, width, height);
    if (fit && levelWidth > 0 && levelHeight > 0) {
        const double s = std::min({1.0, double(levelWidth) / width, double(levelHeight) / height});
        width = std::max(int32_t(s * width), 1);
        height = std::max(int32_t(s * height), 1);
    }
}

// Below 1 where ViewSize shrank the view: 1280 pixels of view in a client 2560 wide give 0.5, so
// client position 600 is view position 300.
void ViewHost::LevelPixelsPerClientPixel(const Level& level, double& x, double& y) const {
    int32_t clientW = 0, clientH = 0, width = 0, height = 0;
    ClientSize(clientW, clientH);
    ViewSize(level, width, height);
    x = clientW > 0 ? double(width) / clientW : 1.0;
    y = clientH > 0 ? double(height) / clientH : 1.0;
}

// Fills the layout both drawing paths use. It fails with no level or with no back buffer at all; a
// buffer that merely could not grow is still used. cameraX and cameraY keep their clamped values
// afterwards.
bool ViewHost::LayoutView(const Level* level, ViewLayout& layout) {
    if (level == nullptr) return false;
    if (cameraTarget != nullptr) {
        // Moves from the target's previous position to its present one by the frame blend: from
        // 100 to 108 at 0.25 gives 102.
        cameraX = int32_t((cameraTarget->x - cameraTarget->previousX) * g_FrameBlend() + cameraTarget->previousX);
        cameraY = int32_t((cameraTarget->y - cameraTarget->previousY) * g_FrameBlend() + cameraTarget->previousY);
    }
    int32_t width = 0;
    int32_t height = 0;
    ViewSize(*level, width, height);
    const int32_t levelWidth = LevelPixelWidth(*level);
    const int32_t levelHeight = LevelPixelHeight(*level);
    layout = ViewLayout{};
    layout.view = Rect{0, 0, width, height};
    layout.source = layout.view;
    if (!EnsureBackBuffer(width, height)) return false;
    // Only with a target, whose position sets the camera afresh each frame. A camera without one
    // keeps its value, and the shift would move it further every frame.
    if (cameraTarget != nullptr && overlay != nullptr) {
        const int32_t sx = overlay->CameraShiftX();
        const int32_t sy = overlay->CameraShiftY();
        if (sx != 0 || sy != 0) {
            const double k = overlay->LayoutScale(width, height);
            // Rounded to the nearest pixel, halves upward: scale 1.5 and shift 5 make 7.5, which
            // moves the camera by 8.
            cameraX -= int32_t(std::floor(k * sx + 0.5));
            cameraY -= int32_t(std::floor(k * sy + 0.5));
        }
    }
    ClampAxis(cameraX, width, levelWidth, kClampLeft, kClampRight, layout.clamp);
    ClampAxis(cameraY, height, levelHeight, kClampTop, kClampBottom, layout.clamp);
    // Centre 1000 and width 800 give x0 = 600. The columns run from 9, which starts at 576, to 22:
    // 1400 / 64 is 21, plus one to spare at the far edge.
    const int32_t x0 = cameraX - width / 2;
    const int32_t y0 = cameraY - height / 2;
    layout.firstColumn = x0 / kTile;
    layout.endColumn = (x0 + width) / kTile + 1;
    layout.firstRow = y0 / kTile;
    layout.endRow = (y0 + height) / kTile + 1;
    // The first column is drawn at 64 in the back buffer, so the view begins at 64 plus the
    // remainder of x0: for 600, 64 + 24 = 88. Negative values agree because division and remainder
    // both truncate towards zero: -160 gives first column -2 and shift 32, and column 0 lands at
    // 192.
    const int32_t shiftX = kTile + x0 % kTile;
    const int32_t shiftY = kTile + y0 % kTile;
    layout.source.left += shiftX;
    layout.source.right += shiftX;
    layout.source.top += shiftY;
    layout.source.bottom += shiftY;
    // Added to a world position, this gives the back buffer position: 88 - 600 = -512 puts the
    // left edge of column 9, at 576, on 64.
    layout.worldOffsetX = shiftX - x0;
    layout.worldOffsetY = shiftY - y0;
    return true;
}

void ViewHost::BeginDiagnostics() {
    if (diagnosticsStarted_) return;
    // Set before the files are opened, so one that cannot be written is complained of once and not
    // tried again every frame.
    diagnosticsStarted_ = true;
    const char* rendererName = RendererKind == 1 ? "quad" : "software";
    const char* adapter = AdapterText[0] != 0 ? AdapterText : "(not created yet)";
    const std::string timing = EnvPath("FYQ_TIMING");
    if (!timing.empty() && !OpenTimingReportFile(timing.c_str(), rendererName, adapter, ProfilerNowMs()))
        Complain("the timing report " + timing + " cannot be written (" + std::strerror(errno) +
                 "); the game goes on without it");
    SetFrameLogDevice(rendererName, AdapterText[0] != 0 ? AdapterText : nullptr);
    const std::string frameLog = EnvPath("FYQ_FRAMELOG");
    if (!frameLog.empty() && !OpenFrameLog(frameLog.c_str()))
        Complain("the frame log " + frameLog + " cannot be written (" + std::strerror(errno) +
                 "); the game goes on without it");
}

// The clock advances before anything can fail, so a frame that is not drawn still counts for the
// animation. A failed layout returns before the frame log and the profiler's frame are closed.
bool ViewHost::PresentFrame(const Level* level) {
    const int64_t now = g_CaptureClock.running ? int64_t(g_CaptureClock.ms) : int64_t(plat::TimeMs());
    // A negative lastFrameTime_ means there is nothing to measure from, and the frame only sets
    // the mark. After that, times 1000 and 1016 add 16.
    if (lastFrameTime_ >= 0) animationClock += int32_t(now - lastFrameTime_);
    lastFrameTime_ = now;
    BeginDiagnostics();
    ViewLayout layout;
    if (!LayoutView(level, layout)) return false;
    if (RendererKind == 1 && renderer != nullptr) return PresentQuadFrame(level, layout);

    DrawSoftwareFrame(level, layout);
    // The picture lies at layout.source inside the back buffer, not at its corner, so the dump and
    // the present both take that rectangle.
    DumpFrame(layout.source);
    double start = ProfilerNowMs();
    const bool ok = renderer != nullptr && renderer->PresentSurface(backBuffer, layout.source);
    ProfilerAddSection(kSectionPresent, ProfilerNowMs() - start);
    EndFrameLog(layout);
    return ok;
}

void ViewHost::DrawTileLayer(const Level* level, const ViewLayout& layout) {
    Surface atlas = Plane().DescribeSurface();
    if (!atlas.IsUsable()) return;
    ForEachVisibleTile(*level, cells, layout, tileset, Plane(), uint32_t(animationClock), tileLookup_,
                       [&](int32_t column, int32_t row, Rect rect) {
                           // The first column goes to 64, matching the layout's world offset.
                           // ClipBlitRect trims position and rectangle together, which is why the
                           // visitor takes its rectangle by value.
                           int32_t x = kTile + kTile * (column - layout.firstColumn);
                           int32_t y = kTile + kTile * (row - layout.firstRow);
                           if (!ClipBlitRect(backBuffer, x, y, atlas, rect)) return;
                           for (int32_t r = 0; r < rect.Height(); ++r)
                               std::memcpy(backBuffer.pixels + size_t(y + r) * size_t(backBuffer.pitch) + size_t(x) * 4u,
                                           atlas.pixels + size_t(rect.top + r) * size_t(atlas.pitch) +
                                               size_t(rect.left) * 4u,
                                           size_t(rect.Width()) * 4u);
                       });
}

// Paints back to front, each layer over the one before. The tiles are plain row copies without
// blending, so they have to come first. HUD and overlay get the view from 0, 0 and the source's
// corner separately.
void ViewHost::DrawSoftwareFrame(const Level* level, const ViewLayout& layout) {
    double start = ProfilerNowMs();
    DrawTileLayer(level, layout);
    ProfilerAddSection(kSectionBg, ProfilerNowMs() - start);
    Surface atlas = Plane().DescribeSurface();
    if (world != nullptr)
        world->DrawSoftware(&backBuffer, &atlas, layout.worldOffsetX, layout.worldOffsetY, layout.source);
    if (backBuffer.IsUsable() && hudOn && hudOverlay != nullptr) {
        start = ProfilerNowMs();
        hudOverlay->DrawCanvas(backBuffer, layout.view, layout.source.left, layout.source.top);
        ProfilerAddSection(kSectionHud, ProfilerNowMs() - start);
    }
    if (overlay != nullptr) {
        const uint32_t tint = overlay->Tint();
        // A tint of 0x80FF0000 splits into red 255, green 0, blue 0 and alpha 128.
        backBuffer.FillRectBlend(layout.source, (tint >> 16) & 255u, (tint >> 8) & 255u, tint & 255u,
                                 int32_t(tint >> 24));
        overlay->DrawCanvas(backBuffer, layout.view, layout.source.left, layout.source.top);
    }
}

// Brings the atlas texture up to the plane's generation and uploads only when that has moved.
// After a failure atlasTexture is null, so the next frame tries to create it again.
bool ViewHost::UploadAtlas() {
    // Bakes and fragments count through the pool; new artwork is announced to it by the loader.
    AtlasPlane& drawn = Plane();
    if (drawn.sink == nullptr) drawn.sink = &g_GraphicsPool;
    Surface atlas = drawn.DescribeSurface();
    // A new address means new pixels even if no bake was reported; raising the generation makes
    // the comparison below see it.
    if (atlas.pixels != atlasPixels_) {  // the plane was allocated again
        atlasPixels_ = atlas.pixels;
        g_GraphicsPool.ArtworkReplaced();
    }
    if (atlasTexture == nullptr) {
        atlasTexture = renderer->CreateTexture(atlas);
        if (atlasTexture == nullptr) return false;
        atlasGeneration = g_GraphicsPool.generation;
        return true;
    }
    if (g_GraphicsPool.generation == atlasGeneration) return true;
    const bool sameSize = atlas.IsUsable() && atlas.bitsPerPixel == 32 && atlas.width == atlasTexture->width &&
                          atlas.height == atlasTexture->height;
    // Written in place when the sizes agree. Otherwise, or when the update is refused, the texture
    // is made again.
    if (!sameSize || !renderer->UpdateTexture(*atlasTexture, atlas)) {
        renderer->ReleaseTexture(atlasTexture);
        atlasTexture = renderer->CreateTexture(atlas);
        if (atlasTexture == nullptr) return false;
    }
    atlasGeneration = g_GraphicsPool.generation;
    return true;
}

bool ViewHost::PresentQuadFrame(const Level* level, const ViewLayout& layout) {
    if (layout.source.IsEmpty() || renderer == nullptr) return false;
    // Has to come before the target and BeginFrame: it may replace atlasTexture, and no quad of
    // this frame may refer to the old one.
    if (!UploadAtlas()) return false;
    QuadTarget target{&renderer->Batch(), atlasTexture, 2};
    int32_t presentWidth = 0;
    int32_t presentHeight = 0;
    // The raw size is asked for, so an empty window falls back to the view's size and not to 1 x
    // 1.
    WindowClientRect(presentWidth, presentHeight);
    if (presentWidth <= 0 || presentHeight <= 0) {
        presentWidth = layout.view.right;
        presentHeight = layout.view.bottom;
    }
    const int32_t frameTime = g_CaptureClock.running ? g_CaptureClock.ms : int32_t(lastFrameTime_);
    if (!renderer->BeginFrame(layout.view.right, layout.view.bottom, float(frameTime) / 1000.0f, presentWidth,
                              presentHeight))
        return false;
    // The renderer may have replaced the sizes asked for, and the screen pass is laid out in the
    // ones it settled on.
    presentWidth = renderer->PresentWidth();
    presentHeight = renderer->PresentHeight();

    double start = ProfilerNowMs();
    ForEachVisibleTile(*level, cells, layout, tileset, Plane(), uint32_t(animationClock), tileLookup_,
                       [&](int32_t column, int32_t row, const Rect& rect) {
                           // Taking off source.left puts the view's corner at 0. With first column
                           // 9 and left 88, column 9 goes to 64 - 88 = -24, the same as 576 - 600.
                           // The world's offsets below come to -x0 and -y0 in the same way.
                           const Quad quad = MakeSpriteQuad((column - layout.firstColumn + 1) * kTile - layout.source.left,
                                                            (row - layout.firstRow + 1) * kTile - layout.source.top,
                                                            rect, 0.0, 0xFFFFFFFFu, -1, -1, 1.0);
                           target.batch->AddQuad(atlasTexture, BlendMode::Opaque, ShaderKind::Colour, quad);
                       });
    ProfilerAddSection(kSectionBg, ProfilerNowMs() - start);
    if (world != nullptr)
        world->DrawQuads(target, layout.worldOffsetX - layout.source.left, layout.worldOffsetY - layout.source.top,
                         layout.view);

    bool screenPass = false;
    if (overlay != nullptr || (hudOverlay != nullptr && hudOn)) {
        screenPass = renderer->BeginScreenPass();
        if (screenPass) {
            // From here positions are present pixels, matching the scale of 1 that StartPass sets
            // for this pass.
            target.space = 1;
            const Rect present{0, 0, presentWidth, presentHeight};
            if (hudOverlay != nullptr && hudOn) {
                start = ProfilerNowMs();
                hudOverlay->DrawQuads(target, present);
                ProfilerAddSection(kSectionHud, ProfilerNowMs() - start);
            }
            if (overlay != nullptr) {
                // One white texel stretched over the present area and coloured by the tint; at
                // 1920 x 1080 its centre is 960, 540. It is added after the HUD and before the
                // overlay, so it lies over the first and under the second.
                Quad tint;
                tint.centreX = float(presentWidth) / 2.0f;
                tint.centreY = float(presentHeight) / 2.0f;
                tint.width = float(presentWidth);
                tint.height = float(presentHeight);
                tint.sourceWidth = 1.0f;
                tint.sourceHeight = 1.0f;
                tint.colour = overlay->Tint();
                target.batch->AddQuad(renderer->WhiteTexture(), BlendMode::Alpha, ShaderKind::Colour, tint);
                overlay->DrawQuads(target, present);
            }
        }
    }
    // Only a dump needs the read-back. The present size can exceed the view's, so the buffer is
    // grown for it, and the picture then lies at 0, 0 and not at layout.source.
    const bool dump = !captureOutputPath.empty() || !EnvPath("FYQ_DUMP_FRAME").empty();
    if (dump) EnsureBackBuffer(presentWidth, presentHeight);
    start = ProfilerNowMs();
    bool ok = true;
    // The canvas reaches the present area through the screen pass, so a frame with nothing laid
    // over the world needs one too. If the attempt above failed, this is a second one.
    if (!screenPass) ok = renderer->BeginScreenPass();
    // EndFrame stands before && so that it runs even when the screen pass failed.
    ok = renderer->EndFrame(dump ? &backBuffer : nullptr) && ok;
    ProfilerAddSection(kSectionPresent, ProfilerNowMs() - start);
    if (dump) DumpFrame(Rect{0, 0, presentWidth, presentHeight});
    EndFrameLog(layout);
    return ok;
}

void ViewHost::EndFrameLog(const ViewLayout& layout) {
    // A level's author learns, once each time it starts, that a frame holds more pictures than it
    // draws.
    const WorldPicturesDrawn& drawn = LastWorldPicturesDrawn();
    // Remembered from frame to frame, so only the change from whole to thinned is told. With a
    // stride of 3, one picture in three is drawn.
    const bool thinned = world != nullptr && drawn.stride > 1;
    if (thinned && !picturesThinned_) {
        char line[160];
        std::snprintf(line, sizeof line, "FYQ: the frame holds %d pictures of scenery and bodies, more than it can draw: "
                                         "every %d-th is drawn\n", drawn.offered, drawn.stride);
        plat::DebugOutputA(line);
    }
    picturesThinned_ = thinned;
    // And that its smoke, fire and sparks are more than the frame draws.
    const WorldParticlesDrawn& effects = LastWorldParticlesDrawn();
    const bool fewer = world != nullptr && effects.count < effects.offered;
    if (fewer && !particlesThinned_) {
        char line[160];
        std::snprintf(line, sizeof line, "FYQ: the frame holds %d effect particles, more than it can draw: %d are drawn\n",
                      effects.offered, effects.count);
        plat::DebugOutputA(line);
    }
    particlesThinned_ = fewer;
    int32_t sprites = 0;
    int32_t particles = 0;
    // Without a world the frame is still logged, with zero counts.
    if (world != nullptr) {
        sprites = int32_t(world->lists[kListMain].GetCount());
        particles = int32_t(world->lists[kListSmall].GetCount()) + world->CountBurstParticles();
    }
    RecordFrameLog(world != nullptr ? world->GetStepsThisFrame() : 0, cameraX, cameraY, layout.clamp, sprites,
                   particles);
    ProfilerEndFrame();
}

// Writes the rectangle as a binary PPM, over the same file each time. A capture path is written on
// every call; the environment's path only when the size differs from the last dump's or F9 is
// held.
void ViewHost::DumpFrame(const Rect& rect) {
    std::string path = captureOutputPath;
    const int32_t width = rect.Width();
    const int32_t height = rect.Height();
    if (path.empty()) {
        path = EnvPath("FYQ_DUMP_FRAME");
        if (path.empty()) return;
        const bool sizeChanged = width != lastDumpWidth_ || height != lastDumpHeight_;
        if (!sizeChanged && !plat::IsFunctionKeyHeld(9)) return;
    }
    if (!backBuffer.IsUsable() || width <= 0 || height <= 0) return;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        // Told once for a path. The size is noted as if it had been dumped, so the environment's
        // path is not tried again on every frame.
        if (unwritableDump_ != path)
            Complain("the frame dump " + path + " cannot be written (" + std::strerror(errno) +
                     "); the game goes on without it");
        unwritableDump_ = path;
        lastDumpWidth_ = width;
        lastDumpHeight_ = height;
        return;
    }
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    std::vector<uint8_t> row(size_t(width) * 3u);
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        for (int32_t x = rect.left; x < rect.right; ++x) {
            uint32_t r = 0, g = 0, b = 0;
            // Pixels outside the buffer, as when it could not grow, come out black, so the file
            // still has the size its header gives.
            if (x >= 0 && y >= 0 && x < backBuffer.width && y < backBuffer.height)
                backBuffer.UnmapPixel(backBuffer.ReadRaw(x, y), r, g, b);
            uint8_t* out = &row[size_t(x - rect.left) * 3u];
            out[0] = uint8_t(r);
            out[1] = uint8_t(g);
            out[2] = uint8_t(b);
        }
        std::fwrite(row.data(), 1, row.size(), file);
    }
    // Buffered bytes may fail to reach the disk only at the close, so its result is checked as
    // well.
    if (std::fclose(file) != 0 && unwritableDump_ != path) {
        Complain("the frame dump " + path + " could not be finished (" + std::strerror(errno) + ")");
        unwritableDump_ = path;
    }
    lastDumpWidth_ = width;
    lastDumpHeight_ = height;
}

// Presents what the back buffer holds, from its corner and at the client's size, then notes the
// state for StillUnchanged. If that was not asked just before, an empty record is kept, which
// matches nothing, as a comparable one starts with eight bytes of size.
bool ViewHost::Repaint() {
    if (!backBuffer.IsUsable()) return false;
    int32_t width = 0;
    int32_t height = 0;
    ClientSize(width, height);
    const Rect rect{0, 0, width, height};
    DumpFrame(rect);
    const bool ok = renderer != nullptr && renderer->PresentSurface(backBuffer, rect);
    // The runs StillUnchanged just collected are now what the window shows.
    stillRuns_.swap(nextStillRuns_);
    nextStillRuns_.clear();
    // No counter is -1, so after a failed present the next StillUnchanged answers false.
    stillFrames_ = ok ? renderer->Stats().frames : -1;
    stillUploads_ = ok ? renderer->Stats().textureUploads : -1;
    return ok;
}

namespace {

// Keeps every run a screen hands over as bytes, to tell one still from the next.
class RunBytes final : public IQuadRunSink {
public:
    explicit RunBytes(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    void DrawRun(const QuadVertex* vertices, int32_t count, const GpuTexture& texture, BlendMode blend,
                 ShaderKind kind) override {
        // The count marks where a run's vertices end, so the same vertices split into different
        // runs do not compare equal.
        const int32_t head[4] = {int32_t(texture.handle), int32_t(blend), int32_t(kind), count};
        Append(head, sizeof head);
        Append(vertices, size_t(count) * sizeof(QuadVertex));
    }

private:
    void Append(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + n);
    }
    std::vector<uint8_t>& bytes_;
};

}  // namespace

// True when the window already shows this screen at this size: the same runs as at the last
// Repaint, and no present or upload since. The runs collected here stay in nextStillRuns_ for
// Repaint to take over.
bool ViewHost::StillUnchanged(IUIOverlay* screen, int32_t width, int32_t height) {
    nextStillRuns_.clear();
    // With a capture or dump path set the answer is false, so the caller draws and the dump is not
    // passed over.
    if (renderer == nullptr || RendererKind != 1 || !captureOutputPath.empty() || !EnvPath("FYQ_DUMP_FRAME").empty())
        return false;
    const int32_t size[2] = {width, height};
    nextStillRuns_.insert(nextStillRuns_.end(), reinterpret_cast<const uint8_t*>(size),
                          reinterpret_cast<const uint8_t*>(size) + sizeof size);
    if (screen != nullptr) {
        RunBytes sink(nextStillRuns_);
        if (stillBatch_ == nullptr) stillBatch_ = std::make_unique<QuadBatch>();  // made once: it is large
        QuadBatch& batch = *stillBatch_;
        batch.Reset();
        batch.SetSink(&sink);
        batch.SetWhiteTexture(renderer->WhiteTexture());
        batch.SetSpaceScale(1.0f);
        // Glyphs stand in without textures: a menu drawn in software never needs them.
        batch.SetRecordsOnly(true);
        screen->DrawQuads(QuadTarget{&batch, atlasTexture, 1}, Rect{0, 0, width, height});
        // The flush hands the last runs to the sink. The sink is a local and the batch outlives
        // it, so the pointer is taken away before the scope ends.
        batch.Flush();
        batch.SetSink(nullptr);
    }
    // Drawing the quads may have made glyph textures: counted after it.
    return stillFrames_ == renderer->Stats().frames && stillUploads_ == renderer->Stats().textureUploads &&
           nextStillRuns_ == stillRuns_;
}

// Covers both ways of skipping a frame: the comparison of still screens here and the renderer's
// own check of quad frames.
void ViewHost::RedrawNextFrame() {
    stillFrames_ = -1;
    if (renderer != nullptr) renderer->RedrawNextFrame();
}

// The texture goes back through the renderer that made it, so before the reset, and the surface is
// cleared along with the block it points into. It may run twice, from Destroy and then the
// destructor; the second time there is no renderer left.
void ViewHost::ReleaseRenderer() {
    RememberPlacement();
    if (renderer != nullptr) renderer->ReleaseTexture(atlasTexture);
    atlasTexture = nullptr;
    atlasGeneration = -1;
    atlasPixels_ = nullptr;
    renderer.reset();
    backBlock_.reset();
    backBuffer = Surface{};
    backBufferCapacityWidth = 0;
    backBufferCapacityHeight = 0;
}

void ViewHost::Destroy() {
    ReleaseRenderer();
    // Cleared only after ReleaseRenderer, which calls RememberPlacement while the window is still
    // set.
    window = nullptr;  // the main window's owner closes it
    title.clear();
}
