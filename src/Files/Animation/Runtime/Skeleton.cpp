#include "Files/Animation/Runtime/Skeleton.h"

#include <algorithm>
#include <cmath>

#include "Files/Animation/Runtime/Atlas.h"
#include "Files/Animation/Runtime/SkeletonRuntime.h"

namespace skel {

namespace {

constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;

float Sign(float v) { return v < 0 ? -1.0f : 1.0f; }

// The points given as x, y pairs through the bone's world transform.
void Transform(const Bone& bone, const float* in, size_t floats, float* out) {
    for (size_t i = 0; i + 1 < floats; i += 2) {
        const float px = in[i], py = in[i + 1];
        out[i] = px * bone.a + py * bone.b + bone.worldX;
        out[i + 1] = px * bone.c + py * bone.d + bone.worldY;
    }
}

}  // namespace

// --- Attachments -------------------------------------------------------------------------------

void RegionAttachment::SetRegion(const AtlasRegion& region) {
    page = region.page;
    SetUVs(region.u, region.v, region.u2, region.v2, region.rotate);
    regionOffsetX = float(region.offsetX);
    regionOffsetY = float(region.offsetY);
    regionWidth = float(region.width);
    regionHeight = float(region.height);
    regionOriginalWidth = float(region.originalWidth);
    regionOriginalHeight = float(region.originalHeight);
}

void RegionAttachment::SetUVs(float u, float v, float u2, float v2, bool rotate) {
    // Corners: 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right; v grows down the page.
    if (rotate) {
        const float turned[8] = {u2, v2, u, v2, u, v, u2, v};
        std::copy(turned, turned + 8, uvs);
    } else {
        const float plain[8] = {u, v2, u, v, u2, v, u2, v2};
        std::copy(plain, plain + 8, uvs);
    }
}

void RegionAttachment::UpdateOffset() {
    // Regions whose original size is 0 cannot come from an atlas; they would divide by zero.
    const float originalWidth = regionOriginalWidth != 0 ? regionOriginalWidth : 1;
    const float originalHeight = regionOriginalHeight != 0 ? regionOriginalHeight : 1;
    const float regionScaleX = width / originalWidth * scaleX;
    const float regionScaleY = height / originalHeight * scaleY;
    const float localX = -width / 2 * scaleX + regionOffsetX * regionScaleX;
    const float localY = -height / 2 * scaleY + regionOffsetY * regionScaleY;
    const float localX2 = localX + regionWidth * regionScaleX;
    const float localY2 = localY + regionHeight * regionScaleY;
    const float radians = rotation * kDegreesToRadians;
    const float cosine = std::cos(radians), sine = std::sin(radians);
    const float corners[4][2] = {{localX, localY}, {localX, localY2}, {localX2, localY2}, {localX2, localY}};
    for (int i = 0; i < 4; ++i) {
        offset[i * 2] = corners[i][0] * cosine - corners[i][1] * sine + x;
        offset[i * 2 + 1] = corners[i][0] * sine + corners[i][1] * cosine + y;
    }
}

void RegionAttachment::ComputeWorldVertices(const Bone& bone, float* out) const { Transform(bone, offset, 8, out); }

void MeshAttachment::SetRegion(const AtlasRegion& region) {
    page = region.page;
    regionU = region.u, regionV = region.v, regionU2 = region.u2, regionV2 = region.v2;
    regionRotate = region.rotate;
}

void MeshAttachment::UpdateUVs() {
    const float w = regionU2 - regionU, h = regionV2 - regionV;
    uvs.resize(regionUVs.size());
    for (size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
        if (regionRotate) {
            uvs[i] = regionU + regionUVs[i + 1] * w;
            uvs[i + 1] = regionV + h - regionUVs[i] * h;
        } else {
            uvs[i] = regionU + regionUVs[i] * w;
            uvs[i + 1] = regionV + regionUVs[i + 1] * h;
        }
    }
}

void MeshAttachment::ComputeWorldVertices(const Bone& bone, float* out) const {
    Transform(bone, vertices.data(), vertices.size(), out);
}

void BoundingBoxAttachment::ComputeWorldVertices(const Bone& bone, float* out) const {
    Transform(bone, vertices.data(), vertices.size(), out);
}

// --- Bones and the skeleton ----------------------------------------------------------------------

void Bone::SetToSetupPose() {
    x = data->x, y = data->y, rotation = data->rotation, scaleX = data->scaleX, scaleY = data->scaleY;
}

Skeleton::Skeleton(const SkeletonData* skeletonData) : data(skeletonData) {
    bones.resize(data->bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        const BoneData* boneData = data->bones[i].get();
        bones[i].data = boneData;
        // The reader lists parents before their children.
        bones[i].parent = boneData->parent != nullptr ? &bones[size_t(boneData->parent->index)] : nullptr;
        bones[i].SetToSetupPose();
    }
    slots.resize(data->slots.size());
    drawOrder.resize(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        slots[i].data = data->slots[i].get();
        slots[i].bone = &bones[size_t(slots[i].data->bone->index)];
        drawOrder[i] = &slots[i];
    }
    SetSlotsToSetupPose();
}

void Skeleton::UpdateWorldTransform() {
    const float fx = flipX ? -1.0f : 1.0f;
    const float fy = flipY != Runtime_YDown() ? -1.0f : 1.0f;
    for (Bone& bone : bones) {
        bone.appliedRotation = bone.rotation;
        const float radians = bone.rotation * kDegreesToRadians;
        const float cosine = std::cos(radians), sine = std::sin(radians);
        const float la = cosine * bone.scaleX, lb = -sine * bone.scaleY;
        const float lc = sine * bone.scaleX, ld = cosine * bone.scaleY;
        if (const Bone* p = bone.parent) {
            bone.worldX = p->a * bone.x + p->b * bone.y + p->worldX;
            bone.worldY = p->c * bone.x + p->d * bone.y + p->worldY;
            bone.a = p->a * la + p->b * lc;
            bone.b = p->a * lb + p->b * ld;
            bone.c = p->c * la + p->d * lc;
            bone.d = p->c * lb + p->d * ld;
            bone.worldSignX = p->worldSignX * Sign(bone.scaleX);
            bone.worldSignY = p->worldSignY * Sign(bone.scaleY);
        } else {
            bone.worldX = x + fx * bone.x;
            bone.worldY = y + fy * bone.y;
            bone.a = fx * la, bone.b = fx * lb;
            bone.c = fy * lc, bone.d = fy * ld;
            bone.worldSignX = fx * Sign(bone.scaleX);
            bone.worldSignY = fy * Sign(bone.scaleY);
        }
    }
}

void Skeleton::SetToSetupPose() {
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

void Skeleton::SetBonesToSetupPose() {
    for (Bone& bone : bones) bone.SetToSetupPose();
}

void Skeleton::SetSlotsToSetupPose() {
    for (size_t i = 0; i < slots.size(); ++i) {
        Slot& slot = slots[i];
        slot.color = slot.data->color;
        slot.attachment =
            slot.data->attachmentName.empty() ? nullptr : GetAttachment(int32_t(i), slot.data->attachmentName);
        drawOrder[i] = &slots[i];
    }
}

Bone* Skeleton::FindBone(const std::string& name) {
    const int32_t i = data->FindBoneIndex(name);
    return i < 0 ? nullptr : &bones[size_t(i)];
}

Slot* Skeleton::FindSlot(const std::string& name) {
    const int32_t i = data->FindSlotIndex(name);
    return i < 0 ? nullptr : &slots[size_t(i)];
}

int32_t Skeleton::FindSlotIndex(const std::string& name) const { return data->FindSlotIndex(name); }

void Skeleton::SetSkin(Skin* newSkin) {
    if (newSkin != nullptr) {
        if (skin != nullptr) {
            for (const Skin::Entry& entry : skin->entries) {
                Slot& slot = slots[size_t(entry.slotIndex)];
                if (slot.attachment != entry.attachment.get()) continue;
                slot.attachment = newSkin->GetAttachment(entry.slotIndex, entry.name);
            }
        } else {
            for (size_t i = 0; i < slots.size(); ++i) {
                const std::string& name = slots[i].data->attachmentName;
                if (name.empty()) continue;
                if (Attachment* shown = newSkin->GetAttachment(int32_t(i), name)) slots[i].attachment = shown;
            }
        }
    }
    skin = newSkin;
}

bool Skeleton::SetSkinByName(const std::string& name) {
    Skin* found = data->FindSkin(name);
    if (found == nullptr) return false;
    SetSkin(found);
    return true;
}

Attachment* Skeleton::GetAttachment(int32_t slotIndex, const std::string& attachmentName) const {
    if (skin != nullptr)
        if (Attachment* found = skin->GetAttachment(slotIndex, attachmentName)) return found;
    if (data->defaultSkin != nullptr) return data->defaultSkin->GetAttachment(slotIndex, attachmentName);
    return nullptr;
}

bool Skeleton::SetAttachment(const std::string& slotName, const char* attachmentName) {
    const int32_t index = FindSlotIndex(slotName);
    if (index < 0) return false;
    if (attachmentName == nullptr) {
        slots[size_t(index)].attachment = nullptr;
        return true;
    }
    Attachment* found = GetAttachment(index, attachmentName);
    if (found == nullptr) return false;
    slots[size_t(index)].attachment = found;
    return true;
}

// --- Skins and data look-ups -------------------------------------------------------------------

Attachment* Skin::GetAttachment(int32_t slotIndex, const std::string& attachmentName) const {
    for (const Entry& entry : entries)
        if (entry.slotIndex == slotIndex && entry.name == attachmentName) return entry.attachment.get();
    return nullptr;
}

void Skin::AddAttachment(int32_t slotIndex, const std::string& attachmentName, std::unique_ptr<Attachment> attachment) {
    for (Entry& entry : entries)
        if (entry.slotIndex == slotIndex && entry.name == attachmentName) {
            entry.attachment = std::move(attachment);
            return;
        }
    entries.push_back({slotIndex, attachmentName, std::move(attachment)});
}

namespace {
// The index of the first named item of a list of owned items; -1 when none has the name.
template <class Item>
int32_t IndexOf(const std::vector<std::unique_ptr<Item>>& items, const std::string& name) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->name == name) return int32_t(i);
    return -1;
}
template <class Item>
Item* Named(const std::vector<std::unique_ptr<Item>>& items, const std::string& name) {
    const int32_t i = IndexOf(items, name);
    return i < 0 ? nullptr : items[size_t(i)].get();
}
}  // namespace

const BoneData* SkeletonData::FindBone(const std::string& name) const { return Named(bones, name); }
int32_t SkeletonData::FindBoneIndex(const std::string& name) const { return IndexOf(bones, name); }
const SlotData* SkeletonData::FindSlot(const std::string& name) const { return Named(slots, name); }
int32_t SkeletonData::FindSlotIndex(const std::string& name) const { return IndexOf(slots, name); }
Skin* SkeletonData::FindSkin(const std::string& name) const { return Named(skins, name); }
const Animation* SkeletonData::FindAnimation(const std::string& name) const { return Named(animations, name); }

// --- Runtime state ------------------------------------------------------------------------------

namespace {
RuntimeHooks s_hooks;
bool s_yDown = false;
}  // namespace

void Runtime_SetHooks(const RuntimeHooks& hooks) { s_hooks = hooks; }
const RuntimeHooks& Runtime_Hooks() { return s_hooks; }
void Runtime_SetYDown(bool yDown) { s_yDown = yDown; }
bool Runtime_YDown() { return s_yDown; }

}  // namespace skel
