// Our skeleton JSON, read into SkeletonData.
//
// One object; every member is optional, and members this reader does not know are skipped.
// Names are non-empty strings of at most 255 bytes; numbers are finite. Lists are arrays, read in
// order:
//
//   {
//     "bones": [                         the first bone is the root and has no parent; every other
//       {"name": "root",                 bone names a parent listed before it (so no cycles)
//        "parent": "NAME",
//        "length": 0, "x": 0, "y": 0, "rotation": 0, "scaleX": 1, "scaleY": 1}, ...],
//     "slots": [                         drawn in this order
//       {"name": "body", "bone": "root",
//        "color": [r, g, b, a],          each 0..1 (default white)
//        "attachment": "NAME"}, ...],    the setup attachment (default none)
//     "skins": [                         the skin named "default" is the default skin
//       {"name": "default", "attachments": [
//         {"slot": "body", "name": "torso", "type": "region",
//          "path": "REGION",             the atlas region (default: the name)
//          "x": 0, "y": 0, "rotation": 0, "scaleX": 1, "scaleY": 1,
//          "width": W, "height": H,      default: the region's size
//          "color": [r, g, b, a]},
//         {"slot": "body", "name": "skin", "type": "mesh", "path": "REGION",
//          "vertices": [x, y, ...],      in the slot's bone space
//          "uvs": [u, v, ...],           0..1 across the region, one pair per vertex
//          "triangles": [i, j, k, ...],  vertex indices, three per triangle
//          "color": [r, g, b, a]},
//         {"slot": "body", "name": "hit", "type": "boundingbox",
//          "vertices": [x, y, ...]}]}],  a polygon of at least 3 points
//     "animations": [
//       {"name": "walk",
//        "bones": [{"bone": "root",
//                   "rotate":    [{"time": 0, "angle": 0, "curve": "stepped"}, ...],
//                   "translate": [{"time": 0, "x": 0, "y": 0}, ...],
//                   "scale":     [{"time": 0, "x": 1, "y": 1}, ...]}],
//        "slots": [{"slot": "body",
//                   "color":      [{"time": 0, "color": [r, g, b, a]}, ...],
//                   "attachment": [{"time": 0, "name": "NAME" or null}, ...]}],
//        "events": [{"time": 0.5, "name": "step", "int": 0, "float": 0, "string": ""}, ...]}]
//   }
//
// Key times are at least 0 and never go back; "curve" is "linear" (the default) or "stepped"
// and shapes the way to the next key. An animation lasts until its last key.
//
// Limits: 1,024 bones, slots, skins and animations each; 4,096 attachments in a skin; 65,536
// coordinates (x and y counted apart) in a mesh or a polygon, and 196,608 triangle indices;
// 1,024 timelines in an animation and 65,536 keys in one; event strings of 4,096 bytes; nesting as
// deep as the engine's JSON allows. Anything else, and a text that is not one whole JSON value, is
// an error with a text saying where.
#pragma once
#include <memory>
#include <string>

#include "Files/Animation/Runtime/SkeletonData.h"

namespace skel {

class Atlas;

constexpr size_t kJsonMaxBones = 1024;
constexpr size_t kJsonMaxSlots = 1024;
constexpr size_t kJsonMaxSkins = 1024;
constexpr size_t kJsonMaxAnimations = 1024;
constexpr size_t kJsonMaxSkinAttachments = 4096;
constexpr size_t kJsonMaxCoordinates = 65536;
constexpr size_t kJsonMaxTriangleIndices = 196608;
constexpr size_t kJsonMaxTimelines = 1024;
constexpr size_t kJsonMaxKeys = 65536;
constexpr size_t kJsonMaxEventString = 4096;

// Makes attachments on the regions of an atlas.
class AtlasAttachmentLoader {
public:
    explicit AtlasAttachmentLoader(const Atlas* atlas) : m_atlas(atlas) {}
    // Null, with the reason in *error, when the atlas has no region of the path.
    std::unique_ptr<RegionAttachment> NewRegionAttachment(const std::string& name, const std::string& path,
                                                          std::string* error) const;
    std::unique_ptr<MeshAttachment> NewMeshAttachment(const std::string& name, const std::string& path,
                                                      std::string* error) const;
    std::unique_ptr<BoundingBoxAttachment> NewBoundingBoxAttachment(const std::string& name) const;

private:
    const Atlas* m_atlas;
};

class SkeletonJson {
public:
    explicit SkeletonJson(const Atlas* atlas) : m_loader(atlas) {}

    // Null, with Error() saying why, when the text is not a skeleton.
    std::unique_ptr<SkeletonData> ReadSkeletonData(const char* text, size_t length);
    // The file read through the hooks.
    std::unique_ptr<SkeletonData> ReadSkeletonDataFile(const std::string& path);
    const std::string& Error() const { return m_error; }

private:
    AtlasAttachmentLoader m_loader;
    std::string m_error;
};

}  // namespace skel
