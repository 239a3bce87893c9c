/*
 * Turns quads into vertices as they arrive, at the space scale then in force, and appends them to
 * one array. Flush hands the array to the sink as a single run, and its storage is kept for the
 * next.
 */
#include "world/QuadBatch.h"

#include <algorithm>

QuadBatch::QuadBatch(IQuadRunSink* sink) : sink_(sink) {}

void QuadBatch::AddQuad(const GpuTexture* texture, BlendMode blend, ShaderKind kind, const Quad& quad) {
    if (texture == nullptr) return;
    if (texture != texture_ || blend != blend_ || kind != kind_) {
        // The old run must go out before the three fields change, because Flush draws with them.
        Flush();
        texture_ = texture;
        blend_ = blend;
        kind_ = kind;
    }
    if (vertexCount_ + kQuadVertexCount > kBatchVertexCapacity) Flush();
    // Grown as used: a batch that only ever holds a menu's quads never touches the rest.
    if (size_t(vertexCount_ + kQuadVertexCount) > vertices_.size())
        vertices_.resize(std::min(std::max<size_t>(2 * vertices_.size(), 64 * kQuadVertexCount), size_t(kBatchVertexCapacity)));
    QuadToVertices(quad, spaceScale_, &vertices_[size_t(vertexCount_)]);
    vertexCount_ += kQuadVertexCount;
}

void QuadBatch::Flush() {
    if (vertexCount_ > 0 && texture_ != nullptr && sink_ != nullptr)
        sink_->DrawRun(vertices_.data(), vertexCount_, *texture_, blend_, kind_);
    vertexCount_ = 0;
}

void QuadBatch::Reset() {
    vertexCount_ = 0;
    texture_ = nullptr;
    blend_ = BlendMode::Opaque;
    kind_ = ShaderKind::Colour;
}
