// A small OpenGL 3.3 core device over the current context: programs with the frame constants,
// 32-bit textures in the 0xAARRGGBB layout of our surfaces, colour render targets, one
// streamed vertex buffer (orphaned and refilled per draw), blits and read-back. Render targets
// keep GL's bottom-up rows; read-back hands rows over top row first.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

enum class GpuBlend : int32_t { Opaque = 0, Alpha = 1, Additive = 2 };

// The vertex layout: position x, y; texel u, v; colour r, g, b, a. 32 bytes.
inline constexpr int32_t kGpuVertexFloats = 8;

class GpuDevice {
public:
    GpuDevice() = default;
    ~GpuDevice();
    GpuDevice(const GpuDevice&) = delete;
    GpuDevice& operator=(const GpuDevice&) = delete;

    // Needs a current 3.3 core context; makes the vertex array and its buffer, which takes draws of up
    // to vertexCapacity vertices.
    bool Init(int32_t vertexCapacity, std::string& error);
    void Release();
    bool IsReady() const { return vertexArray_ != 0; }
    // "renderer, version" of the context.
    std::string Describe() const;

    // A program from a vertex and a fragment source; 0 with the compiler's log on failure.
    // Uniforms it may use: vec2 vScale, vec2 vTexel, float vTime, sampler2D t0.
    uint32_t BuildProgram(const char* vertexSource, const char* fragmentSource, std::string& log);
    // Linked programs are kept in this folder as the driver's own binaries, under the driver's
    // and the sources' hash, and taken from there the next time: a software GL's compiler costs
    // every start tens of milliseconds. Empty keeps nothing. A kept file that is damaged, or that
    // the driver refuses, is compiled over.
    void KeepProgramsIn(std::u16string folder) { programFolder_ = std::move(folder); }
    // Programs taken from kept files since start-up, for the tests.
    static uint64_t ProgramsTakenFromFiles();
    void DeleteProgram(uint32_t program);
    void UseProgram(uint32_t program, const float scale[2], const float texel[2], float time);

    // Rows of 32-bit pixels, pitch in bytes (0: width * 4), top row first as stored.
    uint32_t CreateTexture(int32_t width, int32_t height, const void* pixels, int32_t pitch);
    bool UpdateTexture(uint32_t texture, int32_t width, int32_t height, const void* pixels, int32_t pitch);
    // A texture of one 8-bit channel, sampled as (r, 0, 0, 1), with nothing in it yet.
    uint32_t CreateTexture8(int32_t width, int32_t height);
    // Rows of bytes (width bytes each, no padding) put into a one-channel texture from row y down.
    bool UpdateTexture8(uint32_t texture, int32_t y, int32_t width, int32_t height, const void* bytes);
    void DeleteTexture(uint32_t texture);
    void BindTexture(uint32_t texture, bool linear);

    // A framebuffer with one colour texture; 0 on failure.
    uint32_t CreateTarget(int32_t width, int32_t height, uint32_t& colourTexture);
    void DeleteTarget(uint32_t target, uint32_t colourTexture);
    // 0 is the window. Sets the viewport to the full size.
    void BindTarget(uint32_t target, int32_t width, int32_t height);
    void Clear(float r, float g, float b, float a);
    void SetBlend(GpuBlend blend);
    // Orphans the vertex buffer, uploads count vertices and draws them as triangles.
    void DrawTriangles(const float* vertices, int32_t count);

    // Copies a rectangle of one target onto another, stretched; flipY turns it upside down.
    void Blit(uint32_t from, int32_t fromWidth, int32_t fromHeight, uint32_t to, int32_t toWidth, int32_t toHeight,
              bool linear, bool flipY);
    // Reads the top-left width x height pixels of a target targetHeight rows tall into rows of
    // the given pitch (bytes), top row first.
    bool ReadTarget(uint32_t target, int32_t targetHeight, int32_t width, int32_t height, void* pixels,
                    int32_t pitch);

    // Returns when everything asked of the GL is drawn.
    void Finish();

    // Last GL error as a code, 0 when none; clears it.
    uint32_t TakeError();

private:
    uint32_t CompileProgram(const char* vertexSource, const char* fragmentSource, bool retrievable, std::string& log);

    uint32_t vertexArray_ = 0;
    uint32_t vertexBuffer_ = 0;
    int32_t vertexCapacity_ = 0;
    std::u16string programFolder_;
};

}  // namespace plat
