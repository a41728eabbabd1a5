// A game world whose objects have real event handlers: a package supplies the handlers' code, the
// instance fixture supplies objects and instances, and every probe(tag) call in handler code is
// noted with self and the running event.
//
//   LoadWorld(ProbeEntry("h_step", 1));      // code entries, then a fresh object table
//   Define(0, "obj");
//   SetHandler(0, kEventStep, 0, "h_step");
//   CInstance* a = Instance_Create(0, 0, 0);
//   Event_Perform(a, a, kEventStep, 0);        // Probes() == {{1, a->i_id, 3, 0, 0}}
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/IO/Input.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/RunState.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/RValueConvert.h"
#include "InstanceFixture.h"
#include "VMHarness.h"

// One probe(tag) call: the tag, self's id (-1 for none) and the running event.
struct ProbeCall {
    int32_t tag = 0;
    int32_t self = -1;
    int32_t type = 0;
    int32_t number = 0;
    int32_t object = 0;
    bool operator==(const ProbeCall&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const ProbeCall& p) {
    return out << "{tag " << p.tag << " self " << p.self << " event " << p.type << "/" << p.number << " object "
               << p.object << "}";
}

// A code entry that calls probe(tag), then runs the assembler lines of more.
inline std::string ProbeEntry(const std::string& name, int32_t tag, const std::string& more = "") {
    return "entry " + name + "\n push.i " + std::to_string(tag) + "\n conv.i.v\n call.i probe 1\n popz.v\n" + more +
           " exit.i\nend\n";
}
// Assembler lines that call a built-in with integer arguments (in argument order).
inline std::string CallLines(const std::string& function, const std::vector<int32_t>& args) {
    std::string lines;
    for (auto it = args.rbegin(); it != args.rend(); ++it) lines += " push.i " + std::to_string(*it) + "\n conv.i.v\n";
    return lines + " call.i " + function + " " + std::to_string(args.size()) + "\n popz.v\n";
}

class EventFixture : public VMHarness {
public:
    static inline std::vector<ProbeCall> s_probes;
    // Called after each probe is noted, with the tag and self: what a handler does besides probing.
    static inline std::function<void(int32_t tag, CInstance* self)> s_onProbe;

protected:
    void SetUp() override {
        VMHarness::SetUp();
        AddBuiltin("probe", Probe, 1);
        s_probes.clear();
        s_onProbe = nullptr;
        m_savedNewRoom = Run_NewRoom;
        m_savedRoom = Run_CurrentRoom;
        m_savedEvent = CurrentEvent;
        m_savedVersion2 = g_GameHeader.isVersion2;
        Run_NewRoom = kRoomNone;
        Run_CurrentRoom = nullptr;
        IO_Clear();
        IO_Update();  // the process's first merge takes the visible state as its pending state
    }
    void TearDown() override {
        s_onProbe = nullptr;
        if (m_world) m_world->TearDown();
        Run_NewRoom = m_savedNewRoom;
        Run_CurrentRoom = m_savedRoom;
        CurrentEvent = m_savedEvent;
        IO_Clear();
        VMHarness::TearDown();
        g_GameHeader.isVersion2 = m_savedVersion2;
    }

    // Loads the code entries (with the event built-ins available; scripts: "script name" lines of
    // entries that calls reach), then makes an empty world.
    void LoadWorld(const std::string& entries, const std::string& scripts = "") {
        ASSERT_TRUE(Load("GEN8\nend\nSTRG\nend\nVARI\nend\n" + (scripts.empty() ? "" : "SCPT\n" + scripts + "end\n") +
                         "FUNC\nend\nCODE\n" + entries + "end\n" + (scripts.empty() ? "SCPT\nend\n" : "")));
        m_world = std::make_unique<World>();
        m_world->SetUp();
    }

    static CObjectType* Define(int32_t index, const char* name, int32_t parent = -1, int32_t sprite = -1) {
        return World::Define(index, name, parent, 0.0f, kObjectFlagsNew, sprite);
    }
    static void DefineSprite(int32_t index, int32_t w, int32_t h) { World::DefineSprite(index, w, h); }

    // Gives the object a handler for (type, subtype) that runs the code entry.
    void SetHandler(int32_t objectIndex, int32_t type, int32_t subtype, const char* entry) {
        CObjectType* object = Object_Get(objectIndex);
        CCode* code = Entry(entry);
        ASSERT_TRUE(object != nullptr && code != nullptr) << entry;
        std::vector<CEvent*>& row = object->events[type];
        if (row.size() <= static_cast<size_t>(subtype)) row.resize(static_cast<size_t>(subtype) + 1, nullptr);
        delete row[static_cast<size_t>(subtype)];
        auto* event = new CEvent;
        event->code = new CCode(code->index);
        event->defined = "";
        row[static_cast<size_t>(subtype)] = event;
        Object_EventsChanged();
    }

    static std::vector<int32_t> Tags() {
        std::vector<int32_t> tags;
        for (const ProbeCall& p : s_probes) tags.push_back(p.tag);
        return tags;
    }

private:
    struct World : InstanceFixture {
        void TestBody() override {}
        using InstanceFixture::Define;
        using InstanceFixture::DefineSprite;
        using InstanceFixture::SetUp;
        using InstanceFixture::TearDown;
    };

    static void Probe(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
        ProbeCall call;
        call.tag = argc > 0 ? ZVGetInt32(args, 0) : 0;
        call.self = self != nullptr ? self->i_id : -1;
        call.type = CurrentEvent.type;
        call.number = CurrentEvent.number;
        call.object = CurrentEvent.object;
        s_probes.push_back(call);
        if (s_onProbe) s_onProbe(call.tag, self);
        result->kind = VALUE_UNDEFINED;
    }

    std::unique_ptr<World> m_world;
    int32_t m_savedNewRoom = kRoomNone;
    CRoom* m_savedRoom = nullptr;
    CurrentEventState m_savedEvent;
    bool m_savedVersion2 = false;
};
