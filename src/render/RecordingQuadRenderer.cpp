/*
 * Checks and counts calls as a drawing back end would, but makes textures that are only a size and
 * a handle. The batch hands its runs to DrawRun whenever a pass or frame end flushes it.
 */
#include "render/RecordingQuadRenderer.h"

RecordingQuadRenderer::RecordingQuadRenderer() {
    // The white texture takes handle 1 and counts as live. It is a member, so it must not go to
    // ReleaseTexture, which deletes.
    white_ = GpuTexture{1, 1, 0, nextHandle_++};
    ++liveTextures;
    batch_.SetWhiteTexture(&white_);
}

// Done here because ReleaseTexture is pure in the base class and could not be called from its
// destructor.
RecordingQuadRenderer::~RecordingQuadRenderer() { ReleaseRetiredTextures(); }

GpuTexture* RecordingQuadRenderer::CreateTexture(const Surface& surface, bool coverage) {
    if (!surface.IsUsable() || surface.bitsPerPixel != 32) return nullptr;
    ++stats_.textureUploads;
    ++liveTextures;
    return new GpuTexture{surface.width, surface.height, coverage ? 1 : 0, nextHandle_++};
}

GpuTexture* RecordingQuadRenderer::CreateCoverageTexture(int32_t width, int32_t planeHeight,
                                                         std::span<const uint8_t* const> planes) {
    if (width <= 0 || planeHeight <= 0 || planes.empty()) return nullptr;
    ++stats_.textureUploads;
    ++liveTextures;
    // Three planes of height 256 make a texture 768 high.
    return new GpuTexture{width, planeHeight * int32_t(planes.size()), 1, nextHandle_++};
}

bool RecordingQuadRenderer::UpdateTexture(GpuTexture& texture, const Surface& surface) {
    if (!surface.IsUsable() || surface.bitsPerPixel != 32) return false;
    if (surface.width != texture.width || surface.height != texture.height) return false;
    ++stats_.textureUploads;
    return true;
}

void RecordingQuadRenderer::ReleaseTexture(GpuTexture* texture) {
    if (texture == nullptr) return;
    --liveTextures;
    delete texture;
}

bool RecordingQuadRenderer::BeginFrame(int32_t viewWidth, int32_t viewHeight, float seconds, int32_t presentWidth,
                                       int32_t presentHeight) {
    SetSizes(viewWidth, viewHeight, presentWidth, presentHeight);
    seconds_ = seconds;
    StartPass(false);
    return true;
}

bool RecordingQuadRenderer::BeginScreenPass() {
    // Flushed before StartPass, which drops what the batch still holds and changes the pass that
    // DrawRun notes on each run.
    batch_.Flush();
    StartPass(true);
    return true;
}

bool RecordingQuadRenderer::EndFrame(Surface* /*readBack*/) {
    batch_.Flush();
    batch_.Reset();
    ++stats_.frames;
    // Only after the flush, as its runs may still use the retired textures.
    ReleaseRetiredTextures();
    return true;
}

bool RecordingQuadRenderer::PresentSurface(const Surface& surface, const Rect& rect) {
    // A refused surface counts no frame and leaves the retired textures waiting.
    if (!surface.IsUsable() || surface.bitsPerPixel != 32 || rect.IsEmpty()) return false;
    lastPresentedRect = rect;
    ++stats_.frames;
    ReleaseRetiredTextures();
    return true;
}

void RecordingQuadRenderer::DrawRun(const QuadVertex* vertices, int32_t count, const GpuTexture& texture,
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
