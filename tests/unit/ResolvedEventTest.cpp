// Objects remember the handler each (type, subtype) resolves to. Whatever changes handlers or
// parents (run-time parent changes, objects made, redefined or deleted, handlers added) must make
// the next lookup, and the next draw, see the change.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BuiltinCall.h"
#include "EventFixture.h"
#include "Files/Graphics/LayerRenderers.h"
#include "Files/Graphics/RoomDraw.h"
#include "Files/Object/Event.h"

namespace {

class ResolvedEventTest : public EventFixture {
protected:
    static void SetParent(int32_t object, int32_t parent) {
        Builtin_Number("object_set_parent", {double(object), double(parent)});
    }
};

constexpr int32_t kObjects = 8;  // indices probed: some are never defined

// The first handler up the parent indices, found without any remembered answer.
CEvent* ChainWalk(const CObjectType* object, int32_t type, int32_t subtype, int32_t* supplier) {
    int32_t steps = 0;
    for (const CObjectType* o = object; o != nullptr && steps++ < 64; o = Object_Get(o->parentIndex)) {
        if (CEvent* event = o->GetEvent(type, subtype)) {
            *supplier = o->index;
            return event;
        }
    }
    return nullptr;
}

// The chain, then for a collision the chain again for each ancestor of the other object.
CEvent* FreshWalk(const CObjectType* object, int32_t type, int32_t subtype, int32_t* supplier) {
    if (CEvent* event = ChainWalk(object, type, subtype, supplier)) return event;
    if (type != kEventCollision) return nullptr;
    int32_t steps = 0;
    const CObjectType* a = Object_Get(subtype);
    while (a != nullptr && steps++ < 64 && (a = Object_Get(a->parentIndex)) != nullptr)
        if (CEvent* event = ChainWalk(object, type, a->index, supplier)) return event;
    return nullptr;
}

// Every lookup form, for every probed object and event, against the fresh walk. Run twice in a
// row, the second run answers from what the first remembered.
void ExpectFreshAnswers(const char* step) {
    struct Event {
        int32_t type, subtype;
    };
    const Event kEvents[] = {{kEventStep, 0},       {kEventDraw, kDrawNormal},  {kEventDraw, kDrawGui},
                             {kEventDraw, kDrawEnd}, {kEventCollision, 4},       {kEventCollision, 6},
                             {kEventOther, 10}};
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t index = 0; index < kObjects; ++index) {
            const CObjectType* object = Object_Get(index);
            for (const Event& e : kEvents) {
                SCOPED_TRACE(std::string(step) + ": object " + std::to_string(index) + " event " +
                             std::to_string(e.type) + "/" + std::to_string(e.subtype) + " pass " +
                             std::to_string(pass));
                int32_t expectedSupplier = index;
                CEvent* expected = object != nullptr ? FreshWalk(object, e.type, e.subtype, &expectedSupplier) : nullptr;
                int32_t supplier = -7;
                EXPECT_EQ(Event_FindHandler(index, e.type, e.subtype, &supplier), expected);
                EXPECT_EQ(supplier, expectedSupplier);
                if (object == nullptr) continue;
                EXPECT_EQ(object->FindEvent(e.type, e.subtype), expected);
                // Without the collision extension: the chain alone.
                int32_t ignored = 0;
                const bool ownChain = ChainWalk(object, e.type, e.subtype, &ignored) != nullptr;
                EXPECT_EQ(object->HasEvent(e.type, e.subtype), ownChain);
            }
        }
    }
}

TEST_F(ResolvedEventTest, RememberedHandlersMatchAFreshWalkAcrossChanges) {
    std::string entries;
    for (int tag = 1; tag <= 9; ++tag) entries += ProbeEntry("h" + std::to_string(tag), tag);
    LoadWorld(entries);
    // 0 base, 1 its child, 2 the grandchild, 3 waits for a parent (5) made later, 4 and 6 are
    // collision partners, 6 a child of 4.
    Define(0, "base");
    Define(1, "child", 0);
    Define(2, "grandchild", 1);
    Define(3, "orphan", 5);
    Define(4, "partner");
    Define(6, "partnerChild", 4);
    SetHandler(0, kEventStep, 0, "h1");
    SetHandler(0, kEventDraw, kDrawNormal, "h2");
    SetHandler(0, kEventCollision, 4, "h3");
    SetHandler(1, kEventDraw, kDrawEnd, "h4");
    SetHandler(4, kEventDraw, kDrawGui, "h5");

    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"as defined", [] {}},
        {"a handler added to the base", [this] { SetHandler(0, kEventDraw, kDrawGui, "h6"); }},
        {"the grandchild moved under the partner", [] { SetParent(2, 4); }},
        {"the child's parent cleared", [] { SetParent(1, -1); }},
        {"the child back under the base", [] { SetParent(1, 0); }},
        {"the orphan's parent made",
         [this] {
             Define(5, "late");
             SetHandler(5, kEventOther, 10, "h7");
         }},
        {"a new object from object_add", [] { Builtin_Number("object_add"); }},
        {"the base redefined without handlers", [] { Define(0, "base"); }},
        {"a handler for the partner's child's parent", [this] { SetHandler(1, kEventCollision, 4, "h8"); }},
        {"the partner deleted", [] { Object_Delete(4); }},
        {"the child deleted", [] { Object_Delete(1); }},
    };
    for (const Step& step : steps) {
        step.change();
        ExpectFreshAnswers(step.what);
    }
}

// The per-instance draw check: an inherited draw handler draws, and a parent change made at run
// time is seen by the next draw.
TEST_F(ResolvedEventTest, DrawingFollowsTheParentOfTheMoment) {
    LoadWorld(ProbeEntry("draw_a", 1) + ProbeEntry("draw_b", 2));
    Define(0, "a");
    Define(1, "b");
    Define(2, "child", 0);
    SetHandler(0, kEventDraw, kDrawNormal, "draw_a");
    SetHandler(1, kEventDraw, kDrawNormal, "draw_b");
    CInstance* instance = Instance_Create(0, 0, 2);
    ASSERT_NE(instance, nullptr);

    struct Case {
        const char* what;
        int32_t parent;  // -2: leave it
        std::vector<int32_t> drawn;
    };
    const Case cases[] = {
        {"inherited from a", -2, {1}},
        {"again, from what was remembered", -2, {1}},
        {"moved under b", 1, {2}},
        {"no parent: drawn as its sprite (none)", -1, {}},
        {"back under a", 0, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.parent != -2) SetParent(2, c.parent);
        s_probes.clear();
        Room_DrawInstance(instance);
        EXPECT_EQ(Tags(), c.drawn);
        for (const ProbeCall& p : s_probes) EXPECT_EQ(p.object, c.parent == -2 ? 0 : c.parent) << "event_object";
    }
}

}  // namespace
