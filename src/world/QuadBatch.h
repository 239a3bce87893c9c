// The quad batch: quads collected as triangles in ordinary memory and handed to the renderer in
// runs that share a texture, a blend and a shader, at most 8,192 quads a run. It lives beside the
// world because every sprite draws through it; the renderer that draws the runs sits above.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "world/Quad.h"

enum class BlendMode : int32_t {
    Opaque = 0,    // blending off
    Alpha = 1,     // source alpha, inverse source alpha
    Additive = 2,  // source alpha, one
};

enum class ShaderKind : int32_t {
    Colour = 0,    // texture times colour (a coverage texture reads as coverage)
    Coverage = 1,  // colour, alpha times the texture's red channel
    Beam = 2,      // the tow rod and the grapple; no texture read
    Puff = 3,      // smoke and fire: (1 - d^2)^2 falloff; no texture read
};

// A texture the renderer made. The renderer owns what `handle` names; whoever asked for the
// texture releases it through the renderer.
struct GpuTexture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t coverage = 0;  // set for glyph atlases: one channel of coverage
    uint32_t handle = 0;   // the back end's own name for it
};

inline constexpr int32_t kBatchVertexCapacity = 49152;  // 8,192 quads
inline constexpr int32_t kBatchQuadCapacity = kBatchVertexCapacity / kQuadVertexCount;

// Where the batch's runs go: the renderer (or a recording of them in tests).
class IQuadRunSink {
public:
    virtual ~IQuadRunSink() = default;
    // One draw call: count vertices (a multiple of 6) in space coordinates, texels in the texture.
    virtual void DrawRun(const QuadVertex* vertices, int32_t count, const GpuTexture& texture, BlendMode blend,
                         ShaderKind kind) = 0;
};

class QuadBatch {
public:
    explicit QuadBatch(IQuadRunSink* sink = nullptr);

    void SetSink(IQuadRunSink* sink) { sink_ = sink; }
    // The one-pixel opaque white texture for plain-colour, beam and puff quads (owned by the renderer).
    void SetWhiteTexture(const GpuTexture* white) { white_ = white; }
    const GpuTexture* WhiteTexture() const { return white_; }

    // A batch whose runs are only recorded (to tell one picture from the next), never drawn:
    // what has no texture yet may stand in with a texture of its own that names it.
    void SetRecordsOnly(bool on) { recordsOnly_ = on; }
    bool RecordsOnly() const { return recordsOnly_; }

    // 2 while the world is drawn on the doubled canvas, 1 in the screen pass.
    void SetSpaceScale(float scale) { spaceScale_ = scale; }

    // Nothing without a texture. A change of texture, blend or kind, or a full array, flushes first.
    void AddQuad(const GpuTexture* texture, BlendMode blend, ShaderKind kind, const Quad& quad);
    // Draws what is collected (when there is a texture) and empties the batch.
    void Flush();
    // Empties without drawing and forgets texture, blend and kind (start of a frame or pass).
    void Reset();

    int32_t VertexCount() const { return vertexCount_; }

private:
    IQuadRunSink* sink_ = nullptr;
    const GpuTexture* white_ = nullptr;
    const GpuTexture* texture_ = nullptr;
    BlendMode blend_ = BlendMode::Opaque;
    ShaderKind kind_ = ShaderKind::Colour;
    float spaceScale_ = 2.0f;
    int32_t vertexCount_ = 0;
    bool recordsOnly_ = false;
    std::vector<QuadVertex> vertices_;
};

// What every quad draw is handed: the batch (standing for the renderer), the tile plane's atlas
// texture and the draw space (2 on the world canvas, 1 in the screen pass).
struct QuadTarget {
    QuadBatch* batch = nullptr;
    const GpuTexture* atlas = nullptr;
    int32_t space = 2;
    // What can be seen, in the coordinates the quads are given in (the world's passes set it to
    // their view); empty when not known. What lies outside it need not be drawn.
    Rect clip;
};
