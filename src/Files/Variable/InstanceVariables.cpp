#include "Files/Variable/InstanceVariables.h"

#include <cmath>
#include <type_traits>

#include "Files/Graphics/Graphics.h"
#include "Files/Room/Layer.h"
#include "Files/Services/AsyncRequests.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/RValue.h"
#include "Files/Variable/RValueConvert.h"

int32_t g_EventDataMap = -1;
int32_t g_IapDataMap = -1;
int64_t g_DeltaTime = 0;

namespace {

// ---------------------------------------------------------------------------------------------
// Conversions of a new value.

float ToFloat(RValue* value) { return static_cast<float>(RValue_ToReal(value)); }

// Nearest integer, ties to even; NaN, infinities and values outside int32 give 0.
int32_t RoundToInt32(double d) {
    const double r = std::nearbyint(d);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return 0;
    return static_cast<int32_t>(r);
}

// The value as a float, then rounded: float precision decides the ties (0.5f + 2^24 is even).
int32_t RoundedF(RValue* value) { return RoundToInt32(static_cast<double>(ToFloat(value))); }
bool NonzeroF(RValue* value) { return RoundedF(value) != 0; }
// Rounded as a double; 1 and above is on.
bool Flag(RValue* value) { return RoundToInt32(RValue_ToReal(value)) > 0; }

// ---------------------------------------------------------------------------------------------
// Neutral results for a self that is no instance.

bool NoInstance(RValue* out) {
    RValue_SetReal(out, 0.0);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Plain fields: one template per way of storing, instantiated in the row table.

template <typename T>
using FieldOf = T CInstance::*;

template <auto Field>
bool GV_Field(CInstance* self, int32_t, RValue* out) {
    if (self == nullptr) return NoInstance(out);
    RValue_SetReal(out, static_cast<double>(self->*Field));
    return true;
}

template <auto Field>
bool SV_FloatField(CInstance* self, int32_t, RValue* value) {
    if (self != nullptr) self->*Field = ToFloat(value);
    return true;
}

template <auto Field>
bool SV_RoundedField(CInstance* self, int32_t, RValue* value) {
    if (self == nullptr) return true;
    using Stored = std::remove_reference_t<decltype(self->*Field)>;
    self->*Field = static_cast<Stored>(RoundedF(value));
    return true;
}

template <auto Field>
bool SV_NonzeroField(CInstance* self, int32_t, RValue* value) {
    if (self != nullptr) self->*Field = NonzeroF(value);
    return true;
}

template <auto Field>
bool SV_FlagField(CInstance* self, int32_t, RValue* value) {
    if (self != nullptr) self->*Field = Flag(value);
    return true;
}

// Fields whose change has consequences go through the instance's own setter.
template <void (CInstance::*Setter)(float)>
bool SV_Through(CInstance* self, int32_t, RValue* value) {
    if (self != nullptr) (self->*Setter)(ToFloat(value));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Position.

bool SV_X(CInstance* self, int32_t, RValue* value) {
    if (self != nullptr) self->SetPosition(ToFloat(value), self->i_y);
    return true;
}

bool SV_Y(CInstance* self, int32_t, RValue* value) {
    if (self != nullptr) self->SetPosition(self->i_x, ToFloat(value));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Alarms, depth and the bounding box.

int32_t AlarmIndex(int32_t arrayIndex) { return arrayIndex >= 0 && arrayIndex < kAlarmCount ? arrayIndex : 0; }

bool GV_Alarm(CInstance* self, int32_t arrayIndex, RValue* out) {
    if (self == nullptr) return NoInstance(out);
    RValue_SetReal(out, self->GetAlarm(AlarmIndex(arrayIndex)));
    return true;
}

bool SV_Alarm(CInstance* self, int32_t arrayIndex, RValue* value) {
    if (self != nullptr) self->SetAlarm(AlarmIndex(arrayIndex), RoundedF(value));
    return true;
}

// A new depth is stored and the instance joins the depth-change list, which re-sorts the room's
// depth-ordered list at the frame step; in camera mode the instance's layer follows (CInstance::SetDepth).
bool SV_Depth(CInstance* self, int32_t, RValue* value) {
    if (self == nullptr) return true;
    const float depth = ToFloat(value);
    if (depth == self->i_depth) return true;
    self->SetDepth(depth);
    return true;
}

template <int32_t CBoundingBox::*Edge>
bool GV_Bbox(CInstance* self, int32_t, RValue* out) {
    if (self == nullptr) return NoInstance(out);
    if (self->i_bboxdirty) Compute_BoundingBox(self, true);
    RValue_SetReal(out, self->i_bbox.*Edge);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Sprite and image.

// Truncated, not rounded: sprite_index = 2.9 is sprite 2.
bool SV_SpriteIndex(CInstance* self, int32_t, RValue* value) {
    if (self != nullptr) self->SetSpriteIndex(RValue_ToInt32(value));
    return true;
}

// -1 while the image animates.
bool SV_ImageIndex(CInstance* self, int32_t, RValue* value) {
    if (self != nullptr) self->SetImageIndex(ToFloat(value));
    return true;
}

bool GV_ImageSingle(CInstance* self, int32_t, RValue* out) {
    if (self == nullptr) return NoInstance(out);
    RValue_SetReal(out, self->i_imagespeed != 0.0f ? -1.0 : static_cast<double>(self->i_imageindex));
    return true;
}

bool SV_ImageSingle(CInstance* self, int32_t, RValue* value) {
    if (self == nullptr) return true;
    const double v = RValue_ToReal(value);
    if (v < 0.0) {
        self->i_imagespeed = 1.0f;
    } else {
        self->SetImageIndex(static_cast<float>(v));
        self->i_imagespeed = 0.0f;
    }
    return true;
}

bool GV_ImageNumber(CInstance* self, int32_t, RValue* out) {
    if (self == nullptr) return NoInstance(out);
    RValue_SetReal(out, self->GetImageNumber());
    return true;
}

// A measure of the instance's sprite scaled by the instance; 0 without a sprite.
template <int32_t CSprite::*Measure, float CInstance::*Scale>
bool GV_SpriteMeasure(CInstance* self, int32_t, RValue* out) {
    if (self == nullptr) return NoInstance(out);
    const CSprite* sprite = Sprite_Exists(self->i_spriteindex) ? Sprite_Get(self->i_spriteindex) : nullptr;
    const float measure = sprite != nullptr ? static_cast<float>(sprite->*Measure) * (self->*Scale) : 0.0f;
    RValue_SetReal(out, measure);
    return true;
}

bool SV_MaskIndex(CInstance* self, int32_t, RValue* value) {
    if (self != nullptr) self->SetMaskIndex(RoundedF(value));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Global state registered with the instance family.

template <auto* Global>
bool GV_Global(CInstance*, int32_t, RValue* out) {
    RValue_SetReal(out, static_cast<double>(*Global));
    return true;
}

bool GV_WebglEnabled(CInstance*, int32_t, RValue* out) {
    RValue_SetReal(out, 1.0);
    return true;
}

// Only a layer the room was given or a script made counts: an instance placed by depth sits on an
// auto-created layer and reads -1, as does one whose layer the current room does not have.
bool GV_Layer(CInstance* self, int32_t, RValue* out) {
    if (self == nullptr) return NoInstance(out);
    const CLayer* layer = self->i_onlayer ? Layer_FindById(Run_CurrentRoom, self->i_layerid) : nullptr;
    RValue_SetReal(out, layer != nullptr && !layer->autoCreated ? layer->id : -1.0);
    return true;
}

// The instance leaves its layer and joins the current room's layer of the new id; without one it
// stays on no layer, the id recorded. In its room's room-end event, where it stands on no layer, the
// element its room keeps for it moves instead.
bool SV_Layer(CInstance* self, int32_t, RValue* value) {
    if (self == nullptr) return true;
    const int32_t id = Number_Trunc32(RValue_ToReal(value));
    if (Layer_MoveStoredElement(Run_CurrentRoom, self, Layer_FindById(Run_CurrentRoom, id))) return true;
    // Found after the instance has left its layer: an auto-created layer it leaves empty is gone.
    Layer_DetachInstance(Run_CurrentRoom, self);
    self->i_onlayer = false;
    self->i_layerid = id;
    if (CLayer* layer = Layer_FindById(Run_CurrentRoom, self->i_layerid))
        Layer_AttachInstanceToLayer(Run_CurrentRoom, layer, self);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The rows, in index order.

struct InstanceVariableRow {
    const char* name;
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;
};

const InstanceVariableRow kRowsBeforePhysics[] = {
    {"x", GV_Field<&CInstance::i_x>, SV_X},
    {"y", GV_Field<&CInstance::i_y>, SV_Y},
    {"xprevious", GV_Field<&CInstance::i_xprevious>, SV_FloatField<&CInstance::i_xprevious>},
    {"yprevious", GV_Field<&CInstance::i_yprevious>, SV_FloatField<&CInstance::i_yprevious>},
    {"xstart", GV_Field<&CInstance::i_xstart>, SV_FloatField<&CInstance::i_xstart>},
    {"ystart", GV_Field<&CInstance::i_ystart>, SV_FloatField<&CInstance::i_ystart>},
    {"hspeed", GV_Field<&CInstance::i_hspeed>, SV_Through<&CInstance::SetHSpeed>},
    {"vspeed", GV_Field<&CInstance::i_vspeed>, SV_Through<&CInstance::SetVSpeed>},
    {"direction", GV_Field<&CInstance::i_direction>, SV_Through<&CInstance::SetDirection>},
    {"speed", GV_Field<&CInstance::i_speed>, SV_Through<&CInstance::SetSpeed>},
    {"friction", GV_Field<&CInstance::i_friction>, SV_Through<&CInstance::SetFriction>},
    {"gravity", GV_Field<&CInstance::i_gravity>, SV_Through<&CInstance::SetGravity>},
    {"gravity_direction", GV_Field<&CInstance::i_gravitydir>, SV_FloatField<&CInstance::i_gravitydir>},
    {"object_index", GV_Field<&CInstance::i_objindex>, nullptr},
    {"id", GV_Field<&CInstance::i_id>, nullptr},
    {"alarm", GV_Alarm, SV_Alarm},
    {"solid", GV_Field<&CInstance::i_solid>, SV_NonzeroField<&CInstance::i_solid>},
    {"visible", GV_Field<&CInstance::i_visible>, SV_NonzeroField<&CInstance::i_visible>},
    {"persistent", GV_Field<&CInstance::i_persistent>, SV_NonzeroField<&CInstance::i_persistent>},
    {"depth", GV_Field<&CInstance::i_depth>, SV_Depth},
    {"bbox_left", GV_Bbox<&CBoundingBox::left>, nullptr},
    {"bbox_right", GV_Bbox<&CBoundingBox::right>, nullptr},
    {"bbox_top", GV_Bbox<&CBoundingBox::top>, nullptr},
    {"bbox_bottom", GV_Bbox<&CBoundingBox::bottom>, nullptr},
    {"sprite_index", GV_Field<&CInstance::i_spriteindex>, SV_SpriteIndex},
    {"image_index", GV_Field<&CInstance::i_imageindex>, SV_ImageIndex},
    {"image_single", GV_ImageSingle, SV_ImageSingle},
    {"image_number", GV_ImageNumber, nullptr},
    {"sprite_width", GV_SpriteMeasure<&CSprite::width, &CInstance::i_imagescalex>, nullptr},
    {"sprite_height", GV_SpriteMeasure<&CSprite::height, &CInstance::i_imagescaley>, nullptr},
    {"sprite_xoffset", GV_SpriteMeasure<&CSprite::xOrigin, &CInstance::i_imagescalex>, nullptr},
    {"sprite_yoffset", GV_SpriteMeasure<&CSprite::yOrigin, &CInstance::i_imagescaley>, nullptr},
    {"image_xscale", GV_Field<&CInstance::i_imagescalex>, SV_Through<&CInstance::SetImageXScale>},
    {"image_yscale", GV_Field<&CInstance::i_imagescaley>, SV_Through<&CInstance::SetImageYScale>},
    {"image_angle", GV_Field<&CInstance::i_imageangle>, SV_Through<&CInstance::SetImageAngle>},
    {"image_alpha", GV_Field<&CInstance::i_imagealpha>, SV_FloatField<&CInstance::i_imagealpha>},
    {"image_blend", GV_Field<&CInstance::i_imageblend>, SV_RoundedField<&CInstance::i_imageblend>},
    {"image_speed", GV_Field<&CInstance::i_imagespeed>, SV_FloatField<&CInstance::i_imagespeed>},
    {"mask_index", GV_Field<&CInstance::i_maskindex>, SV_MaskIndex},
    {"path_index", GV_Field<&CInstance::i_pathindex>, nullptr},
    {"path_position", GV_Field<&CInstance::i_pathposition>, SV_Through<&CInstance::SetPathPosition>},
    {"path_positionprevious", GV_Field<&CInstance::i_pathpositionprevious>,
     SV_Through<&CInstance::SetPathPositionPrevious>},
    {"path_speed", GV_Field<&CInstance::i_pathspeed>, SV_Through<&CInstance::SetPathSpeed>},
    {"path_scale", GV_Field<&CInstance::i_pathscale>, SV_FloatField<&CInstance::i_pathscale>},
    {"path_orientation", GV_Field<&CInstance::i_pathorientation>, SV_FloatField<&CInstance::i_pathorientation>},
    {"path_endaction", GV_Field<&CInstance::i_pathend>, SV_RoundedField<&CInstance::i_pathend>},
    // Stored without looking for the time line: one may be added later.
    {"timeline_index", GV_Field<&CInstance::i_timelineindex>, SV_RoundedField<&CInstance::i_timelineindex>},
    {"timeline_position", GV_Field<&CInstance::i_timelineposition>, SV_FloatField<&CInstance::i_timelineposition>},
    {"timeline_speed", GV_Field<&CInstance::i_timelinespeed>, SV_FloatField<&CInstance::i_timelinespeed>},
    {"timeline_running", GV_Field<&CInstance::i_timelinerunning>, SV_FlagField<&CInstance::i_timelinerunning>},
    {"timeline_loop", GV_Field<&CInstance::i_timelineloop>, SV_FlagField<&CInstance::i_timelineloop>},
    {"async_load", GV_Global<&g_AsyncLoadMap>, nullptr},
    {"event_data", GV_Global<&g_EventDataMap>, nullptr},
    {"iap_data", GV_Global<&g_IapDataMap>, nullptr},
};

const InstanceVariableRow kRowsAfterPhysics[] = {
    {"display_aa", GV_Global<&g_DisplayAALevels>, nullptr},
    {"delta_time", GV_Global<&g_DeltaTime>, nullptr},
    {"webgl_enabled", GV_WebglEnabled, nullptr},
    {"layer", GV_Layer, SV_Layer},
};

template <size_t N>
void Register(const InstanceVariableRow (&rows)[N]) {
    for (const InstanceVariableRow& row : rows) Variable_BuiltIn_Add(row.name, row.getter, row.setter);
}

}  // namespace

void Variable_BuiltIn_InitInstance() {
    Register(kRowsBeforePhysics);
    // paths and physics
    for (const BuiltinVariableRow& row : Variable_BuiltIn_Runs().physics)
        Variable_BuiltIn_Add(row.name, row.getter, row.setter);
    // end of paths and physics
    Register(kRowsAfterPhysics);
}
