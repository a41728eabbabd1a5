// Skeleton instances on the hero fixture without a graphics device: frames turned into runtime
// time at the skeleton frame rate, the loop wrap counted forwards, unchanged poses applying
// nothing, flips with the root posed at the scales' magnitude, attachments set and cleared,
// attachments made from sprite frames, bones through maps, missing animations reported, and a
// copy showing what its source shows.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Animation/Runtime/AnimationState.h"
#include "Files/Animation/Runtime/Atlas.h"
#include "Files/Animation/Runtime/Skeleton.h"
#include "Files/Animation/Runtime/SkeletonJson.h"
#include "Files/Animation/Runtime/SkeletonRuntime.h"
#include "Files/Animation/SkeletonInstance.h"
#include "Files/Context/FrameTimer.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Common.h"
#include "Files/Support/DsMap.h"
#include "Files/Variable/RValueString.h"
#include "LineCatcher.h"
#include "SkeletonFixtures.h"

namespace {

namespace sf = skeleton_fixtures;

// The hero's data at 60 frames per second (a newer-format game whose frame timer runs at 60).
class SkeletonInstances : public ::testing::Test {
protected:
    // Every global this fixture touches is saved before the first ASSERT. A fatal failure here
    // skips the test body but still runs TearDown, which then restores real values.
    void SetUp() override {
        m_savedHooks = skel::Runtime_Hooks();
        skel::Runtime_SetHooks(skel::RuntimeHooks{});
        // Posed as authored, y upwards, whatever drawing earlier left switched on.
        m_savedYDown = skel::Runtime_YDown();
        // The pose tests compare positions and rotations as authored. The flag is global to the
        // runtime, so a value left by another test would change what they see.
        skel::Runtime_SetYDown(false);
        m_savedVersion2 = g_GameHeader.isVersion2;
        g_GameHeader.isVersion2 = true;
        g_GameFrameTimer.SetFPS(60);
        std::string error;
        m_atlas = skel::Atlas::FromText(sf::kHeroAtlas, std::strlen(sf::kHeroAtlas), "", &error);
        ASSERT_NE(m_atlas, nullptr) << error;
        // The reader resolves attachments through the atlas, so the atlas has to be parsed first.
        skel::SkeletonJson reader(m_atlas.get());
        m_data = reader.ReadSkeletonData(sf::kHeroJson, std::strlen(sf::kHeroJson));
        ASSERT_NE(m_data, nullptr) << reader.Error();
    }
    // Hooks, y direction and header flag get their saved values back. The frame timer is simply
    // set to 0 instead of to a remembered rate.
    void TearDown() override {
        g_GameHeader.isVersion2 = m_savedVersion2;
        g_GameFrameTimer.SetFPS(0);
        skel::Runtime_SetYDown(m_savedYDown);
        skel::Runtime_SetHooks(m_savedHooks);
    }

    skel::RuntimeHooks m_savedHooks;
    bool m_savedYDown = false;
    bool m_savedVersion2 = false;
    // Declared before m_data, so it is destroyed after it: members go in reverse order, and the
    // data was read against this atlas.
    std::unique_ptr<skel::Atlas> m_atlas;
    std::unique_ptr<skel::SkeletonData> m_data;
};

TEST_F(SkeletonInstances, FramesFollowTheFrameRate) {
    CSkeletonInstance skeleton(m_data.get());
    EXPECT_EQ(skeleton.GetAnimationName(0), "idle") << "the first animation plays on track 0";
    EXPECT_EQ(skeleton.GetSkinName(), "default");
    // Frames are duration times rate: 1 s x 60 = 60 here, and the half-second "wave" gives 30
    // below.
    EXPECT_EQ(skeleton.GetTrackFrameCount(0), 60) << "a 1-second animation at 60 frames per second";
    EXPECT_EQ(skeleton.GetAnimationFrameCount("wave"), 30);
    EXPECT_EQ(skeleton.GetTrackFrameCount(1), 0) << "an empty track";
    EXPECT_EQ(skeleton.GetTrackFrameCount(-1), 0) << "a bad track";

    // Older games count at the room speed, or 30 without a room.
    g_GameHeader.isVersion2 = false;
    // The current room is global too. Only a non-fatal EXPECT stands between the change and the
    // restore, so a failure cannot leave later tests without their room.
    CRoom* const savedRoom = Run_CurrentRoom;
    Run_CurrentRoom = nullptr;
    EXPECT_EQ(Skeleton_FrameRate(), 30);
    Run_CurrentRoom = savedRoom;
    g_GameHeader.isVersion2 = true;

    // Frame 75 is 1.25 s into a 1 s loop, which leaves 0.25 s, or frame 15.
    skeleton.SetTrackFrame(0, 75.0f);
    EXPECT_FLOAT_EQ(skeleton.GetTrackFrame(0), 15.0f) << "a frame past the loop wraps into it";
}

TEST_F(SkeletonInstances, TheLoopWrapCountsForwards) {
    CSkeletonInstance skeleton(m_data.get());
    skeleton.Pose(0, 0, 0, 1, 1, 0, nullptr);
    // Time is measured from the first pose, so the checks depend on how far later poses advance
    // the track and not on where it began.
    const float start = skeleton.GetState()->GetCurrent(0)->time;
    skeleton.Pose(59, 0, 0, 1, 1, 0, nullptr);
    EXPECT_NEAR(skeleton.GetState()->GetCurrent(0)->time - start, 59.0f / 60.0f, 1e-5f);
    // Going from 59 to 0 is a step of -59, and adding the 60 frames of the loop makes it +1. The
    // track time therefore reaches 60/60 = 1 s in total and keeps growing instead of falling back
    // to the start.
    skeleton.Pose(0, 0, 0, 1, 1, 0, nullptr);
    EXPECT_NEAR(skeleton.GetState()->GetCurrent(0)->time - start, 1.0f, 1e-5f) << "59 then 0 is one frame on";
    EXPECT_EQ(skeleton.LastFrame(), 0);
}

TEST_F(SkeletonInstances, AnUnchangedPoseAppliesNothing) {
    CSkeletonInstance skeleton(m_data.get());
    skeleton.Pose(3, 10, 20, 1, 1, 0, nullptr);
    skel::Bone& torso = *skeleton.GetSkeleton()->FindBone("torso");
    // A value written by hand serves as a marker: it survives only if the next pose does not apply
    // the animation.
    torso.rotation = 45.0f;  // the animation would set it back to 0
    const float time = skeleton.GetState()->GetCurrent(0)->time;
    skeleton.Pose(3, 10, 20, 1, 1, 0, nullptr);
    EXPECT_EQ(torso.rotation, 45.0f);
    EXPECT_EQ(skeleton.GetState()->GetCurrent(0)->time, time);
    // Only x differs, 10 to 11, with the frame still at 3. Position is thus part of what decides
    // whether a pose is unchanged.
    skeleton.Pose(3, 11, 20, 1, 1, 0, nullptr);
    EXPECT_EQ(torso.rotation, 0.0f) << "a moved skeleton is posed again";
}

TEST_F(SkeletonInstances, NegativeScalesFlipAndTheRootTakesTheirMagnitude) {
    CSkeletonInstance skeleton(m_data.get());
    // The sign and size of each scale go separate ways: -2 becomes flipX with a root scale of 2,
    // while 3 leaves flipY off with a root scale of 3. The angle goes to the root bone and the
    // position to the skeleton itself.
    skeleton.Pose(0, 5, 6, -2, 3, 30, nullptr);
    const skel::Skeleton& posed = *skeleton.GetSkeleton();
    EXPECT_TRUE(posed.flipX);
    EXPECT_FALSE(posed.flipY);
    EXPECT_EQ(posed.bones[0].scaleX, 2.0f);
    EXPECT_EQ(posed.bones[0].scaleY, 3.0f);
    EXPECT_EQ(posed.bones[0].rotation, 30.0f);
    EXPECT_EQ(posed.x, 5.0f);
    EXPECT_EQ(posed.y, 6.0f);
}

TEST_F(SkeletonInstances, AttachmentsAndSkins) {
    CSkeletonInstance skeleton(m_data.get());
    EXPECT_EQ(skeleton.GetAttachmentName("head"), "head");
    skeleton.SetAttachment("head", nullptr, false);
    EXPECT_EQ(skeleton.GetAttachmentName("head"), "") << "a null name empties the slot";
    // The slot is already empty from the step above, so an unknown name shows as it staying empty.
    // The steps in this test build on each other and their order matters.
    skeleton.SetAttachment("head", "nothing", false);
    EXPECT_EQ(skeleton.GetAttachmentName("head"), "") << "an unknown name changes nothing";
    // The name "head" exists in the skin but not among attachments made at run time, so the
    // custom-only lookup finds nothing. The same name without that restriction fills the slot
    // again.
    skeleton.SetAttachment("head", "head", true);
    EXPECT_EQ(skeleton.GetAttachmentName("head"), "") << "custom only looks at no skin";
    skeleton.SetAttachment("head", "head", false);
    EXPECT_EQ(skeleton.GetAttachmentName("head"), "head");
    EXPECT_TRUE(skeleton.HasAttachment("hit", "hitbox"));
    EXPECT_FALSE(skeleton.HasAttachment("body", "hitbox"));
    EXPECT_FALSE(skeleton.HasAttachment("nowhere", "body"));
    skeleton.SetSkin("blue");
    EXPECT_EQ(skeleton.GetSkinName(), "blue");
}

TEST_F(SkeletonInstances, AMissingAnimationIsReportedAndChangesNothing) {
    CSkeletonInstance skeleton(m_data.get());
    LineCatcher errors(RunnerConsole);
    EXPECT_EQ(skeleton.GetAnimationDuration("run"), 0.0f);
    EXPECT_EQ(skeleton.GetAnimationFrameCount("run"), 0);
    // One line for each of the two queries above. The comparison comes before SetAnimation, so
    // whatever that call prints is not part of it.
    EXPECT_EQ(errors.lines, (std::vector<std::string>(2, "WARNING: Could not find animation \"run\"\n")));
    skeleton.SetAnimation("run");
    EXPECT_EQ(skeleton.GetAnimationName(0), "idle");
    skeleton.SetAnimationOnTrack("wave", 1);
    EXPECT_EQ(skeleton.GetAnimationName(1), "wave");
    EXPECT_EQ(skeleton.GetAnimationName(0), "idle") << "another track leaves track 0";
    skeleton.ClearTrack(1);
    EXPECT_EQ(skeleton.GetAnimationName(1), "");
}

TEST_F(SkeletonInstances, ACopyShowsWhatItsSourceShows) {
    CSkeletonInstance source(m_data.get());
    source.SetAnimation("wave");
    source.SetSkin("blue");
    // The body is shown by default, so an empty slot in the copy proves that slots are copied as
    // they stand and not rebuilt from the skin.
    source.SetAttachment("body", nullptr, false);
    source.SetMix("idle", "wave", 0.25f);
    source.SetDrawBounds(true);
    source.Pose(7, 3, 4, -1, 2, 10, nullptr);

    // Both instances are built on the same data, so the animation pointers used to look up the mix
    // below are valid keys for either one.
    CSkeletonInstance copy(m_data.get());
    copy.CopyFrom(source);
    EXPECT_EQ(copy.GetAnimationName(0), "wave");
    EXPECT_EQ(copy.GetSkinName(), "blue");
    EXPECT_EQ(copy.GetAttachmentName("body"), "");
    EXPECT_EQ(copy.GetAttachmentName("head"), "head");
    EXPECT_FLOAT_EQ(copy.GetStateData()->GetMix(m_data->FindAnimation("idle"), m_data->FindAnimation("wave")), 0.25f);
    EXPECT_TRUE(copy.DrawBounds());
    // The copy is never posed in this test: the frame, flip, position and root values checked from
    // here on all come from CopyFrom.
    EXPECT_EQ(copy.LastFrame(), 7);
    EXPECT_TRUE(copy.GetSkeleton()->flipX);
    EXPECT_EQ(copy.GetSkeleton()->x, 3.0f);
    EXPECT_EQ(copy.GetSkeleton()->bones[0].scaleY, 2.0f);
    EXPECT_EQ(copy.GetSkeleton()->bones[0].rotation, 10.0f);
}

// A bitmap sprite of two 4 x 6 frames on the page entries of textures 7 and 9 (ids only: no device).
CSprite TwoFrameSprite() {
    CSprite sprite;
    sprite.name = "sprBadge";
    sprite.width = 4, sprite.height = 6, sprite.frameCount = 2;
    // Entry order is frame order: frame 0 is on texture 7 and frame 1 on texture 9, so the texture
    // id tells a test which frame was picked.
    for (int16_t texture : {7, 9}) {
        TexturePageEntry entry{};
        entry.Set(kTpeSourceWidth, 4), entry.Set(kTpeSourceHeight, 6), entry.Set(kTpeTexture, texture);
        sprite.ownEntries.push_back(entry);
    }
    return sprite;
}

// Gives null for an unknown slot as well as for an empty one. The cast is unchecked, so ask only
// about slots that show a region attachment.
const skel::RegionAttachment* Shown(const CSkeletonInstance& skeleton, const char* slot) {
    const skel::Slot* found = skeleton.GetSkeleton()->FindSlot(slot);
    return found != nullptr ? static_cast<const skel::RegionAttachment*>(found->attachment) : nullptr;
}

TEST_F(SkeletonInstances, SpriteAttachmentsComeFromPageEntriesOnly) {
    CSkeletonInstance skeleton(m_data.get());
    CSprite shape;
    shape.kind = kSpriteKindVector, shape.name = "sprShape", shape.frameCount = 1;
    {
        // The refusal is written to the output console, unlike the missing-animation warning,
        // which goes to the runner console.
        LineCatcher output(OutputConsole);
        EXPECT_FALSE(skeleton.CreateSpriteAttachment("badge", &shape, 0, 0, 0, 1, 1, 0));
        EXPECT_EQ(output.lines, std::vector<std::string>{"ERROR: Sprite 'sprShape' is not valid for use as an attachment\n"});
    }
    EXPECT_EQ(skeleton.CustomAttachmentCount(), 0);
    EXPECT_FALSE(skeleton.HasAttachment("head", "badge"));

    const CSprite badge = TwoFrameSprite();
    // Arguments after the sprite are frame, x, y, x scale, y scale and rotation. Frame 3 wraps by
    // the count of two, 3 mod 2 = 1, which selects the second entry and so texture 9.
    EXPECT_TRUE(skeleton.CreateSpriteAttachment("badge", &badge, 3, 2, 1, 2, 1, 90));
    EXPECT_TRUE(skeleton.HasAttachment("head", "badge")) << "any slot may show it";
    // Creating an attachment does not show it; the slot changes only with this call. Custom-only
    // succeeds here because "badge" was made on this instance.
    skeleton.SetAttachment("head", "badge", true);
    const skel::RegionAttachment* shown = Shown(skeleton, "head");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->name, "badge");
    EXPECT_EQ(shown->page->rendererObject, 9) << "frame 3 of 2 is frame 1";
    EXPECT_EQ(shown->page->name, "sprBadge");
    EXPECT_EQ(shown->width, 4.0f);
    EXPECT_EQ(shown->height, 6.0f);
    EXPECT_EQ(shown->x, 2.0f);
    EXPECT_EQ(shown->scaleX, 2.0f);
    EXPECT_EQ(shown->rotation, 90.0f);
}

// The copy makes its own attachments from the source's regions: the source may go first.
TEST_F(SkeletonInstances, ACopyMakesItsOwnSpriteAttachments) {
    // Held by pointer so that the source can be destroyed in the middle of the test while the copy
    // lives on.
    auto source = std::make_unique<CSkeletonInstance>(m_data.get());
    const CSprite badge = TwoFrameSprite();
    ASSERT_TRUE(source->CreateSpriteAttachment("badge", &badge, 0, 1, 2, 1, 1, 0));
    source->SetAttachment("head", "badge", false);
    CSkeletonInstance copy(m_data.get());
    copy.CopyFrom(*source);
    const skel::RegionAttachment* shown = Shown(copy, "head");
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, Shown(*source, "head"));
    // From here the attachment is read through a pointer taken earlier. Had the copy borrowed it
    // from the source, these reads would touch freed memory.
    source.reset();
    EXPECT_EQ(shown->name, "badge");
    EXPECT_EQ(shown->page->rendererObject, 7);
    EXPECT_EQ(shown->y, 2.0f);
    EXPECT_EQ(copy.CustomAttachmentCount(), 1);
    EXPECT_EQ(Shown(copy, "body")->name, "body") << "skin attachments are the data's, shared";
    // Nothing is checked after this pose: it has to run through the copy's slots and animation
    // with the source already gone.
    copy.Pose(5, 0, 0, 1, 1, 0, nullptr);
}

// Reads a map's entries as text: numbers with %g, strings as they are.
std::string Entry(int32_t map, const char* key) {
    // The map must exist, since the lookup goes straight through the result of DsMap_Get. Only a
    // missing key is handled.
    const DsMapEntry* entry = DsMap_Get(map)->Find(key);
    if (entry == nullptr) return "(missing)";
    // Text is tried first; a value without text is read as a number, so 100.0 comes back as "100"
    // and one table can hold both kinds.
    if (const char* text = RValue_GetStringText(&entry->value)) return text;
    char number[32];
    std::snprintf(number, sizeof number, "%g", entry->value.real);
    return number;
}

TEST_F(SkeletonInstances, BoneMapsReadAndWriteTheirKeys) {
    CSkeletonInstance skeleton(m_data.get());
    skeleton.Pose(0, 100, 50, 1, 1, 0, nullptr);
    const int32_t map = DsMap_Create();
    ASSERT_TRUE(skeleton.GetBoneData("torso", map));
    const std::pair<const char*, const char*> data[] = {
        {"length", "10"}, {"x", "0"}, {"y", "4"}, {"angle", "0"}, {"xscale", "1"}, {"yscale", "1"}, {"parent", "root"}};
    for (const auto& [key, value] : data) EXPECT_EQ(Entry(map, key), value) << key;

    // A fresh map is needed: the first one already holds "parent" from the torso, which would hide
    // that the root writes no such key.
    const int32_t rootMap = DsMap_Create();
    ASSERT_TRUE(skeleton.GetBoneState("root", rootMap));
    EXPECT_EQ(Entry(rootMap, "parent"), "(missing)") << "the root has no parent";
    EXPECT_EQ(Entry(rootMap, "worldX"), "100");

    const int32_t state = DsMap_Create();
    ASSERT_TRUE(skeleton.GetBoneState("head", state));
    // The root stands at x 100, and neither the unturned torso nor the head adds any x offset,
    // hence worldX 100. The head's own angle of 90 does not move its origin.
    const std::pair<const char*, const char*> posed[] = {
        {"x", "0"},          {"y", "8"},           {"angle", "90"},       {"appliedAngle", "90"}, {"worldX", "100"},
        {"worldSignX", "1"}, {"worldSignY", "1"}, {"parent", "torso"}};
    for (const auto& [key, value] : posed) EXPECT_EQ(Entry(state, key), value) << key;

    // Only the keys a map holds are written back.
    const int32_t change = DsMap_CreateFromPairs(2, "x", 5.0, nullptr, "length", 12.0, nullptr);
    // Writes this instance's bone only. The map's "length" has no counterpart in the state and is
    // passed over, so the data still says 10.
    ASSERT_TRUE(skeleton.SetBoneState("torso", change));
    const skel::Bone& torso = *skeleton.GetSkeleton()->FindBone("torso");
    EXPECT_EQ(torso.x, 5.0f);
    EXPECT_EQ(torso.y, 4.0f) << "a missing key leaves its value";
    EXPECT_EQ(torso.data->length, 10.0f) << "the state has no length";
    // This writes the bone data the skeleton was built from, not the posed bone. SetUp reads the
    // data anew for each test, so the change ends with this one.
    ASSERT_TRUE(skeleton.SetBoneData("torso", change));
    EXPECT_EQ(torso.data->length, 12.0f);
    EXPECT_EQ(torso.data->x, 5.0f);
    EXPECT_EQ(torso.data->y, 4.0f);

    EXPECT_FALSE(skeleton.GetBoneData("tail", map));
    EXPECT_FALSE(skeleton.SetBoneState("tail", change));
    // The two calls below need this id to stay unused, so no map may be created in between: a
    // freed slot can be handed out again. The final loop leaves this map out because it is already
    // destroyed.
    DsMap_Destroy(change);
    EXPECT_FALSE(skeleton.GetBoneState("torso", change)) << "a map that is gone";
    EXPECT_FALSE(skeleton.SetBoneData("torso", change));
    for (int32_t m : {map, rootMap, state}) DsMap_Destroy(m);
}

}  // namespace
