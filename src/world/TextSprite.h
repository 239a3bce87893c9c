// A line of world text (an end-of-run banner, a status line) that drifts with its velocity and
// fades out over the end of its life.
#pragma once

#include <cstdint>

#include "foundation/TString.h"
#include "world/Sprite.h"
#include "world/WorldFont.h"

class CTextSprite : public CGraphicObject {
public:
    CTString text;
    const WorldFont* font = nullptr;  // a glyph atlas of the renderer
    uint32_t colour = 0xFFFFFF;  // 0x00BBGGRR, as the text operations take it
    uint32_t outlineColour = 0;
    int32_t alignment = 1;  // 1 centred, 2 right-aligned, else left
    int32_t style = 2;      // 2 outlined, 1 drop shadow
    double fade = 600.0;    // ms at the end of life over which it fades
    double lift = 0.0;      // px it is drawn above its y

    CTextSprite();

    void Start(const WCHAR* startText, const WorldFont* startFont, double atX, double atY, double lifeMs,
               uint32_t startColour);
    // 0 (not drawn) .. 255.
    int32_t Opacity() const;

    void Update(double dt, World* world, Catalogue* level, const uint8_t* planeMask) override;
    void DrawSoftware(Surface* target, Surface* plane, int32_t viewX, int32_t viewY) override;
    void DrawQuads(const QuadTarget& target, int32_t viewX, int32_t viewY) override;
    double GetRadius() override { return 1.0; }

private:
    // Where and how strongly it is drawn this frame; false when nothing is drawn.
    bool DrawPlace(int32_t viewX, int32_t viewY, int32_t& atX, int32_t& atY, int32_t& opacity) const;
};
