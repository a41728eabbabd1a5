// The skeletal-animation runtime: our own, small, and only as large as the engine's skeleton
// sprites and instances need.
//
//   Atlas.h            texture atlases: pages (an image, its size, the engine's texture id) and
//                      named regions on them, read from our atlas text
//   SkeletonData.h     what a skeleton is made of: bones, slots, skins with region, mesh and
//                      bounding-box attachments, animations with their timelines
//   SkeletonJson.h     our skeleton JSON read into SkeletonData (the format is documented there)
//   Skeleton.h         one posed skeleton: bones with world transforms, slots with colours and
//                      attachments, the current skin; attachments' world vertices
//   AnimationState.h   animations applied to a skeleton; tracks with looping, mixing and events
//   SkeletonBounds.h   bounding-box attachments posed as polygons; point and segment tests
//
// The runtime reaches the engine only through the hooks below, which the engine installs; it
// includes nothing of the engine above the floor. Every object is plain C++ owned by whoever made
// it (std::unique_ptr where the runtime makes one for you).
#pragma once
#include <cstdint>
#include <string>

namespace skel {

struct AtlasPage;

// What the runtime asks of the engine. Each may be null: a page then has no texture, nothing is
// disposed of and no file is read.
struct RuntimeHooks {
    // Makes the page's texture from the image file at path (the atlas's folder plus the page's
    // name), setting page->rendererObject (a texture id, or -1) and, when the image decides it,
    // the page's width and height.
    void (*createTexture)(AtlasPage* page, const char* path) = nullptr;
    // The page's atlas is being destroyed.
    void (*disposeTexture)(AtlasPage* page) = nullptr;
    // The whole file at path into out; false when it cannot be read.
    bool (*readFile)(const char* path, std::string* out) = nullptr;
};

void Runtime_SetHooks(const RuntimeHooks& hooks);
const RuntimeHooks& Runtime_Hooks();

// Screen coordinates grow downwards: the root is flipped vertically on top of the skeleton's own
// flips. The engine switches it on before it draws; data is authored with y growing upwards.
void Runtime_SetYDown(bool yDown);
bool Runtime_YDown();

}  // namespace skel
