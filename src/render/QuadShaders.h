// The GLSL of the quad renderer: one vertex stage and a fragment stage per shader kind.
#pragma once

extern const char* const kQuadVertexShader;
extern const char* const kColourFragmentShader;
extern const char* const kCoverageFragmentShader;
extern const char* const kBeamFragmentShader;
extern const char* const kPuffFragmentShader;
extern const char* const kPlainFragmentShader;

// The sources the renderer compiles, the ones above unless a test points one at a text that does
// not compile (to see the game fall back to the software renderer).
struct QuadShaderSources {
    const char* vertex;
    const char* fragments[5];  // colour, coverage, beam, puff, plain
};
QuadShaderSources& ActiveQuadShaderSources();
