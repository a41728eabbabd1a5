// The particle type and system tables, the setters, emitters, and the systems' layer elements.
#include <memory>

#include "Files/Particle/Effect.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Common.h"

namespace {

// Each record has its own heap allocation, so a pointer from ParticleType_Get stays good while the
// table grows. It dies when the type is destroyed or the table is freed.
std::vector<std::unique_ptr<CParticleType>> s_types;
// An empty slot is a null pointer here; a system's index must not shift, because layer elements
// and scripts refer to the system by it.
std::vector<std::unique_ptr<CParticleSystem>> s_systems;

// The lowest empty slot, else one more at the end.
template <typename T>
int32_t TakeSlot(std::vector<std::unique_ptr<T>>& table) {
    // With slots 0 and 2 live and 1 empty, the next record takes 1 and the one after it 3. An
    // index can therefore come to name a different record after a destroy.
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == nullptr) {
            table[i] = std::make_unique<T>();
            return static_cast<int32_t>(i);
        }
    table.push_back(std::make_unique<T>());
    return static_cast<int32_t>(table.size() - 1);
}

// Null for a negative index, one past the end or an emptied slot, so callers need a single null
// test to cover all three.
template <typename T>
T* Slot(const std::vector<std::unique_ptr<T>>& table, int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= table.size()) return nullptr;
    return table[static_cast<size_t>(index)].get();
}

// Elements are attached behind this test alone, so in a legacy game elementId stays -1 and a
// system is placed by its depth field.
bool CameraMode() { return g_GameHeader.isVersion2; }

// Elements always leave with the automatic layer they emptied.
void DeleteElement(CParticleSystem& s) {
    // The element is looked up in the current room, so a system has to give it up before
    // Run_CurrentRoom moves on; ParticleSystem_RoomEnd does this for the whole table.
    if (s.elementId != -1) Layer_DeleteElement(Run_CurrentRoom, s.elementId, true, false);
    s.elementId = -1;
}

// A new element for the system on the current room at a depth (making an automatic layer there
// when none is); its id, or -1.
int32_t AttachAtDepth(int32_t index, int32_t depth) {
    CLayerParticleElement* element = Layer_AllocParticleElement();
    if (element == nullptr) return -1;
    element->system = index;
    const int32_t id = Layer_AttachElementAtDepth(Run_CurrentRoom, depth, element, true, true);
    // No layer took the element, so it still belongs to this function and has to be freed here.
    if (id == -1) Layer_FreeElement(element);
    return id;
}

int32_t TruncatedDepth(float depth) {
    // Written as a negated range test so that NaN fails it too; converting NaN or an out-of-range
    // float to an integer is undefined. -10.7 gives -10, 3e9 gives 0.
    if (!(depth > -2147483648.0f && depth < 2147483648.0f)) return 0;
    return static_cast<int32_t>(depth);
}

// The layer of that id in the room the layer built-ins act on, and that room.
CLayer* FindLayer(int32_t layerId, CRoom** room) {
    *room = Layer_GetTargetRoom();
    // The caller gets the room as well because it may differ from Run_CurrentRoom, and elements
    // are attached to the current room alone.
    return *room != nullptr ? Layer_FindById(*room, layerId) : nullptr;
}

}  // namespace

// --- Types --------------------------------------------------------------------------------------

int32_t ParticleType_Create() { return TakeSlot(s_types); }

// Particles of this type stay in their systems. Drawing skips them while the slot is empty, and if
// a new type takes the slot they are drawn with that type's settings.
void ParticleType_Destroy(int32_t type) {
    if (Slot(s_types, type) != nullptr) s_types[static_cast<size_t>(type)].reset();
}

bool ParticleType_Exists(int32_t type) { return Slot(s_types, type) != nullptr; }
CParticleType* ParticleType_Get(int32_t type) { return Slot(s_types, type); }
// The length of the table, empty slots included: an upper bound for a loop over indices, not the
// number of live types.
int32_t ParticleType_Count() { return static_cast<int32_t>(s_types.size()); }

// Back to the defaults of CParticleType in place: the index and pointers to the record stay valid.
void ParticleType_Clear(int32_t type) {
    if (CParticleType* t = Slot(s_types, type)) *t = CParticleType{};
}

// Setters store what they are given, unclamped; an unknown type is ignored.
#define PARTICLE_TYPE_SET(index, body)              \
    do {                                            \
        if (CParticleType* t = Slot(s_types, index)) { \
            body;                                   \
        }                                           \
    } while (0)

// The sprite has to go, since drawing prefers an existing sprite to the shape.
void ParticleType_SetShape(int32_t type, int32_t shape) { PARTICLE_TYPE_SET(type, t->shape = shape; t->sprite = -1); }

// The shape is left as it was and is what gets drawn when the sprite does not exist. Stretch
// counts only together with animate: it spreads the frames over the life, so with 8 frames and a
// life of 40, age 10 shows the start frame plus 2.
void ParticleType_SetSprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool random) {
    PARTICLE_TYPE_SET(type, t->sprite = sprite; t->animate = animate; t->stretch = stretch; t->randomStart = random);
}

// Wiggle is an amplitude: drawing adds it times a triangle wave between -1 and 1, without changing
// the size stored in the particle.
void ParticleType_SetSize(int32_t type, float min, float max, float increment, float wiggle) {
    PARTICLE_TYPE_SET(type, t->sizeMin = min; t->sizeMax = max; t->sizeIncrement = increment; t->sizeWiggle = wiggle);
}

// Multiplied by the particle's size when drawn: a 64 pixel shape with xscale 2 and size 0.5 comes
// out 64 pixels wide. It is read from the type at each draw, so living particles change too.
void ParticleType_SetScale(int32_t type, float xscale, float yscale) {
    PARTICLE_TYPE_SET(type, t->xscale = xscale; t->yscale = yscale);
}

void ParticleType_SetLife(int32_t type, int32_t min, int32_t max) {
    PARTICLE_TYPE_SET(type, t->lifeMin = min; t->lifeMax = max);
}

void ParticleType_SetStep(int32_t type, int32_t number, int32_t stepType) {
    PARTICLE_TYPE_SET(type, t->stepNumber = number; t->stepType = stepType);
}

void ParticleType_SetDeath(int32_t type, int32_t number, int32_t deathType) {
    PARTICLE_TYPE_SET(type, t->deathNumber = number; t->deathType = deathType);
}

void ParticleType_SetSpeed(int32_t type, float min, float max, float increment, float wiggle) {
    PARTICLE_TYPE_SET(type, t->speedMin = min; t->speedMax = max; t->speedIncrement = increment;
                      t->speedWiggle = wiggle);
}

void ParticleType_SetDirection(int32_t type, float min, float max, float increment, float wiggle) {
    PARTICLE_TYPE_SET(type, t->directionMin = min; t->directionMax = max; t->directionIncrement = increment;
                      t->directionWiggle = wiggle);
}

// With relative on, drawing adds the particle's current direction to its angle, so the image turns
// with the motion.
void ParticleType_SetOrientation(int32_t type, float min, float max, float increment, float wiggle, bool relative) {
    PARTICLE_TYPE_SET(type, t->angleMin = min; t->angleMax = max; t->angleIncrement = increment;
                      t->angleWiggle = wiggle; t->angleRelative = relative);
}

void ParticleType_SetGravity(int32_t type, float amount, float direction) {
    PARTICLE_TYPE_SET(type, t->gravity = amount; t->gravityDirection = direction);
}

namespace {
// Writes the mode and as many leading entries of colour as there are values, at most the six it
// holds. Later entries keep their old contents, so what an entry means depends on the mode: entry
// 1 is the second colour in mode two but the red maximum in mode RGB.
void SetColours(int32_t type, int32_t mode, std::initializer_list<int32_t> values) {
    PARTICLE_TYPE_SET(type, {
        t->colourMode = mode;
        int i = 0;
        for (const int32_t v : values) t->colour[i++] = v;
    });
}
}  // namespace

void ParticleType_SetColour1(int32_t type, int32_t colour) { SetColours(type, kParticleColourOne, {colour}); }
void ParticleType_SetColour2(int32_t type, int32_t colour1, int32_t colour2) {
    SetColours(type, kParticleColourTwo, {colour1, colour2});
}
void ParticleType_SetColour3(int32_t type, int32_t colour1, int32_t colour2, int32_t colour3) {
    SetColours(type, kParticleColourThree, {colour1, colour2, colour3});
}
void ParticleType_SetColourRGB(int32_t type, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                               int32_t bmax) {
    SetColours(type, kParticleColourRGB, {rmin, rmax, gmin, gmax, bmin, bmax});
}
void ParticleType_SetColourHSV(int32_t type, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                               int32_t vmax) {
    SetColours(type, kParticleColourHSV, {hmin, hmax, smin, smax, vmin, vmax});
}
void ParticleType_SetColourMix(int32_t type, int32_t colour1, int32_t colour2) {
    SetColours(type, kParticleColourMix, {colour1, colour2});
}

void ParticleType_SetAlpha1(int32_t type, float alpha) { ParticleType_SetAlpha3(type, alpha, alpha, alpha); }
// The middle value is the average, so 1 and 0.5 store 1, 0.75, 0.5 and the three-value form gives
// an even fade.
void ParticleType_SetAlpha2(int32_t type, float alpha1, float alpha3) {
    ParticleType_SetAlpha3(type, alpha1, (alpha1 + alpha3) / 2.0f, alpha3);
}
void ParticleType_SetAlpha3(int32_t type, float alpha1, float alpha2, float alpha3) {
    PARTICLE_TYPE_SET(type, t->alpha1 = alpha1; t->alpha2 = alpha2; t->alpha3 = alpha3);
}

void ParticleType_SetBlend(int32_t type, bool additive) { PARTICLE_TYPE_SET(type, t->additive = additive); }

#undef PARTICLE_TYPE_SET

// Swapping with an empty vector releases the storage and starts the indices again at 0. The
// effects must forget their types along with it, or their saved indices would name empty slots or
// another user's types.
void ParticleType_FreeAll() {
    std::vector<std::unique_ptr<CParticleType>>().swap(s_types);
    Effect_ForgetTypes();
}

// --- Systems ------------------------------------------------------------------------------------

int32_t ParticleSystem_Create(int32_t layerId, bool persistent) {
    // A legacy game uses neither argument: there are no elements, and ParticleSystem_RoomEnd does
    // nothing, so the system lives until it is destroyed.
    if (!CameraMode()) {
        const int32_t index = TakeSlot(s_systems);
        ParticleSystem_Clear(index);
        return index;
    }
    // The element comes first: a layer that cannot take it leaves no system behind.
    CLayerParticleElement* element = Layer_AllocParticleElement();
    if (element == nullptr) return -1;
    int32_t elementId = -1;
    CLayer* layer = nullptr;
    if (layerId == -1) {
        // Without a named layer the system goes to depth 0, which matches the default depth of its
        // record.
        elementId = Layer_AttachElementAtDepth(Run_CurrentRoom, 0, element, true, true);
    } else {
        CRoom* room = nullptr;
        layer = FindLayer(layerId, &room);
        if (layer == nullptr) {
            Layer_FreeElement(element);
            return -1;
        }
        // The layer was found in another room. The system is shown at depth 0 of the current room
        // for now, while layerId is kept below so that ParticleSystem_BindToLayers can find the
        // layer once its room is current.
        if (room != Run_CurrentRoom) {
            elementId = Layer_AttachElementAtDepth(Run_CurrentRoom, 0, element, true, true);
        } else {
            elementId = Layer_AttachElement(room, layer, element, true);
            if (elementId == -1) {
                Layer_FreeElement(element);
                return -1;
            }
        }
    }
    // Failing to place by depth does not fail the creation: the system is made without an element
    // and gets one at the next ParticleSystem_BindToLayers. The element may be freed here, so the
    // code below touches it only when elementId is not -1.
    if (elementId == -1 && element->id == -1) Layer_FreeElement(element);

    const int32_t index = TakeSlot(s_systems);
    ParticleSystem_Clear(index);
    CParticleSystem& s = *s_systems[static_cast<size_t>(index)];
    // The index is known only now, because the slot is taken after the layer has accepted the
    // element.
    if (elementId != -1) element->system = index;
    s.elementId = elementId;
    s.destroyAtRoomEnd = !persistent;
    if (layer != nullptr) {
        s.layerId = layerId;
        // The depth of the layer that took the element (an automatic one when the layer is in
        // another room than the current one).
        const CLayer* received = elementId != -1 ? element->layer : nullptr;
        s.depth = static_cast<float>(received != nullptr ? received->depth : layer->depth);
    }
    return index;
}

// Clearing first takes the element off its layer; otherwise the layer would keep an element naming
// an empty slot.
void ParticleSystem_Destroy(int32_t system) {
    if (Slot(s_systems, system) == nullptr) return;
    ParticleSystem_Clear(system);
    s_systems[static_cast<size_t>(system)].reset();
}

bool ParticleSystem_Exists(int32_t system) { return Slot(s_systems, system) != nullptr; }
CParticleSystem* ParticleSystem_Get(int32_t system) { return Slot(s_systems, system); }
int32_t ParticleSystem_Count() { return static_cast<int32_t>(s_systems.size()); }

// Resets everything, particles, emitters, depth and layer included, but keeps the slot. The
// element has to be deleted before the assignment, which overwrites its id. In camera mode the
// system then has no element until it is given a depth or layer, or the next room starts.
void ParticleSystem_Clear(int32_t system) {
    CParticleSystem* s = Slot(s_systems, system);
    if (s == nullptr) return;
    if (CameraMode()) DeleteElement(*s);
    *s = CParticleSystem{};
}

void ParticleSystem_SetDrawOrder(int32_t system, bool oldToNew) {
    if (CParticleSystem* s = Slot(s_systems, system)) s->oldToNew = oldToNew;
}

// Setting a depth gives up the named layer, so ParticleSystem_GetLayer then answers -1 and later
// rooms place the system by depth. The record keeps the exact value while the element uses the
// truncated one: 12.9 is stored, 12 is the layer depth.
void ParticleSystem_SetDepth(int32_t system, float depth) {
    CParticleSystem* s = Slot(s_systems, system);
    if (s == nullptr) return;
    s->depth = depth;
    if (!CameraMode()) return;
    DeleteElement(*s);
    s->layerId = -1;
    s->elementId = AttachAtDepth(system, TruncatedDepth(depth));
}

void ParticleSystem_SetPosition(int32_t system, float x, float y) {
    if (CParticleSystem* s = Slot(s_systems, system)) s->x = x, s->y = y;
}

void ParticleSystem_SetAutomaticUpdate(int32_t system, bool on) {
    if (CParticleSystem* s = Slot(s_systems, system)) s->automaticUpdate = on;
}

void ParticleSystem_SetAutomaticDraw(int32_t system, bool on) {
    if (CParticleSystem* s = Slot(s_systems, system)) s->automaticDraw = on;
}

int32_t ParticleSystem_GetLayer(int32_t system) {
    const CParticleSystem* s = Slot(s_systems, system);
    return s != nullptr ? s->layerId : -1;
}

void ParticleSystem_SetLayer(int32_t system, int32_t layerId) {
    CParticleSystem* s = Slot(s_systems, system);
    if (s == nullptr || !CameraMode()) return;
    DeleteElement(*s);
    // Stored before the lookup and kept even if the layer is not found, so a later room that has
    // this id can still take the system.
    s->layerId = layerId;
    CRoom* room = nullptr;
    CLayer* layer = FindLayer(layerId, &room);
    if (layer != nullptr && room == Run_CurrentRoom) {
        CLayerParticleElement* element = Layer_AllocParticleElement();
        if (element != nullptr) {
            element->system = system;
            s->elementId = Layer_AttachElement(room, layer, element, true);
            if (s->elementId == -1) Layer_FreeElement(element);
        }
    }
    // Reached with -1 when the layer is missing, lies in another room or refuses the element; the
    // system then stays visible at its last stored depth.
    if (s->elementId == -1) s->elementId = AttachAtDepth(system, TruncatedDepth(s->depth));
}

// Swapping also gives back the memory, which clear() would keep. Emitters and settings stay.
void ParticleSystem_ClearParticles(int32_t system) {
    if (CParticleSystem* s = Slot(s_systems, system)) std::vector<CParticle>().swap(s->particles);
}

int32_t ParticleSystem_GetParticleCount(int32_t system) {
    const CParticleSystem* s = Slot(s_systems, system);
    return s != nullptr ? static_cast<int32_t>(s->particles.size()) : 0;
}

// Clearing comes first so that in camera mode the elements leave their layers before the records
// go.
void ParticleSystem_FreeAll() {
    for (int32_t i = 0; i < ParticleSystem_Count(); ++i) ParticleSystem_Clear(i);
    std::vector<std::unique_ptr<CParticleSystem>>().swap(s_systems);
}

void ParticleSystem_BindToLayers() {
    if (!CameraMode() || Run_CurrentRoom == nullptr) return;
    for (int32_t i = 0; i < ParticleSystem_Count(); ++i) {
        CParticleSystem* s = Slot(s_systems, i);
        // A system that already has an element is left alone, so a second call in the same room
        // adds no duplicates.
        if (s == nullptr || s->elementId != -1) continue;
        CLayer* layer = s->layerId != -1 ? Layer_FindById(Run_CurrentRoom, s->layerId) : nullptr;
        if (layer != nullptr) {
            CLayerParticleElement* element = Layer_AllocParticleElement();
            if (element == nullptr) continue;
            element->system = i;
            s->elementId = Layer_AttachElement(Run_CurrentRoom, layer, element, true);
            if (s->elementId == -1) Layer_FreeElement(element);
        } else {
            // No layer named, or this room lacks it: place by depth. layerId is not changed, so
            // the named layer is tried again in the next room.
            s->elementId = AttachAtDepth(i, TruncatedDepth(s->depth));
        }
    }
}

void ParticleSystem_RoomEnd() {
    if (!CameraMode()) return;
    // Persistent systems lose their element too. The resulting -1 is what lets
    // ParticleSystem_BindToLayers attach them in the next room.
    for (const auto& s : s_systems)
        if (s != nullptr) DeleteElement(*s);
    // Destroying empties a slot without shortening the table, so the count and the remaining
    // indices hold during the loop.
    for (int32_t i = 0; i < ParticleSystem_Count(); ++i) {
        const CParticleSystem* s = Slot(s_systems, i);
        if (s != nullptr && s->destroyAtRoomEnd) ParticleSystem_Destroy(i);
    }
}

// --- Emitters -----------------------------------------------------------------------------------

namespace {
// The slot whether in use or destroyed; LiveEmitter adds that test. Emitters are held by value, so
// the pointer is good only until an emitter is added or the system is cleared.
CParticleEmitter* Emitter(int32_t system, int32_t emitter) {
    CParticleSystem* s = Slot(s_systems, system);
    if (s == nullptr || emitter < 0 || static_cast<size_t>(emitter) >= s->emitters.size()) return nullptr;
    return &s->emitters[static_cast<size_t>(emitter)];
}
CParticleEmitter* LiveEmitter(int32_t system, int32_t emitter) {
    CParticleEmitter* e = Emitter(system, emitter);
    return e != nullptr && e->inUse ? e : nullptr;
}
}  // namespace

int32_t ParticleEmitter_Create(int32_t system) {
    CParticleSystem* s = Slot(s_systems, system);
    if (s == nullptr) return -1;
    size_t i = 0;
    while (i < s->emitters.size() && s->emitters[i].inUse) ++i;
    if (i == s->emitters.size()) s->emitters.emplace_back();
    // A reused slot still holds the region and stream of its former emitter, so it is reset before
    // being marked in use.
    s->emitters[i] = CParticleEmitter{};
    s->emitters[i].inUse = true;
    return static_cast<int32_t>(i);
}

// Only the flag changes: removing the entry would shift the indices of the emitters after it.
void ParticleEmitter_Destroy(int32_t system, int32_t emitter) {
    if (CParticleEmitter* e = Emitter(system, emitter)) e->inUse = false;
}

// Drops the slots themselves, so the next emitter created gets index 0 again.
void ParticleEmitter_DestroyAll(int32_t system) {
    if (CParticleSystem* s = Slot(s_systems, system)) std::vector<CParticleEmitter>().swap(s->emitters);
}

bool ParticleEmitter_Exists(int32_t system, int32_t emitter) { return LiveEmitter(system, emitter) != nullptr; }

// The defaults have inUse false, so it is set again here; without that, clearing would destroy the
// emitter.
void ParticleEmitter_Clear(int32_t system, int32_t emitter) {
    if (CParticleEmitter* e = LiveEmitter(system, emitter)) *e = CParticleEmitter{.inUse = true};
}

void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                               int32_t shape, int32_t distribution) {
    CParticleEmitter* e = LiveEmitter(system, emitter);
    if (e == nullptr) return;
    e->xmin = xmin, e->xmax = xmax, e->ymin = ymin, e->ymax = ymax;
    e->shape = shape;
    e->distribution = distribution;
}

// Stores into a destroyed emitter too: it stays destroyed and emits nothing.
void ParticleEmitter_Stream(int32_t system, int32_t emitter, int32_t type, int32_t number) {
    // Emitter answers null for a missing system as well as a missing slot; testing the system
    // first lets the console say which it was.
    if (Slot(s_systems, system) == nullptr) {
        RunnerConsole->Output("part_emitter_stream :: particle system does not exist!\n");
        return;
    }
    CParticleEmitter* e = Emitter(system, emitter);
    if (e == nullptr) {
        RunnerConsole->Output("part_emitter_stream :: specified emitter does not exist\n");
        return;
    }
    // Only stored, nothing is created here. A number of -4 asks for one particle with a chance of
    // 1 in 4.
    e->streamType = type;
    e->streamNumber = number;
}
