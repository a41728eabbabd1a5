/*
 * Turns a skeleton's JSON text into a SkeletonData. ReadSkeletonData parses the text into a tree,
 * checks that nothing but white space follows the value, and hands the tree to a Reader, which
 * fills bones, slots, skins and animations in that order, since each part looks up names in those
 * before it. Names become pointers or indices as they are read. A bad value throws a ReadError
 * from any depth; ReadSkeletonData catches it, keeps its text in m_error and returns null, so a
 * caller gets a whole skeleton or none. Region and mesh attachments come from the
 * AtlasAttachmentLoader, which finds their atlas region by path.
 */
#include "Files/Animation/Runtime/SkeletonJson.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Files/Animation/Runtime/Atlas.h"
#include "Files/Animation/Runtime/SkeletonRuntime.h"
#include "Files/Variable/RValueConvert.h"
#include "JsonC/JsonValue.h"

namespace skel {

namespace {

// A reading error: the text says where ("bone 2: ...") and what.
struct ReadError {
    std::string text;
};

// Being noreturn, it lets callers go on without an else: after a failed check the value is known
// to be good. An empty where leaves out the "where: " prefix.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw ReadError{where.empty() ? what : where + ": " + what};
}

// Hands out a pointer into the tree that callers do not release; the whole tree goes at once when
// ReadSkeletonData releases the root.
JsonValue* Member(const JsonValue* object, const char* name) {
    JsonValue* member = nullptr;
    return JsonValue_Member(object, name, &member) ? member : nullptr;
}

// The member when present and not null.
JsonValue* Present(const JsonValue* object, const char* name) {
    JsonValue* member = Member(object, name);
    // A missing member and an explicit null both come out as nullptr, so writing null in the JSON
    // means the same as leaving the member out.
    return JsonValue_Kind(member) == JsonKind::Null ? nullptr : member;
}

void NeedObject(const JsonValue* value, const std::string& where) {
    if (JsonValue_Kind(value) != JsonKind::Object) Fail(where, "is not an object");
}

// An array member of at most limit elements; null when missing.
const JsonValue* ArrayMember(const JsonValue* object, const char* name, size_t limit, const std::string& where) {
    JsonValue* value = Present(object, name);
    if (value == nullptr) return nullptr;
    if (JsonValue_Kind(value) != JsonKind::Array) Fail(where, std::string("\"") + name + "\" is not an array");
    // The limit itself is still allowed. Callers treat the null for a missing array as an empty
    // list, except Numbers, which refuses it.
    if (JsonValue_Length(value) > limit)
        Fail(where, std::string("\"") + name + "\" has more than " + std::to_string(limit) + " entries");
    return value;
}

// Takes whole and fractional JSON numbers alike and narrows them to float.
float Number(const JsonValue* value, const std::string& where, const char* name) {
    const JsonKind kind = JsonValue_Kind(value);
    if (kind != JsonKind::Double && kind != JsonKind::Int) Fail(where, std::string("\"") + name + "\" is not a number");
    const double d = JsonValue_Double(value);
    // The bound lies just under the largest float (about 3.4e38), so the cast below cannot
    // overflow to infinity. A value such as 1e39 is finite as a double but refused here.
    if (!std::isfinite(d) || std::fabs(d) > 3.0e38) Fail(where, std::string("\"") + name + "\" is out of range");
    return float(d);
}

// The fallback covers a missing or null member only; one of the wrong type is still an error.
float NumberMember(const JsonValue* object, const char* name, float fallback, const std::string& where) {
    JsonValue* value = Present(object, name);
    return value == nullptr ? fallback : Number(value, where, name);
}

// The limit counts bytes, not characters, and a text of exactly limit bytes passes.
std::string Text(const JsonValue* value, const std::string& where, const char* name, size_t limit) {
    if (JsonValue_Kind(value) != JsonKind::String) Fail(where, std::string("\"") + name + "\" is not a string");
    std::string text = JsonValue_String(value);
    if (text.size() > limit) Fail(where, std::string("\"") + name + "\" is too long");
    return text;
}

// A name member: a non-empty string.
std::string Name(const JsonValue* object, const char* name, const std::string& where, bool required = true) {
    JsonValue* value = Present(object, name);
    if (value == nullptr) {
        if (required) Fail(where, std::string("\"") + name + "\" is missing");
        // An empty result can only mean "not given", because a string that is present but empty
        // fails below even when the name is optional. Callers rely on this when they test parent
        // or path for empty.
        return std::string();
    }
    std::string text = Text(value, where, name, kRuntimeMaxName);
    if (text.empty()) Fail(where, std::string("\"") + name + "\" is empty");
    return text;
}

// Builds the place shown in errors, counting from 0: "bone 2", or "bone 2 (arm)" once the name is
// known.
std::string Ordinal(const char* what, size_t i, const std::string& name = std::string()) {
    return std::string(what) + " " + std::to_string(i) + (name.empty() ? "" : " (" + name + ")");
}

Color ColorMember(const JsonValue* object, const char* name, const std::string& where) {
    Color c;
    const JsonValue* value = Present(object, name);
    // Without the member the colour stays at the defaults of Color, all four channels 1.
    if (value == nullptr) return c;
    if (JsonValue_Kind(value) != JsonKind::Array || JsonValue_Length(value) != 4)
        Fail(where, std::string("\"") + name + "\" is not an array of 4 numbers");
    float* channels[4] = {&c.r, &c.g, &c.b, &c.a};
    for (size_t i = 0; i < 4; ++i) {
        *channels[i] = Number(JsonValue_At(value, i), where, name);
        // Both ends are allowed: 0 and 1 pass, 1.01 or a 0..255 style value fails.
        if (*channels[i] < 0 || *channels[i] > 1)
            Fail(where, std::string("\"") + name + "\" has a channel outside 0..1");
    }
    return c;
}

// Unlike ArrayMember alone, this insists on the member being there. An empty array passes and
// gives an empty vector, so callers check the length they need.
std::vector<float> Numbers(const JsonValue* object, const char* name, size_t limit, const std::string& where) {
    const JsonValue* array = ArrayMember(object, name, limit, where);
    if (array == nullptr) Fail(where, std::string("\"") + name + "\" is missing");
    std::vector<float> out(JsonValue_Length(array));
    for (size_t i = 0; i < out.size(); ++i) out[i] = Number(JsonValue_At(array, i), where, name);
    return out;
}

// Holds the skeleton while it is being built. If a check throws, the half-built data is destroyed
// together with the Reader. The loader is held by reference and must outlive it.
class Reader {
public:
    explicit Reader(const AtlasAttachmentLoader& loader) : m_loader(loader) {}

    std::unique_ptr<SkeletonData> Read(const JsonValue* root) {
        NeedObject(root, "the skeleton");
        m_data = std::make_unique<SkeletonData>();
        // The order matters: slots name bones, attachments name slots, and animation entries name
        // bones or slots. Each lookup searches what m_data holds so far, so a part read too early
        // would find nothing.
        Bones(root);
        Slots(root);
        Skins(root);
        Animations(root);
        // A member is not moved implicitly on return, so the move is spelled out; it leaves m_data
        // empty.
        return std::move(m_data);
    }

private:
    void Bones(const JsonValue* root) {
        const JsonValue* bones = ArrayMember(root, "bones", kJsonMaxBones, "the skeleton");
        for (size_t i = 0; bones != nullptr && i < JsonValue_Length(bones); ++i) {
            const JsonValue* b = JsonValue_At(bones, i);
            NeedObject(b, Ordinal("bone", i));
            auto bone = std::make_unique<BoneData>();
            bone->name = Name(b, "name", Ordinal("bone", i));
            const std::string where = Ordinal("bone", i, bone->name);
            // The new bone is not in the list yet, so a hit here is always an earlier one.
            if (m_data->FindBone(bone->name) != nullptr) Fail(where, "a bone of that name exists already");
            bone->index = int32_t(i);
            const std::string parent = Name(b, "parent", where, false);
            if (i == 0 && !parent.empty()) Fail(where, "the root bone has a parent");
            // With the check above, this makes the first bone the one and only root.
            if (i > 0 && parent.empty()) Fail(where, "it has no parent");
            // The parent pointer stays valid while the list grows: the vector holds unique_ptrs,
            // so growing it moves the pointers and not the BoneData they own. Slots point at bones
            // on the same terms.
            if (!parent.empty()) {
                // Parents come first: a bone naming itself or one further down (a cycle) is refused.
                bone->parent = m_data->FindBone(parent);
                if (bone->parent == nullptr) Fail(where, "its parent '" + parent + "' is not a bone listed before it");
            }
            // Scale falls back to 1 and the rest to 0, so a bone giving just its name and parent
            // sits unrotated and unscaled at its parent's origin.
            bone->length = NumberMember(b, "length", 0, where);
            bone->x = NumberMember(b, "x", 0, where);
            bone->y = NumberMember(b, "y", 0, where);
            bone->rotation = NumberMember(b, "rotation", 0, where);
            bone->scaleX = NumberMember(b, "scaleX", 1, where);
            bone->scaleY = NumberMember(b, "scaleY", 1, where);
            m_data->bones.push_back(std::move(bone));
        }
    }

    void Slots(const JsonValue* root) {
        const JsonValue* slots = ArrayMember(root, "slots", kJsonMaxSlots, "the skeleton");
        for (size_t i = 0; slots != nullptr && i < JsonValue_Length(slots); ++i) {
            const JsonValue* s = JsonValue_At(slots, i);
            NeedObject(s, Ordinal("slot", i));
            auto slot = std::make_unique<SlotData>();
            slot->name = Name(s, "name", Ordinal("slot", i));
            const std::string where = Ordinal("slot", i, slot->name);
            if (m_data->FindSlot(slot->name) != nullptr) Fail(where, "a slot of that name exists already");
            slot->index = int32_t(i);
            const std::string bone = Name(s, "bone", where);
            slot->bone = m_data->FindBone(bone);
            if (slot->bone == nullptr) Fail(where, "its bone '" + bone + "' is not a bone");
            slot->color = ColorMember(s, "color", where);
            // Not checked against any skin: the skins are read later, so a name that no skin
            // provides is accepted here.
            slot->attachmentName = Name(s, "attachment", where, false);
            m_data->slots.push_back(std::move(slot));
        }
    }

    void Skins(const JsonValue* root) {
        const JsonValue* skins = ArrayMember(root, "skins", kJsonMaxSkins, "the skeleton");
        for (size_t i = 0; skins != nullptr && i < JsonValue_Length(skins); ++i) {
            const JsonValue* k = JsonValue_At(skins, i);
            NeedObject(k, Ordinal("skin", i));
            auto skin = std::make_unique<Skin>();
            skin->name = Name(k, "name", Ordinal("skin", i));
            const std::string where = Ordinal("skin", i, skin->name);
            if (m_data->FindSkin(skin->name) != nullptr) Fail(where, "a skin of that name exists already");
            const JsonValue* list = ArrayMember(k, "attachments", kJsonMaxSkinAttachments, where);
            for (size_t a = 0; list != nullptr && a < JsonValue_Length(list); ++a)
                ReadAttachment(*skin, JsonValue_At(list, a), where + ", " + Ordinal("attachment", a));
            // The raw pointer stays good after the move below, which hands over ownership without
            // moving the Skin itself. Names are unique by now, so at most one skin is picked.
            if (skin->name == "default") m_data->defaultSkin = skin.get();
            m_data->skins.push_back(std::move(skin));
        }
    }

    // Reads one attachment into the skin under its slot index and name. No check for a repeated
    // slot and name is made here, unlike the duplicate checks for bones, slots, skins and
    // animations; that case is left to AddAttachment.
    void ReadAttachment(Skin& skin, const JsonValue* a, const std::string& at) {
        NeedObject(a, at);
        const std::string name = Name(a, "name", at);
        const std::string where = at + " (" + name + ")";
        const std::string slotName = Name(a, "slot", where);
        const int32_t slot = m_data->FindSlotIndex(slotName);
        if (slot < 0) Fail(where, "its slot '" + slotName + "' is not a slot");
        // An attachment without a type is a region.
        std::string type = "region";
        if (const JsonValue* t = Present(a, "type")) type = Text(t, where, "type", kRuntimeMaxName);
        std::string path = Name(a, "path", where, false);
        // The name is the key within the skin, the path the region to look up in the atlas. They
        // differ when several attachments share one region or a skin swaps the picture behind a
        // name.
        if (path.empty()) path = name;
        std::string error;
        if (type == "region") {
            // The loader fills error when it returns null, and that text is passed on with the
            // attachment's place in front.
            std::unique_ptr<RegionAttachment> region = m_loader.NewRegionAttachment(name, path, &error);
            if (region == nullptr) Fail(where, error);
            region->x = NumberMember(a, "x", 0, where);
            region->y = NumberMember(a, "y", 0, where);
            region->rotation = NumberMember(a, "rotation", 0, where);
            region->scaleX = NumberMember(a, "scaleX", 1, where);
            region->scaleY = NumberMember(a, "scaleY", 1, where);
            // The size falls back to the region's original size, which the loader has set: for a
            // region originally 64 wide, an attachment without "width" gets 64.
            region->width = NumberMember(a, "width", region->regionOriginalWidth, where);
            region->height = NumberMember(a, "height", region->regionOriginalHeight, where);
            region->color = ColorMember(a, "color", where);
            // The loader computed the corners for an unmoved, unscaled quad, so they must be
            // computed again now that position, rotation, scale and size are known.
            region->UpdateOffset();
            skin.AddAttachment(slot, name, std::move(region));
        } else if (type == "mesh") {
            std::unique_ptr<MeshAttachment> mesh = m_loader.NewMeshAttachment(name, path, &error);
            if (mesh == nullptr) Fail(where, error);
            // The minimum counts points, not numbers: one point is enough here, while a bounding
            // box needs three.
            mesh->vertices = ReadPolygon(a, where, 1);
            mesh->regionUVs = Numbers(a, "uvs", kJsonMaxCoordinates, where);
            // Both lists hold x, y or u, v pairs, so equal length means one texture coordinate per
            // vertex.
            if (mesh->regionUVs.size() != mesh->vertices.size())
                Fail(where, "\"uvs\" and \"vertices\" differ in length");
            const std::vector<float> triangles = Numbers(a, "triangles", kJsonMaxTriangleIndices, where);
            // Indices come through the float reader, so whole numbers are checked for below. An
            // empty list passes and gives a mesh that has no triangles.
            if (triangles.size() % 3 != 0) Fail(where, "\"triangles\" is not a list of whole triangles");
            const size_t points = mesh->vertices.size() / 2;
            for (float index : triangles) {
                // Must come before the cast to uint16_t, which would silently cut a fraction. With
                // 8 vertex numbers there are 4 points, so 0 to 3 pass while -1, 4 and 1.5 are
                // refused.
                if (index < 0 || index >= float(points) || index != std::floor(index))
                    Fail(where, "a triangle's vertex index is out of range");
                mesh->triangles.push_back(uint16_t(index));
            }
            mesh->color = ColorMember(a, "color", where);
            // Needs both the region, set by the loader, and regionUVs, filled above; called
            // earlier it would have no coordinates to map.
            mesh->UpdateUVs();
            skin.AddAttachment(slot, name, std::move(mesh));
        } else if (type == "boundingbox") {
            std::unique_ptr<BoundingBoxAttachment> box = m_loader.NewBoundingBoxAttachment(name);
            box->vertices = ReadPolygon(a, where, 3);
            skin.AddAttachment(slot, name, std::move(box));
        } else {
            Fail(where, "its type '" + type + "' is not region, mesh or boundingbox");
        }
    }

    // "vertices": x, y pairs, at least minimum of them.
    static std::vector<float> ReadPolygon(const JsonValue* a, const std::string& where, size_t minimum) {
        // Numbers fails when the member is missing, so an empty vector here means an empty array,
        // which the minimum then refuses.
        std::vector<float> v = Numbers(a, "vertices", kJsonMaxCoordinates, where);
        if (v.size() % 2 != 0) Fail(where, "\"vertices\" is not a list of x, y pairs");
        if (v.size() / 2 < minimum) Fail(where, "\"vertices\" has too few points");
        return v;
    }

    // Gathers the timelines of each animation: those of bones first, then those of slots, then at
    // most one for events.
    void Animations(const JsonValue* root) {
        const JsonValue* list = ArrayMember(root, "animations", kJsonMaxAnimations, "the skeleton");
        for (size_t i = 0; list != nullptr && i < JsonValue_Length(list); ++i) {
            const JsonValue* a = JsonValue_At(list, i);
            NeedObject(a, Ordinal("animation", i));
            auto animation = std::make_unique<skel::Animation>();
            animation->name = Name(a, "name", Ordinal("animation", i));
            const std::string where = Ordinal("animation", i, animation->name);
            if (m_data->FindAnimation(animation->name) != nullptr)
                Fail(where, "an animation of that name exists already");
            Targets(*animation, a, "bones", "bone", where);
            Targets(*animation, a, "slots", "slot", where);
            if (const JsonValue* events = ArrayMember(a, "events", kJsonMaxKeys, where))
                Keys(*animation, TimelineKind::Event, 0, events, where + ", events");
            // Keys refuses times that go back, so the last time of a timeline is its largest.
            // Timelines ending at 0.5 and 1.25 give a duration of 1.25; an animation without keys
            // keeps 0.
            for (const Timeline& t : animation->timelines)
                if (!t.times.empty()) animation->duration = std::max(animation->duration, t.times.back());
            m_data->animations.push_back(std::move(animation));
        }
    }

    // The bone or slot entries of an animation, each with its timelines.
    void Targets(skel::Animation& animation, const JsonValue* a, const char* list, const char* what,
                 const std::string& at) {
        const JsonValue* entries = ArrayMember(a, list, kJsonMaxTimelines, at);
        // The word in what serves three ends: it is the member holding the target's name, the noun
        // in errors, and the choice between bones and slots.
        const bool bones = std::strcmp(what, "bone") == 0;
        for (size_t i = 0; entries != nullptr && i < JsonValue_Length(entries); ++i) {
            const JsonValue* e = JsonValue_At(entries, i);
            const std::string entryAt = at + ", " + Ordinal(what, i);
            NeedObject(e, entryAt);
            const std::string name = Name(e, what, entryAt);
            // Two entries may name the same bone or slot; each then adds timelines of its own.
            const int32_t target = bones ? m_data->FindBoneIndex(name) : m_data->FindSlotIndex(name);
            if (target < 0) Fail(entryAt, "'" + name + "' is not a " + what);
            static const struct {
                const char* key;
                TimelineKind kind;
                bool bone;
            } kKinds[] = {{"rotate", TimelineKind::Rotate, true},
                          {"translate", TimelineKind::Translate, true},
                          {"scale", TimelineKind::Scale, true},
                          {"color", TimelineKind::Color, false},
                          {"attachment", TimelineKind::Attachment, false}};
            // Walks the table instead of the entry's members, so an entry's timelines come in
            // table order, whatever their order in the JSON. Members not asked for are passed over
            // without an error, such as "color" on a bone.
            for (const auto& k : kKinds) {
                if (k.bone != bones) continue;
                const JsonValue* keys = ArrayMember(e, k.key, kJsonMaxKeys, entryAt);
                if (keys == nullptr) continue;
                if (animation.timelines.size() >= kJsonMaxTimelines) Fail(at, "it has too many timelines");
                Keys(animation, k.kind, target, keys, entryAt + " " + k.key);
            }
        }
    }

    // Turns one key list into one Timeline. Each key adds one entry to times and stepped, and a
    // fixed number of values, one name or one event depending on the kind. These lists must stay
    // in step: in a colour timeline, for example, key 2 has its values at 8 to 11.
    void Keys(skel::Animation& animation, TimelineKind kind, int32_t target, const JsonValue* keys,
              const std::string& at) {
        // An empty list adds no timeline, so each timeline in an animation has at least one key.
        if (JsonValue_Length(keys) == 0) return;
        // Event keys come here straight from Animations, without the check in Targets, so the
        // limit is tested here too.
        if (animation.timelines.size() >= kJsonMaxTimelines) Fail(at, "the animation has too many timelines");
        Timeline t;
        t.kind = kind;
        t.target = target;
        for (size_t k = 0; k < JsonValue_Length(keys); ++k) {
            const JsonValue* key = JsonValue_At(keys, k);
            const std::string where = at + ", " + Ordinal("key", k);
            NeedObject(key, where);
            const float time = NumberMember(key, "time", 0, where);
            // Equal times are allowed: 0, 0.5, 0.5 passes, while 0.5, 0.2 fails. A missing time
            // reads as 0, so leaving it out fails once an earlier key lies after 0.
            if (time < 0 || (!t.times.empty() && time < t.times.back())) Fail(where, "its time goes back");
            t.times.push_back(time);
            std::string curve = "linear";
            if (const JsonValue* c = Present(key, "curve")) curve = Text(c, where, "curve", kRuntimeMaxName);
            if (curve != "linear" && curve != "stepped") Fail(where, "its curve is not linear or stepped");
            t.stepped.push_back(curve == "stepped");
            switch (kind) {
                case TimelineKind::Rotate: t.values.push_back(NumberMember(key, "angle", 0, where)); break;
                case TimelineKind::Translate:
                case TimelineKind::Scale: {
                    // A missing axis reads as "no change" for its kind: factor 1 for scale, shift
                    // 0 for translate.
                    const float fallback = kind == TimelineKind::Scale ? 1.0f : 0.0f;
                    t.values.push_back(NumberMember(key, "x", fallback, where));
                    t.values.push_back(NumberMember(key, "y", fallback, where));
                    break;
                }
                case TimelineKind::Color: {
                    // A key without a colour counts as all channels 1, not as the slot's own
                    // colour.
                    const Color c = ColorMember(key, "color", where);
                    t.values.insert(t.values.end(), {c.r, c.g, c.b, c.a});
                    break;
                }
                // A missing or null name is stored as an empty one, the key that shows no
                // attachment. Writing "" in the JSON is refused by Name.
                case TimelineKind::Attachment: t.names.push_back(Name(key, "name", where, false)); break;
                case TimelineKind::Event: {
                    EventData e;
                    e.name = Name(key, "name", where);
                    if (const JsonValue* v = Present(key, "int")) {
                        const float n = Number(v, where, "int");
                        // The bounds are tested before the cast, since converting a float outside
                        // the int32_t range is undefined. The upper test is >= 2^31 because
                        // INT32_MAX has no exact float and would round up to that same number;
                        // INT32_MIN is exact, so it may be compared directly.
                        if (n != std::floor(n) || n < float(INT32_MIN) || n >= 2147483648.0f)
                            Fail(where, "\"int\" is not a 32-bit integer");
                        e.intValue = int32_t(n);
                    }
                    e.floatValue = NumberMember(key, "float", 0, where);
                    if (const JsonValue* v = Present(key, "string"))
                        e.stringValue = Text(v, where, "string", kJsonMaxEventString);
                    t.events.push_back(std::move(e));
                    break;
                }
            }
        }
        animation.timelines.push_back(std::move(t));
    }

    const AtlasAttachmentLoader& m_loader;
    std::unique_ptr<SkeletonData> m_data;
};

}  // namespace

// --- The loader --------------------------------------------------------------------------------

std::unique_ptr<RegionAttachment> AtlasAttachmentLoader::NewRegionAttachment(const std::string& name,
                                                                             const std::string& path,
                                                                             std::string* error) const {
    // A loader without an atlas is treated like one whose atlas lacks the region: null comes back
    // with the same message.
    const AtlasRegion* region = m_atlas != nullptr ? m_atlas->FindRegion(path) : nullptr;
    if (region == nullptr) {
        if (error != nullptr) *error = "region not found in atlas: " + path + " (region attachment: " + name + ")";
        return nullptr;
    }
    auto attachment = std::make_unique<RegionAttachment>(name);
    attachment->path = path;
    attachment->SetRegion(*region);
    // The size starts as the region's original one, and the corners are computed after it is set
    // because they depend on it. A caller changing any of these must call UpdateOffset again, as
    // ReadAttachment does.
    attachment->width = float(region->originalWidth);
    attachment->height = float(region->originalHeight);
    attachment->UpdateOffset();
    return attachment;
}

std::unique_ptr<MeshAttachment> AtlasAttachmentLoader::NewMeshAttachment(const std::string& name,
                                                                         const std::string& path,
                                                                         std::string* error) const {
    const AtlasRegion* region = m_atlas != nullptr ? m_atlas->FindRegion(path) : nullptr;
    if (region == nullptr) {
        if (error != nullptr) *error = "region not found in atlas: " + path + " (mesh attachment: " + name + ")";
        return nullptr;
    }
    auto attachment = std::make_unique<MeshAttachment>(name);
    attachment->path = path;
    attachment->SetRegion(*region);
    // The mesh leaves here without vertices or coordinates. The caller fills them and then calls
    // UpdateUVs, so nothing is mapped onto the page yet.
    return attachment;
}

// A bounding box has no picture, so it needs no region and has no error to report.
std::unique_ptr<BoundingBoxAttachment> AtlasAttachmentLoader::NewBoundingBoxAttachment(const std::string& name) const {
    return std::make_unique<BoundingBoxAttachment>(name);
}

// --- The reader --------------------------------------------------------------------------------

std::unique_ptr<SkeletonData> SkeletonJson::ReadSkeletonData(const char* text, size_t length) {
    // Drops the error of an earlier read. From here on an empty m_error also serves as the sign
    // that all is well so far.
    m_error.clear();
    if (text == nullptr || length == 0) {
        m_error = "the JSON text is empty";
        return nullptr;
    }
    // JsonReader_Feed takes the length as an int32_t, so a longer text would be cut or turn
    // negative in the cast below.
    if (length > size_t(INT32_MAX)) {
        m_error = "the JSON text is too long";
        return nullptr;
    }
    JsonReader* tokenizer = JsonReader_New(kValueNestingLimit);
    if (tokenizer == nullptr) {
        m_error = "out of memory";
        return nullptr;
    }
    // The text need not end in a zero byte: the tokenizer is told its length.
    JsonValue* root = JsonReader_Feed(tokenizer, text, int32_t(length));
    const JsonReadState state = JsonReader_State(tokenizer);
    const size_t end = JsonReader_End(tokenizer);
    // State, end and error text are all fetched before the tokenizer is freed, the text as a copy
    // of its own.
    const std::string why = JsonReader_ErrorText(tokenizer);
    JsonReader_Free(tokenizer);
    if (state == JsonReadState::NeedsMore) {
        // The tokenizer waits for the rest of a cut value; for us the text is whole.
        m_error = "the JSON text ends inside a value";
    } else if (state == JsonReadState::Failed) {
        m_error = "the JSON text is malformed at byte " + std::to_string(end) + ": " + why;
    } else {
        // Starts where the value ended and stops at the first byte that is not white space, since
        // setting m_error ends the loop. For "{} x" with end at 2, the space is passed and the
        // error names byte 3.
        for (size_t i = end; i < length && m_error.empty(); ++i)
            if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n')
                m_error = "the JSON text goes on after its value, at byte " + std::to_string(i);
    }
    // The three failures above meet here, so the root is released in one place before giving up.
    if (!m_error.empty()) {
        JsonValue_Release(root);
        return nullptr;
    }
    std::unique_ptr<SkeletonData> data;
    try {
        // When Read throws, the assignment never happens and data stays null, which is what the
        // caller gets along with m_error.
        data = Reader(m_loader).Read(root);
    } catch (const ReadError& error) {
        m_error = error.text;
    }
    // Reached after success and after a ReadError alike. The tree can go because the skeleton
    // holds its own copies of all names and numbers.
    JsonValue_Release(root);
    return data;
}

std::unique_ptr<SkeletonData> SkeletonJson::ReadSkeletonDataFile(const std::string& path) {
    std::string text;
    // Reading goes through a hook the host may not have set; a missing hook and a failed read give
    // the same error. An empty file passes this test and is refused by ReadSkeletonData as empty
    // text.
    if (Runtime_Hooks().readFile == nullptr || !Runtime_Hooks().readFile(path.c_str(), &text)) {
        m_error = "cannot read the skeleton file " + path;
        return nullptr;
    }
    return ReadSkeletonData(text.data(), text.size());
}

}  // namespace skel
