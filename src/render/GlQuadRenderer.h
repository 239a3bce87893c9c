// The quad renderer on OpenGL: the world canvas at twice the view size, an offscreen present
// target the screen pass draws into (frame dumps read it, never the window), and the window's
// own framebuffer that the present target is copied onto before the swap.
#pragma once

#include <string>

#include "platform/GpuDevice.h"
#include "render/QuadRenderer.h"

class GlQuadRenderer : public QuadRenderer {
public:
    explicit GlQuadRenderer(plat::Window& window);
    ~GlQuadRenderer() override;

    // The device on the window's context; false with a message when it cannot be had.
    bool Create(std::string& error);
    // The programs; false (with the compiler's log on the debugger output) when one fails.
    bool CreateShaders();
    void Release();
    bool HasShaders() const { return programs_[0] != 0; }

    GpuTexture* CreateTexture(const Surface& surface, bool coverage = false) override;
    bool UpdateTexture(GpuTexture& texture, const Surface& surface) override;
    void ReleaseTexture(GpuTexture* texture) override;
    bool BeginFrame(int32_t viewWidth, int32_t viewHeight, float seconds, int32_t presentWidth,
                    int32_t presentHeight) override;
    bool BeginScreenPass() override;
    bool EndFrame(Surface* readBack) override;
    bool PresentSurface(const Surface& surface, const Rect& rect) override;
    void DrawRun(const QuadVertex* vertices, int32_t count, const GpuTexture& texture, BlendMode blend,
                 ShaderKind kind) override;

private:
    struct Target {
        uint32_t framebuffer = 0;
        uint32_t texture = 0;
        int32_t width = 0;
        int32_t height = 0;
    };
    // Made again only when the size changes.
    bool EnsureTarget(Target& target, int32_t width, int32_t height);
    // Copies the present target onto the window and swaps.
    void PresentToWindow(bool flipY);

    plat::Window& window_;
    plat::GpuDevice device_;
    uint32_t programs_[4] = {};
    GpuTexture white_;
    Target canvas_;
    Target present_;  // what the screen pass draws and frame dumps read
};
