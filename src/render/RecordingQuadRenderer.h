// A quad renderer that draws nothing and keeps a record of every call: the runs the batch
// hands over, the textures made and uploaded, the frames. For tests and benchmarks without a
// display.
#pragma once

#include <vector>

#include "render/QuadRenderer.h"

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

    bool keepVertices = true;
    std::vector<RecordedRun> runs;
    int32_t liveTextures = 0;  // made and not yet released (the white one included)
    Rect lastPresentedRect;

private:
    uint32_t nextHandle_ = 1;
    GpuTexture white_;
};
