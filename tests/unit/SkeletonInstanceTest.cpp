// Skeleton instances on the hero fixture without a graphics device: frames turned into runtime
// time at the skeleton frame rate, the loop wrap counted forwards, unchanged poses applying
// nothing, flips with the root posed at the scales' magnitude, attachments set and cleared,
// missing animations reported, and a copy showing what its source shows.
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
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Common.h"
#include "SkeletonFixtures.h"

namespace {

namespace sf = skeleton_fixtures;

struct LineCatcher : tagIConsole {
    explicit LineCatcher(tagIConsole*& slot) : m_slot(slot), m_previous(slot) { slot = this; }
    ~LineCatcher() override { m_slot = m_previous; }
    bool IsActive(int, int) override { return true; }
    void Output(const char* format, ...) override {
        char line[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        lines.emplace_back(line);
    }
    std::vector<std::string> lines;

private:
    tagIConsole*& m_slot;
    tagIConsole* m_previous;
};

// The hero's data at 60 frames per second (a newer-format game whose frame timer runs at 60).
class SkeletonInstances : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedHooks = skel::Runtime_Hooks();
        skel::Runtime_SetHooks(skel::RuntimeHooks{});
        m_savedVersion2 = g_GameHeader.isVersion2;
        g_GameHeader.isVersion2 = true;
        g_GameFrameTimer.SetFPS(60);
        std::string error;
        m_atlas = skel::Atlas::FromText(sf::kHeroAtlas, std::strlen(sf::kHeroAtlas), "", &error);
        ASSERT_NE(m_atlas, nullptr) << error;
        skel::SkeletonJson reader(m_atlas.get());
        m_data = reader.ReadSkeletonData(sf::kHeroJson, std::strlen(sf::kHeroJson));
        ASSERT_NE(m_data, nullptr) << reader.Error();
    }
    void TearDown() override {
        g_GameHeader.isVersion2 = m_savedVersion2;
        g_GameFrameTimer.SetFPS(0);
        skel::Runtime_SetHooks(m_savedHooks);
    }

    skel::RuntimeHooks m_savedHooks;
    bool m_savedVersion2 = false;
    std::unique_ptr<skel::Atlas> m_atlas;
    std::unique_ptr<skel::SkeletonData> m_data;
};

TEST_F(SkeletonInstances, FramesFollowTheFrameRate) {
    CSkeletonInstance skeleton(m_data.get());
    EXPECT_EQ(skeleton.GetAnimationName(0), "idle") << "the first animation plays on track 0";
    EXPECT_EQ(skeleton.GetSkinName(), "default");
    EXPECT_EQ(skeleton.GetTrackFrameCount(0), 60) << "a 1-second animation at 60 frames per second";
    EXPECT_EQ(skeleton.GetAnimationFrameCount("wave"), 30);
    EXPECT_EQ(skeleton.GetTrackFrameCount(1), 0) << "an empty track";
    EXPECT_EQ(skeleton.GetTrackFrameCount(-1), 0) << "a bad track";

    // Older games count at the room speed, or 30 without a room.
    g_GameHeader.isVersion2 = false;
    CRoom* const savedRoom = Run_CurrentRoom;
    Run_CurrentRoom = nullptr;
    EXPECT_EQ(Skeleton_FrameRate(), 30);
    Run_CurrentRoom = savedRoom;
    g_GameHeader.isVersion2 = true;

    skeleton.SetTrackFrame(0, 75.0f);
    EXPECT_FLOAT_EQ(skeleton.GetTrackFrame(0), 15.0f) << "a frame past the loop wraps into it";
}

TEST_F(SkeletonInstances, TheLoopWrapCountsForwards) {
    CSkeletonInstance skeleton(m_data.get());
    skeleton.Pose(0, 0, 0, 1, 1, 0, nullptr);
    const float start = skeleton.GetState()->GetCurrent(0)->time;
    skeleton.Pose(59, 0, 0, 1, 1, 0, nullptr);
    EXPECT_NEAR(skeleton.GetState()->GetCurrent(0)->time - start, 59.0f / 60.0f, 1e-5f);
    skeleton.Pose(0, 0, 0, 1, 1, 0, nullptr);
    EXPECT_NEAR(skeleton.GetState()->GetCurrent(0)->time - start, 1.0f, 1e-5f) << "59 then 0 is one frame on";
    EXPECT_EQ(skeleton.LastFrame(), 0);
}

TEST_F(SkeletonInstances, AnUnchangedPoseAppliesNothing) {
    CSkeletonInstance skeleton(m_data.get());
    skeleton.Pose(3, 10, 20, 1, 1, 0, nullptr);
    skel::Bone& torso = *skeleton.GetSkeleton()->FindBone("torso");
    torso.rotation = 45.0f;  // the animation would set it back to 0
    const float time = skeleton.GetState()->GetCurrent(0)->time;
    skeleton.Pose(3, 10, 20, 1, 1, 0, nullptr);
    EXPECT_EQ(torso.rotation, 45.0f);
    EXPECT_EQ(skeleton.GetState()->GetCurrent(0)->time, time);
    skeleton.Pose(3, 11, 20, 1, 1, 0, nullptr);
    EXPECT_EQ(torso.rotation, 0.0f) << "a moved skeleton is posed again";
}

TEST_F(SkeletonInstances, NegativeScalesFlipAndTheRootTakesTheirMagnitude) {
    CSkeletonInstance skeleton(m_data.get());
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
    skeleton.SetAttachment("head", "nothing", false);
    EXPECT_EQ(skeleton.GetAttachmentName("head"), "") << "an unknown name changes nothing";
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
    LineCatcher debug(DebugConsole);
    EXPECT_EQ(skeleton.GetAnimationDuration("run"), 0.0f);
    EXPECT_EQ(skeleton.GetAnimationFrameCount("run"), 0);
    EXPECT_EQ(debug.lines, (std::vector<std::string>(2, "WARNING: Could not find animation \"run\"\n")));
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
    source.SetAttachment("body", nullptr, false);
    source.SetMix("idle", "wave", 0.25f);
    source.SetDrawBounds(true);
    source.Pose(7, 3, 4, -1, 2, 10, nullptr);

    CSkeletonInstance copy(m_data.get());
    copy.CopyFrom(source);
    EXPECT_EQ(copy.GetAnimationName(0), "wave");
    EXPECT_EQ(copy.GetSkinName(), "blue");
    EXPECT_EQ(copy.GetAttachmentName("body"), "");
    EXPECT_EQ(copy.GetAttachmentName("head"), "head");
    EXPECT_FLOAT_EQ(copy.GetStateData()->GetMix(m_data->FindAnimation("idle"), m_data->FindAnimation("wave")), 0.25f);
    EXPECT_TRUE(copy.DrawBounds());
    EXPECT_EQ(copy.LastFrame(), 7);
    EXPECT_TRUE(copy.GetSkeleton()->flipX);
    EXPECT_EQ(copy.GetSkeleton()->x, 3.0f);
    EXPECT_EQ(copy.GetSkeleton()->bones[0].scaleY, 2.0f);
    EXPECT_EQ(copy.GetSkeleton()->bones[0].rotation, 10.0f);
}

}  // namespace
