// Vector sprites: their data as the writer makes it in each version, damaged data refused (or its
// bad parts left out) without reading past it, loading into a sprite, gradient colours, and frames
// drawn on the offscreen device: placement, clipping masks, gradient and bitmap fills, fringes and
// tiles, and the built-ins that refuse vector sprites.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <functional>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BatchRecorder.h"
#include "BuiltinCall.h"
#include "DsTestSupport.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteVector.h"
#include "GraphicsWorldFixture.h"
#include "ImageFixtures.h"
#include "OpenGL/StateManagerM.h"
#include "ScriptErrorCatcher.h"
#include "packwriter/VectorWriter.h"

namespace {

namespace vw = vector_writer;
// OneShape and Rect multiply by this so the tests can state sizes in pixels, and the reader
// divides it out of the bounds again: 10 pixels are written as 200 and read back as 10.
constexpr float kTwips = 20.0f;  // data units a pixel

// These words are for what goes into the data and for what VectorData_GradientColour returns.
// Pixels read from the screen use the opposite byte order, as kRed and its neighbours below do, so
// the two sets can't be compared directly.
constexpr uint32_t kRedWord = 0xFF0000FF;  // colour words: 0xAABBGGRR
constexpr uint32_t kGreenWord = 0xFF00FF00;
constexpr uint32_t kBlueWord = 0xFFFF0000;

// One frame of one item placing shape 0; the bounds cover the rectangle (in pixels).
vw::Data OneShape(vw::Shape shape, float width, float height) {
    // Bounds run min x, max x, min y, max y, not corner by corner. The frame takes a copy of them,
    // so a test that later changes d.bounds leaves the frame's own bounds as they were.
    vw::Data d;
    d.shapes.push_back(std::move(shape));
    d.bounds = {0, width * kTwips, 0, height * kTwips};
    vw::Frame frame;
    frame.bounds = d.bounds;
    frame.items.push_back(vw::Item{});
    d.frames.push_back(frame);
    return d;
}
// The id is what a fill's bitmapId refers to. A frame's item names its shape by position in the
// list instead, so a rectangle with id 7 is still placed by item shape 0.
vw::Shape Rect(int32_t id, uint32_t colour, float left, float top, float right, float bottom) {
    return vw::SolidRectangle(id, colour, left * kTwips, top * kTwips, right * kTwips, bottom * kTwips);
}

// A caller that passes no why still gives the reader a place to store its reason, the local one.
std::unique_ptr<VectorData> Read(const std::vector<uint8_t>& bytes, const char** why = nullptr) {
    const char* reason = nullptr;
    // An exact copy on the heap: a read past the end is caught by the sanitizer.
    std::vector<uint8_t> exact(bytes);
    // The copy dies when this returns, so the result must own everything it holds: a pointer kept
    // into the bytes would dangle in every test that looks at the data afterwards.
    return VectorData_Read(exact.data(), exact.size(), why != nullptr ? why : &reason);
}

// --- The data ------------------------------------------------------------------------------------

TEST(VectorData, EachVersionReadsItsListHeadersAndWhatFollowsStaysInStep) {
    // Each version adds to the list header: fill fringes are expected back from version 5 on and
    // line fringes from version 6. The loop fills in only what the version can carry.
    for (int32_t version : {4, 5, 6}) {
        vw::Shape shape = Rect(7, kRedWord, 0, 0, 10, 10);
        // A reference into shape, so all edits through it have to come before OneShape below takes
        // its copy.
        vw::List& list = shape.subShapes[0].lists[0];
        list.lineStyle = 0;
        shape.subShapes[0].lineColours = {kBlueWord};
        list.lineVertices = {0, 0, 200, 0, 200, 20};
        list.lineTriangles = {0, 1, 2};
        // A fringe edge is a pair of vertex indices and each vector is an x, y pair. The one edge
        // 0-1 needs vectors for vertices 0 and 1, hence four numbers.
        if (version >= 5) list.fillFringe = {0, 1}, list.fillFringeVectors = {0, -1, 0, -1};
        // The edge 1-2 names vertex 2, so three vectors are written although vertex 0 is on no
        // edge.
        if (version >= 6) list.lineFringe = {1, 2}, list.lineFringeVectors = {1, 0, 1, 0, 1, 0};
        vw::Data d = OneShape(shape, 10, 10);
        d.version = version;
        // The depth serves as a marker behind the shapes: a header word too many or too few taken
        // in any list would shift the reading, and 42 would not come back here.
        d.frames[0].items[0].depth = 42;
        const std::unique_ptr<VectorData> read = Read(vw::Write(d));
        ASSERT_NE(read, nullptr) << version;
        EXPECT_EQ(read->version, version);
        const VectorGeometry& g = read->shapes[0].subShapes[0].lists[0];
        // Four corners of two coordinates each; the sizes below count numbers in the flat arrays,
        // while the fringe sizes count edges.
        EXPECT_EQ(g.fillVertices.size(), 8u);
        EXPECT_EQ(g.fillTriangles, (std::vector<uint32_t>{0, 1, 2, 2, 3, 0})) << version;
        EXPECT_EQ(g.lineTriangles.size(), 3u) << version;
        EXPECT_EQ(g.fillFringe.size(), version >= 5 ? 1u : 0u) << version;
        EXPECT_EQ(g.lineFringe.size(), version >= 6 ? 1u : 0u) << version;
        // The item after the shapes still reads right: every header word was taken.
        ASSERT_EQ(read->timeline.frames.size(), 1u);
        EXPECT_EQ(read->timeline.frames[0].items[0].depth, 42) << version;
        EXPECT_FLOAT_EQ(read->timeline.bounds[1], 10.0f) << "bounds are kept in pixels";
    }
}

// Damaged data of every kind, written exactly as long as it is: each read stops at the data's end.
TEST(VectorData, CountsAndLengthsPastTheDataAreRefused) {
    // Holds one of each thing the cases damage: a solid and a gradient fill, a geometry list, a
    // frame and a 4 x 4 mask. The whole of it must load, which is checked before the prefixes are
    // tried.
    const auto base = [] {
        vw::Data d = OneShape(Rect(1, kRedWord, 0, 0, 4, 4), 4, 4);
        vw::Fill gradient;
        gradient.kind = 2;
        gradient.records = {{0, kRedWord}, {255, kBlueWord}};
        d.shapes[0].subShapes[0].fills.push_back(gradient);
        d.maskWidth = d.maskHeight = 4;
        d.masks.push_back(vw::EncodeMask(std::vector<uint8_t>(16, 1)));
        return d;
    };
    // The damage is done to a fresh base, so one row's change never reaches the next. The text is
    // a part of the reason the reader has to give; null marks the row whose bytes are cut short
    // instead, where only the refusal is checked.
    struct Case {
        const char* label;
        void (*damage)(vw::Data&);
        const char* why;
    } cases[] = {
        {"shape count", [](vw::Data& d) { d.shapeCount = 0x40000000; }, "shapes run past"},
        {"sub-shape count", [](vw::Data& d) { d.shapes[0].subShapeCount = 0x20000000; }, "sub-shapes run past"},
        {"vertex count", [](vw::Data& d) { d.shapes[0].subShapes[0].lists[0].fillVertexCount = 0x7FFFFFFF; },
         "geometry list runs past"},
        {"triangle count", [](vw::Data& d) { d.shapes[0].subShapes[0].lists[0].fillTriangleCount = 1000; },
         "geometry list runs past"},
        {"frame count", [](vw::Data& d) { d.frameCount = 0x10000000; }, "frames run past"},
        {"mask size", [](vw::Data& d) { d.maskWidth = 1 << 20, d.maskHeight = 1 << 20; }, "masks' size"},
        {"bitmap bytes", [](vw::Data& d) {
             // Put in front, the bitmap becomes shape 0 and the rectangle shape 1, so the count is
             // set to 2 to match the list.
             vw::Shape bitmap;
             bitmap.kind = 2;
             bitmap.image.assign(8, 0);
             d.shapes.insert(d.shapes.begin(), bitmap);
             d.shapeCount = 2;
         }, nullptr},
    };
    for (const Case& c : cases) {
        vw::Data d = base();
        c.damage(d);
        std::vector<uint8_t> bytes = vw::Write(d);
        if (c.why == nullptr) bytes.resize(bytes.size() - 60);  // cut inside the frames
        // Reset for each row, so that a reason left by the row before can't satisfy the check.
        const char* why = nullptr;
        EXPECT_EQ(Read(bytes, &why), nullptr) << c.label;
        if (c.why != nullptr) EXPECT_NE(std::string(why != nullptr ? why : "").find(c.why), std::string::npos) << c.label << ": " << why;
    }
    // Every prefix of whole data is refused, never read past.
    const std::vector<uint8_t> whole = vw::Write(base());
    // Without this the loop below would prove nothing, since data refused as a whole would have
    // its prefixes refused as well.
    ASSERT_NE(Read(whole), nullptr);
    for (size_t n = 0; n < whole.size(); ++n) EXPECT_EQ(Read(std::vector<uint8_t>(whole.begin(), whole.begin() + long(n))), nullptr) << n;
}

// Wrong references in data of the right length don't refuse the whole. A bad triangle or fringe
// edge is dropped from its list, while a fill or item stays in its place with -1 for the missing
// shape, so the positions of the others don't move.
TEST(VectorData, IndicesNamingWhatIsNotThereAreLeftOut) {
    vw::Data d = OneShape(Rect(1, kRedWord, 0, 0, 4, 4), 4, 4);
    vw::List& list = d.shapes[0].subShapes[0].lists[0];
    // The bad triangle is the middle one, which shows that reading goes on after it: 0, 1, 2 and
    // 2, 3, 0 are both kept.
    list.fillTriangles = {0, 1, 2, 0, 1, 4, 2, 3, 0};  // index 4 of 4 vertices
    // Two edges, 0-1 and 1-3. Vertex 3 exists, but the vectors below cover vertices 0 to 2 only,
    // so just the first edge survives.
    list.fillFringe = {0, 1, 1, 3};                      // vertex 3 has no fringe vector
    list.fillFringeVectors = {0, -1, 0, -1, 0, -1};
    vw::Fill bitmap;
    bitmap.kind = 3;
    bitmap.bitmapId = 99;  // no such bitmap shape
    // Rect already made fill 0, the solid one, so the bitmap fill is number 1.
    d.shapes[0].subShapes[0].fills.push_back(bitmap);
    vw::Item past;
    past.shape = 5;
    d.frames[0].items.push_back(past);
    const std::unique_ptr<VectorData> read = Read(vw::Write(d));
    ASSERT_NE(read, nullptr);
    const VectorGeometry& g = read->shapes[0].subShapes[0].lists[0];
    EXPECT_EQ(g.fillTriangles, (std::vector<uint32_t>{0, 1, 2, 2, 3, 0}));
    ASSERT_EQ(g.fillFringe.size(), 1u);
    EXPECT_EQ(g.fillFringe[0].b, 1u);
    EXPECT_EQ(read->shapes[0].subShapes[0].fills[1].bitmapShape, -1);
    EXPECT_EQ(read->timeline.frames[0].items[1].shape, -1) << "a shape position past the list";

    // Runs longer than the mask stop at its end; a short run list leaves the rest empty.
    EXPECT_EQ(VectorData_UnpackMask({0x80 | 127, 0x80 | 127}, 3, 2), std::vector<uint8_t>(6, 1));
    // The top bit of a run byte is the cell's value and the low seven bits are the length less
    // one. 0x01 is two empty cells and 0x81 two solid ones, which fill four of the six; 0xFF in
    // the line above would be 128 solid cells.
    EXPECT_EQ(VectorData_UnpackMask({0x01, 0x81}, 2, 3), (std::vector<uint8_t>{0, 0, 1, 1, 0, 0}));
}

TEST(VectorData, AListOfMoreThan65536VerticesKeepsTheFirst65536) {
    vw::Data d = OneShape(Rect(1, kRedWord, 0, 0, 4, 4), 4, 4);
    vw::List& list = d.shapes[0].subShapes[0].lists[0];
    // Two numbers a vertex make 65538 vertices, two more than are kept.
    list.fillVertices.assign(2 * 65538, 1.0f);
    // Index 65535 is the last vertex kept. 65536 exists in the written data but not in the kept
    // list, so the indices must be checked against the shortened count and the second triangle
    // goes.
    list.fillTriangles = {0, 1, 65535, 0, 1, 65536};
    const std::unique_ptr<VectorData> read = Read(vw::Write(d));
    ASSERT_NE(read, nullptr);
    const VectorGeometry& g = read->shapes[0].subShapes[0].lists[0];
    EXPECT_EQ(g.fillVertices.size(), 2u * 65536u);
    EXPECT_EQ(g.fillTriangles, (std::vector<uint32_t>{0, 1, 65535}));
}

// A value at or before the first record, or at or after the last, gives that record's colour
// exactly. In between, the two neighbours are weighted by 256 - e and e and each product is
// shifted down on its own, so two opaque colours can mix to an alpha of 254.
TEST(VectorData, GradientColoursMixTheRecordsAroundTheValue) {
    VectorFill two;
    two.records = {{0, kRedWord}, {255, kBlueWord}};
    VectorFill three;
    three.records = {{50, kRedWord}, {100, kGreenWord}, {200, kBlueWord}};
    // Ratios outside 0..255 in damaged data: the mix is still made without overflow.
    VectorFill far;
    // The distance 10 - (-2000000000) = 2000000010 still fits 32 bits, but times 256 it is
    // 512000002560, so the product has to be made in a wider type.
    far.records = {{-2000000000, kRedWord}, {255, kBlueWord}};
    struct Case {
        const VectorFill* fill;
        int32_t v;
        uint32_t colour;
    } cases[] = {
        // e = 128 * 256 / 255 = 128: red 255 x 128 >> 8, blue the same, alpha 127 + 127.
        {&two, 128, 0xFE7F007F},
        {&two, 0, kRedWord},
        {&two, -20, kRedWord},
        {&two, 255, kBlueWord},
        {&two, 900, kBlueWord},
        {&three, 10, kRedWord},
        {&three, 50, kRedWord},
        // Between 100 and 200 at 150: e = 128.
        {&three, 150, 0xFE7F7F00},
        // e = 2000000010 x 256 / 2000000255 = 255.
        {&far, 10, 0xFEFE0000},
    };
    for (const Case& c : cases) EXPECT_EQ(VectorData_GradientColour(*c.fill, c.v), c.colour) << c.v;
}

TEST(VectorData, LoadingSetsSizeBoxMasksAndCullRadiusFromTheTimeline) {
    vw::Data d = OneShape(Rect(1, kRedWord, 0, 0, 4, 4), 4, 4);
    // The box reaches left of and above the zero point, so the minimum, the maximum and the span
    // all differ: x runs from -2 to 6, a span of 8.
    d.bounds = {-2 * kTwips, 6 * kTwips, -1 * kTwips, 3 * kTwips};
    // Written before the mask is added, so plain and masked differ in nothing but the mask.
    const std::vector<uint8_t> plain = vw::Write(d);
    d.maskWidth = 4, d.maskHeight = 2;
    // Two rows of four cells: the left half of the first is solid and the right half of the
    // second.
    d.masks.push_back(vw::EncodeMask({1, 1, 0, 0, 0, 0, 1, 1}));
    const std::vector<uint8_t> masked = vw::Write(d);

    CSprite file;
    ASSERT_TRUE(file.LoadVector(masked.data(), masked.size(), 1, 1));
    EXPECT_EQ(file.kind, kSpriteKindVector);
    EXPECT_TRUE(file.precise) << "a file-loaded sprite with masks is precise";
    // With masks the size is the mask's, 4 x 2, while the collision box still comes from the
    // bounds.
    EXPECT_EQ(file.width, 4);
    EXPECT_EQ(file.height, 2);
    EXPECT_EQ((std::vector<int32_t>{file.bboxLeft, file.bboxTop, file.bboxRight, file.bboxBottom}),
              (std::vector<int32_t>{-2, -1, 6, 3}));
    // The corner (6, 3) from the origin (1, 1): sqrt(25 + 4) = 5.39, truncated.
    EXPECT_EQ(file.cullRadius, 5);
    EXPECT_EQ(file.frameCount, 1);
    ASSERT_TRUE(file.masksBuilt);
    // Placed at (0, 0), the origin (1, 1) puts the mask's top-left cell at (-1, -1).
    EXPECT_TRUE(file.CollisionPoint(0, 0, 0, 1, 1, 0, -1, -1)) << "the mask's solid top-left";
    // The cell is the point plus the origin: (1, -1) falls on column 2 of row 0, which is 0, and
    // (2, 0) on column 3 of row 1, which is 1.
    EXPECT_FALSE(file.CollisionPoint(0, 0, 0, 1, 1, 0, 1, -1)) << "its empty top-right";
    EXPECT_TRUE(file.CollisionPoint(0, 0, 0, 1, 1, 0, 2, 0)) << "the second row's solid right";

    CSprite noMasks;
    ASSERT_TRUE(noMasks.LoadVector(plain.data(), plain.size(), 0, 0));
    EXPECT_FALSE(noMasks.precise);
    // Without masks the size is the far edge of the bounds and not their span: 6 rather than 8
    // across, and 3 rather than 4 down.
    EXPECT_EQ(noMasks.width, 6) << "max x of the bounds";
    EXPECT_EQ(noMasks.height, 3);

    // A package sprite keeps its record's box unless it is precise.
    CSprite package;
    package.vectorFromPackage = true;
    package.precise = false;
    package.bboxLeft = 9, package.bboxRight = 10;
    // The data has a mask, yet for a package sprite that isn't precise the load only notes that it
    // is there: the mask stays unbuilt and the box set above stays 9 to 10.
    ASSERT_TRUE(package.LoadVector(masked.data(), masked.size(), 0, 0));
    EXPECT_FALSE(package.masksBuilt);
    EXPECT_EQ(package.bboxLeft, 9);
    EXPECT_TRUE(package.HasVectorMasks());
    package.SetPrecise(true);
    // SetPrecise is given no data, so it builds the masks from what the load left in the sprite.
    EXPECT_TRUE(package.masksBuilt);

    // No data at all is a plain failure, not a crash.
    EXPECT_FALSE(CSprite{}.LoadVector(nullptr, 0, 0, 0));
}

// --- Drawn on the device ---------------------------------------------------------------------------

std::string SpriteLine(const char* name, int x, int y, const vw::Data& d) {
    // One line of the world text that Open reads, with the vector data in hex. It ends in a
    // newline so that several can be joined with + for one world.
    return std::string("    sprite ") + name + " extended 1 origin " + std::to_string(x) + " " + std::to_string(y) +
           " vector " + vw::Hex(vw::Write(d)) + "\n";
}

// Each channel within tolerance: a fill's colour is the style times the drawing colour over 256, and
// blended by its own alpha, so full red draws as 253 or so.
::testing::AssertionResult Near(uint32_t got, uint32_t want, int tolerance = 4) {
    // Goes through the four bytes one at a time, since comparing whole words would let a small
    // difference in the top byte outweigh everything below it. The order of the channels doesn't
    // matter as long as both words share it.
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int((got >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance)
            return ::testing::AssertionFailure() << std::hex << got << " is not near " << want;
    }
    return ::testing::AssertionSuccess();
}
// Pixels as At returns them, red in the top byte and alpha in the lowest. The background of a
// cleared frame reads as kBlack.
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0x00FF00FF, kBlue = 0x0000FFFF, kBlack = 0x000000FF;

// Gives each test a 64 x 64 world made from sprite lines and an open frame cleared to opaque
// black. Open must succeed before anything is drawn, so tests assert on it.
class VectorSpriteDraw : public GraphicsWorldTest {
protected:
    bool Open(const std::string& sprites) {
        const std::string text = "GEN8\n version 15\n major 2\nend\nSTRG\nend\nSPRT\n" + sprites + "end\n";
        if (!OpenWorld(64, 64, text)) return false;
        BeginClearedFrame(0xFF000000u);
        // Without filtering a pixel takes the colour of a single texel, which lets the gradient
        // and bitmap tests name the exact texel they expect.
        GR_D3D_SetTextureInterpolation(false);
        return true;
    }
    void TearDown() override {
        // Undone in the reverse of Open: the filter first, then the frame, and the world last,
        // since the frame is drawn in it.
        GR_D3D_SetTextureInterpolation(true);
        EndDrawnFrame();
        GraphicsWorldTest::TearDown();
    }
    const CSprite* Sprite(const char* name) { return Sprite_Get(Sprite_Find(name)); }
    // Gives each row of a table a black screen, so a pixel left by an earlier row can't pass for a
    // later one's.
    void Redraw() {
        GR_Draw_Clear(0xFF000000u);
        ForgetScreen();
    }
};

TEST_F(VectorSpriteDraw, AShapeGoesWhereItsMatrixAndTheSpritesOriginScaleAndAngleSendIt) {
    vw::Data d = OneShape(Rect(1, kRedWord, 0, 0, 10, 10), 30, 20);
    // The matrix holds two rows of three, each ending in its shift: x' = x + 20 pixels and y' = y
    // + 10 pixels. The shifts are in data units like the vertices.
    d.frames[0].items[0].matrix = {1, 0, 20 * kTwips, 0, 1, 10 * kTwips};
    ASSERT_TRUE(Open(SpriteLine("sprSquare", 5, 5, d)));
    const CSprite* s = Sprite("sprSquare");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, kSpriteKindVector);
    // Less the origin, the square spans (15, 5)-(25, 15). Plain at (10, 10) it covers (25,
    // 15)-(35, 25); doubled, (40, 20)-(60, 40); turned at (32, 32), (37, 7)-(47, 17). The first
    // point of each row lies inside and the second just outside.
    struct Case {
        const char* label;
        float x, y, scale, angle;
        int inX, inY, outX, outY;
    } cases[] = {
        // The square spans (20, 10)-(30, 20) of the sprite, less the origin (5, 5).
        {"plain", 10, 10, 1, 0, 30, 20, 23, 20},
        {"scaled", 10, 10, 2, 0, 50, 30, 38, 30},
        // Turned 90 degrees: (x, y) -> (y, -x) about the origin.
        {"turned", 32, 32, 1, 90, 42, 12, 42, 20},
    };
    for (const Case& c : cases) {
        Redraw();
        SpriteDraw(s, 0, c.x, c.y, c.scale, c.scale, c.angle, 0xFFFFFF, 1.0f);
        EXPECT_TRUE(Near(At(c.inX, c.inY), kRed)) << c.label;
        // Compared exactly, unlike the inside point, because nothing may have been drawn there.
        EXPECT_EQ(At(c.outX, c.outY), kBlack) << c.label;
    }
}

TEST_F(VectorSpriteDraw, AClippingMaskShowsTheItemsItCoversOnlyInsideIt) {
    vw::Data d;
    // The mask shape is the left half of the screen, the red one all of it, and the blue square
    // straddles the mask's edge at x = 32.
    d.shapes = {Rect(1, kGreenWord, 0, 0, 32, 64), Rect(2, kRedWord, 0, 0, 64, 64), Rect(3, kBlueWord, 24, 24, 40, 40)};
    d.bounds = {0, 64 * kTwips, 0, 64 * kTwips};
    vw::Frame frame;
    vw::Item mask, under, over;
    // The mask sits at depth 1 and clips up to depth 5, so the item at depth 3 is cut to it and
    // the one at depth 7 isn't. The shape numbers are positions in the list, one less than the ids
    // given above.
    mask.shape = 0, mask.depth = 1, mask.clipDepth = 5;
    under.shape = 1, under.depth = 3;
    over.shape = 2, over.depth = 7;
    frame.items = {mask, under, over};
    d.frames.push_back(frame);
    ASSERT_TRUE(Open(SpriteLine("sprClip", 0, 0, d)));
    SpriteDraw(Sprite("sprClip"), 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f);
    EXPECT_TRUE(Near(At(10, 10), kRed)) << "item 2 inside the mask";
    EXPECT_TRUE(Near(At(10, 60), kRed));
    EXPECT_EQ(At(50, 10), kBlack) << "item 2 outside the mask";
    EXPECT_TRUE(Near(At(28, 30), kBlue)) << "item 3 is above the mask's depth";
    EXPECT_TRUE(Near(At(36, 30), kBlue)) << "item 3 outside the mask too";
    // Every state the frame changed is back.
    EXPECT_EQ(g_RenderStateCache.GetRenderState(kRsStencil), 0u);
    // The cache is global, so a state left changed would carry over into whatever is drawn next.
    EXPECT_EQ(g_RenderStateCache.GetRenderState(kRsColourWriteMask), 15u);
    EXPECT_EQ(g_RenderStateCache.GetRenderState(kRsDepthWrite), 1u);
    EXPECT_EQ(g_RenderStateCache.GetRenderState(kRsStencilCompare), 8u);
}

TEST_F(VectorSpriteDraw, GradientsFollowTheirTextures) {
    // The fill's matrix maps the 64-pixel square onto -16384..16384: texture coordinate x / 64.
    const auto gradient = [](int32_t form) {
        vw::Shape s = Rect(1, 0, 0, 0, 64, 64);
        vw::Fill& f = s.subShapes[0].fills[0];
        f.kind = 2;
        f.form = form;
        // The scale is 32768 / 1280 = 25.6 for each data unit: the left edge at 0 gives -16384,
        // the middle at 640 gives 0 and the right edge at 1280 gives 16384.
        f.matrix = {32768.0f / (64 * kTwips), 0, -16384, 0, 32768.0f / (64 * kTwips), -16384};
        f.records = {{0, kRedWord}, {255, kBlueWord}};
        return OneShape(s, 64, 64);
    };
    ASSERT_TRUE(Open(SpriteLine("sprLinear", 0, 0, gradient(0)) + SpriteLine("sprRadial", 0, 0, gradient(1))));
    // Taken before either gradient is drawn, to compare with after both.
    const uint32_t address = g_RenderStateCache.GetSamplerState(0, kSamplerAddressU);
    SpriteDraw(Sprite("sprLinear"), 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f);
    VectorFill records;
    records.records = {{0, kRedWord}, {255, kBlueWord}};
    // At x = 20 the value is 82: red comes to 255 x 174 >> 8 = 173 and blue to 255 x 82 >> 8 = 81.
    for (int x : {0, 20, 31, 40, 63}) {
        // Pixel centre (x + 0.5) / 64 of 256 texels, nearest.
        const uint32_t word = VectorData_GradientColour(records, 4 * x + 2);
        // Turns the colour word round into the screen's byte order. Alpha is set to 255 because
        // the frame under the gradient is opaque.
        const uint32_t rgba = (word & 0xFF) << 24 | ((word >> 8) & 0xFF) << 16 | ((word >> 16) & 0xFF) << 8 | 0xFF;
        EXPECT_TRUE(Near(At(x, 10), rgba)) << x;
    }
    Redraw();
    SpriteDraw(Sprite("sprRadial"), 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f);
    EXPECT_TRUE(Near(At(31, 31), kRed)) << "red at the centre";
    // The radius is half the square, 32 pixels, and the corner pixel lies about 44.5 from the
    // centre.
    EXPECT_TRUE(Near(At(0, 0), kBlue)) << "the last colour past the radius";
    EXPECT_EQ(g_RenderStateCache.GetSamplerState(0, kSamplerAddressU), address) << "the address mode is put back";
}

TEST_F(VectorSpriteDraw, BitmapFillsDrawTheirPixelsWrappedOrClamped) {
    // 16 x 16, left half red, right half blue: whole 8 x 8 JPEG blocks, so the colours come back.
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) rgb.insert(rgb.end(), {uint8_t(x < 8 ? 255 : 0), 0, uint8_t(x < 8 ? 0 : 255)});
    const image_fixtures::SharedTablesJpeg shared = image_fixtures::EncodeJpegSharedTables(16, 16, rgb);
    // The same image green with the right half's alpha 0, compressed.
    std::vector<uint8_t> green;
    for (int i = 0; i < 256; ++i) green.insert(green.end(), {0, 255, 0});
    std::vector<uint8_t> alpha(256);
    // The index counts row by row, so i % 16 is the column: the left eight are opaque and the
    // right eight clear.
    for (int i = 0; i < 256; ++i) alpha[size_t(i)] = (i % 16) < 8 ? 255 : 0;
    // compressBound gives the most the result could take; compress then puts the true length in
    // the same variable, and the resize below cuts the unused tail so it doesn't get into the
    // data.
    uLongf packedSize = compressBound(uLong(alpha.size()));
    std::vector<uint8_t> packed(packedSize);
    ASSERT_EQ(compress(packed.data(), &packedSize, alpha.data(), uLong(alpha.size())), Z_OK);
    packed.resize(packedSize);

    // A fill over the 64-pixel square showing the bitmap `repeat` times across and down.
    const auto bitmapSprite = [](vw::Shape bitmap, float repeat, uint32_t flags, const std::vector<uint8_t>& tables) {
        vw::Shape square = Rect(2, 0, 0, 0, 64, 64);
        vw::Fill& f = square.subShapes[0].fills[0];
        f.kind = 3;
        f.bitmapId = 1;
        f.flags = flags;
        // Texels for each data unit: 16 x 2 / 1280 = 0.025, so the far edge at 1280 lands on texel
        // 32, two widths of the bitmap.
        const float texels = float(bitmap.width) * repeat / (64 * kTwips);
        f.matrix = {texels, 0, 0, 0, float(bitmap.height) * repeat / (64 * kTwips), 0};
        // Matches the fill's bitmapId, which looks a shape up by id and not by position.
        bitmap.id = 1;
        vw::Data d = OneShape(bitmap, 64, 64);
        d.shapes.push_back(square);
        // OneShape made an item for shape 0, which is the bitmap here, so the item is pointed at
        // the square behind it.
        d.frames[0].items[0].shape = 1;
        d.jpegTables = tables;
        return d;
    };
    vw::Shape shared0;
    shared0.kind = 2, shared0.format = 0, shared0.width = 16, shared0.height = 16, shared0.image = shared.image;
    vw::Shape withAlpha;
    withAlpha.kind = 2, withAlpha.format = 2, withAlpha.width = 16, withAlpha.height = 16;
    withAlpha.image = image_fixtures::EncodeJpeg(16, 16, green);
    withAlpha.alpha = packed;
    // A 4 x 2 palette image: rows of 4 indices (already a multiple of 4); index 7 has no entry.
    vw::Shape palette;
    palette.kind = 2, palette.format = 5, palette.width = 4, palette.height = 2;
    // Rows are (0, 1, 0, 7) and (1, 1, 0, 0); the two palette entries below are four bytes each,
    // red and then blue.
    palette.image = {0, 1, 0, 7, 1, 1, 0, 0};
    palette.palette = {255, 0, 0, 255, 0, 0, 255, 255};
    ASSERT_TRUE(Open(SpriteLine("sprWrap", 0, 0, bitmapSprite(shared0, 2, 0, shared.tables)) +
                     SpriteLine("sprClamp", 0, 0, bitmapSprite(shared0, 2, 1, shared.tables)) +
                     SpriteLine("sprAlpha", 0, 0, bitmapSprite(withAlpha, 1, 0, {})) +
                     SpriteLine("sprPalette", 0, 0, bitmapSprite(palette, 1, 0, {}))));
    // In the first two sprites a texel is 2 pixels wide, so x = 36 is texel 18: wrapped it is 2,
    // red, and clamped it is 15, blue. A palette texel is 16 x 32 pixels, so (56, 8) is the index
    // without an entry and (8, 40) the first index of the second row, blue.
    struct Case {
        const char* sprite;
        int x, y;
        uint32_t colour;
    } cases[] = {
        {"sprWrap", 4, 4, kRed},     {"sprWrap", 20, 4, kBlue},  {"sprWrap", 36, 4, kRed},  {"sprWrap", 60, 4, kBlue},
        {"sprClamp", 4, 4, kRed},    {"sprClamp", 20, 4, kBlue}, {"sprClamp", 36, 4, kBlue}, {"sprClamp", 60, 60, kBlue},
        {"sprAlpha", 10, 10, kGreen}, {"sprAlpha", 50, 10, kBlack},
        {"sprPalette", 8, 8, kRed},  {"sprPalette", 24, 8, kBlue}, {"sprPalette", 56, 8, kBlack}, {"sprPalette", 8, 40, kBlue},
    };
    for (const Case& c : cases) {
        Redraw();
        const CSprite* s = Sprite(c.sprite);
        ASSERT_NE(s, nullptr) << c.sprite;
        SpriteDraw(s, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f);
        // The tolerance is wider than elsewhere because JPEG doesn't give colours back exactly.
        EXPECT_TRUE(Near(At(c.x, c.y), c.colour, 8)) << c.sprite << " at " << c.x << ", " << c.y;
    }
}

// The vertices a draw queues, read back from the recording device.
struct Queued {
    std::vector<std::pair<float, float>> points;
    int32_t stride = 0;
};
// Joins the vertices of all recorded draws in order and keeps the stride of the last one. When
// nothing was drawn the list is empty and the stride 0.
Queued Record(const std::function<void()>& draw) {
    BatchRecorder_Record(draw);
    Queued q;
    for (const RecordedDraw& d : g_RecordedDraws) {
        q.stride = d.stride;
        for (int32_t i = 0; i < d.count; ++i) {
            // Copied out bytewise, since the recorded bytes needn't be aligned for floats.
            float xy[2];
            // Colour vertices start with x, y; textured ones with u, v, colour.
            std::memcpy(xy, d.bytes.data() + size_t(i) * size_t(d.stride) + (d.stride == 16 ? 0 : 12), sizeof xy);
            q.points.push_back({xy[0], xy[1]});
        }
    }
    return q;
}

TEST_F(VectorSpriteDraw, FringesFollowTheSwitchAndAreAsWideAsTheLevelInPixels) {
    vw::Data d = OneShape(Rect(1, kRedWord, 0, 0, 10, 10), 10, 10);
    vw::List& list = d.shapes[0].subShapes[0].lists[0];
    list.fillFringe = {0, 1};  // the top edge, pushed up
    list.fillFringeVectors = {0, -1, 0, -1};
    ASSERT_TRUE(Open(SpriteLine("sprEdge", 0, 0, d)));
    const CSprite* s = Sprite("sprEdge");
    const auto draw = [&](float scale) { return Record([&] { SpriteDraw(s, 0, 10, 10, scale, scale, 0, 0xFFFFFF, 1.0f); }); };

    // The switch is set explicitly on both sides of the comparison, so the test doesn't depend on
    // what it was before.
    Builtin_Call("draw_enable_swf_aa", {OwnedValue(double(0))});
    Queued off = draw(1);
    EXPECT_EQ(off.points.size(), 6u) << "the two fill triangles only";
    EXPECT_EQ(off.stride, 16) << "solid fills are colour vertices";

    Builtin_Call("draw_enable_swf_aa", {OwnedValue(double(1))});
    // Levels are held to 0..1: 3 acts as 1 and -1 as 0. At scale 2 the level 0.5 still moves the
    // edge half a pixel, to 9.5 and not to 9.
    struct Case {
        double asked;
        float scale;
        float top;  // the outer edge's y: the top (10) less the level in pixels, whatever the scale
    } cases[] = {{1.0, 1, 9.0f}, {0.5, 1, 9.5f}, {0.5, 2, 9.5f}, {3.0, 1, 9.0f}, {-1.0, 1, 10.0f}};
    for (const Case& c : cases) {
        Builtin_Call("draw_set_swf_aa_level", {OwnedValue(double(c.asked))});
        const Queued on = draw(c.scale);
        // Six fill vertices, then two triangles for the one fringe edge. They are queued even at
        // level 0, where the fringe has no width. The fringe starts at index 6, so index 8 is the
        // first outer vertex.
        ASSERT_EQ(on.points.size(), 12u) << c.asked;
        // The fringe's first triangle: inner a, inner b, outer a.
        EXPECT_NEAR(on.points[8].second, c.top, 1e-4) << c.asked << " at scale " << c.scale;
        // The vector (0, -1) points straight up, so x doesn't move.
        EXPECT_NEAR(on.points[8].first, 10.0f, 1e-4);
    }
    // Leaves the switch off and the level at 1 rather than at the last row's -1.
    Builtin_Call("draw_enable_swf_aa", {OwnedValue(double(0))});
    Builtin_Call("draw_set_swf_aa_level", {OwnedValue(double(1))});
}

TEST_F(VectorSpriteDraw, TilesCoverTheAreaAndAScaleOfZeroDrawsNothing) {
    ASSERT_TRUE(Open(SpriteLine("sprTile", 0, 0, OneShape(Rect(1, kRedWord, 0, 0, 10, 10), 10, 10))));
    const CSprite* s = Sprite("sprTile");
    ASSERT_EQ(s->width, 10);
    const auto corners = [](const Queued& q) {
        std::vector<std::pair<float, float>> out;
        // Holds only while a tile is exactly two triangles, as this rectangle without fringes is.
        // Its first vertex is its top-left corner, so each entry is a tile's position.
        for (size_t i = 0; i < q.points.size(); i += 6) out.push_back(q.points[i]);  // each tile's first vertex
        return out;
    };
    // From x = 3 the first column starts at -7 (3 reduced into -10..0); ceil(64 / 10) + 1 = 8.
    const Queued both = Record([&] { s->DrawTiled(0, 3, 4, 1, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1); });
    const auto tiles = corners(both);
    // Eight columns by eight rows. y = 4 is reduced to -6 in the same way, and the last tile
    // starts at -7 + 70 = 63 and -6 + 70 = 64.
    ASSERT_EQ(tiles.size(), 64u);
    EXPECT_EQ(tiles.front(), (std::pair<float, float>{-7, -6}));
    EXPECT_EQ(tiles.back(), (std::pair<float, float>{63, 64}));
    const auto across = corners(Record([&] { s->DrawTiled(0, 3, 4, 1, 1, true, false, 0, 0, 64, 64, 0xFFFFFF, 1); }));
    ASSERT_EQ(across.size(), 8u);
    // The second column, at -7 + 10 = 3. With tiling down switched off, y stays 4 instead of being
    // reduced to -6.
    EXPECT_EQ(across[1], (std::pair<float, float>{3, 4})) << "one row, where it was asked for";
    // A zero scale in x alone is enough to draw nothing.
    EXPECT_TRUE(Record([&] { s->DrawTiled(0, 3, 4, 0, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1); }).points.empty());
}

// The built-ins that refuse vector sprites, each with its text and result.
TEST_F(VectorSpriteDraw, BuiltinsRefuseVectorSpritesWithTheirTexts) {
    ASSERT_TRUE(Open(SpriteLine("sprVec", 0, 0, OneShape(Rect(1, kRedWord, 0, 0, 10, 10), 10, 10))));
    const double sprite = Sprite_Find("sprVec");
    // The text must be reported exactly once, and the built-in must still return the given result:
    // -1 for the texture, 0 for the others.
    struct Case {
        const char* builtin;
        std::vector<double> args;
        const char* text;
        double result;
    } cases[] = {
        {"sprite_get_texture", {sprite, 0}, "sprite_get_texture: not supported for vector sprites", -1},
        {"draw_sprite_part", {sprite, 0, 0, 0, 4, 4, 0, 0}, "draw_sprite_part: not supported for vector sprites", 0},
        {"sprite_duplicate", {sprite}, "sprite_duplicate: not supported for vector sprites", 0},
        {"sprite_collision_mask", {sprite, 0, 0, 0, 0, 0, 0, 0, 0}, "sprite_collision_mask: not supported for vector sprites", 0},
        {"sprite_save", {sprite, 0}, "sprite_save: not supported for vector sprites", 0},
        {"sprite_set_precise", {sprite, 1}, "sprite_set_precise: can't set precise collision on vector sprite", 0},
    };
    for (const Case& c : cases) {
        // A new catcher for each row, so the count of one report isn't mixed with earlier rows.
        ScriptErrorCatcher errors;
        std::vector<OwnedValue> args;
        for (double a : c.args) args.push_back(OwnedValue(a));
        // The file name is text and can't stand in the table's list of numbers, so it is added
        // here as the third argument.
        if (std::string(c.builtin) == "sprite_save") args.push_back(OwnedValue("v.png"));
        const OwnedValue result = Builtin_Call(c.builtin, args);
        EXPECT_TRUE(errors.ReportedOnce(c.text)) << c.builtin << ": " << errors.Only();
        EXPECT_EQ(result.Real(), c.result) << c.builtin;
    }
    {
        ScriptErrorCatcher errors;
        Builtin_Call("sprite_set_precise", {OwnedValue(double(sprite)), OwnedValue(double(0))});
        EXPECT_TRUE(errors.Reports().empty()) << "clearing precise is allowed";
    }
    // Prefetching writes its refusal to the console and not as a script error, so the capture has
    // to be in place before the call. The id is 0 because the world has just this one sprite.
    ConsoleCapture output{OutputConsole};
    Builtin_Call("sprite_prefetch", {OwnedValue(double(sprite))});
    EXPECT_NE(output.console.text.find("sprite_prefetch: not supported for vector sprites (sprite id 0)"), std::string::npos)
        << output.console.text;
}

}  // namespace
