// A quad renderer that draws nothing and keeps a record of every call: the runs the batch
// hands over, the textures made and uploaded, the frames. For tests and benchmarks without a
// display; the game never draws through it.
#pragma once

#include <vector>

#include "render/QuadRenderer.h"

// Stands in for a drawing renderer by turning each call into bookkeeping: texture calls only check
// their arguments, hand out handles and count, and runs flushed from the batch reach DrawRun,
// which appends them to a list in call order. A frame goes from BeginFrame, through
// BeginScreenPass if wanted, to EndFrame, and the flushes in the last two put waiting quads on the
// list. The list is not cleared between frames, so a caller that wants one frame's runs clears it
// first.
struct RecordedRun {
    uint32_t texture = 0;  // GpuTexture::handle
    BlendMode blend = BlendMode::Opaque;
    ShaderKind kind = ShaderKind::Colour;
    bool screenPass = false;
    std::vector<QuadVertex> vertices;  // kept only while keepVertices is set
    int32_t vertexCount = 0;
};

class RecordingQuadRenderer : public QuadRenderer {
public:
    RecordingQuadRenderer();
    ~RecordingQuadRenderer() override;

    GpuTexture* CreateTexture(const Surface& surface, bool coverage = false) override;
    GpuTexture* CreateCoverageTexture(int32_t width, int32_t planeHeight,
                                      std::span<const uint8_t* const> planes) override;
    bool UpdateTexture(GpuTexture& texture, const Surface& surface) override;
    void ReleaseTexture(GpuTexture* texture) override;
    bool BeginFrame(int32_t viewWidth, int32_t viewHeight, float seconds, int32_t presentWidth,
                    int32_t presentHeight) override;
    bool BeginScreenPass() override;
    bool EndFrame(Surface* readBack) override;
    bool PresentSurface(const Surface& surface, const Rect& rect) override;
    void DrawRun(const QuadVertex* vertices, int32_t count, const GpuTexture& texture, BlendMode blend,
                 ShaderKind kind) override;

    // Read at each DrawRun, so a change affects later runs only; when false, a run still has its
    // vertexCount.
    bool keepVertices = true;
    std::vector<RecordedRun> runs;
    // Stays at 1 once every created texture is released, as the white one is never subtracted.
    int32_t liveTextures = 0;  // made and not yet released (the white one included)
    Rect lastPresentedRect;

private:
    uint32_t nextHandle_ = 1;
    GpuTexture white_;
};

// The white texture takes handle 1, so the first created texture gets 2.
inline RecordingQuadRenderer::RecordingQuadRenderer() {
    white_ = GpuTexture{1, 1, 0, nextHandle_++};
    ++liveTextures;
    batch_.SetWhiteTexture(&white_);
}

// Done here because virtual calls made from the base destructor would no longer reach this class's
// ReleaseTexture.
inline RecordingQuadRenderer::~RecordingQuadRenderer() { ReleaseRetiredTextures(); }

inline GpuTexture* RecordingQuadRenderer::CreateTexture(const Surface& surface, bool coverage) {
    if (!surface.IsUsable() || surface.bitsPerPixel != 32) return nullptr;
    ++stats_.textureUploads;
    ++liveTextures;
    return new GpuTexture{surface.width, surface.height, coverage ? 1 : 0, nextHandle_++};
}

// The planes count as stacked in one texture: three of 64 by 32 give 64 by 96. Their bytes are not
// read.
inline GpuTexture* RecordingQuadRenderer::CreateCoverageTexture(int32_t width, int32_t planeHeight,
                                                                std::span<const uint8_t* const> planes) {
    if (width <= 0 || planeHeight <= 0 || planes.empty()) return nullptr;
    ++stats_.textureUploads;
    ++liveTextures;
    return new GpuTexture{width, planeHeight * int32_t(planes.size()), 1, nextHandle_++};
}

// The size must match exactly; the handle stays, so runs before and after the update name the same
// texture.
inline bool RecordingQuadRenderer::UpdateTexture(GpuTexture& texture, const Surface& surface) {
    if (!surface.IsUsable() || surface.bitsPerPixel != 32) return false;
    if (surface.width != texture.width || surface.height != texture.height) return false;
    ++stats_.textureUploads;
    return true;
}

// Deletes the texture, so it takes only those made by the create calls, not white_, which is a
// member.
inline void RecordingQuadRenderer::ReleaseTexture(GpuTexture* texture) {
    if (texture == nullptr) return;
    --liveTextures;
    delete texture;
}

inline bool RecordingQuadRenderer::BeginFrame(int32_t viewWidth, int32_t viewHeight, float seconds,
                                              int32_t presentWidth, int32_t presentHeight) {
    SetSizes(viewWidth, viewHeight, presentWidth, presentHeight);
    seconds_ = seconds;
    StartPass(false);
    return true;
}

inline bool RecordingQuadRenderer::BeginScreenPass() {
    // Flushed before the pass changes, since DrawRun stamps each run with the screenPass_ of that
    // moment.
    batch_.Flush();
    StartPass(true);
    return true;
}

inline bool RecordingQuadRenderer::EndFrame(Surface* /*readBack*/) {
    // Flushed before retired textures go, because DrawRun still reads their handles.
    batch_.Flush();
    batch_.Reset();
    ++stats_.frames;
    ReleaseRetiredTextures();
    return true;
}

inline bool RecordingQuadRenderer::PresentSurface(const Surface& surface, const Rect& rect) {
    // A refused surface leaves the last rectangle and the frame count as they were.
    if (!surface.IsUsable() || surface.bitsPerPixel != 32 || rect.IsEmpty()) return false;
    lastPresentedRect = rect;
    ++stats_.frames;
    ReleaseRetiredTextures();
    return true;
}

inline void RecordingQuadRenderer::DrawRun(const QuadVertex* vertices, int32_t count, const GpuTexture& texture,
                                           BlendMode blend, ShaderKind kind) {
    RecordedRun run;
    run.texture = texture.handle;
    run.blend = blend;
    run.kind = kind;
    run.screenPass = screenPass_;
    run.vertexCount = count;
    if (keepVertices) run.vertices.assign(vertices, vertices + count);
    runs.push_back(std::move(run));
    ++stats_.drawCalls;
    stats_.quads += count / kQuadVertexCount;
}
