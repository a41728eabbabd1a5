// The skeleton runtime's readers: the atlas text (before the input's first zero byte) and the
// skeleton JSON on that atlas (after it; with no zero byte the whole input is both). Data that
// reads is posed: setup pose, every animation on a track at a few times, mixes, bounds and their
// point and segment tests, so that what the reader accepts is safe to use.
#include <cstring>
#include <string>

#include "Files/Animation/Runtime/AnimationState.h"
#include "Files/Animation/Runtime/Atlas.h"
#include "Files/Animation/Runtime/Skeleton.h"
#include "Files/Animation/Runtime/SkeletonBounds.h"
#include "Files/Animation/Runtime/SkeletonJson.h"
#include "Files/Animation/Runtime/SkeletonRuntime.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(false);
    // No engine hooks: pages get no texture and no file is read.
    skel::Runtime_SetHooks(skel::RuntimeHooks{});
    const char* text = reinterpret_cast<const char*>(data);
    const void* zero = std::memchr(data, 0, size);
    const size_t atlasLength = zero != nullptr ? size_t(static_cast<const uint8_t*>(zero) - data) : size;
    const char* json = zero != nullptr ? text + atlasLength + 1 : text;
    const size_t jsonLength = zero != nullptr ? size - atlasLength - 1 : size;

    std::string error;
    const std::unique_ptr<skel::Atlas> atlas = skel::Atlas::FromText(text, atlasLength, "", &error);
    Fuzz_Expect(atlas != nullptr || !error.empty(), "an atlas refused without a reason");
    skel::SkeletonJson reader(atlas.get());
    const std::unique_ptr<skel::SkeletonData> skeletonData = reader.ReadSkeletonData(json, jsonLength);
    Fuzz_Expect(skeletonData != nullptr || !reader.Error().empty(), "a skeleton refused without a reason");
    if (skeletonData == nullptr) return 0;

    skel::Skeleton skeleton(skeletonData.get());
    for (const auto& skin : skeletonData->skins) skeleton.SetSkin(skin.get());
    skeleton.SetToSetupPose();
    skel::AnimationStateData mixes(skeletonData.get());
    mixes.defaultMix = 0.25f;
    skel::AnimationState state(&mixes);
    state.listener = [](skel::AnimationState* s, int32_t track, const skel::Event&) { s->ClearTrack(track); };
    skel::SkeletonBounds bounds;
    int32_t n = 0;
    for (const auto& animation : skeletonData->animations) {
        state.SetAnimation(n % 3, animation.get(), n % 2 == 0);
        ++n;
        for (float step : {0.0f, 0.3f, 1.7f}) {
            state.Update(step);
            state.Apply(skeleton);
            skeleton.UpdateWorldTransform();
            bounds.Update(skeleton, true);
            bounds.ContainsPoint(bounds.minX, bounds.maxY);
            bounds.IntersectsSegment(bounds.minX, bounds.minY, bounds.maxX, bounds.maxY);
        }
    }
    return 0;
}
