#include "render/QuadRenderer.h"

std::unique_ptr<QuadRenderer> CreateQuadRenderer(plat::Window& /*window*/) { return nullptr; }
