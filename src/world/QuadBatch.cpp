#include "world/QuadBatch.h"

QuadBatch::QuadBatch(IQuadRunSink* sink) : sink_(sink), vertices_(new QuadVertex[kBatchVertexCapacity]) {}

void QuadBatch::AddQuad(const GpuTexture* texture, BlendMode blend, ShaderKind kind, const Quad& quad) {
    if (texture == nullptr) return;
    if (texture != texture_ || blend != blend_ || kind != kind_) {
        Flush();
        texture_ = texture;
        blend_ = blend;
        kind_ = kind;
    }
    if (vertexCount_ + kQuadVertexCount > kBatchVertexCapacity) Flush();
    QuadToVertices(quad, spaceScale_, &vertices_[vertexCount_]);
    vertexCount_ += kQuadVertexCount;
}

void QuadBatch::Flush() {
    if (vertexCount_ > 0 && texture_ != nullptr && sink_ != nullptr)
        sink_->DrawRun(vertices_.get(), vertexCount_, *texture_, blend_, kind_);
    vertexCount_ = 0;
}

void QuadBatch::Reset() {
    vertexCount_ = 0;
    texture_ = nullptr;
    blend_ = BlendMode::Opaque;
    kind_ = ShaderKind::Colour;
}
