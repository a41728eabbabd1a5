// One posed skeleton: its bones' local values and world transforms, its slots' colours and
// attachments, its skin.
//
// World transforms: a bone's local matrix is its rotation (degrees, counter-clockwise with y up)
// times its scale, L = [cos r * sx, -sin r * sy; sin r * sx, cos r * sy]. A child's world matrix
// is its parent's times L and its world position the parent's matrix applied to (x, y) plus the
// parent's world position. The root's matrix is F times L and its position the skeleton's (x, y)
// plus F applied to the root's (x, y), where F flips x when flipX is set and y when flipY differs
// from the runtime's y-down mode. World points are x' = a x + b y + worldX, y' = c x + d y + worldY.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Animation/Runtime/SkeletonData.h"

namespace skel {

struct Bone {
    const BoneData* data = nullptr;
    Bone* parent = nullptr;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
    // After UpdateWorldTransform: the rotation that was applied, the world matrix and position,
    // and the sign of the accumulated scale (with the flips) on each axis.
    float appliedRotation = 0;
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
    float worldSignX = 1, worldSignY = 1;

    void SetToSetupPose();
};

struct Slot {
    const SlotData* data = nullptr;
    Bone* bone = nullptr;
    Color color;
    Attachment* attachment = nullptr;
};

class Skeleton {
public:
    explicit Skeleton(const SkeletonData* data);
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    const SkeletonData* data;
    std::vector<Bone> bones;  // in the data's order: parents before children
    std::vector<Slot> slots;
    std::vector<Slot*> drawOrder;  // the data's slot order
    Skin* skin = nullptr;
    Color color;
    float x = 0, y = 0;
    bool flipX = false, flipY = false;

    Bone* RootBone() { return bones.empty() ? nullptr : &bones[0]; }
    void UpdateWorldTransform();
    void SetToSetupPose();
    void SetBonesToSetupPose();
    // Setup colours, and each slot's setup attachment looked up through GetAttachment.
    void SetSlotsToSetupPose();

    Bone* FindBone(const std::string& name);
    Slot* FindSlot(const std::string& name);
    int32_t FindSlotIndex(const std::string& name) const;

    // Changing skins keeps what is shown: every slot showing an attachment of the old skin shows
    // the new skin's attachment of the same name, or nothing. Without an old skin, the slots'
    // setup attachments of the new skin are shown. Null: no skin.
    void SetSkin(Skin* newSkin);
    // False when the data has no skin of the name (nothing changes).
    bool SetSkinByName(const std::string& name);
    // From the current skin, else the data's default skin; null when neither has it.
    Attachment* GetAttachment(int32_t slotIndex, const std::string& attachmentName) const;
    // Shows the attachment of the name on the slot (GetAttachment); a null name empties the slot.
    // False when the slot or the attachment is not found (nothing changes).
    bool SetAttachment(const std::string& slotName, const char* attachmentName);
};

}  // namespace skel
