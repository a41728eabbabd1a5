// What a skeleton is made of, shared read-only by every skeleton posed from it: bones, slots,
// skins with their attachments, animations with their timelines. Made by SkeletonJson; the
// attachments know their atlas pages but own none.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace skel {

struct AtlasPage;
struct AtlasRegion;
struct Bone;
struct Slot;
class Skeleton;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
};

struct BoneData {
    std::string name;
    int32_t index = 0;
    const BoneData* parent = nullptr;  // null only for the root, the first bone
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};

struct SlotData {
    std::string name;
    int32_t index = 0;
    const BoneData* bone = nullptr;
    Color color;
    std::string attachmentName;  // the setup attachment; empty for none
};

// The numbers are the engine's: region 0, bounding box 1, mesh 2.
enum class AttachmentType : int32_t { Region = 0, BoundingBox = 1, Mesh = 2 };

struct Attachment {
    explicit Attachment(AttachmentType t, std::string n) : type(t), name(std::move(n)) {}
    virtual ~Attachment() = default;
    const AttachmentType type;
    std::string name;
};

// A textured quad placed relative to its slot's bone. Corners 0..3: bottom-left, top-left,
// top-right, bottom-right in the bone's space (y up), as x, y pairs.
struct RegionAttachment : Attachment {
    explicit RegionAttachment(std::string n) : Attachment(AttachmentType::Region, std::move(n)) {}
    std::string path;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    Color color;
    float offset[8] = {};  // the corners before the bone's transform (UpdateOffset)
    float uvs[8] = {};
    AtlasPage* page = nullptr;
    float regionOffsetX = 0, regionOffsetY = 0, regionWidth = 0, regionHeight = 0;
    float regionOriginalWidth = 0, regionOriginalHeight = 0;

    void SetRegion(const AtlasRegion& region);
    void SetUVs(float u, float v, float u2, float v2, bool rotate);
    // After a change of position, rotation, scale, size or region.
    void UpdateOffset();
    // The four corners in world space: 8 floats.
    void ComputeWorldVertices(const Bone& bone, float* out) const;
};

// A triangle mesh on a region: vertices in the slot's bone space, texture coordinates of the
// region (0..1 across it) mapped onto the page.
struct MeshAttachment : Attachment {
    explicit MeshAttachment(std::string n) : Attachment(AttachmentType::Mesh, std::move(n)) {}
    std::string path;
    std::vector<float> vertices;   // x, y pairs
    std::vector<float> regionUVs;  // as many as vertices
    std::vector<float> uvs;        // on the page (UpdateUVs)
    std::vector<uint16_t> triangles;
    Color color;
    AtlasPage* page = nullptr;
    float regionU = 0, regionV = 0, regionU2 = 0, regionV2 = 0;
    bool regionRotate = false;

    void SetRegion(const AtlasRegion& region);
    void UpdateUVs();
    // vertices.size() floats.
    void ComputeWorldVertices(const Bone& bone, float* out) const;
};

// A polygon for bounds and collisions, in the slot's bone space.
struct BoundingBoxAttachment : Attachment {
    explicit BoundingBoxAttachment(std::string n) : Attachment(AttachmentType::BoundingBox, std::move(n)) {}
    std::vector<float> vertices;  // x, y pairs
    void ComputeWorldVertices(const Bone& bone, float* out) const;
};

// Attachments by slot and name. The skin owns them.
struct Skin {
    std::string name;
    struct Entry {
        int32_t slotIndex;
        std::string name;
        std::unique_ptr<Attachment> attachment;
    };
    std::vector<Entry> entries;

    Attachment* GetAttachment(int32_t slotIndex, const std::string& attachmentName) const;
    // A second attachment of the same slot and name replaces the first.
    void AddAttachment(int32_t slotIndex, const std::string& attachmentName, std::unique_ptr<Attachment> attachment);
};

struct EventData {
    std::string name;
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

// One key list of one bone or slot. Per key: its time, its values (rotate 1: the angle; translate
// and scale 2: x, y; colour 4: r, g, b, a; attachment and event none) and whether the curve to
// the next key is stepped (else linear). Attachment keys name the attachment (empty: none), event
// keys hold their event.
enum class TimelineKind : int32_t { Rotate, Translate, Scale, Color, Attachment, Event };
struct Timeline {
    TimelineKind kind = TimelineKind::Rotate;
    int32_t target = 0;  // bone index (rotate, translate, scale) or slot index (colour, attachment)
    std::vector<float> times;
    std::vector<float> values;
    std::vector<uint8_t> stepped;
    std::vector<std::string> names;
    std::vector<EventData> events;

    static int32_t ValuesPerKey(TimelineKind kind);
};

struct Event {
    const EventData* data = nullptr;
    float time = 0;
};

struct Animation {
    std::string name;
    float duration = 0;  // the last key's time over all timelines
    std::vector<Timeline> timelines;

    // Poses the skeleton at time, blended over the current pose by alpha (1: replaces it). Event
    // keys after lastTime up to time are appended to events (when given). Looping wraps both times
    // into the duration; events crossed by the wrap fire once.
    void Apply(Skeleton& skeleton, float lastTime, float time, bool loop, std::vector<Event>* events,
               float alpha) const;
};

struct SkeletonData {
    std::vector<std::unique_ptr<BoneData>> bones;
    std::vector<std::unique_ptr<SlotData>> slots;
    std::vector<std::unique_ptr<Skin>> skins;
    Skin* defaultSkin = nullptr;  // the skin named "default", when there is one
    std::vector<std::unique_ptr<Animation>> animations;

    const BoneData* FindBone(const std::string& name) const;
    int32_t FindBoneIndex(const std::string& name) const;
    const SlotData* FindSlot(const std::string& name) const;
    int32_t FindSlotIndex(const std::string& name) const;
    Skin* FindSkin(const std::string& name) const;
    const Animation* FindAnimation(const std::string& name) const;
};

}  // namespace skel
