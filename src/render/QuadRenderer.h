// The quad renderer: draws the batch's runs, lays the world out on a canvas at twice the view
// size and filters it down onto the present target, presents software frames through the same path, and
// reads presented frames back into a surface. Two back ends: OpenGL (the game's) and a recording
// one that keeps every call for tests and benchmarks.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "world/QuadBatch.h"
#include "world/Surface.h"

namespace plat {
class Window;
}

// 1 quad renderer, 0 software surface; chosen at start-up, dropped to 0 when the shaders fail.
extern int32_t RendererKind;
// The device's description for the timing report; empty until a renderer was made.
extern char AdapterText[192];

// What a renderer has done since its counters were last cleared.
struct QuadRendererStats {
    int32_t drawCalls = 0;       // runs of the batch, not counting the canvas downscale
    int32_t quads = 0;
    int32_t textureUploads = 0;  // creations with pixels and updates
    int32_t frames = 0;          // presents (quad frames and software frames)
    int32_t framesSkipped = 0;   // quad frames the same as the one shown, not drawn again
};

class QuadRenderer : public IQuadRunSink {
public:
    QuadRenderer();
    ~QuadRenderer() override;
    QuadRenderer(const QuadRenderer&) = delete;
    QuadRenderer& operator=(const QuadRenderer&) = delete;

    QuadBatch& Batch() { return batch_; }
    // One opaque white pixel; valid while the renderer lives.
    const GpuTexture* WhiteTexture() const { return batch_.WhiteTexture(); }

    // A usable 32-bit surface becomes a texture of its size; null for any other surface or on
    // failure. Coverage marks a glyph atlas whose red channel holds coverage.
    virtual GpuTexture* CreateTexture(const Surface& surface, bool coverage = false) = 0;
    // Planes of 8-bit coverage, each width x planeHeight bytes, stacked top to bottom in one
    // coverage texture of a single channel (a quarter of the bytes of a 32-bit one); null on failure.
    virtual GpuTexture* CreateCoverageTexture(int32_t width, int32_t planeHeight,
                                              std::span<const uint8_t* const> planes) = 0;
    // Copies a surface of the texture's size into it; false when the sizes differ.
    virtual bool UpdateTexture(GpuTexture& texture, const Surface& surface) = 0;
    virtual void ReleaseTexture(GpuTexture* texture) = 0;
    // Released once the frame being put together is drawn: quads already handed over may use it.
    void RetireTexture(GpuTexture* texture) {
        if (texture) retired_.push_back(texture);
    }

    // A present size below 1 means the view size. Clears the canvas to opaque black and starts
    // the world pass (space 2).
    virtual bool BeginFrame(int32_t viewWidth, int32_t viewHeight, float seconds, int32_t presentWidth,
                            int32_t presentHeight) = 0;
    // Flushes the world, draws the canvas downscaled over the present area, and starts the
    // screen pass (space 1) at present resolution.
    virtual bool BeginScreenPass() = 0;
    // Reads the presented picture into the surface when one is given (top row first), then presents.
    virtual bool EndFrame(Surface* readBack) = 0;
    // A software frame: the rectangle of the surface, stretched over the window.
    virtual bool PresentSurface(const Surface& surface, const Rect& rect) = 0;
    // Has the GL make ready now what presenting a software frame on the window needs (a software
    // GL compiles it at the first draw), with a draw that covers no pixel; presents nothing.
    virtual void WarmUpPresent() {}

    int32_t PresentWidth() const { return presentWidth_; }
    int32_t PresentHeight() const { return presentHeight_; }
    int32_t CanvasWidth() const { return canvasWidth_; }
    int32_t CanvasHeight() const { return canvasHeight_; }

    // Whether the pictures are rasterised by the CPU (a software GL).
    virtual bool SoftwareRasteriser() const { return false; }

    // The next frame is drawn even when it is the same as the one shown (the window's picture
    // may have been lost, or the caller wants the full cost of a frame).
    void RedrawNextFrame() { redrawNext_ = true; }

    const QuadRendererStats& Stats() const { return stats_; }
    void ClearStats() { stats_ = {}; }

protected:
    // Called by the back ends once a frame is drawn, and as they go.
    void ReleaseRetiredTextures() {
        for (GpuTexture* texture : retired_) ReleaseTexture(texture);
        retired_.clear();
    }
    // Called by the back ends: the batch's state at a frame or pass start.
    void StartPass(bool screenPass);
    void SetSizes(int32_t viewWidth, int32_t viewHeight, int32_t presentWidth, int32_t presentHeight);

    QuadBatch batch_;
    QuadRendererStats stats_;
    bool screenPass_ = false;
    bool redrawNext_ = false;
    float seconds_ = 0.0f;
    int32_t presentWidth_ = 1;
    int32_t presentHeight_ = 1;
    int32_t canvasWidth_ = 2;
    int32_t canvasHeight_ = 2;
    std::vector<GpuTexture*> retired_;
};

// The OpenGL renderer on the window's context; null (with the reason logged) when it cannot be
// made. When only the shaders fail it is still made, RendererKind becomes 0 and it presents
// software frames. Its programs are kept in programFolder (none when empty).
std::unique_ptr<QuadRenderer> CreateQuadRenderer(plat::Window& window, std::string* why = nullptr,
                                                 const std::u16string& programFolder = {});
