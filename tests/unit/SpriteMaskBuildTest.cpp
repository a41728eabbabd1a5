// Collision masks made from frame pixels and shapes, and the sprite's bounding box and its modes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "Files/Sprite/Sprite.h"

namespace {

// A w x h sprite made in code with the given frames of RGBA pixels.
CSprite MadeSprite(int32_t w, int32_t h, std::vector<std::vector<uint8_t>> frames) {
    CSprite s;
    s.width = w;
    s.height = h;
    // Counted before the move on the next line, which leaves frames without its elements.
    s.frameCount = static_cast<int32_t>(frames.size());
    s.bitmaps = std::move(frames);
    // Right and bottom edges are inclusive, so a frame 8 wide ends at 7.
    s.bboxRight = w - 1;
    s.bboxBottom = h - 1;
    return s;
}

// A transparent frame with the listed pixels given an alpha.
std::vector<uint8_t> Frame(int32_t w, int32_t h, std::initializer_list<std::array<int32_t, 3>> pixels) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w * h * 4), 0);
    // Each entry is x, y, alpha, and alpha is the last of the pixel's four bytes: (3, 2) in a
    // frame 8 wide sets byte (2 * 8 + 3) * 4 + 3 = 79. The colour bytes stay 0.
    for (const auto& p : pixels) rgba[static_cast<size_t>((p[1] * w + p[0]) * 4 + 3)] = static_cast<uint8_t>(p[2]);
    return rgba;
}

struct Box {
    int32_t l, t, r, b;
    bool operator==(const Box&) const = default;
};
Box BoxOf(const CSprite& s) { return {s.bboxLeft, s.bboxTop, s.bboxRight, s.bboxBottom}; }

// Masks hold one byte per pixel, row after row. Nothing is checked here, so the mask must have
// been built and x and y must lie inside the frame.
bool Solid(const CSprite& s, size_t mask, int32_t x, int32_t y) {
    return s.masks[mask][static_cast<size_t>(y * s.width + x)] != 0;
}

TEST(SpriteBoundingBox, ModesDecideTheBox) {
    // Opaque pixels only at (3, 2) and (5, 6) of an 8 x 8 frame.
    CSprite s = MadeSprite(8, 8, {Frame(8, 8, {{3, 2, 255}, {5, 6, 1}})});
    // A starting box that neither the full image nor the pixels would give, so each step below
    // shows whether the box was rewritten.
    s.bboxLeft = 1, s.bboxTop = 1, s.bboxRight = 2, s.bboxBottom = 2;

    s.SetBoundingBox(0, 0, 7, 7);  // automatic mode: ignored
    EXPECT_EQ(BoxOf(s), (Box{1, 1, 2, 2}));

    s.SetBoundingBoxMode(kBBoxFullImage);
    EXPECT_EQ(BoxOf(s), (Box{0, 0, 7, 7}));

    // The box spans the pixels of both corners, x 3 to 5 and y 2 to 6; alpha 1 at (5, 6) is enough
    // to count.
    s.SetBoundingBoxMode(kBBoxAutomatic);
    EXPECT_EQ(BoxOf(s), (Box{3, 2, 5, 6}));

    s.SetBoundingBoxMode(7);  // outside 0..2: ignored
    s.SetBoundingBoxMode(-1);
    EXPECT_EQ(s.bboxMode, kBBoxAutomatic);

    s.SetBoundingBoxMode(kBBoxManual);
    EXPECT_EQ(BoxOf(s), (Box{3, 2, 5, 6}));  // manual keeps what was there
    s.SetBoundingBox(-4, 0, 100, 2);         // stored as given
    EXPECT_EQ(BoxOf(s), (Box{-4, 0, 100, 2}));
}

TEST(SpriteBoundingBox, PackageSpriteInAutomaticModeKeepsItsRecordedBox) {
    CSprite s;
    s.width = s.height = 16;
    s.frameCount = 2;  // package frames: no pixels of its own
    // Set on the field, not through SetBoundingBoxMode, which would replace the box with the full
    // image before the switch being tested.
    s.bboxMode = kBBoxFullImage;
    s.bboxLeft = 2, s.bboxTop = 3, s.bboxRight = 9, s.bboxBottom = 10;
    s.SetBoundingBoxMode(kBBoxAutomatic);
    EXPECT_EQ(BoxOf(s), (Box{2, 3, 9, 10}));
}

TEST(SpriteCollisionMask, BoxByModeAndToleranceAgainstTheAlphaWord) {
    struct Case {
        const char* label;
        int32_t mode;
        Box given;
        int32_t tolerance;
        Box expected;
    };
    // The tolerance is compared with a whole pixel word that has alpha in its top byte. Alpha 1 is
    // 0x01000000, far above 200, while alpha 100 is 0x64000000, below 0x7F000000. With no pixel
    // left the box falls back to 0, 0, 0, 0, and the masks still count as built. Unlike
    // SetBoundingBox, the manual case is clamped: -5 becomes 0 and 500 becomes 31.
    const Case cases[] = {
        {"manual box clamped to the frame", kBBoxManual, {-5, 2, 500, 3}, 0, {0, 2, 31, 3}},
        {"full image", kBBoxFullImage, {9, 9, 9, 9}, 0, {0, 0, 31, 31}},
        {"automatic: alpha 1 passes tolerance 200", kBBoxAutomatic, {}, 200, {4, 5, 20, 21}},
        {"automatic: nothing above the tolerance", kBBoxAutomatic, {}, 0x7F000000, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Made anew for each case, because CollisionMask writes its box and masks into the sprite.
        CSprite s = MadeSprite(32, 32, {Frame(32, 32, {{4, 5, 1}, {20, 21, 100}})});
        s.CollisionMask(true, c.mode, c.given.l, c.given.t, c.given.r, c.given.b, kMaskRectangle, c.tolerance);
        EXPECT_EQ(BoxOf(s), c.expected) << c.label;
        EXPECT_TRUE(s.masksBuilt) << c.label;
    }

    // A precise mask follows the same comparison, so the alpha 1 pixel is solid at tolerance 200
    // too.
    CSprite precise = MadeSprite(32, 32, {Frame(32, 32, {{4, 5, 1}, {20, 21, 100}})});
    precise.CollisionMask(true, kBBoxAutomatic, 0, 0, 0, 0, kMaskPrecise, 200);
    EXPECT_TRUE(Solid(precise, 0, 4, 5));
    EXPECT_TRUE(Solid(precise, 0, 20, 21));
    EXPECT_FALSE(Solid(precise, 0, 5, 5));
}

TEST(SpriteCollisionMask, ShapesStayInsideTheBox) {
    for (int32_t kind : {kMaskRectangle, kMaskEllipse, kMaskDiamond}) {
        // The frame has no visible pixel, so what is solid comes from the shape alone.
        CSprite s = MadeSprite(16, 16, {Frame(16, 16, {})});
        s.CollisionMask(true, kBBoxManual, 2, 4, 12, 10, kind, 0);
        int32_t solid = 0;
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                if (Solid(s, 0, x, y)) {
                    ++solid;
                    EXPECT_TRUE(x >= 2 && x <= 12 && y >= 4 && y <= 10) << "kind " << kind << " at " << x << "," << y;
                }
        // The middle of the box: (2 + 12) / 2 = 7 and (4 + 10) / 2 = 7.
        EXPECT_TRUE(Solid(s, 0, 7, 7)) << "centre of kind " << kind;
        if (kind == kMaskRectangle) {
            // Both edges count: 12 - 2 + 1 = 11 columns and 10 - 4 + 1 = 7 rows.
            EXPECT_EQ(solid, 11 * 7);
        } else {
            EXPECT_FALSE(Solid(s, 0, 2, 4)) << "corner of kind " << kind;
        }
        if (kind == kMaskDiamond) {
            // This point tells a diamond from an ellipse. With half sizes 5 and 3 around (7, 7),
            // 3/5 + 2/3 is about 1.27, outside the diamond, while 0.36 + 0.44 = 0.80 lies within
            // the ellipse.
            EXPECT_FALSE(Solid(s, 0, 4, 5));
        }
    }
}

TEST(SpriteCollisionMask, JoinedMasksCarryTheFirstFrame) {
    const auto frames = [] {
        return std::vector<std::vector<uint8_t>>{Frame(4, 4, {{0, 0, 255}}), Frame(4, 4, {{3, 3, 255}})};
    };
    CSprite joined = MadeSprite(4, 4, frames());
    // With separate masks off, frame 1 has the pixel of frame 0 besides its own. It does not work
    // backwards: mask 0 stays without (3, 3).
    joined.CollisionMask(false, kBBoxFullImage, 0, 0, 0, 0, kMaskPrecise, 0);
    EXPECT_TRUE(Solid(joined, 1, 0, 0));
    EXPECT_TRUE(Solid(joined, 1, 3, 3));
    EXPECT_FALSE(Solid(joined, 0, 3, 3));
    EXPECT_FALSE(joined.separateMasks);

    // The same pixels with separate masks, where frame 1 keeps only its own.
    CSprite separate = MadeSprite(4, 4, frames());
    separate.CollisionMask(true, kBBoxFullImage, 0, 0, 0, 0, kMaskPrecise, 0);
    EXPECT_FALSE(Solid(separate, 1, 0, 0));
    EXPECT_TRUE(Solid(separate, 1, 3, 3));
}

TEST(SpriteCollisionMask, AutomaticModeTrimsTheSpritesOwnPageEntries) {
    CSprite s = MadeSprite(8, 8, {Frame(8, 8, {{2, 3, 255}, {4, 6, 255}}), Frame(8, 8, {})});
    s.ownEntries.assign(2, TexturePageEntry{});
    // Both entries start as the whole 8 x 8 frame at 0, 0, so an offset or smaller size read below
    // comes from the trimming.
    for (TexturePageEntry& e : s.ownEntries)
        for (TexturePageField f : {kTpeSourceWidth, kTpeSourceHeight, kTpeTargetWidth, kTpeTargetHeight}) e.Set(f, 8);
    s.CollisionMask(true, kBBoxAutomatic, 0, 0, 0, 0, kMaskPrecise, 0);
    // Frame 0 has pixels from (2, 3) to (4, 6): the offsets move by 2 and 3, the width becomes 4 -
    // 2 + 1 = 3 and the height 6 - 3 + 1 = 4.
    const TexturePageEntry& trimmed = s.ownEntries[0];
    EXPECT_EQ(trimmed.Get(kTpeSourceX), 2);
    EXPECT_EQ(trimmed.Get(kTpeSourceY), 3);
    EXPECT_EQ(trimmed.Get(kTpeTargetX), 2);
    EXPECT_EQ(trimmed.Get(kTpeSourceWidth), 3);
    EXPECT_EQ(trimmed.Get(kTpeTargetHeight), 4);
    EXPECT_EQ(s.ownEntries[1].Get(kTpeTargetWidth), 1);  // an empty frame draws one pixel
    EXPECT_EQ(s.ownEntries[1].Get(kTpeTargetHeight), 1);
}

TEST(SpriteCollisionMask, PackageAndVectorSpritesKeepTheirMasks) {
    static const uint8_t packed[2] = {0x80, 0x00};  // 2 x 2: only (0, 0) solid
    // Declared before the sprite that points to it, so it is destroyed after it.
    TexturePageEntry entry{};
    CSprite s;
    s.width = s.height = 2;
    s.frameCount = 1;
    s.pageEntries = {&entry};
    s.packedMasks = packed;
    s.packedMaskCount = 1;
    // Unpacked first, so that CollisionMask has built masks to free.
    s.UnpackMasks();
    // A full rectangle would make (1, 1) solid; finding it clear after the second unpacking shows
    // that the packed mask was kept.
    s.CollisionMask(true, kBBoxFullImage, 0, 0, 0, 0, kMaskRectangle, 0);
    EXPECT_FALSE(s.masksBuilt);  // freed; the packed masks come back on the next test
    s.UnpackMasks();
    EXPECT_TRUE(Solid(s, 0, 0, 0));
    EXPECT_FALSE(Solid(s, 0, 1, 1));

    CSprite vector;
    vector.kind = kSpriteKindVector;
    vector.width = vector.height = 2;
    vector.frameCount = 1;
    vector.CollisionMask(true, kBBoxFullImage, 0, 0, 0, 0, kMaskRectangle, 0);
    EXPECT_FALSE(vector.masksBuilt);
}

TEST(SpritePreciseMasks, OneMaskPerFrameOnlyWhenPreciseAndTransparent) {
    const auto frames = [] {
        return std::vector<std::vector<uint8_t>>{Frame(4, 4, {{1, 1, 1}}), Frame(4, 4, {{2, 2, 255}}),
                                                 Frame(4, 4, {})};
    };
    // Alpha 1 in frame 0 is enough for a solid pixel here as well.
    CSprite s = MadeSprite(4, 4, frames());
    s.transparent = true;
    s.SetPrecise(true);
    ASSERT_TRUE(s.masksBuilt);
    ASSERT_EQ(s.masks.size(), 3u);
    EXPECT_TRUE(Solid(s, 0, 1, 1));
    EXPECT_FALSE(Solid(s, 0, 2, 2));
    EXPECT_TRUE(Solid(s, 1, 2, 2));
    // A frame without visible pixels still gets a mask, all clear, so mask numbers match frame
    // numbers.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_FALSE(Solid(s, 2, x, y));

    s.SetPrecise(false);
    EXPECT_FALSE(s.masksBuilt);

    // The same frames again, so only the transparent flag can keep the masks from being built.
    CSprite opaque = MadeSprite(4, 4, frames());
    opaque.transparent = false;
    opaque.SetPrecise(true);
    EXPECT_FALSE(opaque.masksBuilt);
}

}  // namespace
