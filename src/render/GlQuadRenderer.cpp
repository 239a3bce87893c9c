/*
 * Records a frame's triangles as runs and replays them through OpenGL when the frame ends, or puts
 * a finished 32-bit surface on the window. BeginFrame empties the record, DrawRun appends to it,
 * BeginScreenPass separates the world's runs from those laid over it, and EndFrame draws the lot
 * unless it matches what the window already shows. World runs normally go to a canvas target,
 * which is then drawn onto the window, or onto a second target when pixels are read back. Without
 * shaders no frame can begin, but surfaces can still be presented by a blit.
 */
#include "render/GlQuadRenderer.h"

#include <algorithm>
#include <iterator>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/Diagnostics.h"
#include "platform/Window.h"
#include "render/QuadShaders.h"

// Runs are handed to the device as a bare float pointer to the first vertex, so a padded or
// extended QuadVertex would shift each vertex after the first.
static_assert(sizeof(QuadVertex) == plat::kGpuVertexFloats * sizeof(float), "vertex layout");

// Null, with the reason in why when given, means no device or no present target. Failed shaders
// are not fatal: the renderer is still returned, with RendererKind set to 0, and PresentSurface
// works on it.
std::unique_ptr<QuadRenderer> CreateQuadRenderer(plat::Window& window, std::string* why,
                                                 const std::u16string& programFolder) {
    auto renderer = std::make_unique<GlQuadRenderer>(window);
    std::string error;
    // Set before CreateShaders below builds the programs.
    renderer->KeepProgramsIn(programFolder);
    if (!renderer->Create(error)) {
        plat::DebugOutputA("FYQ: the renderer cannot be made: " + error + "\n");
        if (why) *why = error;
        return nullptr;
    }
    if (!renderer->CreateShaders()) RendererKind = 0;
    return renderer;
}

// Looks for the names of Mesa's software drivers in the device's description, ignoring case. The
// answer makes DrawKeptFrame use a canvas of half the width and height.
bool IsSoftwareRasteriser(const std::string& rendererText) {
    std::string lower = rendererText;
    // The cast matters: std::tolower is undefined for a negative char, which a byte above 127 can
    // be.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* name : {"llvmpipe", "softpipe", "swrast"})
        if (lower.find(name) != std::string::npos) return true;
    return false;
}

GlQuadRenderer::GlQuadRenderer(plat::Window& window) : window_(window) {}

GlQuadRenderer::~GlQuadRenderer() { Release(); }

// Starts with Release, so it may be called again on a live renderer. The context has to be current
// before the device is initialised. Shaders are left to CreateShaders, which needs the device
// ready.
bool GlQuadRenderer::Create(std::string& error) {
    Release();
    window_.MakeCurrent();
    if (!device_.Init(kBatchVertexCapacity, error)) return false;
    const std::string description = device_.Describe();
    std::snprintf(AdapterText, sizeof AdapterText, "%s", description.c_str());
    softwareRasteriser_ = IsSoftwareRasteriser(description);
    int32_t w = 0;
    int32_t h = 0;
    window_.ClientSize(w, h);
    // A window without a client area still gets a 1 x 1 target.
    if (!EnsureTarget(present_, std::max(w, 1), std::max(h, 1))) {
        error = "the present target cannot be made";
        Release();
        return false;
    }
    return true;
}

// All programs or none: when one fails to build, those already built are deleted and every slot
// goes back to 0.
bool GlQuadRenderer::CreateShaders() {
    const QuadShaderSources& sources = ActiveQuadShaderSources();
    for (int32_t i = 0; i < int32_t(std::size(programs_)); ++i) {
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
    // One opaque white texel, the same in any channel order; the batch is given it as its white
    // texture.
    const uint32_t whitePixel = 0xFFFFFFFFu;
    white_ = GpuTexture{1, 1, 0, device_.CreateTexture(1, 1, &whitePixel, 4)};
    batch_.SetWhiteTexture(white_.handle != 0 ? &white_ : nullptr);
    return white_.handle != 0;
}

// Takes down everything made by Create and CreateShaders; the device goes last because the
// deletions before it need it. Textures handed out by CreateTexture stay with their holders, who
// still return them through ReleaseTexture.
void GlQuadRenderer::Release() {
    if (device_.IsReady()) window_.MakeCurrent();
    ReleaseRetiredTextures();
    if (!device_.IsReady()) return;
    device_.DeleteTexture(white_.handle);
    white_ = {};
    batch_.SetWhiteTexture(nullptr);
    device_.DeleteTarget(canvas_.framebuffer, canvas_.texture);
    device_.DeleteTarget(present_.framebuffer, present_.texture);
    canvas_ = Target{};
    present_ = Target{};
    shownValid_ = false;
    for (uint32_t& program : programs_) {
        device_.DeleteProgram(program);
        program = 0;
    }
    device_.Release();
}

// The caller owns the result and gives it back through ReleaseTexture. The coverage flag does not
// change the upload; it makes DrawRuns pick the coverage program for colour runs.
GpuTexture* GlQuadRenderer::CreateTexture(const Surface& surface, bool coverage) {
    if (!device_.IsReady() || !surface.IsUsable() || surface.bitsPerPixel != 32) return nullptr;
    const uint32_t handle = device_.CreateTexture(surface.width, surface.height, surface.pixels, surface.pitch);
    if (handle == 0) return nullptr;
    ++stats_.textureUploads;
    return new GpuTexture{surface.width, surface.height, coverage ? 1 : 0, handle};
}

// Stacks the planes top to bottom in one 8-bit texture: two planes of 100 rows make a height of
// 200, with the second starting at row 100.
GpuTexture* GlQuadRenderer::CreateCoverageTexture(int32_t width, int32_t planeHeight,
                                                  std::span<const uint8_t* const> planes) {
    if (!device_.IsReady() || width <= 0 || planeHeight <= 0 || planes.empty()) return nullptr;
    const int32_t height = planeHeight * int32_t(planes.size());
    const uint32_t handle = device_.CreateTexture8(width, height);
    if (handle == 0) return nullptr;
    for (size_t i = 0; i < planes.size(); ++i) {
        // A null plane or a failed upload gives up the whole texture, so no caller gets a partly
        // filled one.
        if (planes[i] == nullptr || !device_.UpdateTexture8(handle, planeHeight * int32_t(i), width, planeHeight, planes[i])) {
            device_.DeleteTexture(handle);
            return nullptr;
        }
    }
    ++stats_.textureUploads;
    return new GpuTexture{width, height, 1, handle};
}

// The size must match exactly, as the storage is never remade here. The upload is counted before
// it is tried, so even a failed one makes SameAsShown redraw the next frame.
bool GlQuadRenderer::UpdateTexture(GpuTexture& texture, const Surface& surface) {
    if (!surface.IsUsable() || surface.bitsPerPixel != 32) return false;
    if (surface.width != texture.width || surface.height != texture.height) return false;
    ++stats_.textureUploads;
    return device_.UpdateTexture(texture.handle, surface.width, surface.height, surface.pixels, surface.pitch);
}

// The record is freed even after the device has gone; its handle is then left alone.
void GlQuadRenderer::ReleaseTexture(GpuTexture* texture) {
    if (texture == nullptr) return;
    if (device_.IsReady()) device_.DeleteTexture(texture->handle);
    delete texture;
}

// Keeps the target when the size is unchanged, otherwise remakes it and loses its contents. After
// a failure the target is blank with framebuffer 0, so the next call tries again.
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

// Makes no GL calls. The vectors are cleared rather than remade, so they keep the capacity earlier
// frames grew.
bool GlQuadRenderer::BeginFrame(int32_t viewWidth, int32_t viewHeight, float seconds, int32_t presentWidth,
                                int32_t presentHeight) {
    if (!device_.IsReady() || !HasShaders()) return false;
    SetSizes(viewWidth, viewHeight, presentWidth, presentHeight);
    seconds_ = seconds;
    frame_.runs.clear();
    frame_.vertices.clear();
    frame_.screenPass = false;
    StartPass(false);
    return true;
}

// Copies the vertices and the texture's handle and size, so the caller may reuse its buffer at
// once. The texture's handle must stay alive until EndFrame has replayed the run.
void GlQuadRenderer::DrawRun(const QuadVertex* vertices, int32_t count, const GpuTexture& texture, BlendMode blend,
                             ShaderKind kind) {
    if (!HasShaders() || count <= 0) return;
    KeptRun run;
    run.texture = texture.handle;
    run.textureWidth = std::max(texture.width, 1);
    run.textureHeight = std::max(texture.height, 1);
    run.coverage = texture.coverage;
    run.blend = blend;
    run.kind = kind;
    // Noted so that DrawRuns can use the plain program where no vertex tints the texture.
    run.white = std::all_of(vertices, vertices + count, [](const QuadVertex& v) {
        return v.r == 1.0f && v.g == 1.0f && v.b == 1.0f && v.a == 1.0f;
    });
    run.screenPass = screenPass_;
    run.first = int32_t(frame_.vertices.size());
    run.count = count;
    frame_.runs.push_back(run);
    frame_.vertices.insert(frame_.vertices.end(), vertices, vertices + count);
    ++stats_.drawCalls;
    stats_.quads += count / kQuadVertexCount;
}

bool GlQuadRenderer::BeginScreenPass() {
    if (!device_.IsReady() || !HasShaders()) return false;
    // Flushed before the pass changes, so quads still in the batch are recorded as the world's.
    batch_.Flush();
    frame_.screenPass = true;
    StartPass(true);
    return true;
}

void GlQuadRenderer::Finish() {
    if (!device_.IsReady()) return;
    window_.MakeCurrent();
    device_.Finish();
}

// True when drawing frame_ would repeat the picture on the window. The upload count is compared
// because the runs hold only handles: a texture's pixels may change, or a deleted handle be given
// out again, while the runs look the same.
bool GlQuadRenderer::SameAsShown() const {
    if (!shownValid_ || redrawNext_ || stats_.textureUploads != uploadsAtShown_) return false;
    const KeptFrame& a = frame_;
    const KeptFrame& b = shown_;
    if (std::memcmp(a.sizes, b.sizes, sizeof a.sizes) != 0 || std::memcmp(a.window, b.window, sizeof a.window) != 0 ||
        a.screenPass != b.screenPass || a.runs != b.runs || a.vertices.size() != b.vertices.size())
        return false;
    // Compared bit for bit: 0.0 and -0.0 count as different, which costs a redraw but never a
    // stale picture.
    if (!a.vertices.empty() &&
        std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(QuadVertex)) != 0)
        return false;
    // The beam's shader moves with the frame's time.
    for (const KeptRun& run : a.runs)
        if (run.kind == ShaderKind::Beam && a.seconds != b.seconds) return false;
    return true;
}

// Closes the record and draws it, or skips both drawing and swap when nothing changed. A usable
// 32-bit readBack always forces a draw, since its pixels must be filled.
bool GlQuadRenderer::EndFrame(Surface* readBack) {
    if (!device_.IsReady() || !HasShaders()) return false;
    batch_.Flush();
    batch_.Reset();
    const bool reading = readBack != nullptr && readBack->IsUsable() && readBack->bitsPerPixel == 32;
    // Sizes and time are stored before SameAsShown, which compares them with the last drawn
    // frame's.
    frame_.sizes[0] = canvasWidth_;
    frame_.sizes[1] = canvasHeight_;
    frame_.sizes[2] = presentWidth_;
    frame_.sizes[3] = presentHeight_;
    window_.ClientSize(frame_.window[0], frame_.window[1]);
    frame_.seconds = seconds_;
    if (!reading && SameAsShown()) {
        ++stats_.framesSkipped;
        ReleaseRetiredTextures();
        return true;
    }
    window_.MakeCurrent();
    const bool ok = DrawKeptFrame(reading ? readBack : nullptr);
    redrawNext_ = false;
    shownValid_ = ok;
    uploadsAtShown_ = stats_.textureUploads;
    // The frame just drawn becomes the one to compare with, and the older one's buffers are reused
    // by the next BeginFrame. A skipped frame does not get here, so shown_ still describes the
    // window.
    std::swap(shown_, frame_);
    // Retired textures go only after the draw, because the recorded runs may still name their
    // handles.
    ReleaseRetiredTextures();
    return ok;
}

// Replays one pass's runs in the order they were recorded, which blending depends on. A colour run
// is refined here: coverage textures take the coverage program, all-white vertices the plain one,
// and coverage wins when both apply.
void GlQuadRenderer::DrawRuns(bool screenPass, float scaleX, float scaleY) {
    const float scale[2] = {scaleX, scaleY};
    for (const KeptRun& run : frame_.runs) {
        if (run.screenPass != screenPass) continue;
        int32_t program = int32_t(run.kind);
        if (run.kind == ShaderKind::Colour) {
            if (run.coverage != 0) program = int32_t(ShaderKind::Coverage);
            else if (run.white) program = kPlainProgram;
        }
        // Vertices carry texture positions in texels; this scales them to 0..1. In a 512-wide
        // texture, texel 256 becomes 0.5.
        const float texel[2] = {1.0f / float(run.textureWidth), 1.0f / float(run.textureHeight)};
        device_.UseProgram(programs_[program], scale, texel, seconds_);
        device_.BindTexture(run.texture, false);
        device_.SetBlend(plat::GpuBlend(int32_t(run.blend)));
        device_.DrawTriangles(&frame_.vertices[size_t(run.first)].x, run.count);
    }
}

void GlQuadRenderer::DrawCanvasOnto(int32_t width, int32_t height, int32_t canvasWidth, int32_t canvasHeight) {
    // The canvas's rows are GL's, bottom first.
    DrawTextureOnto(canvas_.texture, canvasWidth, canvasHeight, width, height, false);
}

void GlQuadRenderer::DrawTextureOnto(uint32_t texture, int32_t textureWidth, int32_t textureHeight, int32_t width,
                                     int32_t height, bool rowsTopFirst) {
    // The texture filtered over the bound target in one draw. Rows kept bottom first are turned
    // over: the top of the target samples the last row.
    const float w = float(width);
    const float h = float(height);
    const float cw = float(textureWidth);
    const float ch = float(textureHeight);
    const float top = rowsTopFirst ? 0.0f : ch;
    const float bottom = rowsTopFirst ? ch : 0.0f;
    const QuadVertex corners[4] = {{0, 0, 0, top, 1, 1, 1, 1}, {w, 0, cw, top, 1, 1, 1, 1},
                                   {w, h, cw, bottom, 1, 1, 1, 1},  {0, h, 0, bottom, 1, 1, 1, 1}};
    // Two triangles sharing the diagonal from top left to bottom right.
    const QuadVertex vertices[6] = {corners[0], corners[1], corners[2], corners[0], corners[2], corners[3]};
    DrawTextureTriangles(texture, textureWidth, textureHeight, width, height, vertices);
}

void GlQuadRenderer::DrawTextureTriangles(uint32_t texture, int32_t textureWidth, int32_t textureHeight,
                                          int32_t width, int32_t height, const QuadVertex (&vertices)[6]) {
    const float scale[2] = {2.0f / float(width), 2.0f / float(height)};
    const float texel[2] = {1.0f / float(textureWidth), 1.0f / float(textureHeight)};
    device_.UseProgram(programs_[0], scale, texel, seconds_);
    // A texture the size of the target is copied texel for texel: no filter to compile.
    device_.BindTexture(texture, textureWidth != width || textureHeight != height);
    device_.SetBlend(plat::GpuBlend::Opaque);
    device_.DrawTriangles(&vertices[0].x, 6);
    // The texture belongs to a target that later frames may render into, so it is not left bound.
    device_.BindTexture(0, false);
}

// Draws frame_ by one of three routes: straight onto the window, through the canvas onto the
// window, or through the canvas onto present_ when pixels are read back or the window has no area.
bool GlQuadRenderer::DrawKeptFrame(Surface* readBack) {
    // The batch lays the world out on the doubled canvas; a canvas of the view's size takes the
    // same coordinates with the same scale, only on fewer pixels.
    const bool halfCanvas = softwareRasteriser_ && readBack == nullptr;
    const int32_t canvasWidth = halfCanvas ? canvasWidth_ / 2 : canvasWidth_;
    const int32_t canvasHeight = halfCanvas ? canvasHeight_ / 2 : canvasHeight_;
    // Taken from the full canvas size even when the canvas is halved. With canvasWidth_ at 1600, x
    // = 1600 scales to 2, the full width of clip space, whether the canvas has 1600 or 800 pixels.
    const float worldScale[2] = {2.0f / float(canvasWidth_), 2.0f / float(canvasHeight_)};
    const float screenScale[2] = {2.0f / float(presentWidth_), 2.0f / float(presentHeight_)};
    int32_t windowWidth = frame_.window[0];
    int32_t windowHeight = frame_.window[1];
    const bool window = readBack == nullptr && windowWidth > 0 && windowHeight > 0;
    // For example a 1600 x 1200 canvas halved to 800 x 600, with the present size and the window
    // both 800 x 600.
    if (window && halfCanvas && canvasWidth == windowWidth && canvasHeight == windowHeight &&
        presentWidth_ == windowWidth && presentHeight_ == windowHeight) {
        // Nothing scaled: the world goes straight onto the window.
        device_.BindTarget(0, windowWidth, windowHeight);
        device_.Clear(0.0f, 0.0f, 0.0f, 1.0f);
        if (frame_.screenPass) {
            DrawRuns(false, worldScale[0], worldScale[1]);
            DrawRuns(true, screenScale[0], screenScale[1]);
        }
        window_.Swap();
        ++stats_.frames;
        return true;
    }
    if (!EnsureTarget(canvas_, canvasWidth, canvasHeight)) return false;
    if (!window && !EnsureTarget(present_, presentWidth_, presentHeight_)) return false;
    device_.BindTarget(canvas_.framebuffer, canvasWidth, canvasHeight);
    device_.Clear(0.0f, 0.0f, 0.0f, 1.0f);
    DrawRuns(false, worldScale[0], worldScale[1]);
    if (window) {
        device_.BindTarget(0, windowWidth, windowHeight);
    } else {
        device_.BindTarget(present_.framebuffer, presentWidth_, presentHeight_);
    }
    if (frame_.screenPass) {
        // The canvas goes down first and opaque, so the screen pass's runs blend over it.
        DrawCanvasOnto(presentWidth_, presentHeight_, canvasWidth, canvasHeight);
        DrawRuns(true, screenScale[0], screenScale[1]);
    }
    if (window) {
        window_.Swap();
        ++stats_.frames;
        return true;
    }
    bool ok = true;
    if (readBack != nullptr) {
        // Limited to the smaller of the two sizes, so a small surface is not written past its
        // edges.
        ok = device_.ReadTarget(present_.framebuffer, present_.height, std::min(presentWidth_, readBack->width),
                                std::min(presentHeight_, readBack->height), readBack->pixels, readBack->pitch);
    }
    PresentToWindow(false);
    return ok;
}

// Shows a part of a software-drawn surface, stretched to the window. It works without shaders and
// outside BeginFrame and EndFrame.
bool GlQuadRenderer::PresentSurface(const Surface& surface, const Rect& rect) {
    if (!device_.IsReady() || !surface.IsUsable() || surface.bitsPerPixel != 32 || rect.IsEmpty()) return false;
    // Only the part of the rectangle inside the surface can be shown.
    const Rect r{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, surface.width),
                 std::min(rect.bottom, surface.height)};
    if (r.IsEmpty()) return false;
    window_.MakeCurrent();
    // The window is about to show something other than shown_, so the next EndFrame must draw even
    // if its frame is unchanged.
    shownValid_ = false;
    if (!EnsureTarget(present_, r.Width(), r.Height())) return false;
    // The first visible pixel, at 4 bytes each: with top 2, left 3 and a pitch of 400 it lies 812
    // bytes in. The full pitch then steps over the columns outside the rectangle.
    const uint8_t* first = surface.pixels + size_t(r.top) * size_t(surface.pitch) + size_t(r.left) * 4u;
    if (!device_.UpdateTexture(present_.texture, r.Width(), r.Height(), first, surface.pitch)) return false;
    // The rows went in top first.
    PresentToWindow(true);
    ReleaseRetiredTextures();
    return true;
}

// Does nothing without shaders or a client area. There is no swap, so the window keeps its
// picture.
void GlQuadRenderer::WarmUpPresent() {
    int32_t w = 0;
    int32_t h = 0;
    window_.ClientSize(w, h);
    if (!device_.IsReady() || !HasShaders() || w <= 0 || h <= 0) return;
    window_.MakeCurrent();
    if (!EnsureTarget(present_, w, h)) return;
    // PresentToWindow's draw of a window-sized software frame, onto the window, but with
    // triangles of no area: the GL readies the program, the texture's sampling and the window's
    // format for them and draws nothing.
    device_.BindTarget(0, w, h);
    const QuadVertex none[6] = {};
    DrawTextureTriangles(present_.texture, present_.width, present_.height, w, h, none);
}

// Stretches present_ over the window and swaps. The caller says which way up the rows are: top
// first when uploaded from a surface, bottom first when GL rendered them.
void GlQuadRenderer::PresentToWindow(bool rowsTopFirst) {
    int32_t w = 0;
    int32_t h = 0;
    window_.ClientSize(w, h);
    if (w > 0 && h > 0) {
        if (HasShaders()) {
            // Drawn with the game's own program rather than blitted: a software GL compiles a
            // blit's shaders on the first use in every run, while the game's come from the
            // driver's cache.
            device_.BindTarget(0, w, h);
            DrawTextureOnto(present_.texture, present_.width, present_.height, w, h, rowsTopFirst);
        } else {
            device_.Blit(present_.framebuffer, present_.width, present_.height, 0, w, h, true, rowsTopFirst);
        }
        window_.Swap();
    }
    // Counted even when the window has no area and nothing was swapped.
    ++stats_.frames;
}
