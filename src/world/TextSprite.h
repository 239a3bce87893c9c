// A line of world text (a score, a notice) that drifts with its velocity and fades out.
#pragma once

#include <cstdint>

#include "foundation/TString.h"
#include "world/Sprite.h"

class FontAtlas;

class CTextSprite : public CGraphicObject {
public:
    CTString text;
    const FontAtlas* face = nullptr;
    uint32_t colour = 0xFFFFFF;
    int32_t centred = 1;
    int32_t outlined = 1;
    double fade = 600.0;

    CTextSprite();

    void Start(const WCHAR* startText, const FontAtlas* startFace, double atX, double atY, int32_t lifeMs,
               uint32_t startColour);

    void Update(double dt, World* world, Catalogue* level, const uint8_t* planeMask) override;
    void DrawSoftware(Surface*, Surface*, int32_t, int32_t) override {}
    void DrawQuads(const QuadTarget&, int32_t, int32_t) override {}
    double GetRadius() override { return 1.0; }
};
