#include "render/GlQuadRenderer.h"

#include <algorithm>
#include <cstdio>

#include "platform/Diagnostics.h"
#include "platform/Window.h"
#include "render/QuadShaders.h"

static_assert(sizeof(QuadVertex) == plat::kGpuVertexFloats * sizeof(float), "vertex layout");

std::unique_ptr<QuadRenderer> CreateQuadRenderer(plat::Window& window, std::string* why) {
    auto renderer = std::make_unique<GlQuadRenderer>(window);
    std::string error;
    if (!renderer->Create(error)) {
        plat::DebugOutputA("FYQ: the renderer cannot be made: " + error + "\n");
        if (why) *why = error;
        return nullptr;
    }
    if (!renderer->CreateShaders()) RendererKind = 0;
    return renderer;
}

GlQuadRenderer::GlQuadRenderer(plat::Window& window) : window_(window) {}

GlQuadRenderer::~GlQuadRenderer() { Release(); }

bool GlQuadRenderer::Create(std::string& error) {
    Release();
    window_.MakeCurrent();
    if (!device_.Init(kBatchVertexCapacity, error)) return false;
    std::snprintf(AdapterText, sizeof AdapterText, "%s", device_.Describe().c_str());
    int32_t w = 0;
    int32_t h = 0;
    window_.ClientSize(w, h);
    if (!EnsureTarget(present_, std::max(w, 1), std::max(h, 1))) {
        error = "the present target cannot be made";
        Release();
        return false;
    }
    return true;
}

bool GlQuadRenderer::CreateShaders() {
    const QuadShaderSources& sources = ActiveQuadShaderSources();
    for (int32_t i = 0; i < 4; ++i) {
        std::string log;
        programs_[i] = device_.BuildProgram(sources.vertex, sources.fragments[i], log);
        if (programs_[i] == 0) {
            plat::DebugOutputA("FYQ shader compile failed:\n" + log + "\n");
            for (uint32_t& program : programs_) {
                device_.DeleteProgram(program);
                program = 0;
            }
            return false;
        }
    }
    const uint32_t whitePixel = 0xFFFFFFFFu;
    white_ = GpuTexture{1, 1, 0, device_.CreateTexture(1, 1, &whitePixel, 4)};
    batch_.SetWhiteTexture(white_.handle != 0 ? &white_ : nullptr);
    return white_.handle != 0;
}

void GlQuadRenderer::Release() {
    if (!device_.IsReady()) return;
    window_.MakeCurrent();
    device_.DeleteTexture(white_.handle);
    white_ = {};
    batch_.SetWhiteTexture(nullptr);
    device_.DeleteTarget(canvas_.framebuffer, canvas_.texture);
    device_.DeleteTarget(present_.framebuffer, present_.texture);
    canvas_ = Target{};
    present_ = Target{};
    for (uint32_t& program : programs_) {
        device_.DeleteProgram(program);
        program = 0;
    }
    device_.Release();
}

GpuTexture* GlQuadRenderer::CreateTexture(const Surface& surface, bool coverage) {
    if (!device_.IsReady() || !surface.IsUsable() || surface.bitsPerPixel != 32) return nullptr;
    const uint32_t handle = device_.CreateTexture(surface.width, surface.height, surface.pixels, surface.pitch);
    if (handle == 0) return nullptr;
    ++stats_.textureUploads;
    return new GpuTexture{surface.width, surface.height, coverage ? 1 : 0, handle};
}

bool GlQuadRenderer::UpdateTexture(GpuTexture& texture, const Surface& surface) {
    if (!surface.IsUsable() || surface.bitsPerPixel != 32) return false;
    if (surface.width != texture.width || surface.height != texture.height) return false;
    ++stats_.textureUploads;
    return device_.UpdateTexture(texture.handle, surface.width, surface.height, surface.pixels, surface.pitch);
}

void GlQuadRenderer::ReleaseTexture(GpuTexture* texture) {
    if (texture == nullptr) return;
    if (device_.IsReady()) device_.DeleteTexture(texture->handle);
    delete texture;
}

bool GlQuadRenderer::EnsureTarget(Target& target, int32_t width, int32_t height) {
    if (target.framebuffer != 0 && width == target.width && height == target.height) return true;
    device_.DeleteTarget(target.framebuffer, target.texture);
    target = Target{};
    target.framebuffer = device_.CreateTarget(width, height, target.texture);
    if (target.framebuffer == 0) return false;
    target.width = width;
    target.height = height;
    return true;
}

bool GlQuadRenderer::BeginFrame(int32_t viewWidth, int32_t viewHeight, float seconds, int32_t presentWidth,
                                int32_t presentHeight) {
    if (!device_.IsReady() || !HasShaders()) return false;
    window_.MakeCurrent();
    SetSizes(viewWidth, viewHeight, presentWidth, presentHeight);
    seconds_ = seconds;
    if (!EnsureTarget(present_, presentWidth_, presentHeight_) || !EnsureTarget(canvas_, canvasWidth_, canvasHeight_))
        return false;
    device_.BindTarget(canvas_.framebuffer, canvasWidth_, canvasHeight_);
    device_.Clear(0.0f, 0.0f, 0.0f, 1.0f);
    StartPass(false);
    return true;
}

void GlQuadRenderer::DrawRun(const QuadVertex* vertices, int32_t count, const GpuTexture& texture, BlendMode blend,
                             ShaderKind kind) {
    if (!HasShaders()) return;
    ShaderKind program = kind;
    if (kind == ShaderKind::Colour && texture.coverage != 0) program = ShaderKind::Coverage;
    const float scale[2] = {2.0f / float(screenPass_ ? presentWidth_ : canvasWidth_),
                            2.0f / float(screenPass_ ? presentHeight_ : canvasHeight_)};
    const float texel[2] = {1.0f / float(std::max(texture.width, 1)), 1.0f / float(std::max(texture.height, 1))};
    device_.UseProgram(programs_[int32_t(program)], scale, texel, seconds_);
    device_.BindTexture(texture.handle, false);
    device_.SetBlend(plat::GpuBlend(int32_t(blend)));
    device_.DrawTriangles(&vertices[0].x, count);
    ++stats_.drawCalls;
    stats_.quads += count / kQuadVertexCount;
}

bool GlQuadRenderer::BeginScreenPass() {
    if (canvas_.framebuffer == 0 || present_.framebuffer == 0 || !HasShaders()) return false;
    batch_.Flush();
    device_.BindTarget(present_.framebuffer, presentWidth_, presentHeight_);
    // The canvas, filtered down over the present area in one draw. Its rows are GL's, bottom
    // first, so the top of the screen samples its last row.
    const float w = float(presentWidth_);
    const float h = float(presentHeight_);
    const float cw = float(canvasWidth_);
    const float ch = float(canvasHeight_);
    const QuadVertex corners[4] = {{0, 0, 0, ch, 1, 1, 1, 1}, {w, 0, cw, ch, 1, 1, 1, 1},
                                   {w, h, cw, 0, 1, 1, 1, 1},  {0, h, 0, 0, 1, 1, 1, 1}};
    const QuadVertex vertices[6] = {corners[0], corners[1], corners[2], corners[0], corners[2], corners[3]};
    const float scale[2] = {2.0f / w, 2.0f / h};
    const float texel[2] = {1.0f / cw, 1.0f / ch};
    device_.UseProgram(programs_[0], scale, texel, seconds_);
    device_.BindTexture(canvas_.texture, true);
    device_.SetBlend(plat::GpuBlend::Opaque);
    device_.DrawTriangles(&vertices[0].x, 6);
    device_.BindTexture(0, false);
    StartPass(true);
    return true;
}

bool GlQuadRenderer::EndFrame(Surface* readBack) {
    if (present_.framebuffer == 0) return false;
    batch_.Flush();
    bool ok = true;
    if (readBack != nullptr && readBack->IsUsable() && readBack->bitsPerPixel == 32) {
        ok = device_.ReadTarget(present_.framebuffer, present_.height, std::min(presentWidth_, readBack->width),
                                std::min(presentHeight_, readBack->height), readBack->pixels, readBack->pitch);
    }
    batch_.Reset();
    PresentToWindow(false);
    return ok;
}

bool GlQuadRenderer::PresentSurface(const Surface& surface, const Rect& rect) {
    if (!device_.IsReady() || !surface.IsUsable() || surface.bitsPerPixel != 32 || rect.IsEmpty()) return false;
    // Only the part of the rectangle inside the surface can be shown.
    const Rect r{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, surface.width),
                 std::min(rect.bottom, surface.height)};
    if (r.IsEmpty()) return false;
    window_.MakeCurrent();
    if (!EnsureTarget(present_, r.Width(), r.Height())) return false;
    const uint8_t* first = surface.pixels + size_t(r.top) * size_t(surface.pitch) + size_t(r.left) * 4u;
    if (!device_.UpdateTexture(present_.texture, r.Width(), r.Height(), first, surface.pitch)) return false;
    // The rows went in top first: turned over on the way to the window.
    PresentToWindow(true);
    return true;
}

void GlQuadRenderer::PresentToWindow(bool flipY) {
    int32_t w = 0;
    int32_t h = 0;
    window_.ClientSize(w, h);
    if (w > 0 && h > 0) {
        device_.Blit(present_.framebuffer, present_.width, present_.height, 0, w, h, true, flipY);
        window_.Swap();
    }
    ++stats_.frames;
}
