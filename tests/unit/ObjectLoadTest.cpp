// The object table from the OBJT chunk: records of every format version, handler lookup along
// parents, the per-event object lists, collision pairs, objects added at run time and damaged
// records.
#include <functional>
#include <random>

#include "CodeLinkFixture.h"
#include "Files/Code/Code_Code.h"
#include "Files/Object/Object.h"
#include "Files/Runner/Options.h"
#include "packwriter/PackageWriter.h"

namespace {

using packwriter::ActionList;
using packwriter::ChunkBody;
using packwriter::ObjectRecord;
using packwriter::PackageWriter;

// Only the name and parent vary here; the other fields keep the defaults of ObjectRecord. A parent
// of -1 means none.
ObjectRecord Obj(const char* name, int32_t parent = -1) {
    ObjectRecord o;
    o.name = name;
    o.parent = parent;
    return o;
}

// Gives each test an empty object table and fast collision switched off, and puts the shared
// option back afterwards. LoadObjects is the usual way in: it turns records into package bytes,
// points the runner's globals at them and runs the loader.
class ObjectLoad : public CodeLinkFixture {
protected:
    void SetUp() override {
        CodeLinkFixture::SetUp();
        // The option is global and decides whether the collision pair list is filled, so it is
        // saved here, forced off for a known start and restored in TearDown, even when a test
        // turns it on.
        m_savedFast = g_Options.fastCollision;
        g_Options.fastCollision = false;
        Object_InitTable();
    }
    void TearDown() override {
        // Collision pairs hold pointers to objects, so the lists are released before the objects
        // they refer to.
        Object_FreeEventLists();
        Object_FreeAll();
        g_Options.fastCollision = m_savedFast;
        CodeLinkFixture::TearDown();
    }

    // Writes the objects into a package of that format version, makes it the loaded package (with
    // bytecode) and hands its OBJT chunk to the loader. damage may put words over the chunk body.
    bool LoadObjects(const std::vector<ObjectRecord>& objects, int version = 15,
                     const std::function<void(ChunkBody&)>& damage = {}) {
        // The order matters: the records are written first, damage then overwrites words in the
        // body, and only after that does Build produce the final bytes. Damage applied later would
        // never reach the package.
        PackageWriter pw;
        ChunkBody& body = packwriter::WriteObjects(pw, objects, version);
        if (damage) damage(body);
        pw.AddStringChunk();
        std::string error;
        // The bytes live in a member because g_Package keeps a bare pointer to them after this
        // call returns. A second call replaces them, so that pointer is set again each time.
        m_bytes = pw.Build(&error);
        EXPECT_FALSE(m_bytes.empty()) << error;
        g_Package.data = m_bytes.data();
        g_Package.size = static_cast<uint32_t>(m_bytes.size());
        g_GameHeader.formatVersion = version;
        // Handlers are created only when this is set; without it the same records load but
        // GetEvent finds nothing, as WithoutBytecodeEventsStayUndefined shows.
        g_PackageLists.compiledCode = true;
        return Run("OBJT", Object_Load);
    }

    // Reduces a handler to the index of its code entry, so that tests can compare plain numbers. A
    // missing handler and a handler without code both give -1.
    static int32_t CodeOf(const CEvent* event) { return event != nullptr && event->code != nullptr ? event->code->index : -1; }

private:
    // The value of g_Options.fastCollision from before the test.
    bool m_savedFast = false;
};

TEST_F(ObjectLoad, RecordsOfEveryFormatVersion) {
    struct Case {
        int version;
        bool physics;       // the physics block is read
        bool frictionRead;  // friction, awake and kinematic are read
    };
    // The versions sit on both sides of each layout change: 5 and 6 around the arrival of the
    // physics block, 8 and 9 around friction, awake and kinematic. Version 15 is the one
    // LoadObjects uses by default.
    const Case cases[] = {{5, false, false}, {6, true, false}, {8, true, false}, {9, true, true}, {15, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("format version " + std::to_string(c.version));
        // The parent is object 1, which comes later in the chunk. Its pointer can therefore be
        // filled in only once that record exists, which the check on ship->parent covers.
        ObjectRecord o = Obj("oShip", 1);
        o.sprite = 4;
        o.visible = false;
        o.solid = true;
        o.persistent = true;
        o.depth = -7;
        o.mask = 2;
        o.usesPhysics = true;
        o.sensor = true;
        o.shape = 0;
        o.density = 0.75f;
        o.group = 3;
        // Friction, awake and kinematic are given values that differ from what the loader leaves
        // when it doesn't read them (0.2, true, false), so a skipped field can be told from a read
        // one.
        o.friction = 0.9f;
        o.awake = false;
        o.kinematic = true;
        o.points = {{1.0f, 2.0f}, {3.0f, 4.0f}};
        o.AddEvent(kEventCreate, 0, 3);
        o.AddEvent(kEventStep, 2, 4);
        o.AddEvent(kEventStep, 2, 5);  // a subtype met twice reloads the same handler
        ASSERT_TRUE(LoadObjects({o, Obj("oBase")}, c.version)) << RunnerLog();

        const CObjectType* ship = Object_Get(0);
        ASSERT_NE(ship, nullptr);
        EXPECT_EQ(ship->name, "oShip");
        EXPECT_EQ(ship->spriteIndex, 4);
        // An exact comparison: the record is not visible, so no visible bit may appear, while the
        // collisions bit is expected although the record asks for nothing of the kind.
        EXPECT_EQ(ship->flags, kObjectFlagSolid | kObjectFlagPersistent | kObjectFlagCollisions);
        EXPECT_EQ(ship->depth, -7);
        EXPECT_EQ(ship->maskIndex, 2);
        EXPECT_EQ(ship->parentIndex, 1);
        EXPECT_EQ(ship->parent, Object_Get(1));
        EXPECT_EQ(ship->usesPhysics, c.physics);
        EXPECT_EQ(ship->physicsSensor, c.physics);
        EXPECT_EQ(ship->physicsDensity, c.physics ? 0.75f : 0.0f);
        EXPECT_EQ(ship->physicsGroup, c.physics ? 3 : 0);
        // Points are stored flat as x, y, x, y: the two points (1, 2) and (3, 4) become four
        // floats.
        EXPECT_EQ(ship->physicsPoints, c.physics ? std::vector<float>({1, 2, 3, 4}) : std::vector<float>{});
        EXPECT_EQ(ship->physicsFriction, c.frictionRead ? 0.9f : 0.2f);
        // The record says awake is false. From version 9 on that is read, giving false; below it
        // the field keeps its default of true. Kinematic works the other way round, with a default
        // of false.
        EXPECT_EQ(ship->physicsAwake, !c.frictionRead);
        EXPECT_EQ(ship->physicsKinematic, c.frictionRead);
        // The events are found only when the event list is read from the right place.
        EXPECT_EQ(CodeOf(ship->GetEvent(kEventCreate, 0)), 3);
        // Code 5 rather than 4: of two entries for the same subtype, the later one wins.
        EXPECT_EQ(CodeOf(ship->GetEvent(kEventStep, 2)), 5);
        EXPECT_EQ(ship->GetEvent(kEventStep, 0), nullptr);
        EXPECT_EQ(Object_Get(1)->flags, kObjectFlagsNew);
        // Empties the table so that the next version's values can't be confused with those left by
        // this one.
        Object_InitTable();
    }
}

// The package remembers that its objects carried the marker (the debug overlay shows it); a
// negative word carries none.
TEST_F(ObjectLoad, SpriteWordLosesItsMarkerBitOnlyWhenNotNegative) {
    const std::pair<uint32_t, int32_t> cases[] = {
        {0xFFFFFFFFu, -1}, {0x90000002u, int32_t(0x90000002u)}, {7u, 7}, {0x80000005u, 5}};
    std::vector<ObjectRecord> objects;
    for (auto [word, expected] : cases) {
        objects.push_back(Obj("o"));
        objects.back().sprite = int32_t(word);
    }
    // The last case waits for the second load, so that objectsMarked is seen both unset and set.
    // The flag is global, which is why it is cleared before the first load and again at the end.
    objects.pop_back();
    g_PackageLists.objectsMarked = false;
    ASSERT_TRUE(LoadObjects(objects));
    EXPECT_FALSE(g_PackageLists.objectsMarked) << "no word carried the marker";

    objects.push_back(Obj("o"));
    objects.back().sprite = int32_t(std::end(cases)[-1].first);
    Object_InitTable();
    ASSERT_TRUE(LoadObjects(objects));
    EXPECT_TRUE(g_PackageLists.objectsMarked);
    g_PackageLists.objectsMarked = false;
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(Object_Get(int32_t(i))->spriteIndex, cases[i].second) << i;
}

TEST_F(ObjectLoad, WithoutBytecodeEventsStayUndefined) {
    ObjectRecord o = Obj("o");
    o.AddEvent(kEventCreate, 0, 0);
    // Built by hand because LoadObjects would switch compiledCode on. The load still has to
    // succeed; only the handler is left out.
    PackageWriter pw;
    packwriter::WriteObjects(pw, {o}, 15);
    pw.AddStringChunk();
    std::string error;
    m_bytes = pw.Build(&error);
    g_Package.data = m_bytes.data();
    g_Package.size = static_cast<uint32_t>(m_bytes.size());
    g_GameHeader.formatVersion = 15;
    ASSERT_TRUE(Run("OBJT", Object_Load));
    EXPECT_EQ(Object_Get(0)->GetEvent(kEventCreate, 0), nullptr);
}

// 0 A: create, collision with Base;  1 Base;  2 Derived (of Base);  3 Child (of A);  4 absent;
// 5 Grandchild (of Child).
std::vector<ObjectRecord> Family() {
    std::vector<ObjectRecord> objects = {Obj("A"), Obj("Base"), Obj("Derived", 1), Obj("Child", 0), Obj("gap"),
                                         Obj("Grandchild", 3)};
    objects[0].AddEvent(kEventCreate, 0, 10);
    objects[0].AddEvent(kEventCollision, 1, 11);
    // An absent record still takes up its index, so Grandchild stays object 5.
    objects[4].present = false;
    return objects;
}

TEST_F(ObjectLoad, FindEventWalksParentsAndTheOtherObjectsAncestors) {
    ASSERT_TRUE(LoadObjects(Family()));
    const CObjectType* a = Object_Get(0);
    const CObjectType* grandchild = Object_Get(5);
    EXPECT_EQ(Object_Count(), 6);
    EXPECT_FALSE(Object_Exists(4));

    // FindEvent climbs from 5 to 3 to 0 and finds code 10 there. GetEvent looks at the object's
    // own handlers only, so the same question gives null on the next line.
    EXPECT_EQ(CodeOf(grandchild->FindEvent(kEventCreate, 0)), 10);
    EXPECT_EQ(grandchild->GetEvent(kEventCreate, 0), nullptr);
    EXPECT_TRUE(grandchild->HasEvent(kEventCreate, 0));
    // A handler for Base serves Derived, for A and for A's descendants; HasEvent takes no such detour.
    EXPECT_EQ(CodeOf(a->FindEvent(kEventCollision, 2)), 11);
    // Both sides climb here: the handler comes from 5 through 3 to A, and the other object goes
    // from 2 up to 1, the index A's handler names.
    EXPECT_EQ(CodeOf(grandchild->FindEvent(kEventCollision, 2)), 11);
    EXPECT_FALSE(a->HasEvent(kEventCollision, 2));
    // Child's only ancestor is A itself, so the climb from 3 never meets Base, the one object A
    // has a handler for.
    EXPECT_EQ(a->FindEvent(kEventCollision, 3), nullptr);
    EXPECT_EQ(a->FindEvent(kEventCollision, 4), nullptr);  // no such other object

    EXPECT_TRUE(grandchild->IsDescendantOf(0));
    EXPECT_TRUE(grandchild->IsDescendantOf(3));
    // An object does not count as its own descendant, and in the next check the "no parent" value
    // -1 does not count as an ancestor.
    EXPECT_FALSE(grandchild->IsDescendantOf(5));
    EXPECT_FALSE(a->IsDescendantOf(-1));

    // A deleted parent ends every walk there.
    EXPECT_TRUE(Object_Delete(3));
    EXPECT_EQ(grandchild->FindEvent(kEventCreate, 0), nullptr);
    EXPECT_FALSE(grandchild->IsDescendantOf(0));
    EXPECT_FALSE(grandchild->IsDescendantOf(3));
    EXPECT_EQ(grandchild->parent, nullptr);
    EXPECT_EQ(Object_GetName(3), std::string("<undefined>"));

    // A parent index set to none leaves no pointer for instance lists to follow.
    CObjectType* derived = Object_Get(2);
    ASSERT_EQ(derived->parent, Object_Get(1));
    // Changing the index alone leaves the old pointer in place; Object_FixParents derives the
    // pointers from the indices again.
    derived->parentIndex = -1;
    Object_FixParents();
    EXPECT_EQ(derived->parent, nullptr);
}

TEST_F(ObjectLoad, BadEventArgumentsAreReported) {
    ASSERT_TRUE(LoadObjects(Family()));
    for (auto [type, subtype] : {std::pair{14, 0}, {-1, 0}, {0, -1}}) {
        // Starts the count afresh for each pair, so the two reports expected below are one from
        // GetEvent and one from FindEvent.
        s_reports.clear();
        EXPECT_EQ(Object_Get(0)->GetEvent(type, subtype), nullptr);
        EXPECT_EQ(Object_Get(0)->FindEvent(type, subtype), nullptr);
        ASSERT_EQ(s_reports.size(), 2u);
        EXPECT_EQ(s_reports[0].text, "Invalid event argument");
        EXPECT_TRUE(s_reports[0].fatal);
    }
}

TEST_F(ObjectLoad, EventListsCoverTheirSubtypeRangesInAscendingOrder) {
    std::vector<ObjectRecord> objects = Family();
    // Several of these handlers come in pairs on either side of the last listed subtype: keyboard
    // 128 is listed and 129 is not, alarm 12 but not 13, step 16 but not 17.
    objects[1].AddEvent(kEventKeyboard, 128, 1);
    objects[1].AddEvent(kEventKeyboard, 129, 1);
    objects[2].AddEvent(kEventAlarm, 12, 1);
    objects[2].AddEvent(kEventAlarm, 13, 1);
    objects[2].AddEvent(kEventStep, 16, 1);
    objects[2].AddEvent(kEventStep, 17, 1);
    objects[2].AddEvent(kEventDraw, 0, 1);
    objects[2].AddEvent(kEventDraw, 64, 1);
    objects[5].AddEvent(kEventGesture, 128, 1);
    objects[5].AddEvent(kEventCleanUp, 0, 1);
    objects[3].AddEvent(kEventCreate, 0, 1);  // its own beside A's: still listed once
    objects[1].AddEvent(kEventStep, 1, 1);    // Derived's through Base
    ASSERT_TRUE(LoadObjects(objects));
    Object_BuildEventLists();

    struct Case {
        int32_t type, subtype;
        std::vector<int32_t> objects;
    };
    // Some lists must stay empty although a handler exists: A's collision handler belongs to the
    // collision pairs instead, and object 5's clean-up handler is not listed either.
    const Case cases[] = {
        {kEventCreate, 0, {0, 3, 5}},  // inherited handlers count
        {kEventKeyboard, 128, {1, 2}}, {kEventKeyboard, 129, {}},  {kEventAlarm, 12, {2}},
        {kEventAlarm, 13, {}},         {kEventStep, 16, {2}},      {kEventStep, 17, {}},
        {kEventDraw, 0, {2}},          {kEventDraw, 64, {2}},      {kEventGesture, 128, {5}},
        {kEventCollision, 1, {}},      {kEventCleanUp, 0, {}},     {kEventStep, 1, {1, 2}},
    };
    for (const Case& c : cases) {
        const ObjectEventList& list = ObjectEventLists[c.type][c.subtype];
        EXPECT_EQ(list.objects, c.objects) << c.type << "," << c.subtype;
        // The separate count must agree with the vector's size, including zero for an empty list.
        EXPECT_EQ(list.count, int32_t(c.objects.size()));
    }
    // A rebuild starts from empty lists: with A gone, Child's own handler serves it and Grandchild.
    Object_Delete(0);
    Object_BuildEventLists();
    EXPECT_EQ(ObjectEventLists[kEventCreate][0].objects, (std::vector<int32_t>{3, 5}));
}

TEST_F(ObjectLoad, MutualCollisionHandlersGiveOnePair) {
    // Object 0 and object 1 handle each other, object 2 handles itself, object 3 handles nothing
    // and object 4 inherits from object 1. Each of these shapes needs its own treatment when pairs
    // are made.
    std::vector<ObjectRecord> objects = {Obj("a"), Obj("b"), Obj("self"), Obj("quiet"), Obj("bChild", 1)};
    objects[0].AddEvent(kEventCollision, 1, 1);
    objects[1].AddEvent(kEventCollision, 0, 1);
    objects[2].AddEvent(kEventCollision, 2, 1);
    ASSERT_TRUE(LoadObjects(objects));
    Object_BuildEventLists();

    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (const CollisionPair& p : CollisionPairs.pairs) {
        pairs.push_back({p.a, p.b});
        EXPECT_EQ(p.objectA, Object_Get(p.a));
        EXPECT_EQ(p.objectB, Object_Get(p.b));
        EXPECT_TRUE(p.active);
    }
    // bChild inherits b's handler for a; a's handler for b reaches bChild through its parent.
    EXPECT_EQ(pairs, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {0, 4}, {2, 2}}));
    EXPECT_EQ(CollisionPairs.count, 3);
    // The flag also reaches object 4, which has no collision handler of its own and only inherits
    // one.
    for (int32_t i : {0, 1, 2, 4}) EXPECT_NE(Object_Get(i)->flags & kObjectFlagCollisionEvent, 0u) << i;
    EXPECT_EQ(Object_Get(3)->flags & kObjectFlagCollisionEvent, 0u);

    // The collision tree finds its own pairs: only the flags are set.
    g_Options.fastCollision = true;
    Object_BuildCollisionPairs();
    EXPECT_EQ(CollisionPairs.count, 0);
    EXPECT_TRUE(CollisionPairs.pairs.empty());
    Object_FreeEventLists();
    // A capacity of zero shows that freeing gives the memory back, where merely clearing the
    // vector would keep it.
    EXPECT_EQ(ObjectEventLists[kEventCreate][0].objects.capacity(), 0u);
}

TEST_F(ObjectLoad, AddedObjectsFollowThePackagesCount) {
    std::vector<ObjectRecord> objects(10, Obj("o"));
    objects[9].present = false;  // the count still covers it
    objects[3].name = "twin";
    objects[7].name = "twin";
    ASSERT_TRUE(LoadObjects(objects));
    // The new index is the table's count, not the first gap: index 9 is empty here and is still
    // passed over.
    EXPECT_EQ(Object_Add(), 10);
    EXPECT_EQ(Object_Add(), 11);
    EXPECT_EQ(Object_GetName(10), std::string("__newobject10"));
    EXPECT_EQ(Object_GetName(11), std::string("__newobject11"));
    EXPECT_EQ(Object_Get(10)->flags, 0x12u);
    EXPECT_EQ(Object_Find("__newobject11"), 11);
    // Objects 3 and 7 share this name, and the lower index is returned. The lookup is
    // case-sensitive and gives -1 when nothing matches, as the next line shows.
    EXPECT_EQ(Object_Find("twin"), 3);
    EXPECT_EQ(Object_Find("Twin"), -1);
    EXPECT_EQ(Object_GetName(9), std::string("<undefined>"));
    EXPECT_EQ(Object_Count(), 12);
}

TEST_F(ObjectLoad, AnAddedObjectBecomesTheParentItsIndexWasNamedFor) {
    // Object 1 names index 2 as its parent before any object sits there.
    ASSERT_TRUE(LoadObjects({Obj("a"), Obj("child", 2)}));
    // A parent index with no object behind it does not make the load fail; the pointer just stays
    // null.
    ASSERT_EQ(Object_Get(1)->parent, nullptr);
    ASSERT_EQ(Object_Add(), 2);
    // Object_Add has linked the waiting child by itself: the test makes no call to
    // Object_FixParents.
    EXPECT_EQ(Object_Get(1)->parent, Object_Get(2));
    EXPECT_TRUE(Object_Get(1)->IsDescendantOf(2));
}

TEST_F(ObjectLoad, PrepareLogsEveryObjectAndKeepsTheEventInView) {
    ASSERT_TRUE(LoadObjects({Obj("first"), Obj("second")}));
    ASSERT_TRUE(Object_Prepare());
    EXPECT_NE(RunnerLog().find("Preparing 2 objects:\n\tObjects 0: first\n\tObjects 1: second\n"), std::string::npos)
        << RunnerLog();
    // Object 1 is the last one prepared, and its index is left in CurrentEvent after
    // Object_Prepare returns.
    EXPECT_EQ(CurrentEvent.object, 1);
}

TEST_F(ObjectLoad, DamagedRecordsAreRefusedWithAMessage) {
    // Word positions inside the OBJT body of a single object at format version 15.
    constexpr size_t kCountAt = 0, kFirstOffsetAt = 4, kRecordAt = 8;
    // Byte 88 of the body. With one object, the count takes bytes 0 to 3 and the record's offset 4
    // to 7, so the record starts at 8 and its event row count lies 80 bytes further in.
    constexpr size_t kRowCountAt = kRecordAt + 80;
    struct Case {
        const char* what;
        std::function<std::vector<ObjectRecord>()> objects;
        std::function<void(ChunkBody&)> damage;
        const char* message;
    };
    const auto single = [] {
        ObjectRecord o = Obj("oBad");
        o.AddEvent(kEventCreate, 0, 1);
        return std::vector<ObjectRecord>{o};
    };
    // Some cases are malformed by their records and leave damage empty; others start from a good
    // record and overwrite one word. The huge counts also probe the arithmetic: 0x40000000 offsets
    // of four bytes make 2^32, which would wrap to 0 in 32 bits and slip past a careless bounds
    // check.
    const Case cases[] = {
        {"parents in a cycle", [] { return std::vector<ObjectRecord>{Obj("oLoopA", 1), Obj("oLoopB", 0)}; }, {},
         "form a cycle"},
        {"its own parent", [] { return std::vector<ObjectRecord>{Obj("oSelf", 0)}; }, {},
         "The parents of object 0 (oSelf) form a cycle"},
        {"an event without actions",
         [] {
             ObjectRecord o = Obj("oBad");
             o.events[kEventStep].entries.push_back({0, ActionList{}});
             return std::vector<ObjectRecord>{o};
         },
         {}, "object 0: an event has no actions"},
        {"object count past the chunk", single, [](ChunkBody& b) { b.Override(kCountAt, 0x40000000); },
         "object count runs past the chunk"},
        {"record outside the package", single, [](ChunkBody& b) { b.Override(kFirstOffsetAt, 0xFFFFFF00u); },
         "the record lies outside the package"},
        {"row count past the package", single, [](ChunkBody& b) { b.Override(kRowCountAt, 0x7FFFFFFF); },
         "event row count"},
        {"point count past the package", single, [](ChunkBody& b) { b.Override(kRecordAt + 64, 0x10000000); },
         "point count"},
        {"negative point count", single, [](ChunkBody& b) { b.Override(kRecordAt + 64, 0xFFFFFFFFu); }, "point count"},
        {"action count past the package",
         [] {
             ObjectRecord o = Obj("oBad");
             // The list holds one real action but states 0x20000000 of them, so the stated count
             // has to be checked against the package before it is followed.
             o.events[kEventCreate].entries.push_back({0, ActionList{{1}, 0x20000000u}});
             return std::vector<ObjectRecord>{o};
         },
         {}, "action count"},
        {"entry count past the package",
         [] {
             ObjectRecord o = Obj("oBad");
             o.AddEvent(kEventCreate, 0, 1);
             o.events[kEventCreate].entryCount = 0x30000000u;
             return std::vector<ObjectRecord>{o};
         },
         {}, "entry count"},
        {"impossible subtype",
         [] {
             ObjectRecord o = Obj("oBad");
             o.AddEvent(kEventCollision, -3, 1);
             return std::vector<ObjectRecord>{o};
         },
         {}, "subtype"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object_InitTable();
        // The log grows from case to case, so the search starts at its present end; otherwise an
        // earlier case's message, such as the first "form a cycle", could satisfy a later one.
        const size_t logged = RunnerLog().size();
        EXPECT_FALSE(LoadObjects(c.objects(), 15, c.damage));
        EXPECT_NE(RunnerLog().find(c.message, logged), std::string::npos) << RunnerLog().substr(logged);
    }
}

TEST_F(ObjectLoad, MutatedChunksNeverReadOutsideThePackage) {
    std::vector<ObjectRecord> objects = Family();
    // Points and more event types are added so that the edits can land in more kinds of data than
    // Family has alone.
    objects[1].usesPhysics = true;
    objects[1].points = {{1, 2}, {3, 4}, {5, 6}};
    objects[2].AddEvent(kEventAlarm, 3, 1);
    objects[2].AddEvent(kEventOther, 10, 2);
    ASSERT_TRUE(LoadObjects(objects));
    const std::vector<uint8_t> good = m_bytes;
    // Found once, before any damage. The edits change bytes in place and only inside this chunk,
    // so its offset and length stay right for every round.
    const packwriter::ChunkInfo chunk = Chunk("OBJT");
    std::mt19937 random(3101);  // fixed seed: a failure reproduces
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        m_bytes = good;
        // One to three edits a round. Each either flips a single bit, which tends to leave a
        // nearly valid value, or writes a random byte.
        for (int edits = 1 + int(random() % 3); edits > 0; --edits) {
            uint8_t& byte = m_bytes[chunk.offset + random() % chunk.length];
            byte = random() % 2 ? uint8_t(byte ^ (1u << (random() % 8))) : uint8_t(random());
        }
        g_Package.data = m_bytes.data();
        Object_InitTable();
        // Either result is accepted, since some edits leave a loadable chunk. What matters is that
        // the call returns; a stray read would show as a crash or in a memory checker.
        if (!Object_Load(m_bytes.data() + chunk.offset, chunk.length, m_bytes.data())) ++refused;
        // Runs after refused loads too, so the parent walks must also cope with whatever a failed
        // load leaves in the table.
        Object_BuildEventLists();
    }
    // Shows that the edits really reach the loader's checks; with no refusal at all the rounds
    // would prove little.
    EXPECT_GT(refused, 0);
}

}  // namespace
