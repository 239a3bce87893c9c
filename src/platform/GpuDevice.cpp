/*
 * Wraps OpenGL 3.3 for 2D drawing: shader programs, textures, render targets, blending, triangle
 * lists and reading pixels back. Init comes first with a context current and makes the one vertex
 * array and buffer that DrawTriangles uses. BuildProgram takes a linked program from a file when a
 * program folder is set and the driver supports it, and otherwise compiles the sources and keeps
 * the result for next time. Textures, targets and programs go to the caller as plain GL names,
 * with 0 for failure. Most calls change the context's bindings and leave them changed, so the
 * order of calls matters.
 */
#include "platform/GpuDevice.h"

#include <epoxy/gl.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "platform/Crypto.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace plat {
namespace {

// The length GL reports counts the terminator, so that and any trailing line ends are cut off. The
// result is empty when the driver has nothing to say.
std::string ShaderLog(GLuint object, bool program) {
    GLint length = 0;
    if (program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    std::string log(size_t(length > 0 ? length : 0), '\0');
    if (length > 0) {
        if (program)
            glGetProgramInfoLog(object, length, nullptr, log.data());
        else
            glGetShaderInfoLog(object, length, nullptr, log.data());
    }
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return log;
}

GLuint CompileStage(GLenum stage, const char* source, std::string& log) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        log = ShaderLog(shader, false);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Our surfaces hold 0xAARRGGBB words: little-endian bytes B, G, R, A.
constexpr GLenum kPixelFormat = GL_BGRA;
// Read as one 32-bit word with blue in the lowest byte and alpha in the highest: 0x80FF0000 is red
// at about half alpha.
constexpr GLenum kPixelType = GL_UNSIGNED_INT_8_8_8_8_REV;

void SetUnpackPitch(int32_t width, int32_t pitch) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // GL wants the row length in pixels while pitch is in bytes, so pitch must be a multiple of 4:
    // width 500 with pitch 2048 gives 512. Zero tells GL that the rows are packed.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch == 0 || pitch == width * 4 ? 0 : pitch / 4);
}

// A kept program's file: a mark, the driver's binary format, the binary's size and hash, the binary.
constexpr char kKeptProgramMark[8] = {'F', 'Y', 'Q', 'P', 'R', 'O', 'G', '1'};
// 8 + 4 + 4 + 32 = 48 bytes: the mark at 0, the format at 8, the size at 12, the hash at 16 and
// the binary from 48. TakeKeptProgram and KeepProgram both use these offsets as plain numbers.
constexpr size_t kKeptProgramHead = sizeof kKeptProgramMark + 4 + 4 + crypto::kSha256Bytes;
constexpr uint64_t kMostKeptProgramBytes = 8u << 20;
// Counts for the whole process, across all devices.
std::atomic<uint64_t> g_ProgramsFromFiles{0};

std::string GlText(GLenum name) {
    const char* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? text : "";
}

// The file a program of these sources is kept in on this driver.
std::u16string KeptProgramPath(const std::u16string& folder, const char* vertexSource, const char* fragmentSource) {
    // A program binary is good only for the driver that made it, so the driver's texts are hashed
    // along with the sources. A new driver or a changed shader leads to another file name, and the
    // old file is simply not found.
    crypto::Sha256Stream hash;
    for (const std::string& part : {GlText(GL_VENDOR), GlText(GL_RENDERER), GlText(GL_VERSION),
                                    GlText(GL_SHADING_LANGUAGE_VERSION), std::string(vertexSource),
                                    std::string(fragmentSource)})
        hash.Update(part.data(), part.size() + 1);  // the terminator keeps the parts apart
    uint8_t digest[crypto::kSha256Bytes];
    // With an empty path BuildProgram compiles as usual and keeps nothing.
    if (!hash.Finish(digest)) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = "program-";
    for (uint8_t b : digest) {
        name += kHex[b >> 4];
        name += kHex[b & 15];
    }
    return folder + u"/" + Utf8ToUtf16(name + ".bin");
}

// The kept program, linked; 0 when there is none or it is not whole or the driver refuses it.
GLuint TakeKeptProgram(const std::u16string& path) {
    std::string bytes, message;
    if (!fs::Exists(path) || !fs::ReadFile(path, kMostKeptProgramBytes, bytes, message)) return 0;
    // The size test comes first: the mark, the header fields and the subtraction below all rely on
    // at least 48 bytes being there.
    if (bytes.size() < kKeptProgramHead || std::memcmp(bytes.data(), kKeptProgramMark, sizeof kKeptProgramMark) != 0)
        return 0;
    uint32_t format = 0, size = 0;
    std::memcpy(&format, bytes.data() + 8, 4);
    std::memcpy(&size, bytes.data() + 12, 4);
    // The binary must fill the rest of the file exactly, so a file cut short or with something
    // after it is not used.
    if (size == 0 || bytes.size() - kKeptProgramHead != size) return 0;
    const char* binary = bytes.data() + kKeptProgramHead;
    uint8_t digest[crypto::kSha256Bytes];
    // The hash is compared before the driver sees the binary, so a damaged file leads to a normal
    // compile.
    if (!crypto::Sha256(binary, size, digest) || std::memcmp(digest, bytes.data() + 16, sizeof digest) != 0) return 0;
    const GLuint program = glCreateProgram();
    glProgramBinary(program, format, binary, GLsizei(size));
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    // A format the driver does not know raises a GL error. It is cleared here so that a later
    // call's check does not take it for its own.
    while (glGetError() != GL_NO_ERROR) {
    }
    // The driver may refuse a binary that it made itself. BuildProgram then compiles the sources
    // and writes the file anew.
    if (!ok) {
        glDeleteProgram(program);
        return 0;
    }
    ++g_ProgramsFromFiles;
    return program;
}

// Best effort: a program that cannot be kept is compiled again next time.
void KeepProgram(GLuint program, const std::u16string& folder, const std::u16string& path) {
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    // No length means that the driver offers no binary for this program.
    if (length <= 0 || uint64_t(length) > kMostKeptProgramBytes) return;
    std::string bytes(kKeptProgramHead + size_t(length), '\0');
    GLenum format = 0;
    GLsizei written = 0;
    glGetProgramBinary(program, length, &written, &format, bytes.data() + kKeptProgramHead);
    if (glGetError() != GL_NO_ERROR || written != length) return;
    const uint32_t format32 = format, size32 = uint32_t(length);
    std::memcpy(bytes.data(), kKeptProgramMark, sizeof kKeptProgramMark);
    std::memcpy(bytes.data() + 8, &format32, 4);
    std::memcpy(bytes.data() + 12, &size32, 4);
    uint8_t digest[crypto::kSha256Bytes];
    if (!crypto::Sha256(bytes.data() + kKeptProgramHead, size32, digest)) return;
    std::memcpy(bytes.data() + 16, digest, sizeof digest);
    // The folder's parent is the player's cache folder, which may not exist yet either.
    const size_t slash = folder.find_last_of(u'/');
    // The slash > 0 test leaves out a folder directly under the root, whose parent would be an
    // empty path. The results of both calls are ignored, because a folder that is truly missing
    // shows up when the write fails.
    if (slash != std::u16string::npos && slash > 0) fs::CreateDir(folder.substr(0, slash));
    fs::CreateDir(folder);
    // A part file of this process's own: two games starting at once do not write into one file.
    const std::u16string part = path + u"." + Utf8ToUtf16(std::to_string(::getpid())) + u".part";
    std::string message;
    fs::WriteFileThrough(part, path, bytes, message);
}

// A texture bound, clamped, sampled nearest and with one level.
GLuint NewTexture() {
    // The new texture stays bound, and the callers rely on that when they give it its storage
    // straight afterwards.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // With a single level declared, the texture is complete without mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    return texture;
}

}  // namespace

// The context must still be current if Init succeeded. For a device that was never set up, or is
// already released, this makes no GL call.
GpuDevice::~GpuDevice() { Release(); }

bool GpuDevice::Init(int32_t vertexCapacity, std::string& error) {
    // Makes a second Init possible without leaking the first one's buffer and vertex array.
    Release();
    if (epoxy_gl_version() < 33) {
        error = "OpenGL 3.3 is not available on this context";
        return false;
    }
    glGenVertexArrays(1, &vertexArray_);
    glBindVertexArray(vertexArray_);
    glGenBuffers(1, &vertexBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    // No store yet: each draw gives the buffer one of its own size, so a store of the whole
    // capacity made here would only be zeroed by a software GL (milliseconds at start) and dropped.
    vertexCapacity_ = vertexCapacity;
    // The offsets below are bytes: two floats at 0, two at 8 and four at 16. Locations 0, 1 and 2
    // must agree with the names bound in CompileProgram.
    const GLsizei stride = kGpuVertexFloats * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(8));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(16));
    // Set once for the life of the context; no other method here turns these tests on. Clear
    // counts on the scissor test being off to reach the whole target.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
        error = "The vertex buffer cannot be made (GL error " + std::to_string(e) + ")";
        Release();
        return false;
    }
    return true;
}

// Frees only what Init made. Programs, textures and targets are not tracked, so the caller deletes
// those itself. Zeroing the names makes a repeated call harmless.
void GpuDevice::Release() {
    if (vertexBuffer_ != 0) glDeleteBuffers(1, &vertexBuffer_);
    if (vertexArray_ != 0) glDeleteVertexArrays(1, &vertexArray_);
    vertexBuffer_ = 0;
    vertexArray_ = 0;
    vertexCapacity_ = 0;
}

std::string GpuDevice::Describe() const {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return std::string(renderer ? renderer : "OpenGL") + ", " + (version ? version : "unknown version");
}

uint64_t GpuDevice::ProgramsTakenFromFiles() { return g_ProgramsFromFiles.load(); }

uint32_t GpuDevice::BuildProgram(const char* vertexSource, const char* fragmentSource, std::string& log) {
    // Stays 0 when no folder is set or the driver has no binary formats, and both then lead to a
    // plain compile.
    GLint formats = 0;
    if (!programFolder_.empty()) glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    const std::u16string kept = formats > 0 ? KeptProgramPath(programFolder_, vertexSource, fragmentSource) : u"";
    GLuint program = kept.empty() ? 0 : TakeKeptProgram(kept);
    if (program == 0) {
        program = CompileProgram(vertexSource, fragmentSource, !kept.empty(), log);
        if (program == 0) return 0;
        if (!kept.empty()) KeepProgram(program, programFolder_, kept);
    }
    // A uniform can be set only on the program in use. The sampler t0 is tied to unit 0, the unit
    // BindTexture binds to, and this is done for a program from a file as well. The program is
    // left in use.
    glUseProgram(program);
    const GLint sampler = glGetUniformLocation(program, "t0");
    if (sampler >= 0) glUniform1i(sampler, 0);
    return program;
}

// On failure log holds the text of the stage or link that failed, and the GL objects made so far
// are deleted.
uint32_t GpuDevice::CompileProgram(const char* vertexSource, const char* fragmentSource, bool retrievable,
                                   std::string& log) {
    const GLuint vs = CompileStage(GL_VERTEX_SHADER, vertexSource, log);
    if (vs == 0) return 0;
    const GLuint fs = CompileStage(GL_FRAGMENT_SHADER, fragmentSource, log);
    if (fs == 0) {
        glDeleteShader(vs);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    // Attribute locations and the retrievable hint take effect only at the link, so they must come
    // before it. A kept binary carries the locations inside it.
    glBindAttribLocation(program, 0, "aPosition");
    glBindAttribLocation(program, 1, "aTexel");
    glBindAttribLocation(program, 2, "aColour");
    if (retrievable) glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glLinkProgram(program);
    // The shaders are still attached, so GL only marks them here and frees them together with the
    // program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        log = ShaderLog(program, true);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

void GpuDevice::DeleteProgram(uint32_t program) {
    if (program != 0) glDeleteProgram(program);
}

// The uniforms are looked up by name at each call. GL ignores a set at location -1, so a program
// without vScale or vTexel can be used as well.
void GpuDevice::UseProgram(uint32_t program, const float scale[2], const float texel[2], float time) {
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "vScale"), scale[0], scale[1]);
    glUniform2f(glGetUniformLocation(program, "vTexel"), texel[0], texel[1]);
    const GLint t = glGetUniformLocation(program, "vTime");
    if (t >= 0) glUniform1f(t, time);
}

// Null pixels reserve the storage and leave its contents undefined, which is how CreateTarget uses
// it.
uint32_t GpuDevice::CreateTexture(int32_t width, int32_t height, const void* pixels, int32_t pitch) {
    if (width <= 0 || height <= 0) return 0;
    const GLuint texture = NewTexture();
    SetUnpackPitch(width, pitch);
    // Old errors are drained so that the check after the upload speaks for this upload alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, kPixelFormat, kPixelType, pixels);
    // The row length belongs to the context and not to the texture. Left set, it would skew the
    // next upload that expects packed rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &texture);
        return 0;
    }
    return texture;
}

// Replaces the area from the texture's first row and column on. An area larger than the texture is
// a GL error, changes nothing and gives false.
bool GpuDevice::UpdateTexture(uint32_t texture, int32_t width, int32_t height, const void* pixels, int32_t pitch) {
    if (texture == 0 || width <= 0 || height <= 0) return false;
    glBindTexture(GL_TEXTURE_2D, texture);
    SetUnpackPitch(width, pitch);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, kPixelFormat, kPixelType, pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return glGetError() == GL_NO_ERROR;
}

// One byte a texel, which a shader sees in the red channel. The contents are undefined until
// UpdateTexture8 fills them.
uint32_t GpuDevice::CreateTexture8(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    const GLuint texture = NewTexture();
    while (glGetError() != GL_NO_ERROR) {
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &texture);
        return 0;
    }
    return texture;
}

// Replaces height rows from row y on, starting at the left edge, so a caller can send just the
// rows that changed.
bool GpuDevice::UpdateTexture8(uint32_t texture, int32_t y, int32_t width, int32_t height, const void* bytes) {
    if (texture == 0 || width <= 0 || height <= 0 || bytes == nullptr) return false;
    glBindTexture(GL_TEXTURE_2D, texture);
    // Rows of any width are packed tight.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // With the usual alignment of 4, rows 13 bytes wide would be read as if they were 16 apart.
    // The alignment is put back to 4 after the upload.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, width, height, GL_RED, GL_UNSIGNED_BYTE, bytes);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return glGetError() == GL_NO_ERROR;
}

void GpuDevice::DeleteTexture(uint32_t texture) {
    if (texture == 0) return;
    glDeleteTextures(1, &texture);
}

void GpuDevice::BindTexture(uint32_t texture, bool linear) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The filter is stored in the texture, so it is set at each bind: one texture can be drawn
    // sharp once and smooth the next time.
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

uint32_t GpuDevice::CreateTarget(int32_t width, int32_t height, uint32_t& colourTexture) {
    colourTexture = CreateTexture(width, height, nullptr, 0);
    if (colourTexture == 0) return 0;
    GLuint target = 0;
    glGenFramebuffers(1, &target);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colourTexture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // Whatever target was bound before is not restored: the default framebuffer is bound on
    // return, and the caller binds its target again before drawing.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        DeleteTarget(target, colourTexture);
        colourTexture = 0;
        return 0;
    }
    return target;
}

// Either name may be 0, which lets CreateTarget clean up through here as well.
void GpuDevice::DeleteTarget(uint32_t target, uint32_t colourTexture) {
    if (target != 0) glDeleteFramebuffers(1, &target);
    DeleteTexture(colourTexture);
}

void GpuDevice::BindTarget(uint32_t target, int32_t width, int32_t height) {
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    // The viewport is context state and does not follow the framebuffer, so the two are set
    // together.
    glViewport(0, 0, width, height);
}

void GpuDevice::Clear(float r, float g, float b, float a) {
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

void GpuDevice::SetBlend(GpuBlend blend) {
    switch (blend) {
        case GpuBlend::Opaque:
            glDisable(GL_BLEND);
            break;
        case GpuBlend::Alpha:
            glEnable(GL_BLEND);
            glBlendEquation(GL_FUNC_ADD);
            // Colour is mixed by the source alpha, while the target's alpha is replaced by the
            // source's: 200 at alpha 0.25 over 100 gives 50 + 75 = 125.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
            break;
        case GpuBlend::Additive:
            glEnable(GL_BLEND);
            glBlendEquation(GL_FUNC_ADD);
            // The target's colour is kept in full: 200 at alpha 0.25 over 100 gives 50 + 100 =
            // 150. Sums above full brightness are capped by the 8-bit target.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_ZERO);
            break;
    }
}

void GpuDevice::DrawTriangles(const float* vertices, int32_t count) {
    if (count <= 0 || vertexArray_ == 0) return;
    // Vertices past the capacity given to Init are dropped without an error, so a larger batch has
    // to be split by the caller.
    if (count > vertexCapacity_) count = vertexCapacity_;
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    // A new store of just this draw's size: no wait on the last draw, and nothing more to clear
    // (a software GL zeroes every store it makes).
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count) * kGpuVertexFloats * sizeof(float), vertices, GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, count);
}

void GpuDevice::Blit(uint32_t from, int32_t fromWidth, int32_t fromHeight, uint32_t to, int32_t toWidth,
                     int32_t toHeight, bool linear, bool flipY) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    // Swapping the two ends of the destination makes GL mirror the picture vertically. The whole
    // source is stretched over the whole destination either way.
    const GLint y0 = flipY ? toHeight : 0;
    const GLint y1 = flipY ? 0 : toHeight;
    glBlitFramebuffer(0, 0, fromWidth, fromHeight, 0, y0, toWidth, y1, GL_COLOR_BUFFER_BIT,
                      linear ? GL_LINEAR : GL_NEAREST);
    // Leaves the destination bound for reading and drawing but the viewport as it was, so
    // BindTarget is needed before drawing there.
    glBindFramebuffer(GL_FRAMEBUFFER, to);
}

bool GpuDevice::ReadTarget(uint32_t target, int32_t targetHeight, int32_t width, int32_t height, void* pixels,
                           int32_t pitch) {
    if (width <= 0 || height <= 0 || height > targetHeight || pixels == nullptr) return false;
    if (pitch == 0) pitch = width * 4;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    std::vector<uint8_t> rows(size_t(width) * 4u * size_t(height));
    // Reads the top rows of the target, as GL counts rows from the bottom: for 100 rows of a
    // 600-row target it starts at 500. Row 599 comes last in the buffer and is copied to the
    // caller's first row.
    glReadPixels(0, targetHeight - height, width, height, kPixelFormat, kPixelType, rows.data());
    // GL's first row is the bottom one.
    auto* out = static_cast<uint8_t*>(pixels);
    // Only the pixels are written. With a wider pitch the bytes between the caller's rows stay
    // untouched.
    const size_t rowBytes = size_t(width) * 4u;
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(out + size_t(y) * size_t(pitch), rows.data() + size_t(height - 1 - y) * rowBytes, rowBytes);
    return glGetError() == GL_NO_ERROR;
}

void GpuDevice::Finish() { glFinish(); }

// Returns the oldest pending error and drops the others, so that the next check starts from
// nothing.
uint32_t GpuDevice::TakeError() {
    const GLenum e = glGetError();
    while (glGetError() != GL_NO_ERROR) {
    }
    return e;
}

}  // namespace plat
