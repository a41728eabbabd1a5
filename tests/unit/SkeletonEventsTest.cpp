// A skeleton instance's "other" events on a real object: event 58 at every pose for an instance,
// event 59 with event_data for an animation event, and a script in either that changes the
// sprite while the skeleton is being posed (the pose finishes on the old state, which goes
// afterwards: the sanitizers see any use after it). The instance layer drops the state with the
// sprite and copies it with the instance.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BuiltinCall.h"
#include "EventFixture.h"
#include "Files/Animation/Runtime/AnimationState.h"
#include "Files/Animation/SkeletonInstance.h"
#include "Files/Animation/SkeletonSprite.h"
#include "Files/Context/FrameTimer.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Runner/FrameStep.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/DsMap.h"
#include "Files/Variable/InstanceVariables.h"
#include "Files/Variable/RValueString.h"
#include "ScriptErrorCatcher.h"
#include "SkeletonFixtures.h"

namespace {

namespace sf = skeleton_fixtures;

constexpr int32_t kHero = 0;    // the hero skeleton sprite
constexpr int32_t kPlain = 1;   // a bitmap sprite of one frame
constexpr int32_t kUpdateTag = 58, kEventTag = 59, kEndTag = 7;

class SkeletonEvents : public EventFixture {
protected:
    void SetUp() override {
        EventFixture::SetUp();
        LoadWorld(ProbeEntry("h_update", kUpdateTag) + ProbeEntry("h_event", kEventTag) + ProbeEntry("h_end", kEndTag));
        g_GameHeader.isVersion2 = true;  // after the load, which reads the header
        g_GameFrameTimer.SetFPS(60);
        Define(0, "oHero");
        SetHandler(0, kEventOther, kOtherAnimationUpdate, "h_update");
        SetHandler(0, kEventOther, kOtherAnimationEvent, "h_event");
        const sf::SkeletonBody body = sf::HeroBody(false);
        CSprite hero;
        hero.kind = kSpriteKindSkeleton;
        hero.frameCount = 0x7FFFFFFF;
        hero.skeleton = std::make_shared<CSkeletonSprite>(body.bytes.data(), body.json, body.atlas, body.image, 16, 8);
        ASSERT_TRUE(hero.skeleton->IsValid());
        Sprite_Define(kHero, hero);
        DefineSprite(kPlain, 4, 4);
    }
    void TearDown() override {
        g_GameFrameTimer.SetFPS(0);
        EventFixture::TearDown();
    }

    // An instance of oHero showing the hero, playing "wave" (0.5 s: 30 frames, an event at frame 15).
    static CInstance* WavingHero() {
        CInstance* hero = Instance_Create(0, 0, 0);
        hero->SetSpriteIndex(kHero);
        if (CSkeletonInstance* skeleton = hero->GetSkeletonInstance()) skeleton->SetAnimation("wave");
        return hero;
    }
};

// A built-in run for self on copies of the arguments.
OwnedValue CallFor(const char* name, CInstance* self, const std::vector<OwnedValue>& arguments) {
    OwnedValue result(0.0);
    std::vector<RValue> args;
    for (const OwnedValue& a : arguments) args.push_back(RValue_Retained(a.get()));
    Builtin_CallByName(name, result.get(), args, self);
    for (RValue& a : args) RValue_Release(&a);
    return result;
}
OwnedValue N(double x) { return OwnedValue(x); }
OwnedValue S(const char* text) { return OwnedValue(text); }

// The frame step counts a skeleton instance's images by its animation track (30 frames of
// "wave"), not by the sprite's own frame count: the index wraps there, forwards and backwards,
// with the animation-end event.
TEST_F(SkeletonEvents, TheImageIndexWrapsAtTheTracksFrameCount) {
    SetHandler(0, kEventOther, kOtherAnimationEnd, "h_end");
    Object_BuildEventLists();  // the frame step asks the lists whether any object has the event
    CInstance* hero = WavingHero();
    ASSERT_EQ(hero->GetImageNumber(), 30);
    const struct {
        float index, speed, after;
        size_t events;
    } cases[] = {
        {29.75f, 1.0f, 0.25f, 1},   // 30 frames a second at 60 steps: half a frame a step
        {10.0f, 1.0f, 10.5f, 0},
        {0.25f, -1.0f, 29.75f, 1},
    };
    for (const auto& c : cases) {
        s_probes.clear();
        hero->i_imageindex = c.index;
        hero->i_imagespeed = c.speed;
        Run_AdvanceImage(hero);
        EXPECT_FLOAT_EQ(hero->i_imageindex, c.after) << c.index;
        EXPECT_EQ(Tags(), std::vector<int32_t>(c.events, kEndTag)) << c.index;
    }
}

// The pose runs event 59 while the animation is applied and event 58 afterwards; a script in
// either that changes the sprite drops the state only when the pose returns.
TEST_F(SkeletonEvents, ASpriteChangeInsideAPoseTakesEffectAfterIt) {
    for (const int32_t tag : {kUpdateTag, kEventTag}) {
        SCOPED_TRACE(tag);
        s_probes.clear();
        CInstance* hero = WavingHero();
        CSkeletonInstance* skeleton = hero->GetSkeletonInstance();
        ASSERT_NE(skeleton, nullptr);
        s_onProbe = [tag](int32_t probe, CInstance* self) {
            if (probe == tag) self->SetSpriteIndex(kPlain);
        };
        skeleton->Pose(20, 1, 2, 1, 1, 0, hero);
        s_onProbe = nullptr;
        EXPECT_EQ(Tags(), (std::vector<int32_t>{kEventTag, kUpdateTag}));
        EXPECT_EQ(hero->i_skeleton, nullptr);
        EXPECT_EQ(hero->GetImageNumber(), 1);
        hero->SetSpriteIndex(kHero);
        ASSERT_NE(hero->GetSkeletonInstance(), nullptr) << "made afresh from the sprite";
        EXPECT_EQ(hero->GetSkeletonInstance()->GetAnimationName(0), "idle");
    }
}

TEST_F(SkeletonEvents, EventDataHoldsTheEventsMapOnlyWhileEvent59Runs) {
    CInstance* hero = WavingHero();
    std::vector<std::string> seen;
    int32_t map = -1;
    s_onProbe = [&](int32_t probe, CInstance*) {
        if (probe != kEventTag) return;
        map = g_EventDataMap;
        for (const char* key : {"name", "track", "integer", "float", "string"}) {
            const DsMapEntry* entry = DsMap_Get(map) != nullptr ? DsMap_Get(map)->Find(key) : nullptr;
            if (entry == nullptr) seen.push_back("(missing)");
            else if (const char* text = RValue_GetStringText(&entry->value)) seen.push_back(text);
            else seen.push_back(std::to_string(entry->value.real));
        }
    };
    hero->GetSkeletonInstance()->Pose(20, 0, 0, 1, 1, 0, hero);
    s_onProbe = nullptr;
    EXPECT_EQ(seen, (std::vector<std::string>{"step", "0.000000", "3.000000", "0.500000", "left"}));
    EXPECT_EQ(g_EventDataMap, -1);
    EXPECT_EQ(DsMap_Get(map), nullptr) << "the map goes with the event";
}

// A script may destroy event_data itself, and may make a map of its own in the freed slot: the
// runner then destroys nothing, neither reporting a missing map nor taking the script's.
TEST_F(SkeletonEvents, AScriptsOwnMapInTheEventDataSlotOutlivesTheEvent) {
    for (const bool makesOne : {false, true}) {
        SCOPED_TRACE(makesOne ? "a new map in the slot" : "destroyed only");
        CInstance* hero = WavingHero();
        int32_t made = -1, slot = -1;
        s_onProbe = [&](int32_t probe, CInstance*) {
            if (probe != kEventTag) return;
            slot = g_EventDataMap;
            DsMap_Destroy(slot);
            if (makesOne) made = DsMap_Create();
        };
        ScriptErrorCatcher catcher;
        hero->GetSkeletonInstance()->Pose(20, 0, 0, 1, 1, 0, hero);
        s_onProbe = nullptr;
        EXPECT_EQ(ScriptErrorCatcher::Reports(), std::vector<std::string>{});
        if (!makesOne) continue;
        ASSERT_EQ(made, slot) << "the freed slot is handed out again";
        EXPECT_NE(DsMap_Get(made), nullptr) << "the script's map stays";
        DsMap_Destroy(made);
    }
}

// draw_skeleton in a draw event poses without an instance: its animation events go to the
// instance being drawn; with no instance drawn (a step event's call) they are dropped.
TEST_F(SkeletonEvents, DrawSkeletonHandsItsEventsToTheInstanceBeingDrawn) {
    for (const bool drawing : {false, true}) {
        SCOPED_TRACE(drawing ? "inside the instance's draw" : "outside any draw");
        s_probes.clear();
        CInstance* hero = WavingHero();
        g_InstanceBeingDrawn = drawing ? hero : nullptr;
        CallFor("draw_skeleton", hero,
                {N(kHero), S("wave"), S(""), N(20), N(0), N(0), N(1), N(1), N(0), N(0xFFFFFF), N(1)});
        g_InstanceBeingDrawn = nullptr;
        EXPECT_EQ(Tags(), std::vector<int32_t>(drawing ? 1 : 0, kEventTag));
        EXPECT_EQ(g_EventDataMap, -1);
    }
}

// Event 58 runs at every pose for an instance, even one that changes nothing; without an
// instance nothing runs.
TEST_F(SkeletonEvents, Event58RunsAtEveryPoseForAnInstance) {
    CInstance* hero = WavingHero();
    CSkeletonInstance* skeleton = hero->GetSkeletonInstance();
    skeleton->Pose(3, 0, 0, 1, 1, 0, hero);
    skeleton->Pose(3, 0, 0, 1, 1, 0, hero);
    skeleton->Pose(4, 0, 0, 1, 1, 0, nullptr);
    EXPECT_EQ(Tags(), (std::vector<int32_t>{kUpdateTag, kUpdateTag}));
}

TEST_F(SkeletonEvents, ASpriteChangeDropsTheStateAndACopyCopiesIt) {
    CInstance* hero = WavingHero();
    CSkeletonInstance* original = hero->GetSkeletonInstance();
    original->SetSkin("blue");
    CInstance* twin = Instance_Create(0, 0, 0);
    twin->CopyFrom(hero, false);
    ASSERT_NE(twin->i_skeleton, nullptr);
    EXPECT_NE(twin->i_skeleton, original);
    EXPECT_EQ(twin->i_skeleton->GetAnimationName(0), "wave");
    EXPECT_EQ(twin->i_skeleton->GetSkinName(), "blue");

    hero->SetSpriteIndex(kPlain);
    EXPECT_EQ(hero->i_skeleton, nullptr);
    EXPECT_EQ(hero->GetImageNumber(), 1);
    EXPECT_EQ(twin->GetImageNumber(), 30) << "the copy plays on";
}

// Without skeleton state each instance built-in gives its neutral result: a number, or a string
// value without text (kNoText).
TEST_F(SkeletonEvents, InstanceBuiltinsAnswerNeutrallyWithoutASkeleton) {
    CInstance* plain = Instance_Create(0, 0, 0);
    plain->SetSpriteIndex(kPlain);
    constexpr double kNoText = -12345;
    const struct {
        const char* name;
        std::vector<OwnedValue> args;
        double expected;
    } cases[] = {
        {"skeleton_animation_set", {S("idle")}, 0},
        {"skeleton_animation_set_ext", {S("idle"), N(0)}, -1},
        {"skeleton_animation_get", {}, kNoText},
        {"skeleton_animation_get_ext", {N(1)}, kNoText},
        {"skeleton_animation_clear", {N(0)}, 0},
        {"skeleton_animation_mix", {S("idle"), S("wave"), N(0.5)}, -1},
        {"skeleton_animation_get_frame", {N(0)}, 0},
        {"skeleton_animation_set_frame", {N(0), N(3)}, 0},
        {"skeleton_animation_get_duration", {S("idle")}, 0},
        {"skeleton_animation_get_frames", {S("idle")}, 0},
        {"skeleton_skin_set", {S("blue")}, -1},
        {"skeleton_skin_get", {}, kNoText},
        {"skeleton_attachment_get", {S("head")}, kNoText},
        {"skeleton_attachment_set", {S("head"), S("head")}, -1},
        {"skeleton_attachment_create", {S("badge"), N(kPlain), N(0), N(0), N(0), N(1), N(1), N(0)}, -1},
        {"skeleton_collision_draw_set", {N(1)}, -1},
        {"skeleton_bone_data_get", {S("torso"), N(0)}, -1},
        {"skeleton_bone_data_set", {S("torso"), N(0)}, -1},
        {"skeleton_bone_state_get", {S("torso"), N(0)}, -1},
        {"skeleton_bone_state_set", {S("torso"), N(0)}, -1},
    };
    for (const auto& c : cases) {
        const OwnedValue result = CallFor(c.name, plain, c.args);
        if (c.expected == kNoText) {
            EXPECT_EQ(result.Kind(), uint32_t(VALUE_STRING)) << c.name;
            EXPECT_EQ(RValue_GetStringText(result.get()), nullptr) << c.name;
        } else {
            EXPECT_EQ(result.Kind(), uint32_t(VALUE_REAL)) << c.name;
            EXPECT_EQ(result.Real(), c.expected) << c.name;
        }
    }
    EXPECT_EQ(plain->i_skeleton, nullptr);
}

// A sprite index names the attachment after the sprite; it is made once and found after that.
TEST_F(SkeletonEvents, AttachmentsFromSpriteIndicesAreMadeOnce) {
    CInstance* hero = WavingHero();
    static TexturePageEntry entry{};  // a package's entry: the sprite only points at it
    CSprite badge;
    badge.width = 4, badge.height = 4, badge.frameCount = 1;
    badge.pageEntries.push_back(&entry);
    ASSERT_TRUE(Sprite_Define(2, badge, "sprBadge"));
    const std::string name = "sprBadge";
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(CallFor("skeleton_attachment_set", hero, {S("head"), N(2)}).Real(), 1);
        EXPECT_EQ(CallFor("skeleton_attachment_get", hero, {S("head")}).Text(), name);
        EXPECT_EQ(hero->i_skeleton->CustomAttachmentCount(), 1) << pass;
    }
    CallFor("skeleton_attachment_set", hero, {S("head"), N(99)});
    EXPECT_EQ(CallFor("skeleton_attachment_get", hero, {S("head")}).Text(), "") << "a sprite that is not there empties the slot";
    CallFor("skeleton_attachment_set", hero, {S("head"), S("head")});
    EXPECT_EQ(CallFor("skeleton_attachment_get", hero, {S("head")}).Text(), "head");
}

}  // namespace
