// Vector sprite data: read as a package sprite's body (the input is the data up to the chunk's
// end) and as a ".zvs" file added with sprite_add from the save area; each loaded sprite's masks,
// box and frame bounds are then asked for as collisions and fonts would.
#include <vector>

#include "FuzzSupport.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteVector.h"
#include "Files/Variable/RValueString.h"

namespace {

void Use(const CSprite& sprite) {
    Fuzz_Expect(sprite.kind == kSpriteKindVector, "a loaded sprite is a vector sprite");
    Fuzz_Expect(sprite.vectorData != nullptr &&
                    int32_t(sprite.vectorData->timeline.frames.size()) == sprite.frameCount,
                "the frame count is the timeline's");
    for (int32_t f = 0; f < sprite.frameCount && f < 4; ++f) {
        int32_t bounds[4];
        sprite.GetFrameBounds(f, bounds);
    }
    if (sprite.masksBuilt)
        for (const SpriteMask& mask : sprite.masks)
            Fuzz_Expect(mask.size() == size_t(sprite.width) * size_t(sprite.height), "a mask covers the frame");
    sprite.CollisionPoint(0, 0, 0, 1, 1, 0, 1, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(true);
    // An exact copy: the reader may not look past the chunk's end.
    const std::vector<uint8_t> body(data, data + size);
    CSprite package;
    package.vectorFromPackage = true;
    package.precise = size % 2 == 0;  // both record settings: masks unpacked or kept
    if (package.LoadVector(body.data(), body.size(), 3, 4)) {
        Use(package);
        package.SetPrecise(!package.precise);
    }

    Fuzz_PutSaveFile("fuzz.zvs", data, size);
    RValue name = RValue_MakeString("fuzz.zvs");
    const double index =
        Fuzz_TakeReal(Fuzz_Call("sprite_add", {name, RValue_MakeReal(0), RValue_MakeReal(0), RValue_MakeReal(0),
                                               RValue_MakeReal(0), RValue_MakeReal(0)}));
    RValue_Release(&name);
    if (index >= 0) {
        if (const CSprite* added = Sprite_Get(int32_t(index))) Use(*added);
        Sprite_Delete(int32_t(index));
    }
    return 0;
}
