// One instance's skeleton: its pose, animation tracks with mixing, skin and bounding polygons,
// posed from the engine's integer frame counter.
//
// Frames become runtime seconds at the skeleton frame rate (Skeleton_FrameRate). Posing runs the
// instance's "other" event 58 (animation update) so that its code can adjust bones, and animation
// events reach "other" event 59 of the current instance with event_data holding their map.
//
// Lifetime: the instance layer makes it on first need, drops it when the sprite changes and when
// the instance leaves the world (Skeleton_Release). Scripts run while a skeleton is posed may do
// either; a skeleton that is held (SkeletonHold) is then only marked and freed when the last hold
// ends, so the pose in progress finishes on live memory.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace skel {
class Skeleton;
class SkeletonBounds;
class AnimationState;
class AnimationStateData;
class Atlas;
struct Attachment;
struct Animation;
struct SkeletonData;
}  // namespace skel

class CInstance;
class CSkeletonSprite;
struct CBoundingBox;
struct CSprite;

// A rectangle of a texture that a custom attachment shows: the texture, its size and the
// rectangle's texture coordinates.
struct SkeletonTextureRegion {
    int32_t texture = -1;
    int32_t textureWidth = 0, textureHeight = 0;
    float u = 0, v = 0, u2 = 0, v2 = 0;
};

// Frames per second for turning frames into seconds: the frame timer's rate, truncated, in newer
// games; else the current room's speed, or 30 without a room.
int32_t Skeleton_FrameRate();

// The instance a skeleton is posed for (its own drawing, or the collision code's questions), set
// around the pose; animation events go to it, else to the instance being drawn (g_InstanceBeingDrawn),
// and are dropped when there is neither.
CInstance* Skeleton_CurrentInstance();
void Skeleton_SetCurrentInstance(CInstance* instance);

class CSkeletonInstance {
public:
    // From a sprite's data, which the skeleton keeps alive when the sprite is held by a shared
    // pointer (every sprite's is): a sprite replaced or deleted meanwhile takes nothing from it.
    explicit CSkeletonInstance(const CSkeletonSprite& sprite);
    // From data the caller keeps alive for the skeleton's life.
    explicit CSkeletonInstance(skel::SkeletonData* data);
    ~CSkeletonInstance();
    CSkeletonInstance(const CSkeletonInstance&) = delete;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

    void SetSkeletonData(skel::SkeletonData* data);
    // As the other shows itself: track-0 animation, skin, custom attachments, slot attachments,
    // mixes and the draw-bounds flag, posed at its last frame and placement.
    void CopyFrom(const CSkeletonInstance& other);

    // Animations. A null name is the data's first animation; a name not found changes nothing.
    void SetAnimation(const char* name);
    void SetAnimationOnTrack(const char* name, int32_t track);
    void ClearTrack(int32_t track);
    std::string GetAnimationName(int32_t track) const;
    void SetMix(const char* from, const char* to, float duration);
    float GetAnimationDuration(const char* name) const;
    int32_t GetAnimationFrameCount(const char* name) const;
    int32_t GetTrackFrameCount(int32_t track) const;
    float GetTrackFrame(int32_t track) const;
    void SetTrackFrame(int32_t track, float frame);

    // Skins and attachments.
    void SetSkin(const char* name);
    std::string GetSkinName() const;
    std::string GetAttachmentName(const char* slot) const;
    bool HasAttachment(const char* slot, const char* name) const;
    void SetAttachment(const char* slot, const char* name, bool customOnly);
    // A region attachment of the name from a frame (modulo the count) of a sprite with page
    // entries, placed by x, y, scales and rotation on its slot's bone; false, with the error line
    // on the output console, for a sprite without them (vector and skeleton sprites).
    bool CreateSpriteAttachment(const char* name, const CSprite* sprite, int32_t frame, float x, float y,
                                float xscale, float yscale, float rotation);
    // A region attachment of the name on a one-page atlas of the region (the page named pageName,
    // the region width x height pixels), appended to the custom attachments.
    void CreateRegionAttachment(const char* name, const char* pageName, const SkeletonTextureRegion& region,
                                int32_t width, int32_t height, float x, float y, float xscale, float yscale,
                                float rotation);
    int32_t CustomAttachmentCount() const { return int32_t(m_customAttachments.size()); }

    // Bones through ds_maps (held under DsMutex). The getters write the keys they know and are
    // false for a missing bone or map; the setters overwrite only the keys the map holds.
    //   data:  "length", "x", "y", "angle", "xscale", "yscale", "parent" (when there is one)
    //   state: "x", "y", "angle", "xscale", "yscale", "worldX", "worldY", "appliedAngle",
    //          "worldSignX", "worldSignY", "parent" (read only from "worldX" on)
    bool GetBoneData(const char* bone, int32_t map) const;
    bool SetBoneData(const char* bone, int32_t map);
    bool GetBoneState(const char* bone, int32_t map) const;
    bool SetBoneState(const char* bone, int32_t map);

    // Poses the skeleton for the frame and placement (see the file comment); with an instance the
    // animation-update event runs even when nothing changed.
    void Pose(int32_t frame, float x, float y, float xscale, float yscale, float angle, CInstance* instance);

    // Drawing (SkeletonDraw.cpp): the posed skeleton's region and mesh attachments as textured
    // triangles in the slot colours times colour (0xBBGGRR) and alpha; the bounds box and polygons
    // as lines in the drawing colour.
    void DrawSkeleton(uint32_t colour, float alpha) const;
    void DrawBoundsShapes() const;

    // Bounds and collisions (SkeletonCollision.cpp). Each test poses first with the placement
    // given and finds nothing without bounding boxes.
    bool GetBoundingBox(int32_t frame, float x, float y, float xscale, float yscale, float angle, int32_t box[4]);
    bool GetMinMax(float* minX, float* minY, float* maxX, float* maxY);
    int32_t GetNumBounds();
    // The polygon's attachment name, point count and x, y pairs; false out of range.
    bool GetBounds(int32_t index, const char** name, int32_t* count, const float** points);
    bool CollisionPoint(int32_t frame, float x, float y, float xscale, float yscale, float angle, float px, float py);
    bool CollisionLine(int32_t frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                       float x2, float y2);
    bool CollisionRectangle(int32_t frame, float x, float y, float xscale, float yscale, float angle, float x1,
                            float y1, float x2, float y2);
    // The ellipse inscribed in the rectangle (inclusive pixel edges).
    bool CollisionEllipse(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                          const CBoundingBox& ellipse);
    // Every edge of the other's polygons against this skeleton's; both posed with their placements.
    bool CollisionSkeleton(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                           CSkeletonInstance& other, int32_t otherFrame, float otherX, float otherY,
                           float otherXscale, float otherYscale, float otherAngle);

    skel::Skeleton* GetSkeleton() const { return m_skeleton.get(); }
    skel::SkeletonBounds* GetBounds() const { return m_bounds.get(); }
    skel::AnimationState* GetState() const { return m_state.get(); }
    skel::AnimationStateData* GetStateData() const { return m_stateData.get(); }
    skel::SkeletonData* GetSkeletonData() const { return m_data; }
    int32_t LastFrame() const { return m_lastFrame; }
    bool DrawBounds() const { return m_drawBounds; }
    void SetDrawBounds(bool on) { m_drawBounds = on; }
    void MarkDirty() { m_poseDirty = true; }

    // Holds keep a released skeleton alive (see the file comment).
    void Hold() { ++m_holds; }
    void Unhold();
    // Frees the skeleton now, or marks it to be freed when the last hold ends.
    static void Release(CSkeletonInstance* skeleton);

private:
    float FrameTime(const skel::Animation* animation, float frames) const;

    // First, so that it goes last: everything below borrows its data.
    std::shared_ptr<const CSkeletonSprite> m_owner;
    int32_t m_lastFrame = 0;
    bool m_drawBounds = false;
    bool m_poseDirty = true;
    float m_rootScaleX = 1, m_rootScaleY = 1;
    int32_t m_holds = 0;
    bool m_released = false;
    std::vector<std::unique_ptr<skel::Atlas>> m_customAtlases;
    std::vector<std::unique_ptr<skel::Attachment>> m_customAttachments;
    std::unique_ptr<skel::Skeleton> m_skeleton;
    std::unique_ptr<skel::SkeletonBounds> m_bounds;
    const skel::Animation* m_currentAnimation = nullptr;
    std::unique_ptr<skel::AnimationStateData> m_stateData;
    std::unique_ptr<skel::AnimationState> m_state;
    skel::SkeletonData* m_data = nullptr;
};

// Keeps a skeleton alive for a scope.
class SkeletonHold {
public:
    explicit SkeletonHold(CSkeletonInstance* skeleton) : m_skeleton(skeleton) {
        if (m_skeleton != nullptr) m_skeleton->Hold();
    }
    ~SkeletonHold() {
        if (m_skeleton != nullptr) m_skeleton->Unhold();
    }
    SkeletonHold(const SkeletonHold&) = delete;
    SkeletonHold& operator=(const SkeletonHold&) = delete;

private:
    CSkeletonInstance* m_skeleton;
};
