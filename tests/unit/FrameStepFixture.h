// A whole game in process: a package from the writer's text (objects, rooms, time lines) is
// loaded and prepared as start-up does, then the game is started, stepped and switched through the
// runner's own functions. Handler code calls probe(value); every call is noted with self and the
// running event.
//
//   ASSERT_TRUE(LoadGame(Header("r0") + Objects(...) + Rooms(...)));
//   Run_StartGame();
//   Run_FrameStep();
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Runner/FrameStep.h"
#include "Files/Runner/RunState.h"
#include "Files/Graphics/WindowState.h"
#include "Files/TimeLine/TimeLine.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/RValueConvert.h"
#include "VMHarness.h"

struct Probe {
    int32_t value = 0;
    int32_t self = -1;
    int32_t type = 0;
    int32_t number = 0;
    int32_t object = 0;
    bool operator==(const Probe&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Probe& p) {
    return out << "{" << p.value << " self " << p.self << " ev " << p.type << "/" << p.number << " obj " << p.object
               << "}";
}

// Handler code: probe(value).
inline std::string ProbeCode(int32_t value) {
    return "push.i " + std::to_string(value) + "\nconv.i.v\ncall.i probe 1\npopz.v\n";
}
// Handler code: probe(self.name).
inline std::string ProbeVar(const std::string& name) { return "push.v self." + name + "\ncall.i probe 1\npopz.v\n"; }
// Handler code: self.name = value.
inline std::string SetVar(const std::string& name, int32_t value) {
    return "push.i " + std::to_string(value) + "\nconv.i.v\npop.v.v self." + name + "\n";
}
// An event block of an object: its type line, then code.
inline std::string Event(const std::string& type, const std::string& code) {
    return "event " + type + "\n" + code + "exit.i\nend\n";
}

class FrameStepFixture : public VMHarness {
public:
    static inline std::vector<Probe> s_probes;
    // Runs after each probe is noted: what a handler does besides probing.
    static inline std::function<void(int32_t value, CInstance* self)> s_onProbe;

protected:
    void SetUp() override {
        VMHarness::SetUp();
        g_CommandLine.headless = false;  // a headless run would end the test process
        AddBuiltin("probe", ProbeBuiltin, 1);
        s_probes.clear();
        s_onProbe = nullptr;
        Run_InitState();
        Run_ClearDeferredLists();
    }
    void TearDown() override {
        s_onProbe = nullptr;
        Run_FreeRunningRooms();
        Run_FreePersistentCopies();
        Run_InitState();
        // The room draw records the ports of the views it drew; later tests map room points to the
        // window through them (draw_getpixel, the mouse) and must find none.
        Window_ClearViewPorts();
        VMHarness::TearDown();
    }

    // A header with the room order, and the empty chunks every package has.
    static std::string Header(const std::string& rooms) {
        return "GEN8\n rooms " + rooms + "\nend\nSTRG\nend\nVARI\nend\nFUNC\nend\nCODE\nend\nSCPT\nend\n";
    }

    // Loads and prepares the package as start-up does.
    bool LoadGame(const std::string& text) {
        if (!Load(text)) return false;
        return TimeLine_Prepare() && Object_Prepare() && Room_Prepare();
    }

    static std::vector<int32_t> Values() {
        std::vector<int32_t> values;
        for (const Probe& p : s_probes) values.push_back(p.value);
        return values;
    }
    // Values probed since the last call.
    static std::vector<int32_t> TakeValues() {
        std::vector<int32_t> values = Values();
        s_probes.clear();
        return values;
    }

    // The current room's active instances of an object, in depth order.
    static std::vector<CInstance*> InstancesOf(int32_t objectIndex) {
        std::vector<CInstance*> found;
        for (CInstance* i = Instance_RoomList()->first; i != nullptr; i = i->i_depthnext)
            if (i->i_objindex == objectIndex) found.push_back(i);
        return found;
    }

private:
    static void ProbeBuiltin(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
        Probe p;
        p.value = argc > 0 ? ZVGetInt32(args, 0) : 0;
        p.self = self != nullptr ? self->i_id : -1;
        p.type = CurrentEvent.type;
        p.number = CurrentEvent.number;
        p.object = CurrentEvent.object;
        s_probes.push_back(p);
        if (s_onProbe) s_onProbe(p.value, self);
        result->kind = VALUE_UNDEFINED;
    }
};
