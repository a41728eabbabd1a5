// Skeleton sprites on screen: the entry SpriteDraw reaches, the drawing built-ins' forms (a named
// animation and skin, a time, a copy of another instance, the collision shapes), the attachments
// queued into the batch as textured triangles, and the bounds drawn as lines.
//
// Every form poses before it draws. The instance being drawn poses its own skeleton and runs its
// animation-update event; the built-ins' forms work on a skeleton of their own that lives for the
// call, so nobody's animation advances. A skeleton a script releases while it is posed (by
// changing sprite_index) is held until the draw is over.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Files/Animation/Runtime/AnimationState.h"
#include "Files/Animation/Runtime/Atlas.h"
#include "Files/Animation/Runtime/Skeleton.h"
#include "Files/Animation/Runtime/SkeletonBounds.h"
#include "Files/Animation/Runtime/SkeletonRuntime.h"
#include "Files/Animation/SkeletonInstance.h"
#include "Files/Animation/SkeletonSprite.h"
#include "Files/Graphics/Device.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Variable/Instance.h"

namespace {

// Region corners 0..3 (bottom-left, top-left, top-right, bottom-right) as two triangles.
constexpr int kRegionOrder[6] = {1, 2, 3, 3, 0, 1};

// One channel: slot x skeleton (0..1 each) x the tint's byte, truncated.
uint32_t Channel(float slot, float skeleton, float tint) {
    const float v = slot * skeleton * tint;
    return v > 0.0f ? static_cast<uint32_t>(std::min(v, 255.0f)) : 0u;
}

// The vertex colour of a slot (0xAABBGGRR, as every batch vertex): each channel of the tint, and
// its alpha, as a byte value.
uint32_t SlotColour(const skel::Slot& slot, const skel::Color& skeleton, const float tint[4]) {
    return Channel(slot.color.r, skeleton.r, tint[0]) | Channel(slot.color.g, skeleton.g, tint[1]) << 8 |
           Channel(slot.color.b, skeleton.b, tint[2]) << 16 | Channel(slot.color.a, skeleton.a, tint[3]) << 24;
}

// The page texture of the attachment last drawn is looked up once per run of the same page.
class PageTextures {
public:
    GPUTexture* Of(const skel::AtlasPage* page) {
        if (page == nullptr) return nullptr;
        if (page != m_page || page->rendererObject != m_id) {
            m_page = page;
            m_id = page->rendererObject;
            m_texture = GR_Texture_GetGPUTexture(m_id);
        }
        return m_texture;
    }

private:
    const skel::AtlasPage* m_page = nullptr;
    int32_t m_id = -1;
    GPUTexture* m_texture = nullptr;
};

// World vertices of a mesh; kept between draws so drawing does not allocate.
std::vector<float> s_meshWorld;

bool NoText(const char* name) { return name == nullptr || name[0] == '\0'; }

// Track 0's animation by name (only when it differs from the one playing), or the first.
void ChooseAnimation(CSkeletonInstance& skeleton, const char* animation) {
    if (NoText(animation))
        skeleton.SetAnimation(nullptr);
    else if (skeleton.GetAnimationName(0) != animation)
        skeleton.SetAnimation(animation);
}

// The skin by name (only when it differs from the current one), or the default.
void ChooseSkin(CSkeletonInstance& skeleton, const char* skin) {
    if (NoText(skin))
        skeleton.SetSkin(nullptr);
    else if (skeleton.GetSkinName() != skin)
        skeleton.SetSkin(skin);
}

}  // namespace

void CSkeletonInstance::DrawSkeleton(uint32_t colour, float alpha) const {
    if (m_skeleton == nullptr) return;
    // NaN counts as 0.
    const float a = alpha > 0.0f ? std::min(alpha * 255.0f, 255.0f) : 0.0f;
    const float tint[4] = {float(colour & 0xFF), float(colour >> 8 & 0xFF), float(colour >> 16 & 0xFF), a};
    const float z = g_DrawState.depth;
    PageTextures textures;
    for (const skel::Slot* slot : m_skeleton->drawOrder) {
        const skel::Attachment* attachment = slot->attachment;
        if (attachment == nullptr) continue;
        const uint32_t c = SlotColour(*slot, m_skeleton->color, tint);
        if (attachment->type == skel::AttachmentType::Region) {
            const auto* region = static_cast<const skel::RegionAttachment*>(attachment);
            float world[8];
            region->ComputeWorldVertices(*slot->bone, world);
            GRTexturedVertex* v = GR_Batch_AllocTextured(kGRTriangleList, textures.Of(region->page), 6);
            if (v == nullptr) return;
            for (int i = 0; i < 6; ++i) {
                const int k = kRegionOrder[i] * 2;
                v[i] = GRTexturedVertex{region->uvs[k], region->uvs[k + 1], c, world[k], world[k + 1], z};
            }
        } else if (attachment->type == skel::AttachmentType::Mesh) {
            const auto* mesh = static_cast<const skel::MeshAttachment*>(attachment);
            const size_t points = mesh->vertices.size() / 2;
            if (mesh->triangles.empty() || mesh->uvs.size() < points * 2) continue;
            s_meshWorld.resize(mesh->vertices.size());
            mesh->ComputeWorldVertices(*slot->bone, s_meshWorld.data());
            const auto count = static_cast<int32_t>(mesh->triangles.size());
            GRTexturedVertex* v = GR_Batch_AllocTextured(kGRTriangleList, textures.Of(mesh->page), count);
            if (v == nullptr) return;
            for (int32_t i = 0; i < count; ++i) {
                // The reader keeps every index below the vertex count.
                const size_t k = size_t(mesh->triangles[size_t(i)]) * 2;
                v[i] = GRTexturedVertex{mesh->uvs[k], mesh->uvs[k + 1], c, s_meshWorld[k], s_meshWorld[k + 1], z};
            }
        }
    }
}

void CSkeletonInstance::DrawBoundsShapes() const {
    if (m_bounds == nullptr || m_bounds->Count() == 0) return;
    const skel::SkeletonBounds& b = *m_bounds;
    GR_Draw_Line(b.minX, b.minY, b.minX, b.maxY);
    GR_Draw_Line(b.minX, b.maxY, b.maxX, b.maxY);
    GR_Draw_Line(b.maxX, b.maxY, b.maxX, b.minY);
    GR_Draw_Line(b.maxX, b.minY, b.minX, b.minY);
    for (int32_t i = 0; i < b.Count(); ++i) {
        const std::vector<float>& v = b.GetPolygon(i).vertices;
        const size_t n = v.size() / 2;
        for (size_t k = 0; k < n; ++k) {
            const size_t j = (k + 1) % n;
            GR_Draw_Line(v[2 * k], v[2 * k + 1], v[2 * j], v[2 * j + 1]);
        }
    }
}

void CSkeletonSprite::Draw(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                           float alpha) const {
    skel::Runtime_SetYDown(true);
    // draw_self names its instance; room drawing makes the instance it draws current.
    CInstance* instance = g_InstanceBeingDrawn != nullptr ? g_InstanceBeingDrawn : Skeleton_CurrentInstance();
    CSkeletonInstance* skeleton = instance != nullptr ? instance->GetSkeletonInstance() : nullptr;
    // The instance's own pose only when it shows this sprite's skeleton.
    if (skeleton == nullptr || skeleton->GetSkeleton() == nullptr || skeleton->GetSkeletonData() != GetSkeletonData()) {
        DrawDefault(nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr);
        return;
    }
    SkeletonHold hold(skeleton);
    skeleton->Pose(frame, x, y, xscale, yscale, angle, instance);
    skeleton->DrawSkeleton(colour, alpha);
    if (skeleton->DrawBounds()) skeleton->DrawBoundsShapes();
}

void CSkeletonSprite::DrawDefault(const char* animation, const char* skin, int32_t frame, float x, float y,
                                  float xscale, float yscale, float angle, uint32_t colour, float alpha,
                                  CInstance* instance) const {
    skel::Runtime_SetYDown(true);
    CSkeletonInstance* own = instance != nullptr ? instance->GetSkeletonInstance() : nullptr;
    if (own != nullptr && own->GetSkeletonData() != GetSkeletonData()) own = nullptr;
    std::unique_ptr<CSkeletonInstance> temporary;
    if (own == nullptr) {
        temporary = std::make_unique<CSkeletonInstance>(*this);
        own = temporary.get();
    }
    SkeletonHold hold(own);
    ChooseAnimation(*own, animation);
    ChooseSkin(*own, skin);
    own->Pose(frame, x, y, xscale, yscale, angle, nullptr);
    own->DrawSkeleton(colour, alpha);
}

void CSkeletonSprite::DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale,
                               float yscale, float angle, uint32_t colour, float alpha) const {
    skel::Runtime_SetYDown(true);
    CSkeletonInstance skeleton(*this);
    if (skeleton.GetSkeleton() == nullptr) return;
    ChooseAnimation(skeleton, animation);
    ChooseSkin(skeleton, skin);
    skeleton.GetSkeleton()->SetToSetupPose();
    const skel::TrackEntry* entry = skeleton.GetState()->GetCurrent(0);
    const float duration = entry != nullptr && entry->animation != nullptr ? entry->animation->duration : 0.0f;
    // A time that names no frame (no animation, no length, NaN) poses the first.
    const double frames = duration > 0.0f ? double(time) / duration * skeleton.GetTrackFrameCount(0) + 0.5 : 0.0;
    const int32_t frame = frames > -2147483648.0 && frames < 2147483647.0 ? static_cast<int32_t>(frames) : 0;
    skeleton.Pose(frame, x, y, xscale, yscale, angle, nullptr);
    skeleton.DrawSkeleton(colour, alpha);
}

void CSkeletonSprite::DrawInstance(const CSkeletonInstance& source, const char* animation, const char* skin,
                                   int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                   uint32_t colour, float alpha) const {
    skel::Runtime_SetYDown(true);
    CSkeletonInstance copy(*this);
    copy.CopyFrom(source);
    if (copy.GetSkeleton() == nullptr) return;
    ChooseAnimation(copy, animation);
    ChooseSkin(copy, skin);
    copy.Pose(frame, x, y, xscale, yscale, angle, nullptr);
    // What the source shows from sprite frames comes back after the skin was chosen.
    const skel::Skeleton& shown = *source.GetSkeleton();
    for (const skel::Slot& slot : shown.slots)
        if (slot.attachment != nullptr)
            copy.SetAttachment(slot.data->name.c_str(), slot.attachment->name.c_str(), true);
    copy.DrawSkeleton(colour, alpha);
}

void CSkeletonSprite::DrawCollision(const char* animation, int32_t frame, float x, float y, float xscale, float yscale,
                                    float angle) const {
    skel::Runtime_SetYDown(true);
    CSkeletonInstance skeleton(*this);
    if (skeleton.GetSkeleton() == nullptr) return;
    ChooseAnimation(skeleton, animation);
    skeleton.Pose(frame, x, y, xscale, yscale, angle, nullptr);
    skeleton.DrawBoundsShapes();
}
