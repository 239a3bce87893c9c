#include "render/QuadShaders.h"

// Pixel space with y downward onto clip space; texels onto 0..1.
const char* const kQuadVertexShader = R"(#version 330 core
in vec2 aPosition;
in vec2 aTexel;
in vec4 aColour;
uniform vec2 vScale;
uniform vec2 vTexel;
out vec2 uv;
out vec4 colour;
void main() {
    gl_Position = vec4(aPosition.x * vScale.x - 1.0, 1.0 - aPosition.y * vScale.y, 0.0, 1.0);
    uv = aTexel * vTexel;
    colour = aColour;
}
)";

const char* const kColourFragmentShader = R"(#version 330 core
in vec2 uv;
in vec4 colour;
uniform sampler2D t0;
out vec4 fragment;
void main() {
    fragment = texture(t0, uv) * colour;
}
)";

// Glyph atlases keep coverage in one channel.
const char* const kCoverageFragmentShader = R"(#version 330 core
in vec2 uv;
in vec4 colour;
uniform sampler2D t0;
out vec4 fragment;
void main() {
    fragment = vec4(colour.rgb, colour.a * texture(t0, uv).r);
}
)";

// u runs along the beam from ship (0) to drum (1), v across it.
const char* const kBeamFragmentShader = R"(#version 330 core
in vec2 uv;
in vec4 colour;
uniform float vTime;
out vec4 fragment;
void main() {
    float u = uv.x;
    float d = abs(2.0 * uv.y - 1.0);
    float t = vTime;
    float w = sin(34.0 * u - 7.0 * t) + 0.6 * sin(21.0 * u - 4.7 * t) + 0.3 * sin(55.0 * u - 11.3 * t);
    float core = clamp(1.0 - d * (1.0 + 0.18 * w), 0.0, 1.0);
    float hot = pow(core, 5.0);
    float glow = 0.55 * pow(core, 1.5);
    float pulse = 1.0 + 0.22 * w;
    float ends = smoothstep(0.0, 0.05, u) * smoothstep(0.0, 0.05, 1.0 - u);
    vec3 rgb = mix(colour.rgb, vec3(1.0), 0.7 * hot);
    fragment = vec4(rgb, clamp((hot + glow) * pulse, 0.0, 1.0) * ends * colour.a);
}
)";

// The same (1 - d^2)^2 falloff the software path gives puffs.
const char* const kPuffFragmentShader = R"(#version 330 core
in vec2 uv;
in vec4 colour;
out vec4 fragment;
void main() {
    vec2 p = 2.0 * uv - 1.0;
    float a = clamp(1.0 - dot(p, p), 0.0, 1.0);
    fragment = vec4(colour.rgb, colour.a * a * a);
}
)";

// The colour shader for runs whose colour is white all through: the same pixels, but a software GL
// then interpolates no colour across them (a fifth of a busy 1920 x 1080 frame's processor time).
const char* const kPlainFragmentShader = R"(#version 330 core
in vec2 uv;
uniform sampler2D t0;
out vec4 fragment;
void main() {
    fragment = texture(t0, uv);
}
)";

QuadShaderSources& ActiveQuadShaderSources() {
    static QuadShaderSources sources{kQuadVertexShader,
                                     {kColourFragmentShader, kCoverageFragmentShader, kBeamFragmentShader,
                                      kPuffFragmentShader, kPlainFragmentShader}};
    return sources;
}
