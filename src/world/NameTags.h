// The players' names at the start of a run with several players: a small dark box beside each
// ship, joined to it by a dotted leader, laid out afresh every frame so that the boxes follow
// the ships, stay in the view and keep clear of each other and of the local player's count-in.
// The boxes fade in, stay, fade out, and the object then deletes itself.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/TString.h"
#include "world/Sprite.h"
#include "world/WorldFont.h"

struct NameTag {
    CGraphicObject* sprite = nullptr;  // followed, not owned
    CTString name;
    uint32_t colour = 0;  // 0xRRGGBB
};

// Where one tag goes this frame, in view coordinates before the view offset.
struct NameTagPlacement {
    int32_t h = 1;  // +1 right of the ship, -1 left
    int32_t v = 1;  // +1 below, -1 above
    int32_t leaderX = 0;
    int32_t leaderY = 0;
    Rect box;
    Rect accent;
    Rect stem;  // empty when the box did not move
    int32_t textX = 0;
    int32_t textY = 0;
};

class CNameTags : public CGraphicObject {
public:
    std::vector<NameTag> tags;
    const WorldFont* font = nullptr;
    double showTime = 0.0;
    int32_t viewWidth = 0;
    int32_t viewHeight = 0;
    int32_t ownTag = -1;
    Rect reserved;  // around the own tag's ship

    CNameTags(const WorldFont* tagFont, double showMs, int32_t width, int32_t height);

    void AddTag(CGraphicObject* sprite, const WCHAR* name, uint32_t colour);

    void Update(double dt, World* world, Catalogue* level, const uint8_t* planeMask) override;
    void DrawSoftware(Surface* target, Surface* plane, int32_t viewX, int32_t viewY) override;
    void DrawQuads(const QuadTarget& target, int32_t viewX, int32_t viewY) override;
    double GetRadius() override { return 1.0; }

    // 0..255 at the frame being drawn.
    int32_t Opacity() const;
    // One placement per tag, in tag order.
    std::vector<NameTagPlacement> LayOut() const;

private:
    NameTagPlacement PlaceLabel(int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t h,
                                int32_t v) const;
    // Pushes the box of a tag along its v clear of the reserved rectangle and the earlier boxes.
    void PlaceLabels(int32_t tag, const std::vector<NameTagPlacement>& earlier, NameTagPlacement& placement,
                     int32_t& moved) const;

    // Leaders and stems, then boxes, bars and names, through a rectangle fill and a text draw.
    template <typename Fill, typename Text>
    void Draw(int32_t viewX, int32_t viewY, Fill fill, Text text) const;
};
