// Per-pixel collision of sprite frames: the frame-against-frame test. The frame-against-shape
// tests are members of CSprite.
#pragma once
#include <cstdint>
#include <functional>

struct CSprite;
struct CBoundingBox;

// Where one instance's frame stands for a pixel test: the sprite, its frame index, the
// instance's inclusive bounding box in room pixels, its integer position, scales and angle
// (degrees).
struct MaskPlacement {
    const CSprite* sprite = nullptr;
    float frame = 0.0f;
    const CBoundingBox* box = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float angle = 0.0f;
};

// True when some room pixel inside both boxes is solid in both frames. A sprite without masks is
// solid over its whole frame.
bool PreciseCollision(const MaskPlacement& a, const MaskPlacement& b);

// Room pixels for shape tests of other kinds (skeleton bounds): take is asked, until it answers
// true, about each pixel of box that also lies in the rectangle ellipse and inside the ellipse
// inscribed in it (the rule of the sprite ellipse test) ...
bool Mask_AnyPixelInEllipse(const CBoundingBox& box, const CBoundingBox& ellipse,
                            const std::function<bool(int64_t, int64_t)>& take);
// ... or about each pixel of box that also lies in the placement's box and is solid in its frame
// (mapped as in PreciseCollision).
bool Mask_AnySolidPixel(const MaskPlacement& placed, const CBoundingBox& box,
                        const std::function<bool(int64_t, int64_t)>& take);
