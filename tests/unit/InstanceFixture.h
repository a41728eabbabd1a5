// A small game world for instance tests: object types, sprites made in code, and instances
// created as the room creates them. Everything is torn down after each test.
#pragma once
#include <gtest/gtest.h>

#include "Files/Code/Code_Variable.h"
#include "Files/Object/Object.h"
#include "Files/Runner/Options.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Variable/Instance.h"

class InstanceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedFast = g_Options.fastCollision;
        m_savedFastBox = g_Options.fastCollisionBoundingBox;
        Code_Variable_Free();
        Code_Variable_SetCounts(4, 4, 0);
        Instance_DeleteAll();
        Object_InitTable();
        Sprite_ClearTable();
    }
    void TearDown() override {
        Instance_DeleteAll();
        Object_FreeAll();
        Sprite_FreeAll();
        Code_Variable_Free();
        g_Options.fastCollision = m_savedFast;
        g_Options.fastCollisionBoundingBox = m_savedFastBox;
    }

    static CObjectType* Define(int32_t index, const char* name, int32_t parent = -1, float depth = 0.0f,
                               uint32_t flags = kObjectFlagsNew, int32_t sprite = -1) {
        ObjectDefinition d;
        d.name = name;
        d.parentIndex = parent;
        d.depth = depth;
        d.flags = flags;
        d.spriteIndex = sprite;
        return Object_Define(index, d);
    }
    // A sprite whose box is the whole w x h image.
    static void DefineSprite(int32_t index, int32_t w, int32_t h, int32_t ox = 0, int32_t oy = 0, bool precise = false) {
        CSprite s;
        s.width = w;
        s.height = h;
        s.xOrigin = ox;
        s.yOrigin = oy;
        s.frameCount = 1;
        s.bboxRight = w - 1;
        s.bboxBottom = h - 1;
        s.precise = precise;
        Sprite_Define(index, s);
    }

private:
    bool m_savedFast = false;
    bool m_savedFastBox = false;
};
