// The motion, particle and action built-ins read their arguments first to last, whatever order the
// compiler evaluates a call's arguments in: a game whose call has several bad arguments is told
// about the first. Every argument is undefined, so every read reports; the reports' argument
// numbers give the order of the reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Files/Function/Function_Families.h"
#include "Files/Particle/Particle.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Variable/BuiltinVariables.h"
#include "MotionWorldFixture.h"

namespace {

class ReadOrderTest : public MotionWorldTest {
protected:
    void SetUp() override {
        MotionWorldTest::SetUp();
        InitParticleFunctions();
        InitActionFunctions();
        Particle_Init();
        g_ArgumentRelative = false;
        m_self = Make(0, 1, 300, 200);
    }
    void TearDown() override {
        Particle_FreeAll();
        MotionWorldTest::TearDown();
    }

    // The argument numbers (from 1) of the type reports the built-in made when called on self with
    // count undefined arguments, in the order it made them.
    std::vector<int32_t> ReadOrder(const char* name, int32_t count) {
        ScriptErrorCatcher catcher;
        std::vector<RValue> args(static_cast<size_t>(count), RValue_MakeUndefined());
        OwnedValue result(0.0);
        Builtin_CallByName(name, result.get(), args, m_self, m_self);
        std::vector<int32_t> order;
        for (const std::string& report : ScriptErrorCatcher::Reports()) {
            int32_t number = 0;
            const size_t at = report.find(" argument ");
            if (at != std::string::npos && report.find(" incorrect type ", at) != std::string::npos &&
                std::sscanf(report.c_str() + at, " argument %d", &number) == 1)
                order.push_back(number);
        }
        return order;
    }

    CInstance* m_self = nullptr;
};

std::string Listed(const std::vector<int32_t>& order) {
    std::string text;
    for (int32_t n : order) text += std::to_string(n) + " ";
    return text;
}

// Every motion and particle built-in: its reads start at the first argument and never go back to
// an earlier one (some stop early, and one reads an argument twice).
TEST_F(ReadOrderTest, MotionAndParticleBuiltinsReadTheirArgumentsFirstToLast) {
    int32_t swept = 0;
    for (const auto& [name, count] : Builtin_Registered()) {
        if (name.rfind("action_", 0) == 0) continue;
        const std::vector<int32_t> order = ReadOrder(name.c_str(), count);
        const bool inTurn = std::is_sorted(order.begin(), order.end()) && (order.empty() || order.front() == 1);
        EXPECT_TRUE(inTurn) << name << " read arguments " << Listed(order);
        ++swept;
    }
    EXPECT_GT(swept, 0);
}

// The actions that read several arguments, each with every read it makes.
TEST_F(ReadOrderTest, ActionsReadEachArgumentInTurn) {
    const struct {
        const char* name;
        int32_t count;
        std::vector<int32_t> order;
    } cases[] = {
        {"action_move_point", 3, {1, 2, 3}},
        {"action_move_to", 2, {1, 2}},
        {"action_move_random", 2, {1, 2}},
        {"action_snap", 2, {1, 2}},
        {"action_move_contact", 3, {1, 2, 3}},
        {"action_bounce", 2, {1, 2}},
        {"action_path", 4, {1, 2, 3, 4}},
        {"action_linear_step", 4, {1, 2, 3, 4}},
        {"action_potential_step", 4, {1, 2, 3, 4}},
        {"action_create_object", 3, {1, 2, 3}},
        {"action_create_object_motion", 5, {1, 2, 3, 4, 5}},
        {"action_create_object_random", 6, {1, 2, 3, 4, 5, 6}},
        {"action_change_object", 2, {1, 2}},
        {"action_kill_position", 2, {1, 2}},
        {"action_sprite_transform", 4, {1, 2, 3, 4}},
        {"action_set_alarm", 2, {1, 2}},
        {"action_timeline_set", 4, {1, 2, 3, 4}},
        {"action_if_empty", 3, {1, 2, 3}},
        {"action_if_object", 3, {1, 2, 3}},
        {"action_if_number", 3, {1, 2, 3}},
        {"action_if_score", 2, {1, 2}},
        {"action_if_life", 2, {1, 2}},
        {"action_if_health", 2, {1, 2}},
        {"action_effect", 6, {1, 2, 3, 4, 5, 6}},
        {"action_parttype_create", 6, {1, 2, 3, 4, 5, 6}},
        {"action_parttype_create_old", 6, {1, 2, 3, 4, 5, 6}},
        {"action_parttype_colour", 6, {1, 2, 3, 4, 5, 6}},
        {"action_parttype_life", 3, {1, 2, 3}},
        {"action_parttype_speed", 6, {1, 2, 3, 4, 5, 6}},
        {"action_parttype_gravity", 3, {1, 2, 3}},
        {"action_parttype_secondary", 5, {1, 2, 3, 4, 5}},
        {"action_partemit_create", 6, {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadOrder(c.name, c.count), c.order) << c.name;
}

}  // namespace
