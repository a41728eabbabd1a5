// Whole saved games on a packaged camera-mode game: written, changed, read back; damaged saved
// games refused without a trace; the load queue.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FrameStepFixture.h"
#include "Files/Buffer/Buffer.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Context/Options.h"
#include "Files/Graphics/Camera.h"
#include "Files/IO/VirtualButtons.h"
#include "Files/Object/CollisionTree.h"
#include "Files/Room/ChangeLists.h"
#include "Files/Room/Layer.h"
#include "Files/Runner/Console.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/SaveGame.h"
#include "Files/Variable/SaveGameRecords.h"
#include "Files/Variable/Variables.h"
#include "LineCatcher.h"
#include "ScriptErrorCatcher.h"

namespace {

// oKeep carries hp; r1 is persistent and r2 is never entered. r0 has an instance layer and a tile
// layer, so the layer block and the cameras of its view travel too.
const char kGame[] = R"(
GEN8
 major 2
 rooms r0 r1 r2
end
STRG
end
VARI
end
FUNC
end
CODE
end
SCPT
end
OBJT
 object oKeep
  event create
   push.i 5
   conv.i.v
   pop.v.v self.hp
   push.i 9
   conv.i.v
   pop.v.v global.g
   exit.i
  end
 end
end
ROOM
 room r0 record-version 2 caption "First"
  views 1
  view 0 visible 1 view 0 0 320 240 port 0 0 320 240
  instance 10 20 oKeep id 100001
  instance 30 40 oKeep id 100002
  layer Things instances 100 ids 100001 100002
  layer Ground tiles 200 tileset 0 cells 2 1 1 2
 end
 room r1 record-version 2 persistent 1
  instance 0 0 oKeep id 100003
 end
 room r2 record-version 2
 end
end
)";

class SaveGame : public FrameStepFixture {
protected:
    void SetUp() override {
        FrameStepFixture::SetUp();
        ASSERT_TRUE(LoadGame(kGame));
        Run_StartGame();
        // r1 is entered twice and left behind; the game goes on in r0.
        for (int32_t room : {1, 0, 1, 0}) SwitchRoom(room);
        ASSERT_EQ(Run_CurrentRoomIndex, 0);
    }
    void TearDown() override {
        SaveGame_ClearQueue();
        FrameStepFixture::TearDown();
        Variable_FreeDeclaredGlobals();
    }

    static RValue* Hp(CInstance* instance) { return instance->VariableRef(Code_Variable_FindInstance("hp")); }
    static RValue* G() { return g_GlobalObject->VariableRef(Code_Variable_FindGlobal("g")); }
    static void SetReal(RValue* v, double d) {
        RValue_Release(v);
        *v = RValue_MakeReal(d);
    }

    static std::vector<uint8_t> Saved() {
        IBuffer buffer(64, buffer_grow, 1);  // a small start: the saved game grows it
        SaveGame_WriteAll(&buffer);
        return {buffer.data, buffer.data + buffer.usedSize};
    }
    // Reads a saved game from a fixed buffer over exactly its bytes (ASan sees any overread).
    static SaveGameRead ReadAs(std::vector<uint8_t> bytes) {
        IBuffer buffer(bytes.data(), static_cast<int32_t>(bytes.size()), buffer_fixed, 1, false);
        return SaveGame_ReadAll(&buffer);
    }
    static bool Read(std::vector<uint8_t> bytes) { return ReadAs(std::move(bytes)) == SaveGameRead::kLoaded; }

    // What a load may change, as text: any difference shows which part changed.
    static std::string Snapshot() {
        std::string s = "room " + std::to_string(Run_CurrentRoomIndex) + " request " + std::to_string(Run_NewRoom) +
                        " health " + std::to_string(g_RunScalars.health) + " g " + std::to_string(RValue_ToReal(G())) +
                        " cameras " + std::to_string(g_CameraManager.Count()) + " buttons " +
                        std::to_string(IO_VirtualButtonCount()) + " layers " +
                        std::to_string(Run_CurrentRoom->layerCount) + " |";
        for (CInstance* i = Run_CurrentRoom->active.first; i != nullptr; i = i->i_depthnext) {
            const bool listed = Instance_FindById(i->i_id) == i;
            s += " " + std::to_string(i->i_id) + "@" + std::to_string(i->i_x) + " hp " +
                 std::to_string(RValue_ToReal(Hp(i))) + (listed ? "" : " unlisted");
        }
        for (int32_t room = 0; room < 3; ++room) s += Run_RunningRoom(room) != nullptr ? " +" : " -";
        return s;
    }
};

TEST_F(SaveGame, AGameReadBackIsTheGameThatWasSaved) {
    CRoom* room = Run_CurrentRoom;
    room->views[0].xview = 10.75f;
    room->views[0].wview = 320.5f;
    g_RunScalars.health = 12.345678901234;
    CInstance* first = Instance_FindById(100001);
    SetReal(Hp(first), 42);
    ASSERT_NE(Layer_FindByName(room, "Things"), nullptr);
    const int32_t things = Layer_FindByName(room, "Things")->id;
    SetReal(G(), 7);
    const std::vector<uint8_t> bytes = Saved();
    int32_t version = 0;
    std::memcpy(&version, bytes.data(), 4);
    EXPECT_EQ(version, kSaveGameVersion);

    g_RunScalars.health = 1;
    SetReal(Hp(first), 0);
    SetReal(G(), 0);
    Instance_FindById(100002)->i_x = 99;
    ASSERT_TRUE(Read(bytes));

    EXPECT_EQ(g_RunScalars.health, 12.345678901234);  // the whole double
    EXPECT_EQ(RValue_ToReal(G()), 7);
    CInstance* again = Instance_FindById(100001);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(RValue_ToReal(Hp(again)), 42);
    EXPECT_EQ(Instance_FindById(100002)->i_x, 30);
    EXPECT_EQ(again->i_object->instances.size(), 2u);  // the current room's instances only
    // Views come back as whole numbers.
    EXPECT_EQ(Run_CurrentRoom->views[0].xview, 10.0f);
    EXPECT_EQ(Run_CurrentRoom->views[0].wview, 320.0f);
    EXPECT_EQ(Run_CurrentRoom->caption, "First");
    // The persistent room entered twice is there once, at its index; the room never entered is not.
    ASSERT_NE(Run_RunningRoom(1), nullptr);
    EXPECT_TRUE(Run_RunningRoom(1)->persistent);
    EXPECT_NE(Run_RunningRoom(1)->active.first, nullptr);
    EXPECT_EQ(Instance_FindById(100003), nullptr);  // waiting in its room, as before the save
    EXPECT_EQ(Run_RunningRoom(2), nullptr);
    // The instances are on their saved layer again, which keeps its id and name.
    EXPECT_EQ(again->i_layerid, things);
    EXPECT_EQ(Layer_FindByName(Run_CurrentRoom, "Things"), Layer_FindById(Run_CurrentRoom, things));
    EXPECT_EQ(Saved(), bytes);  // nothing was lost or added on the way
}

// A persistent room left behind keeps what the game made there: a layer made at run time with its
// name, the instance the game put on it, and an element under the id the game was given for it;
// ids handed out after the load come after it. (A load in the same process shows it as well as one
// in a new process: the layer block alone carries none of them.) The saved game written after the
// load is the one that was read.
TEST_F(SaveGame, ARoomLeftBehindKeepsItsRunTimeLayersAndElementIds) {
    SwitchRoom(1);
    CRoom* room = Run_CurrentRoom;
    CLayer* made = Layer_Create(room, 50, "RT");
    ASSERT_NE(made, nullptr);
    const int32_t madeId = made->id;
    CInstance* waiting = Instance_FindById(100003);
    Layer_DetachInstance(room, waiting);
    Layer_AttachInstanceToLayer(room, made, waiting);
    const int32_t sprite = Layer_AttachElement(room, made, Layer_AllocElement(kLayerElementSprite), true);
    const int32_t instanceElement = Layer_LayerIdOfInstance(room, 100003) == madeId
                                        ? static_cast<CLayerElement*>(room->instanceElements.Find(100003))->id
                                        : -1;
    ASSERT_NE(instanceElement, -1);
    SwitchRoom(0);
    const std::vector<uint8_t> bytes = Saved();
    ASSERT_TRUE(Read(bytes));

    CRoom* left = Run_RunningRoom(1);
    ASSERT_NE(left, nullptr);
    const CLayer* back = Layer_FindByName(left, "RT");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->id, madeId);
    CLayer* onLayer = nullptr;
    const CLayerElement* spriteBack = Layer_FindElement(left, sprite, &onLayer);
    ASSERT_NE(spriteBack, nullptr);
    EXPECT_EQ(spriteBack->kind, kLayerElementSprite);
    EXPECT_EQ(onLayer, back);
    EXPECT_EQ(Saved(), bytes);
    EXPECT_GT(Layer_TakeNextElementId(), std::max(sprite, instanceElement));

    SwitchRoom(1);
    EXPECT_EQ(Instance_FindById(100003)->i_layerid, madeId);
    const auto* element = static_cast<const CLayerInstanceElement*>(Run_CurrentRoom->instanceElements.Find(100003));
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->id, instanceElement);
    EXPECT_EQ(element->layer, Layer_FindById(Run_CurrentRoom, madeId));
    EXPECT_EQ(element->instance, Instance_FindById(100003));

    // A saved game written before the trailing block (the same bytes cut after the buttons) loads
    // as such games always did: the layer by its id alone, the instance left to the layer of its
    // depth when the room is entered.
    SwitchRoom(0);
    const size_t buttons = 8 + 44 * static_cast<size_t>(IO_VirtualButtonCount());
    size_t trailing = buttons;
    const auto s32At = [&bytes](size_t at) {
        int32_t v = 0;
        std::memcpy(&v, &bytes[at], 4);
        return v;
    };
    while (trailing + 4 <= bytes.size() && !(s32At(trailing) == 0x31545845 && s32At(trailing - buttons) == 851))
        ++trailing;
    ASSERT_LT(trailing + 4, bytes.size());
    ASSERT_TRUE(Read(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(trailing))));
    ASSERT_NE(Layer_FindById(Run_RunningRoom(1), madeId), nullptr);
    EXPECT_EQ(Layer_FindByName(Run_RunningRoom(1), "RT"), nullptr);
    SwitchRoom(1);
    EXPECT_NE(Instance_FindById(100003)->i_layerid, madeId);
}

// In tree mode a loaded room that waits (r1, persistent and left) keeps its instances out of the
// collision tree, as leaving it did: only the current room's instances are found there.
TEST_F(SaveGame, InTreeModeAWaitingRoomsInstancesStayOutOfTheTree) {
    struct TreeMode {
        TreeMode() {
            g_Options.fastCollision = true;
            Collision_RebuildTree();
        }
        ~TreeMode() {
            g_Options.fastCollision = false;
            Collision_Reset();
        }
    } tree;
    ASSERT_TRUE(Read(Saved()));
    Collision_UpdateMovedBoxes();
    ASSERT_NE(CollisionTree, nullptr);
    std::vector<int32_t> found;
    int32_t counter = 0;
    CollisionTree->Search(
        RTreeBox{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2}, counter,
        [](CInstance* instance, void* user) {
            static_cast<std::vector<int32_t>*>(user)->push_back(instance->i_id);
            return true;
        },
        &found);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<int32_t>{100001, 100002}));
}

// Instances whose activation changed in the step that saved sat in their old lists; loaded, each
// is where that step's end would have put it, so a later activation still brings it back into
// its object's lists (and so to its events).
TEST_F(SaveGame, InstancesSwitchedInTheSavingStepLoadWhereTheStepsEndPutsThem) {
    const auto pending = [](int32_t id, bool deactivated) {
        CInstance* instance = Instance_FindById(id);
        instance->SetDeactivated(deactivated);
        ActivationChangeList.AddUnique(instance);
    };
    pending(100002, true);
    UpdateActiveLists();
    pending(100002, false);  // back on in the saving step
    pending(100001, true);   // off in the saving step
    ASSERT_TRUE(Read(Saved()));

    CInstance* on = Instance_FindById(100002);
    CInstance* off = Instance_FindById(100001);
    ASSERT_NE(on, nullptr);
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(on->i_list, &Run_CurrentRoom->active);
    EXPECT_EQ(off->i_list, &Run_CurrentRoom->deactivated);
    EXPECT_EQ(on->i_object->instances.size(), 1u);
    pending(100001, false);
    UpdateActiveLists();
    EXPECT_EQ(off->i_list, &Run_CurrentRoom->active);
    EXPECT_EQ(off->i_object->instances.size(), 2u);
}

// Views travel as whole numbers; a script may have set any float, which is written as the smallest
// int (the hardware conversion's answer) and read back as that.
TEST_F(SaveGame, ViewsPastTheIntRangeAreSavedAsTheSmallestInt) {
    Run_CurrentRoom->views[0].xview = 1e20f;
    Run_CurrentRoom->views[0].hview = std::nanf("");
    ASSERT_TRUE(Read(Saved()));
    EXPECT_EQ(Run_CurrentRoom->views[0].xview, static_cast<float>(INT32_MIN));
    EXPECT_EQ(Run_CurrentRoom->views[0].hview, static_cast<float>(INT32_MIN));
}

TEST_F(SaveGame, AnotherVersionChangesNothingAndSaysNothing) {
    std::vector<uint8_t> bytes = Saved();
    bytes[0] = 0x52;  // 850
    SwitchRoom(1);
    const std::string before = Snapshot();
    LineCatcher runner(RunnerConsole);
    EXPECT_EQ(ReadAs(bytes), SaveGameRead::kOtherVersion);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(runner.lines.empty());
}

// A saved game of a game with one global fewer or one more than this one (its globals record
// shorter or longer, the blocks after it where that game wrote them) is the fatal error of a
// changed format, not a damaged file loaded without a word.
TEST_F(SaveGame, AnotherSetOfGlobalsIsTheFatalFormatError) {
    const std::vector<uint8_t> bytes = Saved();
    IBuffer runState(64, buffer_grow, 1);
    SaveGame_WriteRunState(&runState);
    const auto at = bytes.begin() + runState.position;
    const int32_t count = Code_Variable_GlobalCount();
    ASSERT_EQ(count, 1);
    const auto s32 = [](int32_t v) {
        return std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
    };
    const size_t value = 4 + 8;  // g: a number
    std::vector<uint8_t> fewer(bytes.begin(), at), more(bytes.begin(), at);
    const std::vector<uint8_t> zero = s32(0), two = s32(2), extra = s32(VALUE_REAL);
    fewer.insert(fewer.end(), zero.begin(), zero.end());
    fewer.insert(fewer.end(), at + 4 + value, bytes.end());
    more.insert(more.end(), two.begin(), two.end());
    more.insert(more.end(), at + 4, at + 4 + value);
    more.insert(more.end(), extra.begin(), extra.end());
    more.insert(more.end(), 8, 0);
    more.insert(more.end(), at + 4 + value, bytes.end());
    for (const auto& [what, saved] : {std::pair{"one global fewer", fewer}, std::pair{"one global more", more}}) {
        ScriptErrorCatcher errors;
        ReadAs(saved);
        EXPECT_EQ(ScriptErrorCatcher::Reports(), std::vector<std::string>{"Save game format has changed"}) << what;
    }
}

TEST_F(SaveGame, DamagedSavedGamesLeaveTheGameAsItWas) {
    const std::vector<uint8_t> bytes = Saved();
    // Where each block starts, from the writers of the blocks themselves.
    const auto size = [](void (*write)(IBuffer*)) {
        IBuffer b(64, buffer_grow, 1);
        write(&b);
        return static_cast<size_t>(b.position);
    };
    const size_t runState = size(SaveGame_WriteRunState);
    const size_t globals = size(Variable_SaveGlobals);
    const size_t cameras = size([](IBuffer* b) { g_CameraManager.Serialise(b); });
    const size_t rooms = size(SaveGame_WriteRooms);
    const size_t roomsAt = runState + globals + cameras, buttonsAt = roomsAt + rooms;
    const size_t trailingAt = buttonsAt + 8 + 44 * static_cast<size_t>(IO_VirtualButtonCount());
    ASSERT_LT(trailingAt + 4, bytes.size());

    const auto s32At = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> b = bytes;
        std::memcpy(&b[at], &value, 4);
        return b;
    };
    // The current room's stream: caption and fixed fields, creation code, backgrounds, views, then
    // the running tile count.
    const size_t roomStream = roomsAt + 16;
    const size_t tileCount = roomStream + Run_CurrentRoom->caption.size() + 1 + 24 +
                             Run_CurrentRoom->creationCodeText.size() + 1 + 8 * 52 + 4 + 8 * 68;
    // A global holding arrays nested 10,000 deep.
    std::vector<uint8_t> deep(bytes.begin(), bytes.begin() + static_cast<long>(runState));
    const auto push = [&deep](int32_t v) {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        deep.insert(deep.end(), p, p + 4);
    };
    push(Code_Variable_GlobalCount());
    for (int32_t level = 0; level < 10000; ++level) push(VALUE_ARRAY), push(1), push(1);
    push(VALUE_REAL), deep.insert(deep.end(), 8, 0);
    deep.insert(deep.end(), bytes.begin() + static_cast<long>(runState + globals - 4), bytes.end());

    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"room count 2^31", s32At(roomsAt, 0x80000000u)},
        {"room count 2^31 - 1", s32At(roomsAt, 0x7FFFFFFFu)},
        {"negative tile count", s32At(tileCount, 0xFFFFFFFFu)},
        {"huge tile count", s32At(tileCount, 0x10000000u)},
        {"arrays nested 10,000 deep", deep},
        {"current room missing", s32At(8, 2)},
    };
    // The trailing block is cut after its tag: bytes after the buttons that do not start with the
    // tag are no trailing block (a script's buffer holds more than the saved game).
    const std::pair<size_t, size_t> blocks[] = {
        {0, runState},        {runState, runState + globals}, {runState + globals, roomsAt},
        {roomsAt, buttonsAt}, {buttonsAt, trailingAt},        {trailingAt + 4, bytes.size()}};
    for (size_t block = 0; block < std::size(blocks); ++block) {
        const auto [from, to] = blocks[block];
        for (size_t cut : {from + 1, (from + to) / 2, to - 1})
            cases.push_back({"cut at " + std::to_string(cut) + " of block " + std::to_string(block),
                             std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut))});
    }

    SetReal(G(), 3);
    g_RunScalars.health = 77;
    const std::string before = Snapshot();
    for (const Case& c : cases) {
        LineCatcher runner(RunnerConsole);
        EXPECT_EQ(ReadAs(c.bytes), SaveGameRead::kDamaged) << c.what;
        EXPECT_EQ(Snapshot(), before) << c.what;
        EXPECT_TRUE(runner.lines.empty()) << c.what;
    }

    // Loaded from a script's buffer, the damage is named on standard error and nowhere else.
    const std::vector<uint8_t>& cut = cases.back().bytes;
    const int32_t index = Buffer_Create(static_cast<int32_t>(cut.size()), buffer_grow, 1);
    std::memcpy(Buffer_Get(index)->data, cut.data(), cut.size());
    ASSERT_TRUE(SaveGame_QueueLoad(index));
    LineCatcher runner(RunnerConsole), debug(DebugConsole);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SaveGame_ApplyQueuedLoad());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "buffer " + std::to_string(index) +
                  ": game_load_buffer cannot read the saved game: it is damaged; nothing was loaded\n");
    EXPECT_TRUE(runner.lines.empty() && debug.lines.empty());
    EXPECT_EQ(Snapshot(), before);
    Buffer_Delete(index);
}

// game_save_buffer writes through the buffer's typed writes, padding each value to the buffer's
// alignment; game_load_buffer takes the same bytes back the same way.
TEST_F(SaveGame, EveryBufferASavedGameIsWrittenToLoadsBack) {
    struct Case {
        const char* what;
        int32_t kind;
        int32_t alignment;
        int32_t start;  // where the saved game begins
    };
    const Case cases[] = {
        {"grow, alignment 4", buffer_grow, 4, 0},
        {"grow, alignment 8, from byte 3", buffer_grow, 8, 3},
        {"fixed, alignment 4", buffer_fixed, 4, 0},
        {"wrap, alignment 2, within one lap", buffer_wrap, 2, 1},
    };
    for (const Case& c : cases) {
        g_RunScalars.health = 6.25;
        SetReal(G(), 11);
        Instance_FindById(100001)->i_x = 3;
        const int32_t index = Buffer_Create(1 << 20, c.kind, c.alignment);
        IBuffer* buffer = Buffer_Get(index);
        buffer->Seek(0, c.start);
        ASSERT_TRUE(SaveGame_SaveBuffer(index)) << c.what;
        ASSERT_GT(buffer->position, c.start) << c.what;
        buffer->Seek(0, c.start);
        g_RunScalars.health = 0;
        SetReal(G(), 0);
        Instance_FindById(100001)->i_x = 50;
        LineCatcher runner(RunnerConsole);
        ASSERT_TRUE(SaveGame_QueueLoad(index)) << c.what;
        EXPECT_TRUE(SaveGame_ApplyQueuedLoad()) << c.what;
        EXPECT_TRUE(runner.lines.empty()) << c.what;
        EXPECT_EQ(g_RunScalars.health, 6.25) << c.what;
        EXPECT_EQ(RValue_ToReal(G()), 11) << c.what;
        ASSERT_NE(Instance_FindById(100001), nullptr) << c.what;
        EXPECT_EQ(Instance_FindById(100001)->i_x, 3) << c.what;
        Buffer_Delete(index);
    }

    // A fast buffer takes single bytes only: the save writes nothing there, and the load finds
    // no saved game (a version of 0) and changes nothing, silently.
    const int32_t fast = Buffer_Create(1 << 16, buffer_fast, 1);
    EXPECT_TRUE(SaveGame_SaveBuffer(fast));
    EXPECT_EQ(Buffer_Get(fast)->position, 0);
    const std::string before = Snapshot();
    LineCatcher runner(RunnerConsole);
    ASSERT_TRUE(SaveGame_QueueLoad(fast));
    EXPECT_FALSE(SaveGame_ApplyQueuedLoad());
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(runner.lines.empty());
    Buffer_Delete(fast);
}

TEST_F(SaveGame, TheLastQueuedBufferIsLoadedAtTheNextStep) {
    const auto savedWithHealth = [](double health) {
        g_RunScalars.health = health;
        const int32_t index = Buffer_Create(16, buffer_grow, 1);
        EXPECT_TRUE(SaveGame_SaveBuffer(index));
        Buffer_Get(index)->Seek(0, 0);
        return index;
    };
    const int32_t first = savedWithHealth(1.5), second = savedWithHealth(2.5);
    g_RunScalars.health = 0;
    EXPECT_TRUE(SaveGame_QueueLoad(first));
    EXPECT_TRUE(SaveGame_QueueLoad(second));
    EXPECT_EQ(g_RunScalars.health, 0);  // nothing until the step starts
    {
        LineCatcher debug(DebugConsole);
        EXPECT_FALSE(SaveGame_QueueLoad(99));
        EXPECT_EQ(debug.lines, std::vector<std::string>{"WARNING: No buffer available for 99\n"});
    }
    Run_FrameStep();
    EXPECT_EQ(g_RunScalars.health, 2.5);
    EXPECT_FALSE(SaveGame_ApplyQueuedLoad());  // the queue is empty again
    EXPECT_FALSE(SaveGame_SaveBuffer(99));
    Buffer_Delete(first);
    Buffer_Delete(second);
}

}  // namespace
