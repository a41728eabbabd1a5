#include "Files/Variable/SaveGame.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Files/Buffer/Buffer.h"
#include "Files/Buffer/BufferCursor.h"
#include "Files/Code/Code_Error.h"
#include "Files/Context/RunState.h"
#include "Files/Graphics/Camera.h"
#include "Files/Graphics/View.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/VirtualButtons.h"
#include "Files/Motion/MotionMath.h"
#include "Files/Object/CollisionTree.h"
#include "Files/Object/Object.h"
#include "Files/Room/Layer.h"
#include "Files/Room/LayerSave.h"
#include "Files/Room/Room.h"
#include "Files/Room/RunningRooms.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Common.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/GarbageCollector.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/RValueString.h"
#include "Files/Variable/SaveGameRecords.h"
#include "Files/Variable/SavedObjects.h"
#include "Platform/MemoryManager.h"

std::string g_SaveGameLoadName;

namespace {

// Where a saved game is first laid out; the buffer grows as the game needs.
constexpr int32_t kSaveBufferStart = 131072;

// Bytes each fixed record of a room stream takes; counts are believed only as far as the bytes
// behind them could hold that many records.
constexpr int64_t kTileBytes = 14 * 4;
constexpr int64_t kPresentFlagBytes = 4;

// --- Staging records: a whole saved game, parsed and not yet applied -------------------------------

struct SavedRunState {
    int32_t gameId = 0;
    int32_t room = -1;
    int32_t request = kRoomNone;
    int32_t transitionKind = 0;
    int32_t score = 0;
    bool showScore = false;
    bool showScoreSet = false;
    std::string captionScore;
    int32_t lives = 0;
    bool showLives = false;
    std::string captionLives;
    double health = 0.0;
    bool showHealth = false;
    std::string captionHealth;
    int32_t cursorSprite = -1;
    int32_t stepCount = 0;
    bool drawEnabled = true;
};

// A stored room as its stream holds it. Its instances are made already, but belong to nothing (no
// room list, object list or id table) until the load is applied; unapplied, they are deleted.
struct SavedRoom {
    std::string caption;
    int32_t width = 0, height = 0, speed = 0;
    bool persistent = false;
    uint32_t colour = 0;
    bool showColour = false;
    std::string creationCodeText;
    std::array<CRoomBackground, kRoomBackgrounds> backgrounds{};
    bool viewsEnabled = false;
    std::array<CRoomView, kRoomViews> views{};
    std::vector<CTile> tiles;
    std::vector<SavedLayer> layers;
    std::vector<std::unique_ptr<CInstance>> active;
    std::vector<std::unique_ptr<CInstance>> deactivated;
};

struct SavedRooms {
    int32_t lastInstanceId = 0;
    int32_t lastTileId = 0;
    // From the trailing block's layer section (0 without one): the last layer and element ids.
    int32_t lastLayerId = 0;
    int32_t lastElementId = 0;
    std::vector<std::unique_ptr<SavedRoom>> rooms;  // null: the index holds no stored room
    // From the trailing block's section of them: instances the rooms had let go of while values
    // still named them. Applied, they are retired (kept for those values alone).
    std::vector<std::unique_ptr<CInstance>> ended;
};

struct SavedGame {
    SavedRunState run;
    SavedGlobals globals;
    CCameraManager::SavedBlock cameras;
    SavedRooms rooms;
    SavedVirtualButtons buttons;
    // Notes where object values are read into while the blocks are parsed; destroyed first, it
    // gives back the objects it made when the load is not applied.
    SavedObjectsReader objects;
};

// --- Writing ------------------------------------------------------------------------------------

void S32(IBuffer* b, int32_t v) { b->WriteNumber(buffer_s32, v); }
void U32(IBuffer* b, uint32_t v) { b->WriteNumber(buffer_u32, v); }
void F32(IBuffer* b, float v) { b->WriteNumber(buffer_f32, v); }
void Str(IBuffer* b, const std::string& text) { b->WriteString(text.c_str()); }

std::string CaptionText(const RValueString* caption) {
    return caption != nullptr && caption->text != nullptr ? std::string(caption->text) : std::string();
}

// A caption record of its own for a saved text (the record starts with one reference, the
// caption's).
RValueString* NewCaption(const std::string& text) {
    RValue value = RValue_MakeString(text.c_str());
    return value.Kind() == VALUE_STRING ? value.str : nullptr;
}

}  // namespace

void SaveGame_WriteRunState(IBuffer* b) {
    const RunScalars& run = g_RunScalars;
    S32(b, kSaveGameVersion);
    S32(b, g_GameHeader.gameId);
    S32(b, Run_CurrentRoomIndex);
    S32(b, Run_NewRoom);
    S32(b, run.transitionKind);
    S32(b, run.score);
    S32(b, run.showScore);
    S32(b, g_ScoreCaptions.showScoreSet);
    Str(b, CaptionText(g_ScoreCaptions.score));
    S32(b, run.lives);
    S32(b, run.showLives);
    Str(b, CaptionText(g_ScoreCaptions.lives));
    b->WriteF64(run.health);
    S32(b, run.showHealth);
    Str(b, CaptionText(g_ScoreCaptions.health));
    S32(b, run.cursorSprite);
    S32(b, run.frameCounter);
    S32(b, run.drawingOn);
}

namespace {

void WriteInstances(const CInstanceList& list, IBuffer* b) {
    int32_t count = 0;
    for (CInstance* i = list.first; i != nullptr; i = i->i_depthnext) ++count;
    S32(b, count);
    for (CInstance* i = list.first; i != nullptr; i = i->i_depthnext) Instance_SaveToBuffer(i, b);
}

void WriteRoom(CRoom& room, IBuffer* b) {
    // A physics world is not part of the saved game: the room's stream is written without it,
    // and the game stops with the report.
    if (room.physicsWorld != nullptr) ShowError("ERROR: game_save unavailable for rooms using physics", true);
    Str(b, room.caption);
    S32(b, room.width);
    S32(b, room.height);
    S32(b, room.speed);
    S32(b, room.persistent);
    U32(b, room.colour);
    S32(b, room.showColour);
    Str(b, room.creationCodeText);
    for (const CRoomBackground& g : room.backgrounds) {
        S32(b, g.visible);
        S32(b, g.foreground);
        S32(b, g.index);
        F32(b, g.x);
        F32(b, g.y);
        S32(b, g.htiled);
        S32(b, g.vtiled);
        for (float v : {g.hspeed, g.vspeed, g.xscale, g.yscale}) F32(b, v);
        S32(b, g.blend);
        F32(b, g.alpha);
    }
    S32(b, room.viewsEnabled);
    for (const CRoomView& v : room.views) {
        S32(b, v.visible);
        // Positions and sizes travel as whole numbers; a script may have set any float.
        for (float f : {v.xview, v.yview, v.wview, v.hview}) S32(b, motion::Truncate(f));
        for (int32_t i : {v.xport, v.yport, v.wport, v.hport}) S32(b, i);
        F32(b, v.angle);
        for (int32_t i : {v.hborder, v.vborder, v.hspeed, v.vspeed, v.object, v.surfaceId, v.cameraId}) S32(b, i);
    }
    S32(b, static_cast<int32_t>(room.tiles.size()));
    for (const CTile& t : room.tiles) {
        F32(b, t.x);
        F32(b, t.y);
        for (int32_t i : {t.background, t.left, t.top, t.width, t.height}) S32(b, i);
        F32(b, t.depth);
        S32(b, t.id);
        F32(b, t.xscale);
        F32(b, t.yscale);
        S32(b, t.blend);
        F32(b, t.alpha);
        S32(b, t.visible);
    }
    Layer_WriteRoomLayers(&room, b);
    WriteInstances(room.active, b);
    WriteInstances(room.deactivated, b);
}

}  // namespace

void SaveGame_WriteRooms(IBuffer* b) {
    const int32_t count = Run_RunningRoomCount();
    S32(b, count);
    S32(b, Instance_LastId());
    S32(b, Room_LastTileId());
    for (int32_t index = 0; index < count; ++index) {
        CRoom* room = Run_RunningRoom(index);
        S32(b, room != nullptr);
        if (room != nullptr) WriteRoom(*room, b);
    }
}

namespace {

// --- The trailing block ---------------------------------------------------------------------------
//
// What a new process needs to give the game back as it was, beyond what the five blocks carry,
// follows the virtual buttons: the tag, a count of sections, and each section as its kind, its
// length (buffer positions from the first byte after the length) and its bytes. The five blocks
// stay as they are, so a saved game read by a runner that knows no trailing block still loads, and
// one written before the block existed (it ends after the buttons) loads as it always did. A
// section of a kind the reader does not know is passed over by its length.
constexpr int32_t kTrailingTag = 0x31545845;  // "EXT1" in the file's byte order

enum SaveSectionKind : int32_t {
    // Per stored room the identities of its layers (names, elements in list order with their ids,
    // instance elements), after the last layer and element ids handed out.
    kSectionLayers = 1,
    // What the object values of the blocks were: instances and script objects (SavedObjects.h).
    kSectionObjects = 2,
    // The instances the rooms had let go of that object values still name: a count, then each
    // one's instance record. Before the objects section, which names them by their place here.
    kSectionEnded = 3,
};

// The notes of the saved game being written.
SavedObjectsWriter* s_objectWriter = nullptr;

void WriteObjectSection(IBuffer* b) {
    if (s_objectWriter != nullptr) {
        s_objectWriter->Write(b);
        return;
    }
    b->WriteS32(0);
    b->WriteS32(0);
}

// The values the records hold are noted as the blocks' are.
void WriteEndedSection(IBuffer* b) {
    if (s_objectWriter == nullptr) {
        b->WriteS32(0);
        return;
    }
    const std::vector<CInstance*>& ended = s_objectWriter->EndedInstances();
    S32(b, static_cast<int32_t>(ended.size()));
    for (CInstance* instance : ended) Instance_SaveToBuffer(instance, b);
}

void WriteLayerSection(IBuffer* b) {
    S32(b, Layer_LastLayerId());
    S32(b, Layer_LastElementId());
    const int32_t count = Run_RunningRoomCount();
    int32_t present = 0;
    for (int32_t index = 0; index < count; ++index) present += Run_RunningRoom(index) != nullptr;
    S32(b, present);
    for (int32_t index = 0; index < count; ++index) {
        CRoom* room = Run_RunningRoom(index);
        if (room == nullptr) continue;
        S32(b, index);
        Layer_WriteRoomIdentities(room, b);
    }
}

struct SaveSection {
    SaveSectionKind kind;
    void (*write)(IBuffer* buffer);
};
constexpr SaveSection kSaveSections[] = {
    {kSectionLayers, WriteLayerSection},
    {kSectionEnded, WriteEndedSection},
    {kSectionObjects, WriteObjectSection},
};

void WriteTrailingBlock(IBuffer* b) {
    // A fast buffer takes no typed value: nothing of the saved game is there.
    if (b->kind == buffer_fast) return;
    S32(b, kTrailingTag);
    S32(b, static_cast<int32_t>(std::size(kSaveSections)));
    for (const SaveSection& section : kSaveSections) {
        S32(b, section.kind);
        S32(b, 0);  // the length, once known
        const int32_t start = b->position;
        section.write(b);
        RValue length = RValue_MakeReal(b->position - start);
        b->Poke(start - 4, buffer_s32, &length);
    }
}

// --- Parsing ------------------------------------------------------------------------------------

bool ParseRunState(BufferCursor& r, SavedRunState& s) {
    s.gameId = r.S32();
    s.room = r.S32();
    s.request = r.S32();
    s.transitionKind = r.S32();
    s.score = r.S32();
    s.showScore = r.Flag();
    s.showScoreSet = r.Flag();
    s.captionScore = r.String();
    s.lives = r.S32();
    s.showLives = r.Flag();
    s.captionLives = r.String();
    s.health = r.F64();
    s.showHealth = r.Flag();
    s.captionHealth = r.String();
    s.cursorSprite = r.S32();
    s.stepCount = r.S32();
    s.drawEnabled = r.Flag();
    return r.ok;
}

bool ParseInstances(BufferCursor& r, IBuffer* buffer, std::vector<std::unique_ptr<CInstance>>& out) {
    const int32_t count = r.Count(kInstanceRecordFixedBytes);
    for (int32_t i = 0; i < count && r.ok; ++i) {
        // Made as the game makes its instances (the shape the record was written from), joined to
        // nothing: a failed load deletes it without a trace.
        auto instance = std::make_unique<CInstance>(0.0f, 0.0f, 0, -1, false);
        if (!r.Also(Instance_LoadFromBuffer(instance.get(), buffer, false))) break;
        out.push_back(std::move(instance));
    }
    return r.ok;
}

bool ParseRoom(BufferCursor& r, IBuffer* buffer, SavedRoom& room) {
    room.caption = r.String();
    room.width = r.S32();
    room.height = r.S32();
    room.speed = r.S32();
    room.persistent = r.Flag();
    room.colour = r.U32();
    room.showColour = r.Flag();
    room.creationCodeText = r.String();
    for (CRoomBackground& g : room.backgrounds) {
        g.visible = r.Flag();
        g.foreground = r.Flag();
        g.index = r.S32();
        g.x = r.F32();
        g.y = r.F32();
        g.htiled = r.Flag();
        g.vtiled = r.Flag();
        g.hspeed = r.F32();
        g.vspeed = r.F32();
        g.xscale = r.F32();
        g.yscale = r.F32();
        g.blend = r.S32();
        g.alpha = r.F32();
    }
    room.viewsEnabled = r.Flag();
    for (CRoomView& v : room.views) {
        v.visible = r.Flag();
        for (float* f : {&v.xview, &v.yview, &v.wview, &v.hview}) *f = static_cast<float>(r.S32());
        for (int32_t* i : {&v.xport, &v.yport, &v.wport, &v.hport}) *i = r.S32();
        v.angle = r.F32();
        for (int32_t* i : {&v.hborder, &v.vborder, &v.hspeed, &v.vspeed, &v.object, &v.surfaceId, &v.cameraId})
            *i = r.S32();
    }
    room.tiles.resize(static_cast<size_t>(r.Count(kTileBytes)));
    for (CTile& t : room.tiles) {
        t.x = r.F32();
        t.y = r.F32();
        for (int32_t* i : {&t.background, &t.left, &t.top, &t.width, &t.height}) *i = r.S32();
        t.depth = r.F32();
        t.id = r.S32();
        t.xscale = r.F32();
        t.yscale = r.F32();
        t.blend = r.S32();
        t.alpha = r.F32();
        t.visible = r.Flag();
    }
    if (!r.ok || !r.Also(Layer_ParseRoomLayers(buffer, &room.layers))) return false;
    return ParseInstances(r, buffer, room.active) && ParseInstances(r, buffer, room.deactivated);
}

bool ParseRooms(BufferCursor& r, IBuffer* buffer, int32_t currentRoom, SavedRooms& rooms) {
    const int32_t count = r.Count(kPresentFlagBytes);
    rooms.lastInstanceId = r.S32();
    rooms.lastTileId = r.S32();
    rooms.rooms.resize(static_cast<size_t>(count));
    for (auto& room : rooms.rooms) {
        if (!r.ok) break;
        if (!r.Flag()) continue;
        room = std::make_unique<SavedRoom>();
        if (!ParseRoom(r, buffer, *room)) break;
    }
    // The game goes on in the saved current room: a saved game without it is no game's.
    return r.ok && currentRoom >= 0 && currentRoom < count && rooms.rooms[static_cast<size_t>(currentRoom)];
}

// Bytes of a stored room's entry in the layer section before its identities, and of a section's
// head.
constexpr int64_t kLayerSectionRoomBytes = 2 * 4;
constexpr int64_t kSectionHeadBytes = 2 * 4;

bool ParseLayerSection(IBuffer* buffer, SavedRooms& rooms) {
    BufferCursor r = BufferCursor::Moving(buffer);
    rooms.lastLayerId = r.S32();
    rooms.lastElementId = r.S32();
    const int32_t count = r.Count(kLayerSectionRoomBytes);
    for (int32_t i = 0; i < count && r.ok; ++i) {
        const int32_t index = r.S32();
        const bool stored = index >= 0 && static_cast<size_t>(index) < rooms.rooms.size() &&
                            rooms.rooms[static_cast<size_t>(index)] != nullptr;
        // The identities of a room the saved game does not hold are read and dropped.
        std::vector<SavedLayer> none;
        r.Also(Layer_ParseRoomIdentities(buffer, stored ? &rooms.rooms[static_cast<size_t>(index)]->layers : &none));
    }
    return r.ok;
}

// The saved game's instance of an id, wherever it waits (any stored room, active or deactivated).
CInstance* FindSavedInstance(int32_t id, void* user) {
    const auto* rooms = static_cast<const SavedRooms*>(user);
    for (const auto& room : rooms->rooms) {
        if (room == nullptr) continue;
        for (const auto* list : {&room->active, &room->deactivated})
            for (const auto& instance : *list)
                if (instance->i_id == id) return instance.get();
    }
    return nullptr;
}

CInstance* FindEndedInstance(int32_t place, void* user) {
    auto& ended = static_cast<SavedRooms*>(user)->ended;
    return place >= 0 && static_cast<size_t>(place) < ended.size() ? ended[static_cast<size_t>(place)].get() : nullptr;
}

// The trailing block, when the saved game has one; false when it is damaged.
bool ParseTrailingBlock(IBuffer* buffer, SavedGame& game) {
    BufferCursor peek(buffer);
    if (peek.S32() != kTrailingTag || !peek.ok) return true;
    BufferCursor r = BufferCursor::Moving(buffer);
    r.S32();
    const int32_t sections = r.Count(kSectionHeadBytes);
    for (int32_t i = 0; i < sections && r.ok; ++i) {
        const int32_t kind = r.S32();
        const int32_t length = r.S32();
        if (!r.ok || length < 0 || length > r.Left()) return false;
        const int64_t end = r.Position() + length;
        bool read = true;
        bool known = true;
        switch (kind) {
            case kSectionLayers: read = ParseLayerSection(buffer, game.rooms); break;
            case kSectionEnded: {
                BufferCursor ended = BufferCursor::Moving(buffer);
                read = ParseInstances(ended, buffer, game.rooms.ended);
                break;
            }
            case kSectionObjects:
                game.objects.Stop();  // every object value of the blocks and the records is noted
                read = game.objects.Parse(buffer, FindSavedInstance, FindEndedInstance, &game.rooms);
                break;
            default: known = false; break;  // a section of a later kind
        }
        // A section read whole ends where its length says.
        if (!read || (known && buffer->position != end)) return false;
        buffer->position = static_cast<int32_t>(end);
    }
    return r.ok;
}

SaveGameRead ParseAll(IBuffer* buffer, SavedGame& game) {
    if (buffer == nullptr) return SaveGameRead::kDamaged;
    // A fast buffer refuses every typed read and write but single bytes: a saved game writes
    // nothing there, and its version reads as 0.
    if (buffer->kind == buffer_fast) return SaveGameRead::kOtherVersion;
    BufferCursor r = BufferCursor::Moving(buffer);
    const int32_t version = r.S32();
    if (!r.ok) return SaveGameRead::kDamaged;
    if (version != kSaveGameVersion) return SaveGameRead::kOtherVersion;
    const bool blocks = ParseRunState(r, game.run) && r.Also(Variable_ParseGlobals(buffer, &game.globals)) &&
                        r.Also(g_CameraManager.ParseBlock(buffer, &game.cameras)) &&
                        ParseRooms(r, buffer, game.run.room, game.rooms) &&
                        r.Also(IO_ParseVirtualButtons(buffer, &game.buttons));
    if (!blocks || !r.Also(ParseTrailingBlock(buffer, game))) return SaveGameRead::kDamaged;
    game.objects.Stop();
    // The values read take their objects while they still stand where they were read.
    game.objects.Apply();
    return SaveGameRead::kLoaded;
}

// --- Applying -----------------------------------------------------------------------------------

void ApplyRunState(const SavedRunState& s) {
    RunScalars& run = g_RunScalars;
    g_GameHeader.gameId = s.gameId;
    Run_CurrentRoomIndex = s.room;
    Run_NewRoom = s.request;
    run.transitionKind = s.transitionKind;
    run.score = s.score;
    run.showScore = s.showScore;
    g_ScoreCaptions.showScoreSet = s.showScoreSet;
    run.lives = s.lives;
    run.showLives = s.showLives;
    run.health = s.health;
    run.showHealth = s.showHealth;
    run.cursorSprite = s.cursorSprite;
    run.frameCounter = s.stepCount;
    run.drawingOn = s.drawEnabled;
    // Each caption becomes a new text.
    const auto replace = [](RValueString*& caption, const std::string& text) {
        RValueString_SafeRelease(caption);
        caption = NewCaption(text);
    };
    replace(g_ScoreCaptions.score, s.captionScore);
    replace(g_ScoreCaptions.lives, s.captionLives);
    replace(g_ScoreCaptions.health, s.captionHealth);
}

// Fills a new stored room from its staging record; the instances move into its lists. Those of
// the current room join their objects' lists and the id table too; the rest wait as a persistent
// room left behind does.
CRoom* BuildRoom(int32_t index, SavedRoom& saved, bool current) {
    auto* room = new CRoom();
    CRoom* const definition = Room_Get(index);
    if (definition != nullptr) {
        // What the stream does not carry stays the definition's.
        room->name = definition->name;
        room->creationCode = definition->creationCode;
        room->hasDefinition = definition->hasDefinition;
        room->clearWindow = definition->clearWindow;
        room->clearDisplay = definition->clearDisplay;
    }
    room->caption = saved.caption;
    room->width = saved.width;
    room->height = saved.height;
    room->speed = saved.speed;
    room->persistent = saved.persistent;
    room->colour = saved.colour;
    room->showColour = saved.showColour;
    room->creationCodeText = saved.creationCodeText;
    std::copy(saved.backgrounds.begin(), saved.backgrounds.end(), room->backgrounds);
    room->viewsEnabled = saved.viewsEnabled;
    std::copy(saved.views.begin(), saved.views.end(), room->views);
    room->tiles = std::move(saved.tiles);
    Layer_RestoreRoomLayers(room, saved.layers, false, definition);
    const auto take = [&](std::vector<std::unique_ptr<CInstance>>& list, bool active) {
        for (auto& owned : list) {
            CInstance* instance = owned.release();
            // An instance (de)activated in the step that saved still sat in its old list. The
            // current room's goes where that step's end would have put it: in the active list and
            // its object's lists only while active, so a later activation finds it and takes it
            // back (activation moves only what waits in the deactivated list).
            const bool inActive = current ? !instance->i_deactivated : active;
            if (inActive) {
                InstanceList_InsertByDepth(&room->active, instance);
            } else {
                InstanceList_Append(&room->deactivated, instance);
            }
            if (!current) {
                // A room that waits keeps its instances out of the collision tree, as a room left
                // behind does: read, they were queued to enter it with their new boxes.
                Collision_RemoveInstance(instance);
                continue;
            }
            if (inActive && instance->i_object != nullptr) CObjectType::AddInstance(instance->i_object, instance);
            Instance_IdTableInsert(instance);
        }
        list.clear();
    };
    take(saved.active, true);
    take(saved.deactivated, false);
    return room;
}

// Calls visit for each instance of the world's rooms, live or deactivated: the current room's
// first, then those of the persistent rooms that wait.
template <class Visit>
void ForEachWorldInstance(Visit&& visit) {
    const auto walk = [&visit](const CRoom* room) {
        for (const CInstanceList* list : {&room->active, &room->deactivated})
            for (CInstance* instance = list->first; instance != nullptr; instance = instance->i_depthnext)
                visit(instance);
    };
    if (Run_CurrentRoom != nullptr) walk(Run_CurrentRoom);
    for (const CRoom* room : Run_RunningRoomSlots())
        if (room != nullptr && room != Run_CurrentRoom) walk(room);
}

// The instances of the world by id.
std::unordered_map<int32_t, CInstance*> WorldInstancesById() {
    std::unordered_map<int32_t, CInstance*> byId;
    ForEachWorldInstance([&byId](CInstance* instance) {
        // Only a record the load retires stays at its address; one deleted outright may be handed
        // to a loaded instance.
        if (!instance->i_marked && instance->gcIndex >= 0) byId.emplace(instance->i_id, instance);
    });
    return byId;
}

// A value the saved game does not hold (in a data structure, a global the saved game does not
// name, an ended instance's variable) still names an instance of the world it replaced: it names
// the loaded instance of that id now, as the id does in a legacy game. The records it named are
// the world's no more.
void MoveReferencesToLoaded(const std::unordered_map<int32_t, CInstance*>& before) {
    std::unordered_map<const ZVObjectBase*, ZVObjectBase*> moves;
    ForEachWorldInstance([&](CInstance* instance) {
        const auto found = before.find(instance->i_id);
        if (found != before.end()) moves.emplace(found->second, instance);
    });
    GC_MoveReferences(moves);
}

void ApplyRooms(SavedRooms& saved, int32_t currentIndex) {
    // Object mode: the values that name the world's instances follow them to the loaded ones.
    const std::unordered_map<int32_t, CInstance*> before =
        g_GameHeader.objectMode ? WorldInstancesById() : std::unordered_map<int32_t, CInstance*>{};
    // The instances of the room being left go first, with every trace of them.
    if (CRoom* current = Run_CurrentRoom) {
        current->DeleteAllInstances();
        current->DeleteAllDeactivated();
    }
    Object_ClearAllInstanceLists();
    Instance_RetireAll();

    std::vector<CRoom*>& slots = Run_RunningRoomSlots();
    for (CRoom*& room : slots) {
        if (room == nullptr) continue;
        // The cameras are the saved game's now: the old views must not take any with them.
        if (g_GameHeader.isVersion2)
            for (CRoomView& view : room->views) view.cameraId = -1;
        Run_DeleteRunningRoom(room);
        room = nullptr;
    }
    Run_SetCurrentRoom(nullptr);
    slots.assign(saved.rooms.size(), nullptr);
    Instance_SetLastId(saved.lastInstanceId);
    // Before the rooms are built: an element that takes a new id there must not take a saved one.
    Layer_RaiseLastIds(saved.lastLayerId, saved.lastElementId);
    for (size_t index = 0; index < saved.rooms.size(); ++index) {
        if (!saved.rooms[index]) continue;
        const bool current = static_cast<int32_t>(index) == currentIndex;
        slots[index] = BuildRoom(static_cast<int32_t>(index), *saved.rooms[index], current);
    }
    Room_SetLastTileId(saved.lastTileId);
    CRoom* current = slots[static_cast<size_t>(currentIndex)];
    Run_SetCurrentRoom(current);
    Run_CurrentRoomIndex = currentIndex;
    Room_UpdateRenderSize();
    // The current room's layer elements start and its instances take their saved layers.
    Layer_StartRoom(current);
    // Ended instances come back as the saving game held them: out of every room, kept for the
    // values that name them.
    for (std::unique_ptr<CInstance>& ended : saved.ended) ended.release()->Retire();
    MoveReferencesToLoaded(before);
}

void Apply(SavedGame& game) {
    ApplyRunState(game.run);
    Variable_ApplyGlobals(&game.globals);
    g_CameraManager.ApplyBlock(std::move(game.cameras));
    ApplyRooms(game.rooms, game.run.room);
    IO_ApplyVirtualButtons(game.buttons);
}

// --- The queue ----------------------------------------------------------------------------------

// At most one load waits: a script's buffer by index, or the buffer of a file game_load read,
// which the queue owns until the load is applied.
struct LoadQueue {
    int32_t bufferIndex = -1;
    std::unique_ptr<IBuffer> fileBuffer;
    std::string filePath;  // the file the buffer was read from, for a report
};

constexpr char kLoadFileFails[] = "game_load cannot read the saved game";
constexpr char kDamaged[] = "it is damaged; nothing was loaded";
LoadQueue s_queue;

}  // namespace

// --- Interface --------------------------------------------------------------------------------------

void SaveGame_WriteAll(IBuffer* buffer) {
    SavedObjectsWriter objects;
    SavedObjectsWriter* const outer = std::exchange(s_objectWriter, &objects);
    SaveGame_WriteRunState(buffer);
    Variable_SaveGlobals(buffer);
    g_CameraManager.Serialise(buffer);
    SaveGame_WriteRooms(buffer);
    IO_SaveVirtualButtons(buffer);
    WriteTrailingBlock(buffer);
    s_objectWriter = outer;
}

SaveGameRead SaveGame_ReadAll(IBuffer* buffer) {
    const int32_t start = buffer != nullptr ? buffer->position : 0;
    SavedGame game;
    const SaveGameRead read = ParseAll(buffer, game);
    if (read == SaveGameRead::kLoaded)
        Apply(game);
    else if (buffer != nullptr)
        buffer->position = start;
    return read;
}

namespace {

// One line on standard error: the saved game's file or buffer, what could not be done, and why. A
// game that cannot save or load is otherwise lost without a word; the game's consoles hold only
// the load warnings the runner always gave.
void ReportOnStandardError(const std::string& source, const char* what, const char* reason) {
    std::fprintf(stderr, "%s: %s: %s\n", source.c_str(), what, reason);
    std::fflush(stderr);
}

// A saved game's file that cannot be written: the line above, on the debug console too.
void ReportFile(const std::string& file, const char* what, int error, const char* otherwise) {
    const char* reason = error != 0 ? std::strerror(error) : otherwise;
    DebugConsole->Output("%s: %s: %s\n", file.c_str(), what, reason);
    ReportOnStandardError(file, what, reason);
}

}  // namespace

void SaveGame_Save(const char* fileName) {
    if (fileName == nullptr) return;
    IBuffer buffer(kSaveBufferStart, buffer_grow, 1);
    SaveGame_WriteAll(&buffer);
    // Exactly the bytes written: the buffer's first size counts as used from the start.
    errno = 0;
    if (!LoadSave_WriteSaveFile(fileName, buffer.data, static_cast<size_t>(buffer.position))) {
        const int error = errno;
        const std::string path = LoadSave_ResolveSavePath(fileName);
        ReportFile(path.empty() ? fileName : path, "game_save cannot write the saved game", error, "no save area");
    }
}

bool SaveGame_SaveBuffer(int32_t bufferIndex) {
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (buffer == nullptr) return false;
    SaveGame_WriteAll(buffer);
    return true;
}

void SaveGame_Load(const char* fileName) {
    if (fileName == nullptr) {
        DebugConsole->Output("WARNING: Game load failed, null filename passed\n");
        return;
    }
    std::string path;
    if (LoadSave_SaveFileExists(fileName)) path = LoadSave_ResolveSavePath(fileName);
    else if (LoadSave_BundleFileExists(fileName)) path = LoadSave_ResolveBundlePath(fileName);
    int32_t size = 0;
    errno = 0;
    uint8_t* bytes = path.empty() ? nullptr : LoadSave_ReadFile(path.c_str(), &size);
    if (bytes == nullptr) {
        const int error = path.empty() ? 0 : errno;
        const char* reason = error != 0     ? std::strerror(error)
                             : path.empty() ? "it is in neither the save area nor the game's folder"
                                            : "not a readable file";
        // A file found nowhere has no path: the name the game gave stands for it.
        const std::string shown = path.empty() ? std::string(fileName) : path;
        ReportOnStandardError(shown, kLoadFileFails, reason);
        DebugConsole->Output("WARNING: Game load failed, %s not found\n", shown.c_str());
        return;
    }
    if (s_queue.fileBuffer != nullptr) {
        DebugConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
        MemoryManager::Free(bytes);
        return;
    }
    // The buffer takes the block over and frees it with itself.
    s_queue.fileBuffer = std::make_unique<IBuffer>(bytes, size, buffer_fixed, 1, true);
    s_queue.filePath = path;
    s_queue.bufferIndex = -1;
}

bool SaveGame_QueueLoad(int32_t bufferIndex) {
    if (s_queue.fileBuffer != nullptr) {
        DebugConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
        return false;
    }
    if (Buffer_Get(bufferIndex) == nullptr) {
        DebugConsole->Output("WARNING: No buffer available for %d\n", bufferIndex);
        return false;
    }
    s_queue.bufferIndex = bufferIndex;
    return true;
}

bool SaveGame_ApplyQueuedLoad() {
    if (s_queue.fileBuffer == nullptr && s_queue.bufferIndex < 0) return false;
    const std::unique_ptr<IBuffer> file = std::move(s_queue.fileBuffer);
    const std::string path = std::move(s_queue.filePath);
    const int32_t index = s_queue.bufferIndex;
    SaveGame_ClearQueue();
    // A script's buffer deleted since it was queued holds nothing to load.
    IBuffer* buffer = file != nullptr ? file.get() : Buffer_Get(index);
    if (buffer == nullptr) return false;
    const SaveGameRead read = SaveGame_ReadAll(buffer);
    if (read == SaveGameRead::kDamaged) {
        if (file != nullptr)
            ReportOnStandardError(path, kLoadFileFails, kDamaged);
        else
            ReportOnStandardError("buffer " + std::to_string(index), "game_load_buffer cannot read the saved game",
                                  kDamaged);
    }
    return read == SaveGameRead::kLoaded;
}

void SaveGame_ClearQueue() {
    s_queue.fileBuffer.reset();
    s_queue.filePath.clear();
    s_queue.bufferIndex = -1;
}
