// Game start, room switches, persistent instances and rooms, restart and the other room-change
// requests, run through the runner's own functions on a packaged game.
#include "FrameStepFixture.h"

#include "Files/IO/Input.h"
#include "Files/Room/RoomRequests.h"
#include "Files/Variable/SaveGame.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Graphics/WindowState.h"
#include "Files/Support/CrtRandom.h"
#include "OpenGL/StateManagerM.h"
#include "SDL/Window.h"

namespace {

class RoomSwitch : public FrameStepFixture {};

// Objects: 0 oB, 1 oA (child of oB, no create event of its own).
const char kFamily[] = R"(
OBJT
    object oB
        event create
            push.i 1
            conv.i.v
            call.i probe 1
            popz.v
            exit.i
        end
        event other 2
            push.i 3
            conv.i.v
            call.i probe 1
            popz.v
            exit.i
        end
        event other 4
            push.i 4
            conv.i.v
            call.i probe 1
            popz.v
            exit.i
        end
    end
    object oA parent oB
    end
end
ROOM
    room r0
        code
            push.i 9
            conv.i.v
            call.i probe 1
            popz.v
            exit.i
        end
        instance 0 0 oB
        instance 0 0 oA code
            push.i 2
            conv.i.v
            call.i probe 1
            popz.v
            exit.i
        end
        instance 0 0 oB
    end
end
)";

TEST_F(RoomSwitch, GameStartRunsCreateEventsInOrderThenGameStartRoomCodeAndRoomStart) {
    ASSERT_TRUE(LoadGame(Header("r0") + kFamily));
    Run_StartGame();
    ASSERT_NE(Run_CurrentRoom, nullptr);
    EXPECT_EQ(Run_CurrentRoomIndex, 0);
    const int32_t b1 = 100001, a = 100002, b2 = 100003;
    const std::vector<Probe> expected = {
        {1, b1, kEventCreate, 0, 0},
        {1, a, kEventCreate, 0, 0},  // inherited: event_object names the parent
        {2, a, 0, 0, 0},             // its creation code, after its create event
        {1, b2, kEventCreate, 0, 0},
        {3, b1, kEventOther, kOtherGameStart, 0},
        {3, a, kEventOther, kOtherGameStart, 0},
        {3, b2, kEventOther, kOtherGameStart, 0},
        {9, 0, 0, 0, 0},  // the room's creation code, on a stand-in instance
        {4, b1, kEventOther, kOtherRoomStart, 0},
        {4, a, kEventOther, kOtherRoomStart, 0},
        {4, b2, kEventOther, kOtherRoomStart, 0},
    };
    ASSERT_EQ(s_probes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(s_probes[i].value, expected[i].value) << i;
        EXPECT_EQ(s_probes[i].self, expected[i].self) << i;
        if (expected[i].value == 2 || expected[i].value == 9) continue;  // code outside any event
        EXPECT_EQ(s_probes[i].type, expected[i].type) << i;
        EXPECT_EQ(s_probes[i].number, expected[i].number) << i;
        EXPECT_EQ(s_probes[i].object, expected[i].object) << i;
    }
    EXPECT_TRUE(Instance_FindById(a)->i_created);
    EXPECT_EQ(Run_NewRoom, kRoomNone);
    EXPECT_EQ(g_RunScalars.frameCounter, 0);
    EXPECT_TRUE(Run_CurrentRoom->createdIds.empty());
}

// oP (persistent) keeps hp; oX stays behind; oY belongs to the second room.
const char kTwoRooms[] = R"(
OBJT
    object oP persistent on
        event create
            push.i 100
            conv.i.v
            call.i probe 1
            popz.v
            push.i 7
            conv.i.v
            pop.v.v self.hp
            exit.i
        end
        event other 5
            push.i 50
            conv.i.v
            call.i probe 1
            popz.v
            exit.i
        end
        event other 4
            push.v self.hp
            call.i probe 1
            popz.v
            exit.i
        end
    end
    object oX
        event create
            push.i 200
            conv.i.v
            call.i probe 1
            popz.v
            exit.i
        end
        event other 5
            push.i 51
            conv.i.v
            call.i probe 1
            popz.v
            exit.i
        end
    end
    object oY
        event create
            push.i 300
            conv.i.v
            call.i probe 1
            popz.v
            exit.i
        end
        event other 4
            push.i 301
            conv.i.v
            call.i probe 1
            popz.v
            exit.i
        end
    end
end
ROOM
    room r0
        instance 0 0 oP
        instance 0 0 oX
    end
    room r1
        instance 0 0 oY
    end
end
)";

TEST_F(RoomSwitch, PersistentInstanceMovesWithItsStateAndWithoutASecondCreateEvent) {
    ASSERT_TRUE(LoadGame(Header("r0 r1") + kTwoRooms));
    Run_StartGame();
    EXPECT_EQ(TakeValues(), (std::vector<int32_t>{100, 200, 7}));
    const int32_t p = 100001, x = 100002;

    ASSERT_TRUE(Command_RoomGoto(1));
    Run_ApplyRoomRequest();
    // The old room's end for both, then the new room: its own create event, then the room start
    // for its instance and the carried one.
    EXPECT_EQ(TakeValues(), (std::vector<int32_t>{50, 51, 300, 301, 7}));
    EXPECT_EQ(Run_CurrentRoomIndex, 1);
    EXPECT_EQ(Run_NewRoom, kRoomNone);
    ASSERT_NE(Instance_FindById(p), nullptr);
    EXPECT_EQ(Instance_FindById(x), nullptr);
    EXPECT_EQ(Object_Get(0)->instances.size(), 1u);
    EXPECT_EQ(Run_RunningRoom(0), nullptr) << "a room that is not persistent is not kept";

    // Back again: the first room is made anew; its own oP takes the carried state in place of a
    // create event.
    ASSERT_TRUE(Command_RoomGoto(0));
    Run_ApplyRoomRequest();
    EXPECT_EQ(TakeValues(), (std::vector<int32_t>{50, 200, 7}));
    EXPECT_EQ(InstancesOf(0).size(), 1u);
}

const char kPersistentRoom[] = R"(
OBJT
    object oC
        event create
            push.i 1
            conv.i.v
            call.i probe 1
            popz.v
            push.i 5
            conv.i.v
            pop.v.v self.n
            exit.i
        end
        event other 4
            push.v self.n
            call.i probe 1
            popz.v
            exit.i
        end
    end
end
ROOM
    room r0 persistent on
        instance 0 0 oC
    end
    room r1
    end
end
)";

TEST_F(RoomSwitch, PersistentRoomIsEnteredAgainAsItWasLeft) {
    ASSERT_TRUE(LoadGame(Header("r0 r1") + kPersistentRoom));
    Run_StartGame();
    EXPECT_EQ(TakeValues(), (std::vector<int32_t>{1, 5}));
    CRoom* first = Run_CurrentRoom;
    CInstance* c = Instance_FindById(100001);
    ASSERT_NE(c, nullptr);
    c->i_x = 42.0f;

    Run_NewRoom = 1;
    Run_ApplyRoomRequest();
    EXPECT_EQ(Run_RunningRoom(0), first);
    // While it waits, nothing outside the room finds its instances.
    EXPECT_EQ(Instance_FindById(100001), nullptr);
    EXPECT_TRUE(Object_Get(0)->instances.empty());

    Run_NewRoom = 0;
    Run_ApplyRoomRequest();
    EXPECT_EQ(TakeValues(), (std::vector<int32_t>{5})) << "no create event, the room start runs";
    EXPECT_EQ(Run_CurrentRoom, first);
    EXPECT_EQ(Instance_FindById(100001), c);
    EXPECT_EQ(c->i_x, 42.0f);
    EXPECT_EQ(Object_Get(0)->instances, std::vector<CInstance*>{c});
}

TEST_F(RoomSwitch, RoomAskedForWhileTheFirstRoomStartsIsEnteredAtOnce) {
    ASSERT_TRUE(LoadGame(Header("r0 r1") + R"(
OBJT
    object oY
        event create
            push.i 300
            conv.i.v
            call.i probe 1
            popz.v
            exit.i
        end
        event other 4
            push.i 301
            conv.i.v
            call.i probe 1
            popz.v
            exit.i
        end
    end
end
ROOM
    room r0
        code
            push.i 1
            conv.i.v
            call.i room_goto 1
            popz.v
            exit.i
        end
        instance 0 0 oY
    end
    room r1
        instance 0 0 oY
    end
end
)"));
    Run_StartGame();
    EXPECT_EQ(Run_CurrentRoomIndex, 1);
    EXPECT_EQ(Run_NewRoom, kRoomNone);
    // The first room's start event is held back by the pending change; the second room starts.
    EXPECT_EQ(Values(), (std::vector<int32_t>{300, 300, 301}));
    EXPECT_EQ(s_probes.back().self, 100002);
}

TEST_F(RoomSwitch, RestartEndsTheGameAndStartsTheFirstRoomThenReseedsTheGenerator) {
    ASSERT_TRUE(LoadGame(Header("r0 r1") + R"(
OBJT
    object oP persistent on
        event create
            push.i 0
            conv.i.v
            call.i probe 1
            popz.v
            exit.i
        end
        event cleanup
            push.i 12
            conv.i.v
            call.i probe 1
            popz.v
            exit.i
        end
        event other 3
            push.i 13
            conv.i.v
            call.i probe 1
            popz.v
            exit.i
        end
        event other 2
            push.i 2
            conv.i.v
            call.i probe 1
            popz.v
            exit.i
        end
    end
end
ROOM
    room r0
        instance 0 0 oP
    end
    room r1
    end
end
)"));
    Run_StartGame();
    EXPECT_EQ(TakeValues(), (std::vector<int32_t>{0, 2}));
    Run_NewRoom = 1;
    Run_ApplyRoomRequest();  // the persistent instance comes along
    ASSERT_EQ(Run_CurrentRoomIndex, 1);
    g_RunScalars.frameCounter = 12;
    g_RunScalars.score = 5;

    CRT_Srand(kCrtRandomGameSeed);
    const int32_t firstDraw = CRT_Rand();
    CRT_Srand(1);
    // What the game changed of the drawing and cursor state goes back to the start values.
    GR_Draw_SetColour(0xFF);
    Window_SetCursor(kCursorNone);
    GR_D3D_SetTextureInterpolation(true);
    g_RenderStateCache.SetRenderState(kRsAlphaBlend, 0);
    Run_NewRoom = kRoomRestartGame;
    Run_ApplyRoomRequest();
    EXPECT_EQ(GR_Draw_GetColour() & 0xFFFFFF, 0u);
    EXPECT_EQ(Window_GetCursor(), kCursorDefault);
    EXPECT_FALSE(GR_D3D_GetTextureInterpolation());
    EXPECT_EQ(g_RenderStateCache.GetRenderState(kRsAlphaBlend), kRenderStateRows[kRsAlphaBlend].defaultValue);
    EXPECT_EQ(TakeValues(), (std::vector<int32_t>{12, 13, 0, 2}));
    EXPECT_EQ(Run_CurrentRoomIndex, 0);
    EXPECT_EQ(InstancesOf(0).size(), 1u) << "the carried copy is not brought into the new game";
    EXPECT_EQ(g_RunScalars.frameCounter, 0);
    EXPECT_EQ(g_RunScalars.score, 0);
    EXPECT_EQ(CRT_Rand(), firstDraw);
}

TEST_F(RoomSwitch, EndStopNoneAndUnknownRequests) {
    ASSERT_TRUE(LoadGame(Header("r0") + "ROOM\n room r0\n end\nend\n"));
    Run_StartGame();
    CRoom* room = Run_CurrentRoom;
    const struct {
        int32_t request;
        bool running;
        int32_t after;
    } cases[] = {
        {kRoomNone, true, kRoomNone},
        {-7, true, kRoomNone},  // asked for by nothing: dropped, or every event would stay held back
        {kRoomEndGame, false, kRoomEndGame},
        {kRoomStop, false, kRoomStop},
    };
    for (const auto& c : cases) {
        Run_Running = true;
        Run_NewRoom = c.request;
        Run_ApplyRoomRequest();
        EXPECT_EQ(Run_Running, c.running) << c.request;
        EXPECT_EQ(Run_NewRoom, c.after) << c.request;
        EXPECT_EQ(Run_CurrentRoom, room) << c.request;
    }
}

// The load request forgets the input held so far, whether or not the saved game can be read.
TEST_F(RoomSwitch, TheLoadRequestClearsTheInput) {
    ASSERT_TRUE(LoadGame(Header("r0") + "ROOM\n room r0\n end\nend\n"));
    Run_StartGame();
    IO_Reset();
    IO_Update();  // the run's first merge, which starts the pending state from the visible one
    IO_OnKeyDown('A', false);
    IO_OnMouseDown(kMouseLeft, 1, 1);
    IO_Update();
    ASSERT_TRUE(IO_KeyDown('A'));
    g_SaveGameLoadName = "no such saved game";
    Run_NewRoom = kRoomLoadGame;
    Run_ApplyRoomRequest();
    g_SaveGameLoadName.clear();
    EXPECT_EQ(Run_NewRoom, kRoomNone);
    IO_Update();
    EXPECT_FALSE(IO_KeyDown('A'));
    EXPECT_FALSE(IO_ButtonDown(kMouseLeft, 0));
    EXPECT_EQ(IO_GetLastKey(), 0);
}

// A package whose room order names a room it does not hold still runs, in an empty room.
// Copying the room's definitions leaves event_object naming the object of the last instance made;
// each create event puts it back when it ends, so every creation code reads that object.
TEST_F(RoomSwitch, CreationCodesReadTheObjectOfTheLastInstanceMade) {
    const std::string objects =
        "OBJT\n object o0\n end\n object o1\n end\n object o2\n  " + Event("create", ProbeCode(7)) + " end\nend\n";
    const std::string rooms = "ROOM\n room r0\n  instance 0 0 o2 code\n" + ProbeCode(5) + "exit.i\nend\n" +
                              "  instance 0 0 o0 code\n" + ProbeCode(6) + "exit.i\nend\n  instance 0 0 o1\n end\nend\n";
    ASSERT_TRUE(LoadGame(Header("r0") + objects + rooms));
    Run_StartGame();
    std::vector<std::pair<int32_t, int32_t>> seen;  // (value, event_object)
    for (const Probe& p : s_probes) seen.emplace_back(p.value, p.object);
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{7, 2}, {5, 1}, {6, 1}}));
}

TEST_F(RoomSwitch, RoomWithoutDefinitionIsEnteredEmpty) {
    ASSERT_TRUE(LoadGame(Header("0") + "RAW ROOM\n u32 0\nend\n"));
    Run_StartGame();
    ASSERT_NE(Run_CurrentRoom, nullptr);
    EXPECT_EQ(Run_CurrentRoom->active.count, 0);
    Run_FrameStep();
    EXPECT_EQ(g_RunScalars.frameCounter, 1);
}

// A quit that arrives while the game starts up (a slow start, a close or SIGTERM right away) ends
// the run before the game starts, instead of being lost when the game starts running or letting
// its first room run.
TEST_F(RoomSwitch, AQuitDuringStartUpEndsTheRunBeforeTheGameStarts) {
    ASSERT_TRUE(LoadGame(Header("r0") + kFamily));
    ASSERT_TRUE(Window_InitEvents());
    Win32_PostQuit();
    Win32_ProcessMessages();  // the start-up step that drains the window's messages
    Run_Start();
    EXPECT_EQ(Run_CurrentRoom, nullptr) << "no room is entered";
    EXPECT_FALSE(Run_Running);
    EXPECT_FALSE(Run_QuitRequested);
    Run_Running = true;  // the next game runs on
    Window_ShutdownEvents();
}

}  // namespace
