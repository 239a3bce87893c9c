// The view host: turns the world into a picture in the main window. Each frame it places the
// camera, works out the visible part of the level, draws the tile layer, has the world, the
// HUD and an overlay draw themselves, writes a frame dump when asked and presents, through the
// quad renderer or the software back buffer. It also keeps the window's size, placement and
// full-screen state.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "content/Tileset.h"
#include "platform/Window.h"
#include "render/QuadRenderer.h"
#include "render/UIOverlay.h"
#include "world/Surface.h"

class AtlasPlane;
class CGraphicObject;
class Level;
class Tileset;
class World;

namespace plat {
class Window;
}

inline constexpr int32_t kClampLeft = 1;
inline constexpr int32_t kClampRight = 2;
inline constexpr int32_t kClampTop = 4;
inline constexpr int32_t kClampBottom = 8;

struct ViewLayout {
    Rect view;    // 0, 0, view width, view height
    Rect source;  // where the view lies in the back buffer
    int32_t firstColumn = 0;
    int32_t firstRow = 0;
    int32_t endColumn = 0;  // last visible column + 1
    int32_t endRow = 0;
    int32_t worldOffsetX = 0;  // level pixel + offset = back-buffer pixel
    int32_t worldOffsetY = 0;
    int32_t clamp = 0;  // kClampLeft | kClampRight | kClampTop | kClampBottom
};

// The capture mode's frame clock: while it runs, frames take its time instead of the system's.
struct CaptureFrameClock {
    bool running = false;
    int32_t ms = 0;
};
extern CaptureFrameClock g_CaptureClock;

// The window placement the settings keep between runs: where the frame's top-left corner is, and
// the size of the inside (the picture). The window manager's frame is its own, drawn after the
// window is shown and different from one desktop to the next, so it is never counted in the size.
struct WindowPlacement {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 1024;
    int32_t height = 768;
    int32_t fullscreen = 0;
};

// FYQ_RENDERER=software (any case) picks the software surface; anything else the quad renderer.
void ChooseRendererFromEnvironment();

// The atlas rectangle of tile id at an animation time: the tileset's animated record when it
// has one, else a turned tile's cell moved on by its source's frame, else the plain cell.
Rect GetTileSourceRect(const Tileset* tileset, const AtlasPlane& plane, int32_t tile, uint32_t ms);

class ViewHost {
public:
    ViewHost();
    ~ViewHost();
    ViewHost(const ViewHost&) = delete;
    ViewHost& operator=(const ViewHost&) = delete;

    // Draws and presents one frame of the level (its grid and pixel size; tiles from `tileset`).
    bool PresentFrame(const Level* level);
    bool LayoutView(const Level* level, ViewLayout& layout);
    bool PresentQuadFrame(const Level* level, const ViewLayout& layout);
    void DumpFrame(const Rect& rect);
    // Presents the top-left client-sized part of the back buffer (a still drawn straight into it).
    bool Repaint();
    // Whether a still of the screen at this size would be the same as the one on the window (the
    // screen's quads, the renderer's textures and nothing presented since): then it need not be
    // drawn. False when every frame is dumped or read back.
    bool StillUnchanged(IUIOverlay* screen, int32_t width, int32_t height);
    // The next frame or still is drawn whatever it holds (the window's picture may be gone).
    void RedrawNextFrame();
    bool EnsureBackBuffer(int32_t width, int32_t height);
    // Zeroed by calloc: a fresh block's pages are the system's zero pages until drawn on, and the
    // headroom kept for growing is never touched.
    struct FreeBlock {
        void operator()(uint32_t* p) const { std::free(p); }
    };
    using BackBlock = std::unique_ptr<uint32_t[], FreeBlock>;
    struct PreparedBackBuffer {
        BackBlock block;  // null when it could not be made
        int32_t capacityWidth = 0;
        int32_t capacityHeight = 0;
    };
    // A back buffer for a client of this size made on any thread (it reads no member): the pages
    // a frame of that size draws on are touched there, so a start makes it while the window is
    // made and the first frame does not wait for the system to give it each page. None for a
    // size of nothing.
    static PreparedBackBuffer PrepareBackBuffer(int32_t width, int32_t height);
    // Takes a prepared back buffer in place of a smaller one (or none); a smaller one is dropped.
    void AdoptBackBuffer(PreparedBackBuffer prepared);
    void ReleaseRenderer();
    void Destroy();

    // Window size and placement.
    void FitToWorkArea(const Level* level, int32_t& width, int32_t& height);
    void ApplyWindowSize(const Level* level);
    // The largest size the player can drag the window to: what FitToWorkArea gives for the
    // level, lifted while in full screen.
    void ApplyTrackingLimits(const Level* level);
    // The place and size the window is put at with its corner at x, y: the placement's size
    // within the level's limits (the largest when maximised), on the work area.
    plat::ScreenRect WantedPlace(const Level* level, int32_t x, int32_t y);
    void RememberPlacement();
    // The window moved or changed size: in full screen, it is watched until it is shown so again
    // (a window manager that ends puts it back as it was, and the game then covers the display
    // itself).
    void WindowMoved();
    // A window just shown: once the window manager has framed it (or has had time enough to),
    // it is moved onto the work area if its frame stands off it.
    void FitOnceFramed();
    // What the player asks for: carried out at once, or as soon as the window manager has carried
    // out the switch before.
    void SetFullscreen(bool on);
    // Follows the window manager through a switch: into full screen until it shows it so; back,
    // until it has framed the window again, then the window's limits and its place and size as
    // they were, until the display server has it there. Only then is a move or resize the
    // player's again, and the next switch asked for. Called on every pass of the loop.
    void SettleFrame();
    // Moves the window onto the work area in the frame it wears now, when it is not there.
    void FitInItsFrame();
    // Whether a client of this size is larger, either way, than any window the level's limits
    // allow (the level's picture, or the smallest window where that is smaller).
    bool ClientAboveLevelSize(const Level& level, int32_t width, int32_t height) const;

    // The client size the frame uses: the window's when there is one, else clientWidth/Height.
    void ClientSize(int32_t& width, int32_t& height) const;
    // The part of the level a frame shows, in level pixels: the client's size, or less when the
    // picture is drawn scaled up to the client (full screen, a window larger than the level).
    void ViewSize(const Level& level, int32_t& width, int32_t& height) const;
    // How far the level moves under a pointer that moves one client pixel, on each axis.
    void LevelPixelsPerClientPixel(const Level& level, double& x, double& y) const;

    Surface backBuffer;
    int32_t backBufferCapacityWidth = 0;
    int32_t backBufferCapacityHeight = 0;
    plat::Window* window = nullptr;  // not owned
    int32_t clientWidth = 640;       // stands for the window's client size when there is none
    int32_t clientHeight = 480;
    std::unique_ptr<QuadRenderer> renderer;
    int32_t animationClock = 0;
    int32_t cameraX = 1;
    int32_t cameraY = 1;
    std::u16string title;
    bool fullscreen = false;        // as last asked of the system
    bool fullscreenWanted = false;  // as the player last asked
    int32_t lastAppliedWidth = 0;
    int32_t lastAppliedHeight = 0;
    bool movingWindow = false;
    bool enteringFullscreen = false;  // asked for, not yet shown by the manager
    bool framing = false;             // back from full screen, the manager's frame not there yet
    bool placing = false;             // framed again, not yet where it was
    bool woreFrame = false;           // the window had a frame of the manager's before full screen
    bool fittingFrame = false;        // shown, the manager's first frame not there yet
    bool fitWhenFramed = false;       // fitted on the work area before any frame was known
    bool holdingFullScreen = false;   // in full screen, moved or sized, not yet seen shown so again
    uint32_t holdingSinceMs = 0;
    // Where the window was last asked to go back to, and by which frame (left, top, right, bottom).
    plat::ScreenRect askedFor;
    plat::ScreenRect askedFrame;
    uint32_t switchAskedMs = 0;  // when the last switch or place was asked for
    static constexpr uint32_t kSwitchPatienceMs = 5000;
    const Level* trackedLevel = nullptr;  // the level the tracking limits were set for
    CGraphicObject* cameraTarget = nullptr;
    GpuTexture* atlasTexture = nullptr;
    int64_t atlasGeneration = -1;
    IUIOverlay* overlay = nullptr;
    IUIOverlay* hudOverlay = nullptr;
    bool hudOn = true;
    bool fitToLevel = false;

    // Where the frame's parts come from (the globals unless a test points elsewhere).
    World* world = nullptr;
    AtlasPlane* plane = nullptr;  // null: the current run's plane
    AtlasPlane& Plane() const;
    const Tileset* tileset = nullptr;  // the level's tileset; null: plain cells
    // The flown level's working grid (turned cells baked, cut art gone), drawn in place of the
    // level's own ids; the same width x height. Null: the level's grid.
    const uint16_t* cells = nullptr;
    WindowPlacement* placement = nullptr;
    // The capture mode's picture: when set, every frame is dumped there.
    std::string captureOutputPath;

private:
    // The largest size the player can drag the window to, for the tracked level and the frame now.
    void LimitTracking();
    void SwitchFullscreen(bool on);
    // Puts the window back where it was before full screen, within the tracked level's limits.
    void AskForPlace();
    void BeginDiagnostics();
    void DrawSoftwareFrame(const Level* level, const ViewLayout& layout);
    void DrawTileLayer(const Level* level, const ViewLayout& layout);
    bool UploadAtlas();
    void EndFrameLog(const ViewLayout& layout);
    void WindowClientRect(int32_t& width, int32_t& height) const;

    BackBlock backBlock_;
    TileLookup tileLookup_;  // the tileset's tiles by id, for the frame being drawn
    // What the still on the window was made of: its screen's runs, and the renderer's counters.
    std::vector<uint8_t> stillRuns_;
    std::vector<uint8_t> nextStillRuns_;
    std::unique_ptr<QuadBatch> stillBatch_;
    int32_t stillFrames_ = -1;
    int32_t stillUploads_ = -1;
    const uint8_t* atlasPixels_ = nullptr;  // the plane's storage the texture was made from
    int64_t lastFrameTime_ = -1;
    bool diagnosticsStarted_ = false;
    bool picturesThinned_ = false;  // the last frame drew only every k-th picture of the world
    bool particlesThinned_ = false;  // the last frame drew only some of the world's effect particles
    int32_t lastDumpWidth_ = -1;
    int32_t lastDumpHeight_ = -1;
    std::string unwritableDump_;  // the dump path already reported as unwritable
    WindowPlacement ownPlacement_;
};

extern ViewHost g_ViewHost;

