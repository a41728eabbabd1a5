/*
 * Gives an instance its own skeleton, animation state and bounding polygons over skeleton data it
 * borrows, and poses them for a frame and a placement. SetSkeletonData builds these parts
 * together, so a non-null m_skeleton means m_state, m_stateData and m_bounds exist too. Choosing
 * an animation, skin or attachment changes the state and raises m_poseDirty; Pose does the work
 * later, advancing the animation, running the update event and refreshing world transforms and
 * bounds. Drawing and the collision tests at a placement call Pose first and read its result.
 * Animation events met on the way reach scripts through EventHook.
 */
#include "Files/Animation/SkeletonInstance.h"

#include <cmath>

#include "Files/Animation/Runtime/AnimationState.h"
#include "Files/Animation/Runtime/Atlas.h"
#include "Files/Animation/Runtime/Skeleton.h"
#include "Files/Animation/Runtime/SkeletonBounds.h"
#include "Files/Animation/Runtime/SkeletonJson.h"
#include "Files/Animation/SkeletonSprite.h"
#include "Files/Context/FrameTimer.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Object/Event.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Common.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsTable.h"
#include "Files/Variable/InstanceVariables.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"

namespace {

// The instance whose pose is running. Pose sets it when given an instance and puts the previous
// value back at its end, so poses started from inside an event nest. CSkeletonSprite::Draw also
// falls back on it when no instance is being drawn.
CInstance* s_currentInstance = nullptr;

// An animation event: its map is event_data while the current instance's event 59 runs. The
// instance posed for (drawing its own skeleton, or asked about by the collision code) comes first;
// otherwise the instance being drawn, so that a draw event's draw_skeleton and draw_skeleton_time
// hand it the events of the skeletons they pose.
void EventHook(skel::AnimationState* /*state*/, int32_t track, const skel::Event& event) {
    CInstance* instance = s_currentInstance != nullptr ? s_currentInstance : g_InstanceBeingDrawn;
    if (instance == nullptr || event.data == nullptr) return;
    const int32_t map = DsMap_Create();
    // Without a map there is nothing to hand the script, so the event is dropped rather than run
    // with no event_data.
    if (map < 0) return;
    DsMap_AddString(map, "name", event.data->name.c_str());
    DsMap_AddReal(map, "track", track);
    DsMap_AddReal(map, "integer", event.data->intValue);
    DsMap_AddReal(map, "float", event.data->floatValue);
    DsMap_AddString(map, "string", event.data->stringValue.c_str());
    const uint64_t stamp = DsMap_Stamp(map);
    g_EventDataMap = map;
    Event_Perform(instance, instance, kEventOther, kOtherAnimationEvent);
    // The event may have destroyed the map itself and made one of its own in the same slot.
    DsMap_DestroyIfStamped(map, stamp);
    g_EventDataMap = -1;
}

// t wrapped into one loop of d (t itself when d <= 0).
float WrapIntoLoop(float t, float d) { return d > 0.0f ? t - std::floor(t / d) * d : t; }

// Rounds to the nearest whole frame: at 30 frames a second 0.51 s is 15.3, plus 0.5 is 15.8, so
// 15. A length under half a frame gives 0 (0.01 s is 0.3, then 0.8), and Pose then skips the
// animation step.
int32_t FramesOf(float duration) {
    return static_cast<int32_t>(float(Skeleton_FrameRate()) * duration + 0.5f);
}

}  // namespace

// The rate is read anew at each call, so an animation's frame count follows it: 2 s is 60 frames
// at 30 and 120 at 60. A fractional timer rate is truncated, and the result can be 0, which
// callers that divide by it must check.
int32_t Skeleton_FrameRate() {
    if (g_GameHeader.isVersion2) return static_cast<int32_t>(g_GameFrameTimer.GetFPS());
    return Run_CurrentRoom != nullptr ? Run_CurrentRoom->speed : 30;
}

CInstance* Skeleton_CurrentInstance() { return s_currentInstance; }
void Skeleton_SetCurrentInstance(CInstance* instance) { s_currentInstance = instance; }

// The shared hold keeps the sprite, and with it the borrowed data, alive as long as this instance.
// If no shared_ptr owns the sprite, lock() gives null and the caller must keep the sprite alive
// instead.
CSkeletonInstance::CSkeletonInstance(const CSkeletonSprite& sprite) : m_owner(sprite.weak_from_this().lock()) {
    SetSkeletonData(sprite.GetSkeletonData());
}

// Takes no hold on an owner: the data must outlive this instance.
CSkeletonInstance::CSkeletonInstance(skel::SkeletonData* data) { SetSkeletonData(data); }

CSkeletonInstance::~CSkeletonInstance() = default;

void CSkeletonInstance::SetSkeletonData(skel::SkeletonData* data) {
    // The old state goes before the state data it was built on, and everything goes before the new
    // data is taken, so no part is left pointing into the old set. With null data the instance
    // stays empty, and the other methods test for that.
    m_state.reset();
    m_stateData.reset();
    m_bounds.reset();
    m_skeleton.reset();
    m_currentAnimation = nullptr;
    m_data = data;
    if (data == nullptr) return;
    m_skeleton = std::make_unique<skel::Skeleton>(data);
    // The setup scale of the root is kept apart because Pose overwrites the live root's scale with
    // the placement's; it is the factor Pose multiplies by and CopyFrom divides by.
    if (skel::Bone* root = m_skeleton->RootBone()) {
        m_rootScaleX = root->data->scaleX;
        m_rootScaleY = root->data->scaleY;
    }
    m_stateData = std::make_unique<skel::AnimationStateData>(data);
    m_state = std::make_unique<skel::AnimationState>(m_stateData.get());
    m_state->userData = this;
    m_state->listener = EventHook;
    if (!data->animations.empty()) {
        m_currentAnimation = data->animations[0].get();
        m_state->SetAnimation(0, m_currentAnimation, true);
        m_lastFrame = 0;
    }
    if (data->defaultSkin != nullptr) m_skeleton->SetSkinByName(data->defaultSkin->name);
    m_skeleton->SetSlotsToSetupPose();
    m_bounds = std::make_unique<skel::SkeletonBounds>();
    m_poseDirty = true;
}

// Rebuilds from the same data rather than copying the parts, then replays the choices made on the
// other: track 0's animation, the skin, custom attachments, shown attachments, mixes and
// placement. Animations on other tracks are not carried over. Copying from itself must return
// early, since the rebuild would destroy its source.
void CSkeletonInstance::CopyFrom(const CSkeletonInstance& other) {
    if (this == &other) return;
    // The other's data outlives its sprite only through this hold: the copy takes it too, before
    // the state it borrows is dropped.
    std::shared_ptr<const CSkeletonSprite> owner = other.m_owner;
    SetSkeletonData(other.m_data);
    m_owner = std::move(owner);
    m_customAttachments.clear();
    m_customAtlases.clear();
    if (m_skeleton == nullptr || other.m_skeleton == nullptr) return;
    if (const skel::TrackEntry* entry = other.m_state->GetCurrent(0); entry != nullptr && entry->animation != nullptr)
        SetAnimation(entry->animation->name.c_str());
    // Skins belong to the data both instances share, so the pointer can be used as it stands;
    // custom attachments below cannot.
    skel::Skin* skin = other.m_skeleton->skin != nullptr ? other.m_skeleton->skin : m_data->defaultSkin;
    m_skeleton->SetSkin(skin);
    m_skeleton->SetToSetupPose();
    // Custom attachments are the other's own: each is made again on the same texture region, and a
    // slot showing one shows the copy's.
    for (size_t i = 0; i < other.m_customAttachments.size(); ++i) {
        const auto* attachment = static_cast<const skel::RegionAttachment*>(other.m_customAttachments[i].get());
        const skel::AtlasPage& page = *other.m_customAtlases[i]->Pages()[0];
        const skel::AtlasRegion& region = *other.m_customAtlases[i]->Regions()[0];
        const SkeletonTextureRegion texture{page.rendererObject, page.width, page.height,
                                            region.u,           region.v,   region.u2, region.v2};
        CreateRegionAttachment(attachment->name.c_str(), page.name.c_str(), texture, region.width, region.height,
                               attachment->x, attachment->y, attachment->scaleX, attachment->scaleY,
                               attachment->rotation);
    }
    for (size_t i = 0; i < m_skeleton->slots.size() && i < other.m_skeleton->slots.size(); ++i) {
        skel::Attachment* shown = other.m_skeleton->slots[i].attachment;
        // Relies on the two custom lists matching by index, as the loop above makes them in the
        // other's order. An attachment from the shared data matches none of them and keeps its
        // pointer.
        for (size_t c = 0; c < other.m_customAttachments.size(); ++c)
            if (shown == other.m_customAttachments[c].get()) shown = m_customAttachments[c].get();
        m_skeleton->slots[i].attachment = shown;
    }
    for (const auto& [pair, duration] : other.m_stateData->Mixes()) m_stateData->SetMix(pair.first, pair.second, duration);
    m_drawBounds = other.m_drawBounds;
    const skel::Skeleton& source = *other.m_skeleton;
    const skel::Bone& root = source.bones.empty() ? skel::Bone{} : source.bones[0];
    // Undoes the split Pose makes into a flip and a positive scale. With a root setup scale of
    // 0.5, an xscale of -2 was stored as flipX and 1; here -1 / 0.5 gives -2 again. A setup scale
    // of 0 divides by 1 instead.
    const float xscale = (source.flipX ? -root.scaleX : root.scaleX) / (m_rootScaleX != 0 ? m_rootScaleX : 1);
    const float yscale = (source.flipY ? -root.scaleY : root.scaleY) / (m_rootScaleY != 0 ? m_rootScaleY : 1);
    m_skeleton->x = source.x + 1.0f;  // differ, so that the pose is recomputed
    // SetAnimation left the copy at frame 0, so this one call advances it to the frame the other
    // last showed. The null instance means that no animation-update event runs for the copy.
    Pose(other.m_lastFrame, source.x, source.y, xscale, yscale, root.rotation, nullptr);
    m_poseDirty = false;
}

// --- Animation ------------------------------------------------------------------------------------

void CSkeletonInstance::SetAnimation(const char* name) { SetAnimationOnTrack(name, 0); }

// A null name picks the first animation; an unknown name or a track out of range changes nothing.
// Choosing the animation already playing restarts it, which is why ChooseAnimation compares names
// first.
void CSkeletonInstance::SetAnimationOnTrack(const char* name, int32_t track) {
    if (m_data == nullptr) return;
    const skel::Animation* animation = nullptr;
    if (name == nullptr) animation = m_data->animations.empty() ? nullptr : m_data->animations[0].get();
    else animation = m_data->FindAnimation(name);
    if (animation == nullptr || track < 0 || track >= skel::kMaxTracks) return;
    if (track == 0) {
        // Pose advances by the difference from m_lastFrame, so a restarted track must count from
        // 0: a next pose at frame 10 of 60 then moves it on by ten frames. Other tracks leave this
        // alone, as track 0 alone sets the pace.
        m_lastFrame = 0;
        m_currentAnimation = animation;
    }
    m_state->SetAnimation(track, animation, true);
    m_poseDirty = true;
}

void CSkeletonInstance::ClearTrack(int32_t track) {
    if (m_state != nullptr && track >= 0 && track < m_state->TrackCount()) m_state->ClearTrack(track);
}

// An idle track gives an empty string, the same as an instance with no skeleton.
std::string CSkeletonInstance::GetAnimationName(int32_t track) const {
    if (m_state == nullptr) return {};
    const skel::TrackEntry* entry = m_state->GetCurrent(track);
    return entry != nullptr && entry->animation != nullptr ? entry->animation->name : std::string();
}

void CSkeletonInstance::SetMix(const char* from, const char* to, float duration) {
    if (m_stateData != nullptr && from != nullptr && to != nullptr) m_stateData->SetMixByName(from, to, duration);
}

float CSkeletonInstance::GetAnimationDuration(const char* name) const {
    const skel::Animation* animation = m_data != nullptr && name != nullptr ? m_data->FindAnimation(name) : nullptr;
    if (animation == nullptr) {
        RunnerConsole->Output("WARNING: Could not find animation \"%s\"\n", name != nullptr ? name : "");
        return 0.0f;
    }
    return animation->duration;
}

int32_t CSkeletonInstance::GetAnimationFrameCount(const char* name) const {
    const skel::Animation* animation = m_data != nullptr && name != nullptr ? m_data->FindAnimation(name) : nullptr;
    if (animation == nullptr) {
        RunnerConsole->Output("WARNING: Could not find animation \"%s\"\n", name != nullptr ? name : "");
        return 0;
    }
    return FramesOf(animation->duration);
}

// Unlike the lookup by name this gives 0 without a warning, since Pose calls it whenever it
// recomputes and an empty track is ordinary there.
int32_t CSkeletonInstance::GetTrackFrameCount(int32_t track) const {
    const skel::TrackEntry* entry = m_state != nullptr ? m_state->GetCurrent(track) : nullptr;
    if (entry == nullptr || entry->animation == nullptr) return 0;
    return FramesOf(entry->animation->duration);
}

float CSkeletonInstance::GetTrackFrame(int32_t track) const {
    const skel::TrackEntry* entry = m_state != nullptr ? m_state->GetCurrent(track) : nullptr;
    const int32_t rate = Skeleton_FrameRate();
    if (entry == nullptr || entry->animation == nullptr || rate == 0) return 0.0f;
    // The entry's time may run past the loop, so it is wrapped for the caller: 2.5 s of a 2 s
    // animation at 30 is 75, wrapped at 60 to frame 15. Because of the floor a negative time wraps
    // upwards too: -0.5 s gives 45.
    return WrapIntoLoop(entry->time * float(rate), entry->animation->duration * float(rate));
}

void CSkeletonInstance::SetTrackFrame(int32_t track, float frame) {
    skel::TrackEntry* entry = m_state != nullptr ? m_state->GetCurrent(track) : nullptr;
    const int32_t rate = Skeleton_FrameRate();
    if (entry == nullptr || entry->animation == nullptr || rate <= 0) return;
    // The inverse of GetTrackFrame: frame 75 of a 60-frame loop at 30 becomes 15, stored as 0.5 s.
    // m_lastFrame is not touched, so the next Pose adds its own frame difference on top of this
    // time.
    entry->time = WrapIntoLoop(frame, entry->animation->duration * float(rate)) / float(rate);
    m_poseDirty = true;
}

// --- Skins and attachments ------------------------------------------------------------------------

void CSkeletonInstance::SetSkin(const char* name) {
    if (m_skeleton == nullptr) return;
    if (name == nullptr) {
        if (m_data->defaultSkin != nullptr) m_skeleton->SetSkinByName(m_data->defaultSkin->name);
    } else {
        m_skeleton->SetSkinByName(name);
    }
    // The slots' setup attachments have to be looked up again in the new skin. This also takes off
    // what SetAttachment had put on, so DrawInstance puts the source's attachments back after
    // choosing a skin.
    m_skeleton->SetSlotsToSetupPose();
    m_poseDirty = true;
}

std::string CSkeletonInstance::GetSkinName() const {
    return m_skeleton != nullptr && m_skeleton->skin != nullptr ? m_skeleton->skin->name : std::string();
}

std::string CSkeletonInstance::GetAttachmentName(const char* slot) const {
    if (m_skeleton == nullptr || slot == nullptr) return {};
    const skel::Slot* found = m_skeleton->FindSlot(slot);
    return found != nullptr && found->attachment != nullptr ? found->attachment->name : std::string();
}

// Looks through every skin of the data, not just the current one. Custom attachments are not tied
// to a slot, so one of them counts for any slot that exists.
bool CSkeletonInstance::HasAttachment(const char* slot, const char* name) const {
    if (m_data == nullptr || slot == nullptr || name == nullptr) return false;
    const int32_t index = m_data->FindSlotIndex(slot);
    if (index < 0) return false;
    for (const auto& skin : m_data->skins)
        if (skin->GetAttachment(index, name) != nullptr) return true;
    for (const auto& attachment : m_customAttachments)
        if (attachment->name == name) return true;
    return false;
}

// The first match wins, skins in data order before custom attachments in order of creation. A
// custom attachment that shares its name with a skin's in this slot is therefore reached only with
// customOnly. A null name empties the slot, while an unknown one leaves it as it was.
void CSkeletonInstance::SetAttachment(const char* slot, const char* name, bool customOnly) {
    if (m_skeleton == nullptr || slot == nullptr) return;
    const int32_t index = m_skeleton->FindSlotIndex(slot);
    if (index < 0) return;
    skel::Slot& target = m_skeleton->slots[size_t(index)];
    if (name == nullptr) {
        target.attachment = nullptr;
        m_poseDirty = true;
        return;
    }
    skel::Attachment* found = nullptr;
    if (!customOnly)
        for (const auto& skin : m_data->skins)
            if ((found = skin->GetAttachment(index, name)) != nullptr) break;
    if (found == nullptr)
        for (const auto& attachment : m_customAttachments)
            if (attachment->name == name) {
                found = attachment.get();
                break;
            }
    if (found == nullptr) return;
    target.attachment = found;
    m_poseDirty = true;
}

bool CSkeletonInstance::CreateSpriteAttachment(const char* name, const CSprite* sprite, int32_t frame, float x,
                                               float y, float xscale, float yscale, float rotation) {
    if (sprite == nullptr || name == nullptr) return false;
    const TexturePageEntry* entry = sprite->kind == kSpriteKindBitmap ? sprite->GetPageEntry(frame) : nullptr;
    if (entry == nullptr) {
        OutputConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                              sprite->name != nullptr ? sprite->name : "");
        return false;
    }
    SkeletonTextureRegion region;
    region.texture = entry->Get(kTpeTexture);
    // With no texture entry the factors stay 0 and every texture coordinate comes out 0; the
    // attachment is still made.
    float uFactor = 0, vFactor = 0;
    if (const TextureEntry* texture = GR_Texture_Get(region.texture)) {
        region.textureWidth = texture->width;
        region.textureHeight = texture->height;
        uFactor = texture->uFactor;
        vFactor = texture->vFactor;
    }
    // The frame's rectangle on its page, scaled to texture coordinates: with a factor of 1/256, a
    // source x of 64 and a width of 32 give u 0.25 and u2 0.375.
    region.u = float(entry->Get(kTpeSourceX)) * uFactor;
    region.v = float(entry->Get(kTpeSourceY)) * vFactor;
    region.u2 = float(entry->Get(kTpeSourceX) + entry->Get(kTpeSourceWidth)) * uFactor;
    region.v2 = float(entry->Get(kTpeSourceY) + entry->Get(kTpeSourceHeight)) * vFactor;
    // The size passed on is the sprite's own, not that of the rectangle on the page, which may
    // differ.
    CreateRegionAttachment(name, sprite->name != nullptr ? sprite->name : "", region, sprite->width, sprite->height, x,
                           y, xscale, yscale, rotation);
    return true;
}

void CSkeletonInstance::CreateRegionAttachment(const char* name, const char* pageName,
                                               const SkeletonTextureRegion& region, int32_t width, int32_t height,
                                               float x, float y, float xscale, float yscale, float rotation) {
    // The atlas shares the texture: the sprite sheet's hook frees page textures only for its own.
    std::unique_ptr<skel::Atlas> atlas =
        skel::Atlas::OnePage(pageName, region.texture, region.textureWidth, region.textureHeight, name, width, height,
                             region.u, region.v, region.u2, region.v2);
    // The one region of the atlas was just given this same name, so the lookup by path finds it.
    std::unique_ptr<skel::RegionAttachment> attachment =
        skel::AtlasAttachmentLoader(atlas.get()).NewRegionAttachment(name, name, nullptr);
    if (attachment == nullptr) return;
    attachment->width = float(width);
    attachment->height = float(height);
    attachment->x = x;
    attachment->y = y;
    attachment->scaleX = xscale;
    attachment->scaleY = yscale;
    attachment->rotation = rotation;
    // The corners are worked out from the size, offset, scale and rotation, so this must follow
    // all the assignments above.
    attachment->UpdateOffset();
    // The two lists grow together: entry i of one belongs to entry i of the other, which CopyFrom
    // relies on. The atlas has to be kept because the attachment points to its page, and drawing
    // reads the texture id there.
    m_customAttachments.push_back(std::move(attachment));
    m_customAtlases.push_back(std::move(atlas));
}

// --- Bones ----------------------------------------------------------------------------------------

namespace {

// Ties a map key to the bone fields it stands for, so that one table serves both reading and
// writing. A null member pointer means that side has no such field, as with "length", which only
// the setup has.
struct BoneKey {
    const char* key;
    float skel::Bone::*state;         // the pose's field, or null
    float skel::BoneData::*setup;     // the setup's field, or null
};

// The keys both maps share, in the order they are written.
constexpr BoneKey kBoneKeys[] = {
    {"length", nullptr, &skel::BoneData::length},
    {"x", &skel::Bone::x, &skel::BoneData::x},
    {"y", &skel::Bone::y, &skel::BoneData::y},
    {"angle", &skel::Bone::rotation, &skel::BoneData::rotation},
    {"xscale", &skel::Bone::scaleX, &skel::BoneData::scaleX},
    {"yscale", &skel::Bone::scaleY, &skel::BoneData::scaleY},
};

// The state's read-only keys: the world transform of the last pose.
constexpr BoneKey kBoneWorldKeys[] = {
    {"worldX", &skel::Bone::worldX, nullptr},
    {"worldY", &skel::Bone::worldY, nullptr},
    {"appliedAngle", &skel::Bone::appliedRotation, nullptr},
    {"worldSignX", &skel::Bone::worldSignX, nullptr},
    {"worldSignY", &skel::Bone::worldSignY, nullptr},
};

// Releases only the key it made; the value stays the caller's to release, as MapPutParent does
// with its text.
void MapPut(CDS_Map* map, const char* key, const RValue& value) {
    RValue name = RValue_MakeString(key);
    map->Set(&name, &value, nullptr);
    RValue_Release(&name);
}

void MapPutReal(CDS_Map* map, const char* key, double value) { MapPut(map, key, RValue_MakeReal(value)); }

// The root has no parent, so its map gets no "parent" key, and one already there is left alone.
void MapPutParent(CDS_Map* map, const skel::BoneData* parent) {
    if (parent == nullptr) return;
    RValue text = RValue_MakeString(parent->name.c_str());
    MapPut(map, "parent", text);
    RValue_Release(&text);
}

// The map's number under the key into *field; a key the map lacks leaves it.
void MapTake(CDS_Map* map, const char* key, float* field) {
    if (DsMapEntry* entry = map->Find(key)) *field = float(RValue_ToReal(&entry->value));
}

}  // namespace

bool CSkeletonInstance::GetBoneData(const char* bone, int32_t map) const {
    const skel::BoneData* data = m_data != nullptr && bone != nullptr ? m_data->FindBone(bone) : nullptr;
    if (data == nullptr) return false;
    // Taken before the map is looked up and held until the return, so the map pointer is used only
    // under the lock.
    CDsScopedLock lock;
    CDS_Map* target = g_DsMaps.Get(map);
    if (target == nullptr) return false;
    for (const BoneKey& k : kBoneKeys) MapPutReal(target, k.key, data->*k.setup);
    MapPutParent(target, data->parent);
    return true;
}

bool CSkeletonInstance::SetBoneData(const char* bone, int32_t map) {
    // The data is the sprite's, shared by every instance of it, as the bone's setup values are.
    const int32_t index = m_data != nullptr && bone != nullptr ? m_data->FindBoneIndex(bone) : -1;
    if (index < 0) return false;
    skel::BoneData* data = m_data->bones[size_t(index)].get();
    CDsScopedLock lock;
    CDS_Map* source = g_DsMaps.Get(map);
    if (source == nullptr) return false;
    // No null test is needed here: every row of kBoneKeys has a setup field, though not every row
    // has a state field.
    for (const BoneKey& k : kBoneKeys) MapTake(source, k.key, &(data->*k.setup));
    m_poseDirty = true;
    return true;
}

bool CSkeletonInstance::GetBoneState(const char* bone, int32_t map) const {
    const skel::Bone* found = m_skeleton != nullptr && bone != nullptr ? m_skeleton->FindBone(bone) : nullptr;
    if (found == nullptr) return false;
    CDsScopedLock lock;
    CDS_Map* target = g_DsMaps.Get(map);
    if (target == nullptr) return false;
    for (const BoneKey& k : kBoneKeys)
        if (k.state != nullptr) MapPutReal(target, k.key, found->*k.state);
    // These values date from the last UpdateWorldTransform, so they can lag behind local values
    // written since. SetBoneState does not read them back.
    for (const BoneKey& k : kBoneWorldKeys) MapPutReal(target, k.key, found->*k.state);
    MapPutParent(target, found->data->parent);
    return true;
}

// Does not raise m_poseDirty, since a recomputed pose applies the animation again and could
// overwrite these values. The fitting moment is the animation-update event: Pose runs it after
// applying the animation and before the world transforms, so the change shows in that same pose.
bool CSkeletonInstance::SetBoneState(const char* bone, int32_t map) {
    skel::Bone* found = m_skeleton != nullptr && bone != nullptr ? m_skeleton->FindBone(bone) : nullptr;
    if (found == nullptr) return false;
    CDsScopedLock lock;
    CDS_Map* source = g_DsMaps.Get(map);
    if (source == nullptr) return false;
    for (const BoneKey& k : kBoneKeys)
        if (k.state != nullptr) MapTake(source, k.key, &(found->*k.state));
    return true;
}

// --- Posing ---------------------------------------------------------------------------------------

void CSkeletonInstance::Pose(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                             CInstance* instance) {
    if (m_skeleton == nullptr || m_skeleton->RootBone() == nullptr) return;
    // Scripts run below may release this skeleton: it lives until the hold ends.
    SkeletonHold hold(this);
    CInstance* const previous = s_currentInstance;
    if (instance != nullptr) s_currentInstance = instance;
    const float sx = std::fabs(xscale * m_rootScaleX);
    const float sy = std::fabs(yscale * m_rootScaleY);
    skel::Bone* root = m_skeleton->RootBone();
    // Compared with what the last pose stored, so repeated questions about the same placement cost
    // almost nothing. The root's fields can serve for this because they hold the placement's scale
    // and angle. A NaN never equals itself and so recomputes every time.
    const bool changed = m_poseDirty || frame != m_lastFrame || x != m_skeleton->x || y != m_skeleton->y ||
                         sx != root->scaleX || sy != root->scaleY || angle != root->rotation;
    if (changed) {
        // Zero when track 0 is empty or too short for one frame. The test below then avoids a
        // remainder by zero, and the placement is still stored.
        const int32_t m = GetTrackFrameCount(0);
        if (m > 0) {
            // Adding m and taking the remainder again brings negative frames into the loop: -1 of
            // 60 gives -1, then 59.
            const int32_t now = ((frame % m) + m) % m;
            const int32_t last = ((m_lastFrame % m) + m) % m;
            int32_t delta = now - last;
            // Passing the loop's end (59 then 0 of 60) is one frame on, not a run backwards.
            if (last - now >= m - 1) delta += m;
            const float duration = m_currentAnimation != nullptr ? m_currentAnimation->duration : 0.0f;
            // The share of the loop covered, in seconds: one frame of 60 in a 2 s animation is
            // about 0.033 s. A jump from frame 50 to 10 gives -40 and turns the time back.
            m_state->Update(float(delta) / float(m) * duration);
            m_state->Apply(*m_skeleton);
        }
        m_lastFrame = frame;
        m_skeleton->x = x;
        m_skeleton->y = y;
        m_skeleton->flipX = xscale * m_rootScaleX < 0.0f;
        m_skeleton->flipY = yscale * m_rootScaleY < 0.0f;
        // Written after Apply, so the placement replaces whatever scale and rotation the animation
        // gave the root. The sign of the scale lives in the flips: -2 with a setup scale of 0.5 is
        // stored as 1 with flipX set.
        root->scaleX = sx;
        root->scaleY = sy;
        root->rotation = angle;
        m_poseDirty = false;
    }
    if (changed || instance != nullptr) {
        // Runs on every pose made for an instance, even an unchanged one, and before the world
        // transforms, so that bones moved by the script are carried into drawing and bounds.
        if (instance != nullptr) Event_Perform(instance, instance, kEventOther, kOtherAnimationUpdate);
        m_skeleton->UpdateWorldTransform();
        m_bounds->Update(*m_skeleton, true);
    }
    s_currentInstance = previous;
}

// May delete the object, so nothing of it can be touched after the last hold ends. Holds nest, as
// when Draw holds a skeleton and Pose holds it again.
void CSkeletonInstance::Unhold() {
    if (--m_holds == 0 && m_released) delete this;
}

// Gives up an instance made with new. While it is held it is only marked, and the Unhold that
// brings the count to zero deletes it. One that lives on the stack or in a unique_ptr must not
// come here, as it would be destroyed twice.
void CSkeletonInstance::Release(CSkeletonInstance* skeleton) {
    if (skeleton == nullptr) return;
    if (skeleton->m_holds > 0) skeleton->m_released = true;
    else delete skeleton;
}
