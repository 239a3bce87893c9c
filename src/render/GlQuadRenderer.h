// The quad renderer on OpenGL. A frame's runs are kept until EndFrame, which draws them: the
// world onto a canvas at twice the view size (at the view size on a software rasteriser, where
// the doubled canvas is most of the frame), filtered onto the window, and the screen pass over
// it. A frame read back goes through an offscreen present target instead (frame dumps read it,
// never the window) and always at twice the view, so captures look the same everywhere. On a
// software rasteriser with nothing scaled the world is drawn straight onto the window. A frame
// the same as the one on the window, with no texture changed since, is not drawn again.
#pragma once

#include <string>
#include <vector>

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
    // Where the programs are kept between runs (none when empty); before CreateShaders.
    void KeepProgramsIn(const std::u16string& folder) { device_.KeepProgramsIn(folder); }
    void Release();
    bool HasShaders() const { return programs_[0] != 0; }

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
    void WarmUpPresent() override;
    void DrawRun(const QuadVertex* vertices, int32_t count, const GpuTexture& texture, BlendMode blend,
                 ShaderKind kind) override;

    // Whether the context renders in software (decided from its renderer string at Create).
    bool SoftwareRasteriser() const override { return softwareRasteriser_; }
    // Waits until the GL has drawn everything asked of it (benchmarks stop their clock after it).
    void Finish();

private:
    // A run kept for the frame's end: the texture's state as it was handed over.
    struct KeptRun {
        uint32_t texture = 0;
        int32_t textureWidth = 1;
        int32_t textureHeight = 1;
        int32_t coverage = 0;
        BlendMode blend = BlendMode::Opaque;
        ShaderKind kind = ShaderKind::Colour;
        bool white = false;  // every vertex's colour is white
        bool screenPass = false;
        int32_t first = 0;  // in vertices_
        int32_t count = 0;
        bool operator==(const KeptRun&) const = default;
    };
    struct KeptFrame {
        std::vector<KeptRun> runs;
        std::vector<QuadVertex> vertices;
        int32_t sizes[4] = {};  // canvas and present
        int32_t window[2] = {};
        float seconds = 0.0f;
        bool screenPass = false;
    };
    bool SameAsShown() const;
    bool DrawKeptFrame(Surface* readBack);
    void DrawRuns(bool screenPass, float scaleX, float scaleY);
    void DrawCanvasOnto(int32_t width, int32_t height, int32_t canvasWidth, int32_t canvasHeight);

    struct Target {
        uint32_t framebuffer = 0;
        uint32_t texture = 0;
        int32_t width = 0;
        int32_t height = 0;
    };
    // Made again only when the size changes.
    bool EnsureTarget(Target& target, int32_t width, int32_t height);
    // Copies the present target onto the window and swaps.
    void PresentToWindow(bool rowsTopFirst);
    // A texture filtered over the bound target (of the size given) with the first program.
    void DrawTextureOnto(uint32_t texture, int32_t textureWidth, int32_t textureHeight, int32_t width, int32_t height,
                         bool rowsTopFirst);
    // Its draw, of the triangles given, in the target's pixels and the texture's texels.
    void DrawTextureTriangles(uint32_t texture, int32_t textureWidth, int32_t textureHeight, int32_t width,
                              int32_t height, const QuadVertex (&vertices)[6]);

    plat::Window& window_;
    plat::GpuDevice device_;
    // One per shader kind, then the plain one for colour runs that are all white.
    static constexpr int32_t kPlainProgram = 4;
    uint32_t programs_[5] = {};
    GpuTexture white_;
    Target canvas_;
    Target present_;  // what a read-back frame's screen pass draws and frame dumps read
    bool softwareRasteriser_ = false;
    KeptFrame frame_;
    KeptFrame shown_;  // the frame on the window; no runs: none known
    bool shownValid_ = false;
    int32_t uploadsAtShown_ = 0;
};

// Whether a GL renderer string names one of Mesa's software rasterisers.
bool IsSoftwareRasteriser(const std::string& rendererText);
