// A running room (640 x 480 unless changed) with the motion built-ins registered, box sprites and
// the path table, for the movement, planning and grid tests. Instances are made as the room makes
// them, without events.
#pragma once
#include <memory>
#include <vector>

#include "BuiltinCall.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Motion.h"
#include "Files/Motion/MotionGrid.h"
#include "Files/Motion/MotionPlanning.h"
#include "Files/Path/Path.h"
#include "Files/Room/Room.h"
#include "InstanceFixture.h"
#include "ScriptErrorCatcher.h"

class MotionWorldTest : public InstanceFixture {
protected:
    // Sprites: 0 a 1 x 1 point, 1 a 4 x 4 box, 2 a 16 x 16 block, 3 a 16 x 64 wall.
    // Objects: 0 "mover", 1 "solid" (solid flag set on its instances by Solid()), 2 "other".
    void SetUp() override {
        InstanceFixture::SetUp();
        DefineSprite(0, 1, 1);
        DefineSprite(1, 4, 4);
        DefineSprite(2, 16, 16);
        DefineSprite(3, 16, 64);
        Define(0, "mover");
        Define(1, "solid");
        Define(2, "other");
        m_room = std::make_unique<CRoom>();
        m_room->width = 640;
        m_room->height = 480;
        Run_CurrentRoom = m_room.get();
        Code_Function_Free();
        InitMotionFunctions();
        Path_InitTable();
        Motion_SetPotentialSettings(30, 10, 3, true);
    }
    void TearDown() override {
        Run_CurrentRoom = nullptr;
        m_room.reset();
        Code_Function_Free();
        Path_FreeAll();
        MPGrid_FreeAll();
        InstanceFixture::TearDown();
    }

    CRoom& Room() { return *m_room; }

    static CInstance* Make(int32_t object, int32_t sprite, float x, float y) {
        CInstance* i = Instance_Create(x, y, object);
        i->SetSpriteIndex(sprite);
        return i;
    }
    static CInstance* Solid(int32_t sprite, float x, float y) {
        CInstance* i = Make(1, sprite, x, y);
        i->i_solid = true;
        return i;
    }

    // The built-in's number for numeric arguments, called with self.
    static double Call(const char* name, const std::vector<double>& numbers, CInstance* self = nullptr) {
        std::vector<RValue> args;
        for (double n : numbers) args.push_back(RValue_MakeReal(n));
        OwnedValue result(0.0);
        Builtin_CallByName(name, result.get(), args, self, nullptr);
        return result.Real();
    }

private:
    std::unique_ptr<CRoom> m_room;
};
