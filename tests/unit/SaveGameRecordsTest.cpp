// Saved-game records of globals and instances: byte layout against hand-made fixtures, read
// back field by field, and damaged records refused.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Variable/RValueString.h"
#include "Files/Variable/SaveGameRecords.h"
#include "Files/Variable/Variables.h"
#include "InstanceFixture.h"
#include "LineCatcher.h"
#include "ScriptErrorCatcher.h"

namespace {

// Little-endian bytes written by hand, the way the record lays them out.
struct Bytes {
    // Each writer appends to data and returns the same object, so a whole record can be written as
    // one chain in field order. Nothing is padded or aligned.
    std::vector<uint8_t> data;
    Bytes& U32(uint32_t v) {
        // The low byte goes first whatever the host's byte order: 0x01020304 is stored as 04 03 02
        // 01.
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes& S32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    Bytes& F32(float f) {
        uint32_t bits;
        // Copies the bit pattern rather than converting the number: 1.5f is 0x3FC00000 and is
        // stored as 00 00 C0 3F.
        std::memcpy(&bits, &f, 4);
        return U32(bits);
    }
    Bytes& F64(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        // The low half must go first for the eight bytes to be little-endian as a whole: 42.0 is
        // 0x4045000000000000, so four zero bytes come before 00 00 45 40.
        U32(static_cast<uint32_t>(bits));
        return U32(static_cast<uint32_t>(bits >> 32));
    }
    Bytes& Str(const char* s) {
        // The + 1 takes the terminating zero along. It is the string's sole end mark, as no length
        // is written: "ab" takes three bytes, and what follows it may start at an odd offset.
        data.insert(data.end(), s, s + std::strlen(s) + 1);
        return *this;
    }
};

std::vector<uint8_t> Written(const IBuffer& buffer) { return {buffer.data, buffer.data + buffer.usedSize}; }

// A fixed buffer over exactly these bytes (the vector is sized to them, so ASan sees overreads).
struct ReadBuffer {
    // The bytes are moved into memory before the body runs, so the pointer and the size handed to
    // the buffer are those of the vector this struct owns.
    explicit ReadBuffer(std::vector<uint8_t> bytes) : memory(std::move(bytes)) {
        buffer = std::make_unique<IBuffer>(memory.data(), static_cast<int32_t>(memory.size()), buffer_fixed, 1, false);
    }
    std::vector<uint8_t> memory;
    // Declared after memory, so it is destroyed before the bytes it was made over.
    std::unique_ptr<IBuffer> buffer;
};

void SetReal(RValue* v, double d) {
    // The old value is released while kind still tells what it is; once the fields below are
    // overwritten, a string held here could no longer be found.
    RValue_Release(v);
    v->real = d;
    v->flags = 0;
    v->kind = VALUE_REAL;
}

class SaveGameRecordsTest : public InstanceFixture {
protected:
    void SetUp() override {
        InstanceFixture::SetUp();
        // The last argument is the slot, which the tests use directly: VariableRef(0) on an
        // instance is hp, and on the global object it is score.
        Code_Variable_Register("hp", kVariableKindSelf, 0);
        Code_Variable_Register("ammo", kVariableKindSelf, 1);
        Code_Variable_Register("score", kVariableKindGlobal, 0);
        Code_Variable_Register("title", kVariableKindGlobal, 1);
        Define(0, "obj_a", -1, 7.0f);
        Define(1, "obj_b", -1, 3.0f);
    }
    void TearDown() override {
        GlobalObject_Free();
        Variable_FreeDeclaredGlobals();
        InstanceFixture::TearDown();
    }

    // An instance with a distinct value in every saved field.
    static CInstance* Distinct() {
        // The position given here does not last: the motion loop below overwrites i_x and i_y with
        // 10 and 11.
        CInstance* in = Instance_Create(1.0f, 2.0f, 1);
        in->i_id = 100123;
        in->i_spriteindex = 4;
        in->i_imageindex = 1.5f, in->i_imagespeed = 0.25f, in->i_imagescalex = 2.0f, in->i_imagescaley = -1.0f;
        in->i_imageangle = 45.0f, in->i_imagealpha = 0.5f, in->i_imageblend = 0xFFFFFFFFu, in->i_maskindex = 6;
        in->i_depth = -10.0f, in->i_precise = true;
        // Listed in the order the record stores them, because DistinctFixed writes the same run
        // 10, 11, ... 22 without naming the fields. Moving an entry here breaks the match with the
        // fixture.
        float* motion[] = {&in->i_x, &in->i_y, &in->i_xstart, &in->i_ystart, &in->i_xprevious, &in->i_yprevious,
                           &in->i_direction, &in->i_speed, &in->i_friction, &in->i_gravitydir, &in->i_gravity,
                           &in->i_hspeed, &in->i_vspeed};
        for (int i = 0; i < 13; ++i) *motion[i] = 10.0f + i;
        in->i_bbox = {1, 2, 3, 4};  // left, top, right, bottom
        in->i_visible = false, in->i_solid = true, in->i_persistent = true;
        // Gives -1, 0, 1 and so on, so a negative, a zero and positive alarms are all covered.
        for (int i = 0; i < kAlarmCount; ++i) in->i_timer[i] = i - 1;
        in->SetMarked(false), in->i_pathindex = 9;
        in->i_pathposition = 0.125f, in->i_pathpositionprevious = 0.0625f, in->i_pathspeed = 3.0f;
        in->i_pathscale = 1.25f, in->i_pathorientation = 90.0f, in->i_pathend = 2;
        in->i_pathxstart = 30.0f, in->i_pathystart = 31.0f, in->i_timelineindex = 8;
        in->i_timelinepositionprevious = 4.0f, in->i_timelineposition = 5.0f, in->i_timelinespeed = 0.75f;
        in->i_timelinerunning = true, in->i_timelineloop = false, in->i_outsideroom = true, in->i_layerid = 77;
        // A dirty box is recomputed by the save, which would replace the box 1, 2, 3, 4 set by
        // hand above.
        in->i_bboxdirty = false;
        return in;
    }
    // The fixed part of the record for the instance Distinct makes; the two must be changed
    // together. It stops before the variable count, so each test appends the count and the values
    // it needs.
    static Bytes DistinctFixed() {
        Bytes b;
        // Id, deactivated flag, object index, sprite index. The flag is therefore at byte 4, which
        // another test patches.
        b.S32(100123).S32(0).S32(1).S32(4);
        b.F32(1.5f).F32(0.25f).F32(2.0f).F32(-1.0f).F32(45.0f).F32(0.5f).U32(0xFFFFFFFFu).S32(6);
        b.F32(-10.0f).S32(1);
        for (int i = 0; i < 13; ++i) b.F32(10.0f + i);
        // The record's order differs from the struct's, so the box {1, 2, 3, 4} is written as 1,
        // 3, 2, 4. It starts at byte 108, after 14 values and 13 motion floats of four bytes each.
        b.S32(1).S32(3).S32(2).S32(4);  // left, right, top, bottom
        b.S32(0).S32(1).S32(1);
        for (int i = 0; i < kAlarmCount; ++i) b.S32(i - 1);
        b.S32(0).S32(9);
        b.F32(0.125f).F32(0.0625f).F32(3.0f).F32(1.25f).F32(90.0f).S32(2).F32(30.0f).F32(31.0f);
        b.S32(8).F32(4.0f).F32(5.0f).F32(0.75f).S32(1).S32(0).S32(1).S32(77);
        return b;
    }
};

TEST_F(SaveGameRecordsTest, InstanceRecordMatchesFixtureAndReadsBack) {
    CInstance* in = Distinct();
    SetReal(in->VariableRef(0), 42.0);
    RValue_SetString(in->VariableRef(1), "x");

    // Starts at 16 bytes, far less than the record, so the save has to grow it.
    Buffer_Standard out(16, buffer_grow, 1);
    Instance_SaveToBuffer(in, &out);
    Bytes expected = DistinctFixed();
    // Checked before the variables are appended, while expected still holds the fixed part alone.
    ASSERT_EQ(expected.data.size(), size_t{kInstanceRecordFixedBytes});
    // The variable part is the count, then a kind and its payload for each slot: 4 + (4 + 8) + (4
    // + 2) = 22 bytes here.
    expected.S32(2).S32(VALUE_REAL).F64(42.0).S32(VALUE_STRING).Str("x");
    EXPECT_EQ(Written(out), expected.data);

    // Made with id 1 and object 0, both unlike the record's 100123 and 1, so the load has to
    // replace them.
    std::unique_ptr<CInstance> back(new CInstance(0, 0, 1, 0, false));
    ReadBuffer in2(expected.data);
    ASSERT_TRUE(Instance_LoadFromBuffer(back.get(), in2.buffer.get(), true));
    EXPECT_EQ(in2.buffer->position, static_cast<int32_t>(expected.data.size()));
    EXPECT_EQ(back->i_object, Object_Get(1));
    EXPECT_EQ(back->i_object->instances.size(), 2u);  // the original and the loaded one
    // Everything the record carries comes back; the object's own depth is overwritten.
    Buffer_Standard again(16, buffer_grow, 1);
    // Makes the second save write the box that came from the record instead of computing a new
    // one, which would differ from the fixture.
    back->i_bboxdirty = false;
    Instance_SaveToBuffer(back.get(), &again);
    EXPECT_EQ(Written(again), expected.data);
    EXPECT_EQ(back->i_depth, -10.0f);
    EXPECT_EQ(back->i_bbox.right, 3);
    EXPECT_EQ(back->i_imageblend, 0xFFFFFFFFu);
    EXPECT_EQ(back->VariableRef(0)->real, 42.0);
    EXPECT_STREQ(RValue_GetStringText(back->VariableRef(1)), "x");
}

TEST_F(SaveGameRecordsTest, DirtyBoxIsRecomputedBeforeWriting) {
    DefineSprite(0, 16, 8);
    CInstance* in = Instance_Create(10.0f, 20.0f, 0);
    in->SetSpriteIndex(0);
    // A box that cannot belong to an instance at 10, 20. If the save wrote it as it stands, the
    // checks below would find -99.
    in->i_bbox = {-99, -99, -99, -99};
    in->i_bboxdirty = true;
    Buffer_Standard out(16, buffer_grow, 1);
    Instance_SaveToBuffer(in, &out);
    // Saving changes the instance: the new box is stored in it and the flag is cleared.
    EXPECT_FALSE(in->i_bboxdirty);
    EXPECT_NE(in->i_bbox.left, -99);
    const std::vector<uint8_t> bytes = Written(out);
    int32_t box[4];
    // 108 is the offset of the box: 27 values of four bytes come before it.
    std::memcpy(box, bytes.data() + 108, sizeof box);
    // Compared with the instance's own box rather than fixed numbers, so these lines pin the order
    // left, right, top, bottom and not how a box is computed.
    EXPECT_EQ(box[0], in->i_bbox.left);
    EXPECT_EQ(box[1], in->i_bbox.right);
    EXPECT_EQ(box[2], in->i_bbox.top);
    EXPECT_EQ(box[3], in->i_bbox.bottom);
}

TEST_F(SaveGameRecordsTest, DeactivatedInstanceDoesNotJoinObjectLists) {
    Bytes rec = DistinctFixed();
    // The low byte of the little-endian flag; the other three are already zero, so the stored
    // value becomes 1.
    rec.data[4] = 1;  // i_deactivated
    // A variable count of zero ends the record.
    rec.S32(0);
    std::unique_ptr<CInstance> back(new CInstance(0, 0, 1, -1, false));
    ReadBuffer in(rec.data);
    ASSERT_TRUE(Instance_LoadFromBuffer(back.get(), in.buffer.get(), true));
    EXPECT_TRUE(back->i_deactivated);
    EXPECT_EQ(back->i_object, Object_Get(1));
    // The object pointer is set, yet the list stays empty. The test creates no other instance of
    // object 1, so one entry would have to be the loaded one.
    EXPECT_TRUE(Object_Get(1)->instances.empty());
}

TEST_F(SaveGameRecordsTest, StoredVariableCountOtherThanTheGamesIsReadAsStored) {
    Bytes rec = DistinctFixed();
    rec.S32(3).S32(VALUE_REAL).F64(1).S32(VALUE_REAL).F64(2).S32(VALUE_REAL).F64(3);
    std::unique_ptr<CInstance> back(new CInstance(0, 0, 1, -1, false));
    ReadBuffer in(rec.data);
    // The test means something only while the game's own count is not 3; the fixture registers two
    // instance variables.
    ASSERT_NE(Code_Variable_InstanceCount(), 3);
    LineCatcher console(RunnerConsole);
    ASSERT_TRUE(Instance_LoadFromBuffer(back.get(), in.buffer.get(), false));
    // All three values are consumed, so a record that follows would be read from its true start.
    EXPECT_EQ(in.buffer->position, static_cast<int32_t>(rec.data.size()));
    EXPECT_EQ(back->VariableRef(2)->real, 3.0);
    EXPECT_EQ(console.lines, std::vector<std::string>{"WARNING! game_load variable mismatch - unpredictable results!"});
}

TEST_F(SaveGameRecordsTest, DamagedInstanceRecordsAreRefusedUntouched) {
    Bytes full = DistinctFixed();
    full.S32(2).S32(VALUE_STRING).Str("abc").S32(VALUE_ARRAY).S32(1).S32(1).S32(VALUE_REAL).F64(1);
    // Tries each length from 0 up to one byte short of the full record, which itself is valid and
    // so left out.
    for (size_t cut = 0; cut < full.data.size(); ++cut) {
        std::unique_ptr<CInstance> back(new CInstance(0, 0, 55, -1, false));
        ReadBuffer in(std::vector<uint8_t>(full.data.begin(), full.data.begin() + cut));
        EXPECT_FALSE(Instance_LoadFromBuffer(back.get(), in.buffer.get(), true)) << cut;
        // From the fourth byte on the record's id is complete, yet 55 must stay: the instance may
        // not be written to until the whole record has been read.
        EXPECT_EQ(back->i_id, 55) << cut;
        // A refused read also puts the buffer back where it began.
        EXPECT_EQ(in.buffer->position, 0) << cut;
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> tail;
    };
    // Each tail starts at the variable count. 0x7FFFFFFF is the largest int32_t, so multiplying it
    // by an element size overflows 32 bits, and the last string is four letters with no zero
    // before the end.
    const Case cases[] = {
        {"huge variable count", Bytes().S32(0x7FFFFFFF).data},
        {"negative variable count", Bytes().S32(-1).data},
        {"huge array rows", Bytes().S32(1).S32(VALUE_ARRAY).S32(0x7FFFFFFF).data},
        {"huge row length", Bytes().S32(1).S32(VALUE_ARRAY).S32(1).S32(0x7FFFFFFF).data},
        {"unterminated string", Bytes().S32(1).S32(VALUE_STRING).U32(0x41414141).data},
    };
    for (const Case& c : cases) {
        // The fixed part is whole, so a refusal can come only from the tail.
        Bytes rec = DistinctFixed();
        rec.data.insert(rec.data.end(), c.tail.begin(), c.tail.end());
        std::unique_ptr<CInstance> back(new CInstance(0, 0, 55, -1, false));
        ReadBuffer in(rec.data);
        EXPECT_FALSE(Instance_LoadFromBuffer(back.get(), in.buffer.get(), true)) << c.what;
        EXPECT_EQ(back->i_id, 55) << c.what;
    }
}

TEST_F(SaveGameRecordsTest, GlobalsRecordMatchesFixtureAndReadsBack) {
    GlobalObject_Create(4);
    // Without the table of flags, the record ends with a flag count of 0.
    Variable_FreeDeclaredGlobals();
    SetReal(g_GlobalObject->VariableRef(0), 5.0);
    RValue_SetString(g_GlobalObject->VariableRef(1), "ab");
    Buffer_Standard out(16, buffer_grow, 1);
    Variable_SaveGlobals(&out);
    // The layout word, the declared counts, no names made at run time, then the values by slot.
    const Bytes expected = Bytes().S32(-2).S32(2).S32(2).S32(0).S32(0).S32(2).S32(VALUE_REAL).F64(5.0)
                               .S32(VALUE_STRING).Str("ab").S32(0);
    EXPECT_EQ(Written(out), expected.data);

    GlobalObject_Create(4);
    // Gives the load a table to remove; otherwise the count of 0 checked at the end would prove
    // nothing.
    Variable_InitDeclaredGlobals();
    // Filled beforehand, so the empty vector below shows that the load clears what the caller
    // passed in.
    std::vector<uint8_t> flags{1, 2, 3};
    ReadBuffer in(expected.data);
    ScriptErrorCatcher errors;
    ASSERT_TRUE(Variable_LoadGlobals(in.buffer.get(), &flags));
    EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());
    EXPECT_EQ(g_GlobalObject->VariableRef(0)->real, 5.0);
    EXPECT_STREQ(RValue_GetStringText(g_GlobalObject->VariableRef(1)), "ab");
    EXPECT_TRUE(flags.empty());
    EXPECT_EQ(Variable_DeclaredGlobalCount(), 0);  // a record without flags leaves no table
}

TEST_F(SaveGameRecordsTest, GlobalsFlagsAndCountMismatch) {
    GlobalObject_Create(4);
    Variable_InitDeclaredGlobals();
    Buffer_Standard out(16, buffer_grow, 1);
    Variable_SaveGlobals(&out);
    // Five words of layout and counts, the value count, a bare kind for each unset value, the flag
    // count, then four bytes per flag: 20 + 4 + 8 + 4 + 40000 = 40036.
    EXPECT_EQ(out.usedSize, 5 * 4 + 4 + 2 * 4 + 4 + 10000 * 4);  // two unset values, then every flag

    // A stored count other than the game's is fatal, and the game's count is read on.
    Bytes rec = Bytes().S32(3).S32(VALUE_REAL).F64(1).S32(VALUE_REAL).F64(2).S32(2).S32(0).S32(7);
    // This record has no layout word and opens with the value count. It says 3 but holds two
    // values, so reading two leaves the position at the flag count 2 and the flags 0 and 7.
    ReadBuffer in(rec.data);
    std::vector<uint8_t> flags;
    ScriptErrorCatcher errors;
    ASSERT_TRUE(Variable_LoadGlobals(in.buffer.get(), &flags));
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce("Save game format has changed"));
    // A flag is reduced to zero or one: the stored 7 comes back as 1.
    EXPECT_EQ(flags, (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(g_GlobalObject->VariableRef(1)->real, 2.0);
}

TEST_F(SaveGameRecordsTest, DamagedGlobalsRecordsAreRefused) {
    GlobalObject_Create(4);
    // Also without the layout word, 35 bytes long. Cut at 23, both values are there but the flag
    // count is missing; cut at 27, the count promises two flags that are not there. Both are
    // refused.
    const Bytes full = Bytes().S32(2).S32(VALUE_STRING).Str("ab").S32(VALUE_REAL).F64(5).S32(2).S32(1).S32(0);
    ScriptErrorCatcher errors;
    for (size_t cut = 0; cut < full.data.size(); ++cut) {
        ReadBuffer in(std::vector<uint8_t>(full.data.begin(), full.data.begin() + cut));
        std::vector<uint8_t> flags;
        EXPECT_FALSE(Variable_LoadGlobals(in.buffer.get(), &flags)) << cut;
    }
    for (int32_t count : {0x7FFFFFFF, -1}) {
        // An unset value is a kind with no payload, so the bad flag count comes right after two
        // such words. Passing no vector for the flags does not skip the check.
        ReadBuffer in(Bytes().S32(2).S32(VALUE_UNSET).S32(VALUE_UNSET).S32(count).data);
        EXPECT_FALSE(Variable_LoadGlobals(in.buffer.get(), nullptr)) << count;
    }
    // The stored count 2 is the game's own, so the damage shows in the return value and not as a
    // changed format.
    EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());
    // Many of the cut records hold the complete string "ab" for slot 0; it must not be stored when
    // a later part is missing.
    EXPECT_EQ(g_GlobalObject->VariableRef(0)->Kind(), static_cast<uint32_t>(VALUE_UNSET));
}

// Names a script made at run time travel with the saved game: a process that made other names, or
// the same in another order, finds each value under its name; a slot it made a name at that the
// saved game does not name keeps its value. The package's own variables keep their slots.
TEST_F(SaveGameRecordsTest, NamesMadeAtRunTimeFindTheirSlotsInAnotherProcess) {
    // The header is shared by the whole test program, so the old value is kept and put back on the
    // last line.
    const bool newBytecode = g_GameHeader.newBytecode;
    g_GameHeader.newBytecode = true;
    GlobalObject_Create(4);
    Variable_InitDeclaredGlobals();
    SetReal(g_GlobalObject->VariableRef(0), 1.0);  // score, the package's
    // Asked for one at a time, gold before gems. The second half asks for gems first, so that it
    // lands in the slot gold has here.
    const int32_t gold = Code_Variable_SlotsOfNames(kVariableTableGlobals, {"gold"})[0];
    const int32_t gems = Code_Variable_SlotsOfNames(kVariableTableGlobals, {"gems"})[0];
    SetReal(g_GlobalObject->VariableRef(gold), 50.0);
    SetReal(g_GlobalObject->VariableRef(gems), 7.0);
    CInstance* in = Distinct();
    const int32_t mana = Code_Variable_SlotsOfNames(kVariableTableInstances, {"mana"})[0];
    SetReal(in->VariableRef(0), 3.0);  // hp, the package's
    SetReal(in->VariableRef(mana), 9.0);
    Buffer_Standard out(16, buffer_grow, 1);
    Variable_SaveGlobals(&out);
    // Follows the globals in the same buffer. An instance record holds values by slot and no
    // names, so finding mana's new slot depends on the globals record having been read first.
    Instance_SaveToBuffer(in, &out);

    // Another process of the package: it made gems and its own name, then loads.
    Code_Variable_Free();
    // Registers the package's variables again at the same slots, now that the names made at run
    // time are gone. The saved bytes in out are unaffected.
    SetUp();
    GlobalObject_Create(4);
    const int32_t gemsHere = Code_Variable_SlotsOfNames(kVariableTableGlobals, {"gems"})[0];
    const int32_t ownHere = Code_Variable_SlotsOfNames(kVariableTableGlobals, {"own"})[0];
    SetReal(g_GlobalObject->VariableRef(ownHere), 11.0);
    const int32_t speedHere = Code_Variable_SlotsOfNames(kVariableTableInstances, {"speedup"})[0];
    // Without this clash a load that went by slot numbers alone would pass too. With it, such a
    // load would put gold's 50 where gems' 7 is expected.
    ASSERT_EQ(gemsHere, gold);  // the slot the saving process gave gold
    ReadBuffer read({out.data, out.data + out.usedSize});
    ScriptErrorCatcher errors;
    LineCatcher console(RunnerConsole);
    // As a saved game reads: the globals record, the instance records after it, then the globals go in.
    SavedGlobals globals;
    // Parsing fills globals and leaves the buffer at the instance record; the values reach the
    // global object with Variable_ApplyGlobals.
    ASSERT_TRUE(Variable_ParseGlobals(read.buffer.get(), &globals));
    std::unique_ptr<CInstance> back(new CInstance(0, 0, 1, 0, false));
    ASSERT_TRUE(Instance_LoadFromBuffer(back.get(), read.buffer.get(), false));
    Variable_ApplyGlobals(&globals);
    EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());
    EXPECT_TRUE(console.lines.empty()) << "no mismatch warning";
    EXPECT_EQ(g_GlobalObject->VariableRef(0)->real, 1.0);
    // Looked up by name after the load, because this process had not made gold itself.
    EXPECT_EQ(g_GlobalObject->VariableRef(Code_Variable_FindGlobal("gold"))->real, 50.0);
    EXPECT_EQ(g_GlobalObject->VariableRef(gemsHere)->real, 7.0);
    // The saved game does not name own, so its value from before the load must survive.
    EXPECT_EQ(g_GlobalObject->VariableRef(ownHere)->real, 11.0);
    EXPECT_EQ(back->VariableRef(0)->real, 3.0);
    EXPECT_EQ(back->VariableRef(Code_Variable_FindInstance("mana"))->real, 9.0);
    // speedup already has its slot here, so mana must have been given another.
    EXPECT_NE(Code_Variable_FindInstance("mana"), speedHere);
    g_GameHeader.newBytecode = newBytecode;
}

}  // namespace
