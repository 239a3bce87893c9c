// What the view host asks of a screen drawn over the game (the pause menu, the HUD): the front
// end implements it above this layer.
#pragma once

#include <cstdint>

#include "world/QuadBatch.h"
#include "world/Surface.h"

class IUIOverlay {
public:
    virtual ~IUIOverlay() = default;
    // How far the camera moves to make room for the overlay, in layout units.
    virtual int32_t CameraShiftX() const { return 0; }
    virtual int32_t CameraShiftY() const { return 0; }
    // The front end's layout scale for a view of this size (layout units to pixels).
    virtual double LayoutScale(int32_t /*viewWidth*/, int32_t /*viewHeight*/) const { return 1.0; }
    // 0xAARRGGBB laid over the game before the overlay draws; alpha 0 for none.
    virtual uint32_t Tint() const { return 0; }
    virtual void DrawCanvas(Surface& surface, const Rect& rect, int32_t sourceLeft, int32_t sourceTop) = 0;
    virtual void DrawQuads(const QuadTarget& target, const Rect& rect) = 0;
};
