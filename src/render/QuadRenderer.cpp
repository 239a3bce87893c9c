/*
 * Keeps what both back ends share: the batch whose runs return to its own renderer, the pass and
 * the sizes.
 */
#include "render/QuadRenderer.h"

#include <algorithm>

int32_t RendererKind = 1;
char AdapterText[192] = {};

QuadRenderer::QuadRenderer() : batch_(this) {}

QuadRenderer::~QuadRenderer() = default;

void QuadRenderer::StartPass(bool screenPass) {
    screenPass_ = screenPass;
    batch_.Reset();
    batch_.SetSpaceScale(screenPass ? 1.0f : 2.0f);
}

// View 640 x 480 with present 0 x 0 gives present 640 x 480, canvas 1280 x 960.
void QuadRenderer::SetSizes(int32_t viewWidth, int32_t viewHeight, int32_t presentWidth, int32_t presentHeight) {
    viewWidth = std::max(viewWidth, 1);
    viewHeight = std::max(viewHeight, 1);
    presentWidth_ = presentWidth < 1 ? viewWidth : presentWidth;
    presentHeight_ = presentHeight < 1 ? viewHeight : presentHeight;
    canvasWidth_ = 2 * viewWidth;
    canvasHeight_ = 2 * viewHeight;
}
