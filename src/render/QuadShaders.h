// The GLSL of the quad renderer: one vertex stage and a fragment stage per shader kind.
#pragma once

extern const char* const kQuadVertexShader;
extern const char* const kColourFragmentShader;
extern const char* const kCoverageFragmentShader;
extern const char* const kBeamFragmentShader;
extern const char* const kPuffFragmentShader;
