// The skeleton runtime against hand-computed values: world transforms, timelines, tracks with
// looping, mixing and events, bounding polygons and the exact geometry; and its JSON and atlas
// readers refusing what is not a skeleton, each with a text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Animation/Runtime/AnimationState.h"
#include "Files/Animation/Runtime/Atlas.h"
#include "Files/Animation/Runtime/Skeleton.h"
#include "Files/Animation/Runtime/SkeletonBounds.h"
#include "Files/Animation/Runtime/SkeletonJson.h"
#include "Files/Animation/Runtime/SkeletonRuntime.h"
#include "SkeletonFixtures.h"

namespace {

using namespace skel;

// The runtime without the engine's hooks: pages get no texture and no file is read.
class SkeletonRuntime : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = Runtime_Hooks();
        Runtime_SetHooks(RuntimeHooks{});
        Runtime_SetYDown(false);
    }
    void TearDown() override { Runtime_SetHooks(m_saved); }

    // An atlas of one 16 x 16 page with regions "a" and "b", and data read from json on it.
    std::unique_ptr<SkeletonData> Read(const std::string& json) {
        std::string error;
        m_atlas = Atlas::FromText(kAtlas, std::strlen(kAtlas), "", &error);
        EXPECT_NE(m_atlas, nullptr) << error;
        SkeletonJson reader(m_atlas.get());
        std::unique_ptr<SkeletonData> data = reader.ReadSkeletonData(json.data(), json.size());
        EXPECT_NE(data, nullptr) << reader.Error();
        return data;
    }

    static constexpr char kAtlas[] = "page p.png 16 16\nregion a 0 0 8 8\nregion b 8 0 8 16\n";
    std::unique_ptr<Atlas> m_atlas;
    RuntimeHooks m_saved;
};

// Three bones: a root at (10, 20) turned 90 degrees and stretched 2 x 1, a child at (5, 0) turned
// -90 and stretched 1 x 3, a grandchild at (1, 2) scaled 0.5 x -1; the skeleton flipped in x at
// (100, 0). Worked by hand from the world-transform rule of Skeleton.h.
TEST_F(SkeletonRuntime, WorldTransformsOfAChainWithAFlippedRoot) {
    auto data = Read(R"({"bones": [
        {"name": "root", "x": 10, "y": 20, "rotation": 90, "scaleX": 2},
        {"name": "mid", "parent": "root", "x": 5, "rotation": -90, "scaleY": 3},
        {"name": "tip", "parent": "mid", "x": 1, "y": 2, "scaleX": 0.5, "scaleY": -1}]})");
    ASSERT_NE(data, nullptr);
    Skeleton skeleton(data.get());
    skeleton.x = 100;
    skeleton.flipX = true;
    skeleton.UpdateWorldTransform();
    const struct {
        float a, b, c, d, worldX, worldY, signX, signY;
    } expected[] = {
        {0, 1, 2, 0, 90, 20, -1, 1},
        {-1, 0, 0, 6, 90, 30, -1, 1},
        {-0.5f, 0, 0, -6, 89, 42, -1, -1},
    };
    for (size_t i = 0; i < 3; ++i) {
        const Bone& bone = skeleton.bones[i];
        const auto& e = expected[i];
        const float got[8] = {bone.a,      bone.b,      bone.c,          bone.d,
                              bone.worldX, bone.worldY, bone.worldSignX, bone.worldSignY};
        const float want[8] = {e.a, e.b, e.c, e.d, e.worldX, e.worldY, e.signX, e.signY};
        for (int k = 0; k < 8; ++k) EXPECT_NEAR(got[k], want[k], 1e-5f) << "bone " << i << " value " << k;
    }
    // The y-down mode flips the root vertically on top of the skeleton's own flips.
    Runtime_SetYDown(true);
    skeleton.UpdateWorldTransform();
    EXPECT_NEAR(skeleton.bones[0].worldY, -20, 1e-5f);
    EXPECT_NEAR(skeleton.bones[0].c, -2, 1e-5f);
    EXPECT_EQ(skeleton.bones[0].worldSignY, -1);
}

constexpr char kTimelines[] = R"({
  "bones": [{"name": "root"}, {"name": "b", "parent": "root", "x": 1, "y": 2, "rotation": 5, "scaleX": 2}],
  "slots": [{"name": "s", "bone": "b", "attachment": "a"}],
  "skins": [{"name": "default", "attachments": [{"slot": "s", "name": "a"}, {"slot": "s", "name": "b"}]}],
  "animations": [{"name": "all",
    "bones": [{"bone": "b",
      "rotate": [{"time": 0, "angle": 10}, {"time": 1, "angle": 50, "curve": "stepped"}, {"time": 2, "angle": 20}],
      "translate": [{"time": 0.5, "x": 2, "y": 4}, {"time": 1.5, "x": 4, "y": 0}],
      "scale": [{"time": 0, "x": 1, "y": 1, "curve": "stepped"}, {"time": 1, "x": 3, "y": 0.5}]}],
    "slots": [{"slot": "s",
      "color": [{"time": 0, "color": [1, 1, 1, 1]}, {"time": 1, "color": [0, 0.5, 1, 0]}],
      "attachment": [{"time": 0, "name": "a"}, {"time": 1, "name": null}, {"time": 2, "name": "b"}]}]}]
})";

// Each timeline kind at its keys, between them (linear and stepped), before its first key and
// after its last, applied over the setup pose.
TEST_F(SkeletonRuntime, TimelinesAtAndBetweenKeys) {
    auto data = Read(kTimelines);
    ASSERT_NE(data, nullptr);
    const Animation* all = data->FindAnimation("all");
    ASSERT_NE(all, nullptr);
    EXPECT_FLOAT_EQ(all->duration, 2.0f);
    Skeleton skeleton(data.get());
    const struct {
        float time;
        float rotation, x, y, scaleX, scaleY;
        Color color;
        const char* attachment;  // null: none
    } cases[] = {
        // Translate starts at 0.5: the setup position before it. Scale is stepped from 0 to 1.
        {0.0f, 15, 1, 2, 2, 1, {1, 1, 1, 1}, "a"},           {0.25f, 25, 1, 2, 2, 1, {0.75f, 0.875f, 1, 0.75f}, "a"},
        {0.5f, 35, 3, 6, 2, 1, {0.5f, 0.75f, 1, 0.5f}, "a"}, {1.0f, 55, 4, 4, 6, 0.5f, {0, 0.5f, 1, 0}, nullptr},
        {1.5f, 55, 5, 2, 6, 0.5f, {0, 0.5f, 1, 0}, nullptr},  // the rotation's stepped key holds
        {2.0f, 25, 5, 2, 6, 0.5f, {0, 0.5f, 1, 0}, "b"},     {3.0f, 25, 5, 2, 6, 0.5f, {0, 0.5f, 1, 0}, "b"},
    };
    for (const auto& c : cases) {
        skeleton.SetToSetupPose();
        all->Apply(skeleton, -1, c.time, false, nullptr, 1);
        const Bone& b = skeleton.bones[1];
        const Slot& s = skeleton.slots[0];
        EXPECT_NEAR(b.rotation, c.rotation, 1e-4f) << c.time;
        EXPECT_NEAR(b.x, c.x, 1e-5f) << c.time;
        EXPECT_NEAR(b.y, c.y, 1e-5f) << c.time;
        EXPECT_NEAR(b.scaleX, c.scaleX, 1e-5f) << c.time;
        EXPECT_NEAR(b.scaleY, c.scaleY, 1e-5f) << c.time;
        EXPECT_NEAR(s.color.r, c.color.r, 1e-5f) << c.time;
        EXPECT_NEAR(s.color.g, c.color.g, 1e-5f) << c.time;
        EXPECT_NEAR(s.color.a, c.color.a, 1e-5f) << c.time;
        EXPECT_EQ(s.attachment != nullptr ? s.attachment->name : "(none)",
                  c.attachment != nullptr ? c.attachment : "(none)")
            << c.time;
    }
    // Rotations go the short way between keys and to the pose: 170 to -170 passes 180.
    auto turn = Read(R"({"bones": [{"name": "root"}], "animations": [{"name": "t", "bones": [{"bone": "root",
        "rotate": [{"time": 0, "angle": 170}, {"time": 1, "angle": -170}]}]}]})");
    Skeleton turning(turn.get());
    turn->FindAnimation("t")->Apply(turning, -1, 0.5f, false, nullptr, 1);
    EXPECT_NEAR(std::fabs(turning.bones[0].rotation), 180.0f, 1e-4f);
}

// A looping track wraps past its end; one that does not loop holds its last pose.
TEST_F(SkeletonRuntime, TracksLoopPastTheirEnd) {
    auto data = Read(kTimelines);
    AnimationStateData mixes(data.get());
    Skeleton skeleton(data.get());
    for (bool loop : {true, false}) {
        AnimationState state(&mixes);
        ASSERT_NE(state.SetAnimationByName(0, "all", loop), nullptr);
        state.Update(2.5f);
        skeleton.SetToSetupPose();
        state.Apply(skeleton);
        EXPECT_NEAR(skeleton.bones[1].rotation, loop ? 35.0f : 25.0f, 1e-4f) << loop;
        EXPECT_FLOAT_EQ(state.GetCurrent(0)->time, 2.5f) << "the track keeps its own time";
    }
    AnimationState state(&mixes);
    // A step that is not a number leaves the pose alone rather than reading past the keys.
    state.SetAnimationByName(0, "all", false);
    state.Update(std::nanf(""));
    skeleton.SetToSetupPose();
    state.Apply(skeleton);
    EXPECT_FLOAT_EQ(skeleton.bones[1].rotation, 5.0f);
    state.ClearTrack(0);
    EXPECT_EQ(state.SetAnimationByName(0, "missing", true), nullptr);
    EXPECT_EQ(state.SetAnimationByName(kMaxTracks, "all", true), nullptr);
    EXPECT_EQ(state.SetAnimationByName(-1, "all", true), nullptr);
    EXPECT_EQ(state.GetCurrent(0), nullptr);
}

constexpr char kTwoPoses[] = R"({"bones": [{"name": "root"}], "animations": [
  {"name": "low", "bones": [{"bone": "root", "rotate": [{"time": 0, "angle": 10}]}]},
  {"name": "high", "bones": [{"bone": "root", "rotate": [{"time": 0, "angle": 50}]}]},
  {"name": "other", "bones": [{"bone": "root", "rotate": [{"time": 0, "angle": 90}]}]}]})";

// Over the mix time the old animation is applied in full and the new one with the elapsed
// fraction; at the end the old entry goes. A pair without its own mix takes the default.
TEST_F(SkeletonRuntime, MixesWeighTheNewAnimationByElapsedTime) {
    auto data = Read(kTwoPoses);
    AnimationStateData mixes(data.get());
    ASSERT_TRUE(mixes.SetMixByName("low", "high", 1.0f));
    EXPECT_FALSE(mixes.SetMixByName("low", "nowhere", 1.0f));
    mixes.defaultMix = 0.5f;
    AnimationState state(&mixes);
    Skeleton skeleton(data.get());
    state.SetAnimationByName(0, "low", true);
    state.Apply(skeleton);
    EXPECT_NEAR(skeleton.bones[0].rotation, 10, 1e-5f);
    state.SetAnimationByName(0, "high", true);
    for (auto [step, rotation] : {std::pair{0.25f, 20.0f}, {0.5f, 40.0f}, {0.5f, 50.0f}}) {
        state.Update(step);
        state.Apply(skeleton);
        EXPECT_NEAR(skeleton.bones[0].rotation, rotation, 1e-4f) << step;
    }
    EXPECT_EQ(state.GetCurrent(0)->previous, nullptr) << "a finished mix drops the old entry";
    // high -> other has no mix of its own: the default 0.5 s; half-way, 50 + (90 - 50) / 2.
    state.SetAnimationByName(0, "other", true);
    state.Update(0.25f);
    state.Apply(skeleton);
    EXPECT_NEAR(skeleton.bones[0].rotation, 70, 1e-4f);
}

struct Heard {
    std::vector<std::string> names;
    std::vector<int32_t> tracks;
};

// Events fire once when the track's time passes them, the one at 0 on the first apply, and across
// a loop's wrap both the keys before the end and those from the start.
TEST_F(SkeletonRuntime, EventsFireOnceWhenCrossed) {
    auto data = Read(R"({"bones": [{"name": "root"}], "animations": [{"name": "e", "events": [
        {"time": 0, "name": "start"}, {"time": 0.5, "name": "half", "int": 7, "float": 1.5, "string": "s"},
        {"time": 1, "name": "end"}]}]})");
    AnimationStateData mixes(data.get());
    AnimationState state(&mixes);
    Heard heard;
    state.userData = &heard;
    state.listener = [](AnimationState* s, int32_t track, const Event& event) {
        auto* h = static_cast<Heard*>(s->userData);
        h->names.push_back(event.data->name);
        h->tracks.push_back(track);
        if (event.data->name == "half") {
            EXPECT_EQ(event.data->intValue, 7);
            EXPECT_FLOAT_EQ(event.data->floatValue, 1.5f);
            EXPECT_EQ(event.data->stringValue, "s");
        }
    };
    Skeleton skeleton(data.get());
    state.SetAnimationByName(2, "e", true);
    const struct {
        float step;
        std::vector<std::string> fired;
    } steps[] = {
        {0.0f, {"start"}},        {0.0f, {}},
        {0.5f, {"half"}},         {0.25f, {}},
        {0.5f, {"end", "start"}}, {0.75f, {"half", "end", "start"}},
    };
    for (const auto& s : steps) {
        heard.names.clear();
        state.Update(s.step);
        state.Apply(skeleton);
        EXPECT_EQ(heard.names, s.fired) << "after " << state.GetCurrent(2)->time;
    }
    EXPECT_EQ(heard.tracks, std::vector<int32_t>(7, 2)) << "every event names the track it came from";
}

// A listener that sets or clears a track from an event sees the track unchanged for the rest of
// the apply; the change is made when the apply returns.
TEST_F(SkeletonRuntime, ListenerChangesWaitForTheApplyToReturn) {
    auto data = Read(R"({"bones": [{"name": "root"}], "animations": [
        {"name": "go", "bones": [{"bone": "root", "rotate": [{"time": 0, "angle": 10}]}], "events": [{"time": 0, "name": "switch"}]},
        {"name": "next", "bones": [{"bone": "root", "rotate": [{"time": 0, "angle": 20}]}]}]})");
    AnimationStateData mixes(data.get());
    AnimationState state(&mixes);
    struct Seen {
        const Animation* during = nullptr;
    } seen;
    state.userData = &seen;
    state.listener = [](AnimationState* s, int32_t, const Event&) {
        EXPECT_EQ(s->SetAnimationByName(0, "next", false), nullptr) << "no entry is made during the apply";
        s->ClearTrack(1);
        static_cast<Seen*>(s->userData)->during = s->GetCurrent(0)->animation;
    };
    Skeleton skeleton(data.get());
    state.SetAnimationByName(0, "go", false);
    state.SetAnimationByName(1, "next", false);
    state.Apply(skeleton);
    EXPECT_EQ(seen.during, data->FindAnimation("go"));
    EXPECT_NEAR(skeleton.bones[0].rotation, 20, 1e-5f) << "track 1 was still applied";
    ASSERT_NE(state.GetCurrent(0), nullptr);
    EXPECT_EQ(state.GetCurrent(0)->animation, data->FindAnimation("next"));
    EXPECT_EQ(state.GetCurrent(1), nullptr);
}

// A bounding box on a bone turned 90 degrees at (10, 0): the square's corners turn with it.
TEST_F(SkeletonRuntime, BoundingPolygonsArePosedWithTheSkeleton) {
    auto data = Read(R"({"bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10, "rotation": 90}],
        "slots": [{"name": "s", "bone": "arm", "attachment": "box"}, {"name": "t", "bone": "arm", "attachment": "a"}],
        "skins": [{"name": "default", "attachments": [
            {"slot": "s", "name": "box", "type": "boundingbox", "vertices": [0, 0, 2, 0, 2, 1, 0, 1]},
            {"slot": "t", "name": "a"}]}]})");
    Skeleton skeleton(data.get());
    skeleton.UpdateWorldTransform();
    SkeletonBounds bounds;
    bounds.Update(skeleton, true);
    ASSERT_EQ(bounds.Count(), 1) << "only bounding boxes become polygons";
    EXPECT_EQ(bounds.BoundingBox(0)->name, "box");
    const float expected[8] = {10, 0, 10, 2, 9, 2, 9, 0};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(bounds.GetPolygon(0).vertices[size_t(i)], expected[i], 1e-5f) << i;
    EXPECT_NEAR(bounds.minX, 9, 1e-5f);
    EXPECT_NEAR(bounds.maxX, 10, 1e-5f);
    EXPECT_NEAR(bounds.minY, 0, 1e-5f);
    EXPECT_NEAR(bounds.maxY, 2, 1e-5f);
    EXPECT_NE(bounds.ContainsPoint(9.5f, 1.0f), nullptr);
    EXPECT_EQ(bounds.ContainsPoint(11.0f, 1.0f), nullptr);
    EXPECT_NE(bounds.IntersectsSegment(0, 1, 20, 1), nullptr);
    // Without a bounding box shown there is nothing to hit.
    ASSERT_TRUE(skeleton.SetAttachment("s", nullptr));
    bounds.Update(skeleton, true);
    EXPECT_EQ(bounds.Count(), 0);
    EXPECT_EQ(bounds.ContainsPoint(9.5f, 1.0f), nullptr);
}

// A "U": the notch between its arms is outside. Points a float step off the slanted edge of a
// triangle land on the side they are on.
TEST_F(SkeletonRuntime, PointInConcavePolygonByTheEvenOddRule) {
    const Polygon u{{0, 0, 3, 0, 3, 3, 2, 3, 2, 1, 1, 1, 1, 3, 0, 3}};
    const struct {
        float x, y;
        bool inside;
    } cases[] = {
        {0.5f, 2, true}, {1.5f, 2, false}, {1.5f, 0.5f, true}, {2.5f, 2.5f, true},
        {4, 1, false},   {-1, 2, false},   {1.5f, 3, false},   {1.5f, 1.5f, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SkeletonBounds::PolygonContainsPoint(u, c.x, c.y), c.inside) << c.x << ", " << c.y;
    const Polygon slant{{0, 0, 0.7f, 0, 0, 0.3f}};
    // On the hypotenuse from (0.7, 0) to (0, 0.3): y = 0.3 - 0.3 / 0.7 x. Probe x = 0.35.
    const float onEdge = 0.3f - 0.3f / 0.7f * 0.35f;
    const float below = std::nextafter(onEdge, 0.0f) - 1e-7f, above = std::nextafter(onEdge, 1.0f) + 1e-7f;
    EXPECT_TRUE(SkeletonBounds::PolygonContainsPoint(slant, 0.35f, below));
    EXPECT_FALSE(SkeletonBounds::PolygonContainsPoint(slant, 0.35f, above));
}

// Segments against the square (0,0)-(2,2): touching a corner or running along an edge hits; a
// segment passing a float step above the corner, or wholly inside, does not.
TEST_F(SkeletonRuntime, SegmentsTouchingAVertexOrAnEdge) {
    const Polygon square{{0, 0, 2, 0, 2, 2, 0, 2}};
    const float justAbove = std::nextafter(1.0f, 2.0f);
    const struct {
        const char* what;
        float x1, y1, x2, y2;
        bool hit;
    } cases[] = {
        {"ends on a corner", 3, 3, 2, 2, true},
        {"passes through a corner", 1, 3, 3, 1, true},
        {"passes just beyond a corner", 1, 3, 3, justAbove, false},
        {"runs along an edge", 0.5f, 0, 1.5f, 0, true},
        {"overlaps an edge's end", -1, 2, 0, 2, true},
        {"runs beside an edge", 0, -1, 2, -1, false},
        {"crosses", -1, 1, 3, 1, true},
        {"lies inside", 0.5f, 0.5f, 1.5f, 1.5f, false},
        {"a point on an edge", 1, 0, 1, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SkeletonBounds::PolygonIntersectsSegment(square, c.x1, c.y1, c.x2, c.y2), c.hit) << c.what;
    // The orientation is exact: collinear points far apart in size, and a point one float step
    // off a line.
    EXPECT_EQ(Geometry_Orientation(0, 0, 1, 1, 3, 3), 0);
    EXPECT_EQ(Geometry_Orientation(0, 0, 1, 0, 0, std::nextafter(0.0f, 1.0f)), 1);
    EXPECT_EQ(Geometry_Orientation(1e30f, 1e30f, -1e30f, -1e30f, 1e-30f, 1e-30f), 0);
}

// Skins: the default skin answers what the current one lacks; changing skins swaps what is shown
// by name; a null attachment name empties a slot.
TEST_F(SkeletonRuntime, SkinsAndAttachments) {
    std::string error;
    m_atlas = Atlas::FromText(skeleton_fixtures::kHeroAtlas, std::strlen(skeleton_fixtures::kHeroAtlas), "", &error);
    ASSERT_NE(m_atlas, nullptr) << error;
    SkeletonJson reader(m_atlas.get());
    auto data = reader.ReadSkeletonData(skeleton_fixtures::kHeroJson, std::strlen(skeleton_fixtures::kHeroJson));
    ASSERT_NE(data, nullptr) << reader.Error();
    Skeleton skeleton(data.get());
    Slot& head = *skeleton.FindSlot("head");
    ASSERT_NE(head.attachment, nullptr);
    EXPECT_EQ(head.attachment, data->defaultSkin->GetAttachment(1, "head"));
    ASSERT_TRUE(skeleton.SetSkinByName("blue"));
    EXPECT_EQ(head.attachment, data->FindSkin("blue")->GetAttachment(1, "head"));
    EXPECT_EQ(static_cast<RegionAttachment*>(head.attachment)->path, "body");
    EXPECT_FALSE(skeleton.SetSkinByName("green"));
    EXPECT_EQ(skeleton.GetAttachment(0, "body"), data->defaultSkin->GetAttachment(0, "body"));
    EXPECT_FALSE(skeleton.SetAttachment("head", "nothing"));
    EXPECT_FALSE(skeleton.SetAttachment("neck", nullptr));
    EXPECT_TRUE(skeleton.SetAttachment("head", nullptr));
    EXPECT_EQ(head.attachment, nullptr);
    skeleton.SetSlotsToSetupPose();
    EXPECT_NE(head.attachment, nullptr);
    EXPECT_FLOAT_EQ(head.color.g, 0.0f) << "the setup colour";
}

// The region attachment's corners and texture coordinates: an 8 x 16 region drawn 4 x 8 at (1, 2)
// on a page of 16 x 16.
TEST_F(SkeletonRuntime, RegionCornersAndTextureCoordinates) {
    auto data = Read(R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "attachment": "b"}],
        "skins": [{"name": "default", "attachments": [{"slot": "s", "name": "b", "x": 1, "y": 2, "width": 4, "height": 8}]}]})");
    Skeleton skeleton(data.get());
    skeleton.x = 10;
    skeleton.UpdateWorldTransform();
    const auto* region = static_cast<const RegionAttachment*>(skeleton.slots[0].attachment);
    float world[8];
    region->ComputeWorldVertices(skeleton.bones[0], world);
    const float corners[8] = {9, -2, 9, 6, 13, 6, 13, -2};  // bottom-left, top-left, top-right, bottom-right
    const float uvs[8] = {0.5f, 1, 0.5f, 0, 1, 0, 1, 1};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(world[i], corners[i], 1e-5f) << i;
        EXPECT_FLOAT_EQ(region->uvs[i], uvs[i]) << i;
    }
    EXPECT_EQ(region->page, m_atlas->Pages()[0].get());
}

std::string Repeat(const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Texts that are not skeletons: each refused with a text saying why, and none of them crashes.
TEST_F(SkeletonRuntime, MalformedJsonIsRefusedWithAReason) {
    const std::string manyBones =
        R"({"bones": [{"name": "root"})" + Repeat(R"(, {"name": "x", "parent": "root"})", 1100) + "]}";
    const std::string deep = R"({"extra": )" + Repeat("[", 1100) + Repeat("]", 1100) + "}";
    const struct {
        std::string json;
        const char* error;
    } cases[] = {
        {R"({"bones": 3})", "\"bones\" is not an array"},
        {R"({"bones": [{"name": 5}]})", "bone 0: \"name\" is not a string"},
        {R"({"bones": [{"name": "r", "x": "1"}]})", "bone 0 (r): \"x\" is not a number"},
        {R"({"bones": [{"name": "r"}, {"name": "c"}]})", "bone 1 (c): it has no parent"},
        {R"({"bones": [{"name": "r"}, {"name": "c", "parent": "ghost"}]})",
         "its parent 'ghost' is not a bone listed before it"},
        {R"({"bones": [{"name": "r"}, {"name": "a", "parent": "b"}, {"name": "b", "parent": "a"}]})",
         "bone 1 (a): its parent 'b'"},
        {R"({"bones": [{"name": "r"}, {"name": "c", "parent": "c"}]})",
         "its parent 'c' is not a bone listed before it"},
        {R"({"bones": [{"name": "r", "parent": "r"}]})", "the root bone has a parent"},
        {R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "q"}]})",
         "slot 0 (s): its bone 'q' is not a bone"},
        {R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r", "color": [1, 1, 2, 1]}]})", "outside 0..1"},
        {R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}], "skins": [{"name": "default", "attachments": [
            {"slot": "s", "name": "m", "type": "mesh", "path": "a", "vertices": [0, 0, 1, 0, 0, 1], "uvs": [0, 0, 1, 0, 0, 1],
             "triangles": [0, 1, 3]}]}]})",
         "a triangle's vertex index is out of range"},
        {R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}], "skins": [{"name": "default", "attachments": [
            {"slot": "s", "name": "m", "type": "mesh", "path": "a", "vertices": [0, 0, 1, 0, 0, 1], "uvs": [0, 0],
             "triangles": [0, 1, 2]}]}]})",
         "\"uvs\" and \"vertices\" differ in length"},
        {R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}], "skins": [{"name": "default", "attachments": [
            {"slot": "s", "name": "h", "type": "boundingbox", "vertices": [0, 0, 1, 0]}]}]})",
         "\"vertices\" has too few points"},
        {R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}], "skins": [{"name": "default", "attachments": [
            {"slot": "s", "name": "nowhere"}]}]})",
         "region not found in atlas: nowhere"},
        {R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}], "skins": [{"name": "default", "attachments": [
            {"slot": "z", "name": "a"}]}]})",
         "its slot 'z' is not a slot"},
        {R"({"bones": [{"name": "r"}], "animations": [{"name": "a", "bones": [{"bone": "r", "rotate": [{"time": 1}, {"time": 0.5}]}]}]})",
         "its time goes back"},
        {R"({"bones": [{"name": "r"}], "animations": [{"name": "a", "bones": [{"bone": "q", "rotate": [{"time": 1}]}]}]})",
         "'q' is not a bone"},
        {R"({"bones": [{"name": "r"}], "animations": [{"name": "a", "events": [{"time": 0, "name": "e", "int": 1.5}]}]})",
         "\"int\" is not a 32-bit integer"},
        {R"({"bones": [{"name": "r", "rotation": 1e300}]})", "\"rotation\" is out of range"},
        {manyBones, "\"bones\" has more than 1024 entries"},
        {deep, "the JSON text is malformed"},
        {R"({"bones": [{"name": "r"})", "the JSON text ends inside a value"},
        {R"({"bones": []} x)", "goes on after its value"},
        {"[1, 2]", "the skeleton: is not an object"},
        {"", "the JSON text is empty"},
    };
    std::string error;
    auto atlas = Atlas::FromText(kAtlas, std::strlen(kAtlas), "", &error);
    for (const auto& c : cases) {
        SkeletonJson reader(atlas.get());
        EXPECT_EQ(reader.ReadSkeletonData(c.json.data(), c.json.size()), nullptr) << c.error;
        EXPECT_NE(reader.Error().find(c.error), std::string::npos)
            << "want: " << c.error << "\ngot: " << reader.Error();
    }
    // The length is what the reader reads: a text with no terminating zero, cut inside a value.
    const std::string whole = R"({"bones": [{"name": "root"}]})";
    SkeletonJson reader(atlas.get());
    EXPECT_NE(reader.ReadSkeletonData(whole.data(), whole.size()), nullptr) << reader.Error();
    EXPECT_EQ(reader.ReadSkeletonData(whole.data(), whole.size() - 2), nullptr);
    EXPECT_EQ(reader.Error(), "the JSON text ends inside a value");
}

TEST_F(SkeletonRuntime, MalformedAtlasesAreRefusedWithTheirLine) {
    static const char kZeroByte[] = "page p.png 16 16\nregion a\0 0 0 1 1\n";
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "the atlas has no page"},
        {"region a 0 0 1 1\n", "line 1: a region before any page"},
        {"page p.png 0 16\n", "line 1: a page's width and height are 1 to 16384"},
        {"page p.png 16\n", "'page' takes a name, a width and a height"},
        {"page p.png 16 16\nregion a 10 0 8 8\n", "line 2: the region does not lie on its page"},
        {"page p.png 16 16\nregion a x 0 8 8\n", "a region's rectangle is out of range"},
        {"page p.png 16 16\nregion a 0 0 8 8 sideways\n", "unknown region word 'sideways'"},
        {"page p.png 16 16\nregion a 0 0 8 8 offset 1\n", "unknown region word 'offset'"},
        {"texture t\n", "unknown statement 'texture'"},
        {Repeat("page p.png 1 1\n", 65), "line 65: too many pages"},
        {"page p.png 16 16\n" + std::string(2000, 'x'), "the line is too long"},
        {std::string(kZeroByte, sizeof kZeroByte - 1), "line 2: the line holds a zero byte"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(Atlas::FromText(c.text.data(), c.text.size(), "", &error), nullptr) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << "want: " << c.error << "\ngot: " << error;
    }
    // A rotated region: its drawn size is the packed one turned, its coordinates are the packed ones.
    std::string error;
    const char text[] = "page p.png 16 8\n\n# note\nregion r 4 0 8 4 rotate\n";
    auto atlas = Atlas::FromText(text, sizeof text - 1, "", &error);
    ASSERT_NE(atlas, nullptr) << error;
    const AtlasRegion& r = *atlas->FindRegion("r");
    EXPECT_EQ(r.width, 4);
    EXPECT_EQ(r.height, 8);
    EXPECT_TRUE(r.rotate);
    EXPECT_FLOAT_EQ(r.u, 0.25f);
    EXPECT_FLOAT_EQ(r.u2, 0.75f);
    EXPECT_FLOAT_EQ(r.v2, 0.5f);
    EXPECT_EQ(atlas->FindRegion("s"), nullptr);
}

}  // namespace
