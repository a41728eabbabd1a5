// The push, dup, popz and pop handlers on a stack built by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Variable.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Package.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueString.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/Variables.h"
#include "ScriptErrorCatcher.h"
#include "VMHarness.h"

namespace {

// With this bit set the handler expects no array index on the stack. With it clear, the top int32
// entry is taken as the packed row and column.
constexpr uint32_t kNoArrayIndexBit = 0x80000000u;
// With this bit set the target comes from the low 16 bits of the instruction word. With it clear,
// it is an int32 entry on the stack, under the array index.
constexpr uint32_t kTargetInFieldBit = 0x20000000u;
// User variables are numbered from 100000 and the slot is the index minus that. The same number
// names a different variable under a different target: 100000 is global slot 0, and slot 0 of the
// locals as kLocal0.
constexpr int32_t kScore = 100000;  // global slot 0
constexpr int32_t kLives = 100001;  // global slot 1
constexpr int32_t kLocal0 = 100000;
constexpr int32_t kLocal1 = 100001;

// Packs an instruction word: opcode in bits 24 to 31, type 2 in 20 to 23, type 1 in 16 to 19,
// field in the low 16. The mask matters for negative targets: -7 becomes 0xFFF9, where unmasked
// sign bits would overwrite both types and the opcode.
uint32_t Word(uint32_t opcode, uint32_t type1, uint32_t type2 = 0, int32_t field = 0) {
    return opcode << 24 | type2 << 20 | type1 << 16 | (static_cast<uint32_t>(field) & 0xFFFF);
}
// A reference word: the target in the word's field, no array index unless indexed.
uint32_t Ref(int32_t index, bool indexed = false, bool targetInField = true) {
    // The flags share the word with the index, so the index must stay below them. Ref(100000) is
    // 0x186A0 with both bits added, 0xA00186A0. Passing true, false gives the bare index, meaning
    // that target and array index both lie on the stack.
    return static_cast<uint32_t>(index) | (indexed ? 0 : kNoArrayIndexBit) | (targetInField ? kTargetInFieldBit : 0);
}

// A number holds no reference, so copies of it can be dropped without a release.
RValue Number(double d) {
    RValue v;
    v.real = d;
    v.flags = 0;
    v.kind = VALUE_REAL;
    return v;
}
// The value is made unset first so that RValue_SetString finds a valid old value to replace. The
// caller owns one reference to the string and has to give it back with RValue_Release, which is
// why the count checks below include one for the test itself.
RValue Text(const char* text) {
    RValue v;
    RValue_InitUnset(&v);
    RValue_SetString(&v, text);
    return v;
}

// Calls the handlers directly, with no interpreter loop around them. The stack grows down from the
// end of m_stack, and each handler returns the new stack pointer, which the next call starts from.
// A test prepares entries, runs a handler, then checks depth, contents, reference counts and
// reports.
class VMPushPopTest : public ::testing::Test {
protected:
    // The tables have to exist before the objects whose variables they describe. Self is the
    // global object here, so a store through the self target lands in the same slots as one
    // through the global target. The locals have two slots, so index 100002 and above lie outside
    // them, while the global object has four.
    void SetUp() override {
        m_savedHeader = g_GameHeader;
        g_GameHeader = GameHeader{};
        g_GameHeader.newBytecode = true;
        Code_Variable_Free();
        Code_Variable_SetCounts(4, 4, 0);
        Code_Variable_Register("score", kVariableKindGlobal, 0);
        Code_Variable_Register("lives", kVariableKindGlobal, 1);
        Code_Variable_Register("hp", kVariableKindSelf, 0);
        Variable_BuiltIn_Init();
        GlobalObject_Create(4);
        m_locals = ZVObjectBase::Alloc(2, VALUE_UNSET, true);
        m_frame.stackBase = m_stack;
        m_frame.stackSize = sizeof m_stack;
        m_frame.locals = m_locals;
        m_frame.self = g_GlobalObject;
        sp = m_stack + sizeof m_stack;
    }
    // Undoes SetUp from the locals back to the header. The header goes back last, so the frees
    // before it still run under the settings the test used.
    void TearDown() override {
        ZVObjectBase::Free(m_locals);
        GlobalObject_Free();
        Variable_BuiltIn_Clear();
        Code_Variable_Free();
        g_GameHeader = m_savedHeader;
    }

    // Runs one instruction whose operand is a 32-bit word: a constant, a string number, a plain
    // variable index or a reference word from Ref. The operand sits at the start of a zeroed
    // 8-byte buffer, and the returned stack pointer becomes the fixture's.
    uint8_t* Exec(VMInstructionHandler handler, uint32_t word, uint32_t operand = 0) {
        uint8_t code[8] = {};
        std::memcpy(code, &operand, 4);
        sp = handler(word, sp, code, &m_frame);
        return sp;
    }
    // For constants that are not passed as a 32-bit integer. The pointer goes to the handler as it
    // is, so the object behind it must be at least as wide as the type in the instruction word.
    uint8_t* Exec8(VMInstructionHandler handler, uint32_t word, const void* operand8) {
        sp = handler(word, sp, static_cast<const uint8_t*>(operand8), &m_frame);
        return sp;
    }
    // Makes a 4-byte entry, used for int32 values and for the target and array index that a
    // reference may take from the stack. A target has to be pushed before its index, because the
    // index is expected on top.
    void PushInt(int32_t v) {
        sp -= 4;
        std::memcpy(sp, &v, 4);
    }
    // Pushes a value entry holding its own reference.
    void PushValue(const RValue& v) {
        // The entry gets a reference beyond the caller's, so a handler can release or move it
        // while the caller's value stays valid. A plain byte copy would leave two holders sharing
        // one count.
        const RValue held = RValue_Retained(&v);
        sp -= 16;
        std::memcpy(sp, &held, 16);
    }
    // Returns the bytes of an entry without adding a reference. The result must not be released,
    // and a string or array in it is valid only as long as some other holder keeps it alive.
    RValue At(int32_t offset = 0) const { return VM_Load<RValue>(sp + offset); }
    int32_t IntAt(int32_t offset = 0) const { return VM_Load<int32_t>(sp + offset); }
    // Bytes in use, not entries: an int32 counts 4, a double 8, a variable 16.
    int64_t Depth() const { return (m_stack + sizeof m_stack) - sp; }
    // Drops every entry left on the stack as values (tests that leave only values).
    void DropValues() {
        // Reads the stack in 16-byte steps, so int32 or string entries left among the values would
        // be taken for parts of a value. A remainder under 16 bytes stays where it is.
        while (Depth() >= 16) {
            VM_ReleaseEntry(VM_TYPE_VARIABLE, sp);
            sp += 16;
        }
    }
    // Points at the variable's own slot, so tests can both preset it and see what a handler
    // stored, without going through the handlers.
    RValue* Global(int32_t index) { return Variable_UserRef(g_GlobalObject, index); }
    RValue* Local(int32_t index) { return Variable_UserRef(m_locals, index); }

    ScriptErrorCatcher m_errors;
    // Room for 64 value entries. The alignment covers values that start at a multiple of 16 from
    // the end. After a 4-byte push later entries are no longer aligned that way, which is why
    // entries are read and written by copying bytes.
    alignas(16) uint8_t m_stack[1024] = {};
    uint8_t* sp = nullptr;
    VMExecFrame m_frame;
    ZVObjectBase* m_locals = nullptr;
    GameHeader m_savedHeader;
};

// --- push of constants ---------------------------------------------------------------------------

TEST_F(VMPushPopTest, ConstantsPushEntriesOfTheirWidth) {
    // The widths add up as 8 + 8 + 4 + 4 + 4 = 28.
    const double d = 2.5;
    const int64_t l = -5;
    const float f = 1.5f;
    Exec8(Push, Word(OP_PUSH, VM_TYPE_DOUBLE), &d);
    EXPECT_EQ(Depth(), 8);
    EXPECT_EQ(VM_Load<double>(sp), 2.5);
    Exec8(Push, Word(OP_PUSH, VM_TYPE_INT64), &l);
    EXPECT_EQ(VM_Load<int64_t>(sp), -5);
    Exec8(Push, Word(OP_PUSH, VM_TYPE_FLOAT), &f);
    EXPECT_EQ(VM_Load<float>(sp), 1.5f);
    Exec(Push, Word(OP_PUSH, VM_TYPE_INT32), 77);
    EXPECT_EQ(IntAt(), 77);
    Exec(Push, Word(OP_PUSH, VM_TYPE_BOOL), 1);
    EXPECT_EQ(IntAt(), 1);
    EXPECT_EQ(Depth(), 28);
    // A short carries its value in the instruction's field, not in the operand, and is
    // sign-extended into a 4-byte entry: 0xFFFF becomes -1, and 0x8000 below becomes -32768. The
    // two pushes take the depth from 28 to 36.
    Exec(Push, Word(OP_PUSH, VM_TYPE_SHORT, 0, 0xFFFF));
    EXPECT_EQ(IntAt(), -1);
    Exec(VM_PushImmediate, Word(OP_PUSHI, VM_TYPE_SHORT, 0, 0x8000));
    EXPECT_EQ(IntAt(), -32768);
    EXPECT_EQ(Depth(), 36);
    // Push ignores these type numbers: no entry, no report.
    for (uint32_t type = 8; type <= 14; ++type) Exec(Push, Word(OP_PUSH, type), 5);
    EXPECT_EQ(Depth(), 36);
    EXPECT_TRUE(m_errors.Reports().empty());
}

// String constants come from the package's string table: {length, text} at the listed offset.
TEST_F(VMPushPopTest, StringConstantsCopyTheTableTextAndRefuseOutsideIt) {
    // A 64-byte package laid out by hand: the record of string 0 has its length at 16 and its text
    // from 20, and the offset list stands at 32. Record 2 starts at 60, so its length fills the
    // last four bytes and no room is left for the 1000 bytes it claims.
    std::vector<uint8_t> package(64, 0);
    const char text[] = "hello";
    const uint32_t length = 5, offsets[3] = {16, 0, 60};
    std::memcpy(&package[16], &length, 4);
    std::memcpy(&package[20], text, 5);
    const uint32_t tooLong = 1000;
    std::memcpy(&package[60], &tooLong, 4);  // runs past the package
    std::memcpy(&package[32], offsets, sizeof offsets);
    // The package globals are pointed at a vector local to this test, so the old values must be
    // back before the vector is destroyed.
    const LoadedPackage savedPackage = g_Package;
    const PackageLists savedLists = g_PackageLists;
    g_Package.data = package.data();
    g_Package.size = static_cast<uint32_t>(package.size());
    g_PackageLists.stringCount = 3;
    g_PackageLists.stringOffsets = &package[32];

    Exec(Push, Word(OP_PUSH, VM_TYPE_STRING), 0);
    // A string constant is a bare record pointer on the stack, not a 16-byte value, and popz has
    // to be told the string type to take off the right width.
    EXPECT_EQ(Depth(), static_cast<int64_t>(sizeof(void*)));
    RValueString* record = VM_Load<RValueString*>(sp);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->text, "hello");
    // The single reference belongs to the stack entry, and the popz below gives it up.
    EXPECT_EQ(record->refCount, 1);
    EXPECT_NE(record->text, reinterpret_cast<const char*>(&package[20]));  // its own copy
    Exec(DoPopNull, Word(OP_POPZ, VM_TYPE_STRING));
    EXPECT_EQ(Depth(), 0);

    // 2 is listed but its record runs out of the package, 3 is the first number past the list, and
    // 0xFFFFFFFF would come out as -1 if the number were treated as signed.
    for (uint32_t bad : {2u, 3u, 0xFFFFFFFFu}) {
        m_errors.Clear();
        Exec(Push, Word(OP_PUSH, VM_TYPE_STRING), bad);
        // A refused string still pushes an entry, a null pointer, so the instructions that follow
        // find the depth they expect. It holds no reference, so the test can drop it by moving the
        // stack pointer.
        EXPECT_EQ(VM_Load<RValueString*>(sp), nullptr);
        EXPECT_TRUE(m_errors.ReportedOnce("is not in the string table")) << bad;
        sp += sizeof(void*);
    }
    g_Package = savedPackage;
    g_PackageLists = savedLists;
}

TEST_F(VMPushPopTest, DebuggerStringsPushStringEntries) {
    // The three numbers try a listed text, a listed null and a number past the count of 2. The
    // last two both push a null record, which popz must accept as a string entry.
    const char* table[] = {"dbg", nullptr};
    VM_SetDebuggerStrings(table, 2);
    for (uint32_t n : {0u, 1u, 9u}) {
        Exec(Push, Word(OP_PUSH, VM_TYPE_DEBUG_STRING), n);
        RValueString* record = VM_Load<RValueString*>(sp);
        if (n == 0) {
            ASSERT_NE(record, nullptr);
            EXPECT_STREQ(record->text, "dbg");
        } else {
            EXPECT_EQ(record, nullptr);
        }
        Exec(DoPopNull, Word(OP_POPZ, VM_TYPE_STRING));
    }
    // The table is an array on this function's stack, so the registered pointer must be withdrawn
    // before the function returns.
    VM_SetDebuggerStrings(nullptr, 0);
    EXPECT_EQ(Depth(), 0);
}

// --- push of variables ---------------------------------------------------------------------------

TEST_F(VMPushPopTest, PushOfAGlobalSharesItsString) {
    // Push adds a reference to the same string record and copies no text, which is why the
    // pointers compare equal. Dropping the entry takes the count from 3 to 2, and the final
    // release leaves the one held by the global.
    RValue text = Text("shared");
    Variable_SetGlobal(kScore, kArrayNoIndex, &text);
    Exec(Push, Word(OP_PUSH, VM_TYPE_VARIABLE, 0, kTargetGlobal), Ref(kScore));
    EXPECT_EQ(Depth(), 16);
    EXPECT_EQ(At().kind, VALUE_STRING);
    EXPECT_EQ(At().str, text.str);
    EXPECT_EQ(text.str->refCount, 3);  // the test's, the global's, the stack's
    DropValues();
    EXPECT_EQ(text.str->refCount, 2);
    RValue_Release(&text);
}

// The array index lies on top, the target under it; both go and the value takes their place.
TEST_F(VMPushPopTest, PushTakesTheArrayIndexAndTheTargetFromTheStack) {
    // Storing at row 1, column 2 also creates row 1's columns 0 and 1. The second read below takes
    // [1,1] from this growth.
    RValue nine = Number(9);
    RValue_SetIndexed(Local(kLocal1), &nine, ArrayIndex_Pack(1, 2));
    PushInt(kTargetLocal);
    PushInt(ArrayIndex_Pack(1, 2));
    Exec(Push, Word(OP_PUSH, VM_TYPE_VARIABLE), Ref(kLocal1, true, false));
    // Two 4-byte entries went and one 16-byte value came: 8 - 8 + 16.
    EXPECT_EQ(Depth(), 16);
    EXPECT_EQ(At().real, 9);
    // Target in the field, index on the stack; bit 30 would make the target an instance id.
    sp += 16;
    PushInt(ArrayIndex_Pack(1, 1));
    Exec(Push, Word(OP_PUSH, VM_TYPE_VARIABLE, 0, kTargetLocal), Ref(kLocal1, true));
    EXPECT_EQ(Depth(), 16);
    EXPECT_EQ(At().real, 0);  // grown elements are the number 0
    EXPECT_TRUE(m_errors.Reports().empty());
    DropValues();
}

// One read through Push. The message is a piece of the expected report, so a row may give just the
// part that matters to it.
struct UnsetReadCase {
    const char* what;
    int32_t target;
    int32_t index;
    bool objectMode;
    const char* message;  // "" for none
};

TEST_F(VMPushPopTest, UnsetAndMissingReadsReportTheirText) {
    // Object mode silences the report for an unset variable, but not those for a missing instance,
    // an index outside the locals or a bad target. The -2147483648 in the texts is what is printed
    // for a reference without an array index. Index 100000 is called score under the global target
    // and hp under the bad one, since slot 0 is registered once for globals and once for self.
    const UnsetReadCase cases[] = {
        {"unset global", kTargetGlobal, kScore, false, "Variable <unknown_object>.score(100000, -2147483648) not set before reading it."},
        {"unset global, object mode", kTargetGlobal, kScore, true, ""},
        {"unset self", kTargetSelf, kLives, false, "not set before reading it."},
        {"object index without instance", 3, kScore, false, "Unable to find any instance for object index '3' name '<undefined>'"},
        {"instance id without instance", 100005, kScore, true, "Unable to find any instance for object index '100005'"},
        {"noone", kTargetNoone, kScore, true, "Unable to find any instance for object index '-4'"},
        {"index outside the locals", kTargetLocal, kLocal0 + 50, true, "Push :: Execution Error - Variable Get -7."},
        {"bad target", -40, kScore, true, "Push :: Execution Error - Variable Get -40.hp(100000, -2147483648)"},
        {"built-in through self", kTargetSelf, 3, true, ""},
    };
    for (const UnsetReadCase& c : cases) {
        g_GameHeader.objectMode = c.objectMode;
        m_errors.Clear();
        // An instance id such as 100005 does not fit the 16-bit field, whose largest value is
        // 65535. The field therefore carries the id less its base, and bit 30 of the reference
        // tells Push to read it as an instance number and not as a target.
        if (c.target >= kTargetInstanceIdBase)  // bit 30: the field is an instance number
            Exec(Push, Word(OP_PUSH, VM_TYPE_VARIABLE, 0, c.target - kTargetInstanceIdBase), Ref(c.index) | 0x40000000u);
        else
            Exec(Push, Word(OP_PUSH, VM_TYPE_VARIABLE, 0, c.target), Ref(c.index));
        // A failed read still pushes one value, so the stack stays balanced for the code after it.
        EXPECT_EQ(Depth(), 16) << c.what;
        // The streamed part is evaluated only when the check fails, that is when there is at least
        // one report, so taking element 0 never touches an empty list.
        if (*c.message == '\0') EXPECT_TRUE(m_errors.Reports().empty()) << c.what << ": " << m_errors.Reports()[0];
        else EXPECT_TRUE(m_errors.ReportedOnce(c.message)) << c.what << ": " << ::testing::PrintToString(m_errors.Reports());
        DropValues();
    }
}

// In both modes: an element outside the array reads as the number 0 with the bounds recorded, so
// the bounds are what is reported, never "not set".
TEST_F(VMPushPopTest, ReadingOutsideAnArrayReportsTheBounds) {
    // Storing at [1,0] makes two rows. A read at [2,5] asks for a third, so the report gives 2 as
    // the row bound and -1 as the column bound, there being no such row to measure. The -7 at the
    // end of the text is the local target.
    RValue one = Number(1);
    RValue_SetIndexed(Local(kLocal0), &one, ArrayIndex_Pack(1, 0));  // two rows
    for (const bool objectMode : {true, false}) {
        g_GameHeader.objectMode = objectMode;
        m_errors.Clear();
        PushInt(ArrayIndex_Pack(2, 5));
        Exec(Push, Word(OP_PUSH, VM_TYPE_VARIABLE, 0, kTargetLocal), Ref(kLocal0, true));
        EXPECT_TRUE(m_errors.ReportedOnce("Push :: Execution Error - Variable Index [2,5] out of range [2,-1] - -7."))
            << "object mode " << objectMode << ": " << ::testing::PrintToString(m_errors.Reports());
        DropValues();
    }
}

// These handlers take the plain variable index as their operand, with no flag bits. They never
// look for an array index or a target on the stack.
TEST_F(VMPushPopTest, ShortPushesReadOneVariableAndReportUnset) {
    RValue five = Number(5);
    RValue_Copy(Local(kLocal1), &five);
    Variable_SetGlobal(kLives, kArrayNoIndex, &five);
    Exec(VM_PushLocal, Word(OP_PUSHLOC, VM_TYPE_VARIABLE, 0, kTargetLocal), kLocal1);
    Exec(VM_PushGlobal, Word(OP_PUSHGLB, VM_TYPE_VARIABLE, 0, kTargetGlobal), kLives);
    // The global was pushed last, so it is at offset 0 and the local lies 16 bytes below it.
    EXPECT_EQ(At(0).real, 5);
    EXPECT_EQ(At(16).real, 5);
    EXPECT_TRUE(m_errors.Reports().empty());
    DropValues();

    // Unlike Push, the short forms do not go quiet about an unset variable in object mode.
    g_GameHeader.objectMode = true;  // reported all the same
    Exec(VM_PushLocal, Word(OP_PUSHLOC, VM_TYPE_VARIABLE, 0, kTargetLocal), kLocal0);
    EXPECT_EQ(At().kind, VALUE_UNSET);
    EXPECT_TRUE(m_errors.ReportedOnce("local variable <unknown variable>(100000, -2147483648) not set before reading it."));
    m_errors.Clear();
    Exec(VM_PushGlobal, Word(OP_PUSHGLB, VM_TYPE_VARIABLE, 0, kTargetGlobal), kScore);
    EXPECT_TRUE(m_errors.ReportedOnce("global variable name 'score' index (100000) not set before reading it."));
    m_errors.Clear();
    // Slot 9 of a two-slot object. The read gives one report and still pushes an entry, the third
    // since the last drop, hence the depth of 48.
    Exec(VM_PushLocal, Word(OP_PUSHLOC, VM_TYPE_VARIABLE, 0, kTargetLocal), kLocal0 + 9);  // no such local
    EXPECT_EQ(m_errors.Reports().size(), 1u);
    EXPECT_EQ(Depth(), 48);
    DropValues();
}

TEST_F(VMPushPopTest, PushBuiltinCallsTheGetterOrReportsTheIndex) {
    const int32_t secure = Variable_BuiltIn_Find("secure_mode");
    // A failed lookup must stop the test here, because a negative number cast to unsigned would
    // only exercise the out-of-range path.
    ASSERT_GE(secure, 0);
    Exec(DoPushBuiltin, Word(OP_PUSHBLTN, VM_TYPE_VARIABLE), static_cast<uint32_t>(secure));
    EXPECT_EQ(At().kind, VALUE_REAL);
    EXPECT_TRUE(m_errors.Reports().empty());
    // Valid indexes run from 0 to count - 1, so the count itself is the first bad one. The handler
    // then pushes the number 0 and not an unset value.
    const int32_t count = Variable_BuiltIn_Count();
    Exec(DoPushBuiltin, Word(OP_PUSHBLTN, VM_TYPE_VARIABLE), static_cast<uint32_t>(count));
    EXPECT_EQ(At().kind, VALUE_REAL);
    EXPECT_EQ(At().real, 0);
    EXPECT_TRUE(m_errors.ReportedOnce("DoPushBuiltin :: variable index is out of range " + std::to_string(count) +
                                      " max is " + std::to_string(count)));
    DropValues();
}

// The scope targets of a read: -8 falls back on self only where the locals hold no such variable,
// -12 walks out to the first set slot, -13 goes out by levels and then through slot 0 of the scope
// (object A) and slot 1 of A (object B) to argument n of B, -14 reads nothing.
TEST_F(VMPushPopTest, ScopeTargetsReadAlongTheirChains) {
    g_GameHeader.objectMode = true;  // the runtime that emits these targets; unset reads are silent
    ZVObjectBase* outer = ZVObjectBase::Alloc(2, VALUE_UNSET, true);
    ZVObjectBase* a = ZVObjectBase::Alloc(2, VALUE_UNSET, true);
    ZVObjectBase* b = ZVObjectBase::Alloc(4, VALUE_UNSET, true);
    // Wraps the object pointer without counting a reference. The test stays the owner of the three
    // objects and frees them itself at the end.
    auto objectValue = [](ZVObjectBase* object) {
        RValue v;
        v.obj = object;
        v.flags = 0;
        v.kind = VALUE_OBJECT;
        return v;
    };
    // Builds the chain locals, outer, A, B. Local slot 1 stays unset, so the lexical read of it
    // moves out and finds 12. Global slot 1 holds 21 to show that the local-else-self read of the
    // same index does not fall through to self. Index 100002 has no local slot, so that read does
    // reach self and gives 22.
    m_locals->outerScope = outer;
    *outer->VariableRef(0) = objectValue(a);
    *outer->VariableRef(1) = Number(12);
    *a->VariableRef(1) = objectValue(b);
    *b->VariableRef(3) = Number(33);
    *Local(kLocal0) = Number(7);
    *Global(kLocal1) = Number(21);  // self is the global object
    *Global(kLocal0 + 2) = Number(22);

    // The number of levels stands above the low byte, and the argument number in it. One level out
    // and argument 3 make 259: locals to outer, outer's slot 0 to A, A's slot 1 to B, B's slot 3
    // to 33.
    const int32_t argument3OneLevelOut = (1 << 8) | 3;
    // In the failing argument rows the report prints the argument first and the level second. (3
    // << 8) | 2 asks for three levels where the chain has one, giving '2 / 3'. Plain 1 stays at
    // level 0, where slot 0 of the locals holds the number 7 and not an object, giving '1 / 0'.
    struct Case {
        const char* what;
        int32_t target;
        int32_t index;
        uint32_t kind;  // of the value read
        double real;
        const char* message;  // "" for none
    } const cases[] = {
        {"local else self: the local", kTargetLocalElseSelf, kLocal0, VALUE_REAL, 7, ""},
        {"local else self: unset local is read as it is", kTargetLocalElseSelf, kLocal1, VALUE_UNSET, 0, ""},
        {"local else self: outside the locals, self", kTargetLocalElseSelf, kLocal0 + 2, VALUE_REAL, 22, ""},
        {"lexical: own slot", kTargetLexical, kLocal0, VALUE_REAL, 7, ""},
        {"lexical: the outer scope's slot", kTargetLexical, kLocal1, VALUE_REAL, 12, ""},
        {"argument scope", kTargetArgumentScope, argument3OneLevelOut, VALUE_REAL, 33, ""},
        {"argument scope beyond the chain", kTargetArgumentScope, (3 << 8) | 2, VALUE_UNSET, 0,
         "Unable to find any instance for argument scope '2 / 3'"},
        {"argument scope without object A", kTargetArgumentScope, 1, VALUE_UNSET, 0,
         "Unable to find any instance for argument scope '1 / 0'"},
        {"no target", kTargetNone, kLocal0, VALUE_UNSET, 0, ""},
    };
    for (const Case& c : cases) {
        m_errors.Clear();
        Exec(Push, Word(OP_PUSH, VM_TYPE_VARIABLE, 0, c.target), Ref(c.index));
        // A wrong depth ends the test, since the checks after it read a full value at the stack
        // pointer.
        ASSERT_EQ(Depth(), 16) << c.what;
        EXPECT_EQ(At().kind, c.kind) << c.what;
        if (c.kind == VALUE_REAL) {
            EXPECT_EQ(At().real, c.real) << c.what;
        }
        if (*c.message == '\0') {
            EXPECT_TRUE(m_errors.Reports().empty()) << c.what;
        } else {
            EXPECT_TRUE(m_errors.ReportedOnce(c.message)) << c.what << ": " << ::testing::PrintToString(m_errors.Reports());
        }
        DropValues();
    }

    // The locals outlive this test body and are freed in TearDown, so the link must be cut before
    // the scope it points to is gone.
    m_locals->outerScope = nullptr;
    ZVObjectBase::Free(b);
    ZVObjectBase::Free(a);
    ZVObjectBase::Free(outer);
}

// --- dup and popz ---------------------------------------------------------------------------------

TEST_F(VMPushPopTest, DupCopiesBlocksAndDeepEntries) {
    // The field holds the number of entries less one, so 1 copies two int32 entries, 8 bytes, as a
    // block. From the top, 2 1 becomes 2 1 2 1, the order inside the block being kept.
    PushInt(1);
    PushInt(2);
    Exec(DoDup, Word(OP_DUP, VM_TYPE_INT32, 0, 1));
    ASSERT_EQ(Depth(), 16);
    EXPECT_EQ(IntAt(0), 2);
    EXPECT_EQ(IntAt(4), 1);
    EXPECT_EQ(IntAt(8), 2);
    EXPECT_EQ(IntAt(12), 1);
    sp += 16;

    RValue text = Text("c");
    PushValue(text);          // third from the top
    PushValue(Number(2));
    PushValue(Number(1));
    // Bit 0x8000 switches from copying a block to copying one entry, and the rest of the field is
    // its distance from the top: 2 picks the third value. The copy takes its own reference, so the
    // count is 3 for the test, the original entry and the new one.
    Exec(DoDup, Word(OP_DUP, VM_TYPE_VARIABLE, 0, 0x8000 | 2));
    EXPECT_EQ(Depth(), 64);
    EXPECT_EQ(At().str, text.str);
    EXPECT_EQ(text.str->refCount, 3);
    DropValues();
    EXPECT_EQ(text.str->refCount, 1);
    RValue_Release(&text);
}

TEST_F(VMPushPopTest, DupSwapExchangesBlocksOfVariables) {
    PushValue(Number(3));  // C
    PushValue(Number(2));  // B
    PushValue(Number(1));  // A, on top
    // Bit 0x100 selects the exchange of two neighbouring blocks. Bits 4 and up give the size of
    // the top block, here 1, and the low bits the size of the one below, here 2. From the top, 1 2
    // 3 becomes 2 3 1: each block keeps its inner order and the depth does not change.
    Exec(DoDup, Word(OP_DUP, VM_TYPE_VARIABLE, 0, 0x100 | 1 << 4 | 2));
    EXPECT_EQ(Depth(), 48);
    EXPECT_EQ(At(0).real, 2);
    EXPECT_EQ(At(16).real, 3);
    EXPECT_EQ(At(32).real, 1);
    // The exchange does not handle int32 entries, and type 2 in the report is the int32 type
    // number.
    Exec(DoDup, Word(OP_DUP, VM_TYPE_INT32, 0, 0x100 | 1 << 4 | 1));
    EXPECT_TRUE(m_errors.ReportedOnce("Argument type 2 currently unhandled by DoDup swap mode"));
    DropValues();
}

// Malformed counts never read past the stack block.
TEST_F(VMPushPopTest, DupAndPopzOfMissingEntriesReportInsteadOfReading) {
    // With 4 bytes on the stack, the first dup asks for 128 values, the second for an entry 32767
    // places down, and popz for a 16-byte value. Each gives one report and leaves the stack
    // pointer where it was.
    PushInt(1);
    Exec(DoDup, Word(OP_DUP, VM_TYPE_VARIABLE, 0, 0x7F));
    Exec(DoDup, Word(OP_DUP, VM_TYPE_INT32, 0, 0x8000 | 0x7FFF));
    Exec(DoPopNull, Word(OP_POPZ, VM_TYPE_VARIABLE));
    EXPECT_EQ(m_errors.Reports().size(), 3u);
    EXPECT_EQ(Depth(), 4);
}

TEST_F(VMPushPopTest, PopzDropsEachWidthAndReleases) {
    const double d = 1;
    Exec8(Push, Word(OP_PUSH, VM_TYPE_DOUBLE), &d);
    Exec(Push, Word(OP_PUSH, VM_TYPE_INT32), 1);
    Exec(DoPopNull, Word(OP_POPZ, VM_TYPE_INT32));
    EXPECT_EQ(Depth(), 8);
    Exec(DoPopNull, Word(OP_POPZ, VM_TYPE_DOUBLE));
    EXPECT_EQ(Depth(), 0);
    Exec(DoPopNull, Word(OP_POPZ, VM_TYPE_SHORT));
    EXPECT_EQ(Depth(), 0);

    // The last reference to an array goes with the entry.
    const int64_t live = LiveMemoryBlocks();
    // The block count was taken before the array exists, so an equal count after popz shows that
    // the array and its row storage were freed, not merely dropped from the stack.
    RValue array;
    RValue_InitUnset(&array);
    RValue one = Number(1);
    RValue_SetIndexed(&array, &one, 3);
    sp -= 16;
    // A byte copy on purpose in place of PushValue: the reference moves to the stack entry, and
    // the local variable must not be released afterwards. PushValue would add a second reference
    // and the array would outlive the popz.
    std::memcpy(sp, &array, 16);  // the stack holds the only reference
    Exec(DoPopNull, Word(OP_POPZ, VM_TYPE_VARIABLE));
    EXPECT_EQ(Depth(), 0);
    EXPECT_EQ(LiveMemoryBlocks(), live);

    // An unset value is reported but still taken off, so the depth returns to 0.
    PushValue(RValue{0, 0, VALUE_UNSET});
    Exec(DoPopNull, Word(OP_POPZ, VM_TYPE_VARIABLE));
    EXPECT_TRUE(m_errors.ReportedOnce("ReferenceError: DoPopNull : Could not find variable"));
    EXPECT_EQ(Depth(), 0);
}

// --- pop ------------------------------------------------------------------------------------------

struct StoreCase {
    const char* what;
    uint32_t form;       // type 1
    uint32_t valueType;  // type 2
    uint64_t bits;       // the entry's bytes
    uint32_t kind;       // stored kind
    double real;         // stored number (kinds 0 and 13)
};

TEST_F(VMPushPopTest, PopConvertsTheEntryByItsDeclaredType) {
    const double half = 0.5;
    uint64_t halfBits;
    // Takes the bit pattern of 0.5, so that the double can share the integer column of the table.
    std::memcpy(&halfBits, &half, 8);
    const StoreCase cases[] = {
        {"int32, variable form", VM_TYPE_VARIABLE, VM_TYPE_INT32, 7, VALUE_REAL, 7},
        {"int32, int32 form", VM_TYPE_INT32, VM_TYPE_INT32, 7, VALUE_REAL, 7},
        {"int64, variable form", VM_TYPE_VARIABLE, VM_TYPE_INT64, 1ull << 40, VALUE_INT64, 0},
        {"int64, int32 form", VM_TYPE_INT32, VM_TYPE_INT64, 1ull << 40, VALUE_REAL, 1099511627776.0},
        {"bool", VM_TYPE_VARIABLE, VM_TYPE_BOOL, 3, VALUE_BOOL, 1},
        {"double", VM_TYPE_INT32, VM_TYPE_DOUBLE, halfBits, VALUE_REAL, 0.5},
    };
    for (const StoreCase& c : cases) {
        const int32_t width = static_cast<int32_t>(VM_StackEntrySize(c.valueType));
        sp -= width;
        // Copies only as many bytes as the entry is wide. For the 4-byte types these are the low
        // bytes of the number on a little-endian machine, so 7 stays 7.
        std::memcpy(sp, &c.bits, width);
        // The position before the push. Pop must return exactly there, whatever the width of the
        // entry.
        const uint8_t* start = sp + width;
        Exec(Pop, Word(OP_POP, c.form, c.valueType, kTargetGlobal), Ref(kScore));
        EXPECT_EQ(sp, start) << c.what;
        const RValue* stored = Global(kScore);
        // A bool entry of 3 is stored as 1, so any nonzero entry is normalized and not kept as its
        // raw number.
        EXPECT_EQ(stored->Kind(), c.kind) << c.what;
        // An int64 is compared through its own field, and the 0 in that row's real column is not
        // used.
        if (c.kind == VALUE_INT64) EXPECT_EQ(stored->v64, int64_t{1} << 40);
        else EXPECT_EQ(stored->real, c.real) << c.what;
    }
    EXPECT_TRUE(m_errors.Reports().empty());

    // A float has no value form: reported, and the unset value is stored.
    PushInt(0);
    Exec(Pop, Word(OP_POP, VM_TYPE_VARIABLE, VM_TYPE_FLOAT, kTargetGlobal), Ref(kScore));
    EXPECT_TRUE(m_errors.ReportedOnce("Pop :: Execution Engine"));
    EXPECT_EQ(Global(kScore)->kind, VALUE_UNSET);
    EXPECT_EQ(Depth(), 0);
}

// The int32 form has its value on top of the parts; the variable form under them.
TEST_F(VMPushPopTest, PopFindsTheValueOnEitherSideOfTheParts) {
    // For the int32 form the order of pushing is target, index, value. For the variable form
    // further down it is value, target, index. Mixing them up would take the index for the value,
    // so the two forms write different numbers to different columns: 11 at [0,2] and 12 at [0,1].
    PushInt(kTargetGlobal);
    PushInt(ArrayIndex_Pack(0, 2));
    PushInt(11);
    Exec(Pop, Word(OP_POP, VM_TYPE_INT32, VM_TYPE_INT32), Ref(kLives, true, false));
    EXPECT_EQ(Depth(), 0);
    PushInt(12);
    PushInt(kTargetGlobal);
    PushInt(ArrayIndex_Pack(0, 1));
    Exec(Pop, Word(OP_POP, VM_TYPE_VARIABLE, VM_TYPE_INT32), Ref(kLives, true, false));
    EXPECT_EQ(Depth(), 0);
    RValue element;
    RValue_InitUnset(&element);
    ASSERT_TRUE(Variable_GetGlobal(kLives, ArrayIndex_Pack(0, 2), &element));
    EXPECT_EQ(element.real, 11);
    ASSERT_TRUE(Variable_GetGlobal(kLives, ArrayIndex_Pack(0, 1), &element));
    EXPECT_EQ(element.real, 12);
    EXPECT_TRUE(m_errors.Reports().empty());
}

TEST_F(VMPushPopTest, PoppingAStringLeavesOneReferenceWithTheVariable) {
    // Pop moves the entry's reference into the variable and does not add one. After PushValue the
    // count is 2, and it is still 2 once the global holds the string.
    RValue text = Text("s");
    PushValue(text);
    Exec(Pop, Word(OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, kTargetGlobal), Ref(kScore));
    EXPECT_EQ(Global(kScore)->str, text.str);
    EXPECT_EQ(text.str->refCount, 2);
    sp -= sizeof(void*);
    ++text.str->refCount;  // the string entry's own reference
    // A string entry is the bare record pointer. Its reference moves into the second variable, so
    // the final 3 are the test's, score's and lives', the last reached through self, which is the
    // global object.
    VM_Store(sp, text.str);
    Exec(Pop, Word(OP_POP, VM_TYPE_VARIABLE, VM_TYPE_STRING, kTargetSelf), Ref(kLives));
    EXPECT_EQ(text.str->refCount, 3);
    EXPECT_EQ(Depth(), 0);
    RValue_Release(&text);
}

// Assigning an array shares it; a write through the new holder copies it first.
TEST_F(VMPushPopTest, ArrayWritesThroughASharedArrayCopyFirst) {
    // The push and the pop together leave two holders of one array, with count 2. No elements are
    // copied at this point.
    RValue one = Number(1);
    RValue_SetIndexed(Global(kScore), &one, 0);
    Exec(VM_PushGlobal, Word(OP_PUSHGLB, VM_TYPE_VARIABLE, 0, kTargetGlobal), kScore);
    Exec(Pop, Word(OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, kTargetLocal), Ref(kLocal0));
    EXPECT_EQ(Local(kLocal0)->arr, Global(kScore)->arr);
    EXPECT_EQ(Global(kScore)->arr->refCount, 2);

    PushInt(ArrayIndex_Pack(1, 3));
    PushInt(5);  // the int32 form has the value on top
    Exec(Pop, Word(OP_POP, VM_TYPE_INT32, VM_TYPE_INT32, kTargetLocal), Ref(kLocal0, true));
    // The write to [1,3] splits the local from the global: the local's new array grows to two
    // rows, the second with columns 0 to 3, while the global's keeps its single row.
    EXPECT_NE(Local(kLocal0)->arr, Global(kScore)->arr);
    EXPECT_EQ(Global(kScore)->arr->rowCount, 1);
    EXPECT_EQ(Local(kLocal0)->arr->rowCount, 2);
    EXPECT_EQ(Local(kLocal0)->arr->rows[1].length, 4);
    EXPECT_TRUE(m_errors.Reports().empty());
    EXPECT_EQ(Depth(), 0);
}

// A setter reads an array through its first element and may give the popped value an array of
// its own to do so (copy-on-write for a holder that does not own it): the shared array keeps
// exactly its variable's reference, whatever the array holds.
TEST_F(VMPushPopTest, ASetterConvertingASharedArrayLeavesItsHoldersCounted) {
    // This is the built-in variable named score, not the user global of the same name at kScore.
    // Its index lies below the user range, so a pop through the global target runs the built-in's
    // setter.
    const int32_t score = Variable_BuiltIn_Find("score");
    const struct {
        const char* what;
        int32_t length;  // elements of row 0, each the number 5
        double read;
    } cases[] = {{"one element", 1, 5}, {"empty", 0, 0}};
    for (const auto& c : cases) {
        RValue* global = Global(kScore);
        // Gives up the array of the previous round before its slot is overwritten. The fields are
        // then set by hand, because the empty case needs an array with no rows, which storing an
        // element could not produce.
        RValue_Release(global);
        global->flags = 0;
        global->kind = VALUE_ARRAY;
        global->arr = RValueArray_Create(global);
        const RValue five = Number(5);
        for (int32_t i = 0; i < c.length; ++i) RValue_SetIndexed(global, &five, i);
        RValueArray* shared = global->arr;
        // The stack entry becomes the second holder, and the setter below then works on a shared
        // array.
        Exec(VM_PushGlobal, Word(OP_PUSHGLB, VM_TYPE_VARIABLE, 0, kTargetGlobal), kScore);
        EXPECT_EQ(shared->refCount, 2) << c.what;
        Exec(Pop, Word(OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, kTargetGlobal), Ref(score));
        EXPECT_EQ(Depth(), 0) << c.what;
        // The global must still hold the very same array with a count of 1. A lower count would
        // mean the setter had dropped a reference belonging to the global, a higher one that the
        // popped entry's was never given back.
        ASSERT_EQ(Global(kScore)->arr, shared) << c.what;
        EXPECT_EQ(shared->refCount, 1) << c.what;
        EXPECT_EQ(shared->rowCount, c.length > 0 ? 1 : 0) << c.what;
        RValue read;
        RValue_InitUnset(&read);
        // Reads back what the setter made of the array: element 0, or the number 0 when there is
        // none.
        ASSERT_TRUE(Variable_BuiltIn_Read(score, nullptr, kArrayNoIndex, &read)) << c.what;
        EXPECT_EQ(read.real, c.read) << c.what;
    }
    EXPECT_TRUE(m_errors.Reports().empty());
    const RValue zero = Number(0);
    Variable_BuiltIn_Write(score, nullptr, kArrayNoIndex, const_cast<RValue*>(&zero));
}

// One store that Pop refuses. The value is part of the case because the last row is refused for
// its value and not for its target.
struct PopErrorCase {
    const char* what;
    int32_t target;
    int32_t index;
    bool objectMode;
    RValue value;
    const char* message;
};

TEST_F(VMPushPopTest, PopReportsWhatItCannotStore) {
    const int32_t gameId = Variable_BuiltIn_Find("game_id");
    // Slot 0 prints as hp for a target that is not global and as score for the global one. The
    // unset value is refused in object mode, whereas outside that mode it is stored, as the float
    // case of PopConvertsTheEntryByItsDeclaredType shows.
    const PopErrorCase cases[] = {
        {"noone", kTargetNoone, kScore, false, Number(1), "Pop :: Execution Error - Variable references invalid object (-4).hp"},
        {"all", kTargetAll, kScore, false, Number(1), "Variable references invalid object (-3)"},
        {"read-only built-in", kTargetSelf, gameId, false, Number(1), "Pop :: Execution Error - Variable set failed game_id - read only variable?"},
        {"no instance", 7, kScore, false, Number(1), "Unable to find any instance for object index '7' name '(null)'"},
        {"outside the locals", kTargetLocal, kLocal0 + 60, false, Number(1), "Variable set failed"},
        {"unset in object mode", kTargetGlobal, kScore, true, RValue{0, 0, VALUE_UNSET}, "ReferenceError: Attempting to set variable score to an invalid value"},
    };
    for (const PopErrorCase& c : cases) {
        g_GameHeader.objectMode = c.objectMode;
        m_errors.Clear();
        PushValue(c.value);
        Exec(Pop, Word(OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, c.target), Ref(c.index));
        EXPECT_TRUE(m_errors.ReportedOnce(c.message)) << c.what << ": " << ::testing::PrintToString(m_errors.Reports());
        // The value is taken off the stack even when the store fails, so the depth does not drift
        // after an error.
        EXPECT_EQ(Depth(), 0) << c.what;
    }
    m_errors.Clear();
    // Double is no valid form for type 1. The handler cannot tell where the parts lie, so it
    // reports and leaves the 4-byte entry in place, unlike the refused stores above.
    PushInt(1);
    Exec(Pop, Word(OP_POP, VM_TYPE_DOUBLE, VM_TYPE_INT32, kTargetGlobal), Ref(kScore));
    EXPECT_TRUE(m_errors.ReportedOnce("Pop :: Execution Error - Instruction malformed"));
    EXPECT_EQ(Depth(), 4);  // nothing popped
}

// An ordinary assignment to an object's variable (a global, self's, other's) gives it the flags of
// a new property on its first write and keeps its flags after that: the value's own flags (0 for a
// constant, anything an operator left in its entry) never become the variable's, so a member store
// through an instance value finds a variable that self's code wrote writable.
TEST_F(VMPushPopTest, VariablesGetFullAttributesOnTheirFirstWriteOnly) {
    ZVObjectBase* self = ZVObjectBase::Alloc(4, VALUE_UNSET, false);
    constexpr int32_t kSlot2 = 100002;  // slots 0 and 1 of a plain object are the runtime's
    const struct {
        const char* what;
        int32_t target;
        int32_t index;
    } rows[] = {{"global", kTargetGlobal, kScore}, {"self", kTargetSelf, kSlot2}, {"other", kTargetOther, kSlot2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // For the global row both frame pointers are the global object, and for the other rows
        // both are the plain object, so the self and other targets reach the same slot.
        m_frame.self = m_frame.other = row.target == kTargetGlobal ? g_GlobalObject : self;
        RValue* variable = Variable_UserRef(row.target == kTargetGlobal ? g_GlobalObject : self, row.index);
        // Back to unset, so that the next pop counts as a first write. The rows for self and other
        // share one slot, and without this the second would start with a variable already written.
        RValue_Release(variable);
        RValue_InitUnset(variable);
        RValue odd = Number(1);
        odd.flags = 0x50;  // stack bytes an operator might have left
        PushValue(odd);
        Exec(Pop, Word(OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, row.target), Ref(row.index));
        // The three low bits are the attributes of a new property. The 0x50 that came with the
        // value must not show up here.
        EXPECT_EQ(variable->flags, 7u);
        // Narrowing the flags to one bit before the second write tells keeping them apart from
        // setting them to 7 again: the value becomes 2 and the flags stay as they are.
        variable->flags = kRValueEnumerable;
        PushValue(Number(2));
        Exec(Pop, Word(OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, row.target), Ref(row.index));
        EXPECT_EQ(variable->flags, static_cast<uint32_t>(kRValueEnumerable));
        EXPECT_EQ(variable->real, 2);
    }
    // The frame must stop pointing at the object before it is freed.
    m_frame.self = g_GlobalObject;
    m_frame.other = nullptr;
    ZVObjectBase::Free(self);
}

TEST_F(VMPushPopTest, SwapFormExchangesTheTopEntries) {
    PushValue(Number(2));
    PushValue(Number(1));
    // With short as type 1, pop stores nothing and exchanges the two top entries of type 2. The
    // depth is 32 before and after, and the references stay with their values as they move.
    Exec(Pop, Word(OP_POP & 0xBF, VM_TYPE_SHORT, VM_TYPE_VARIABLE, 4));
    EXPECT_EQ(Depth(), 32);
    EXPECT_EQ(At(0).real, 2);
    EXPECT_EQ(At(16).real, 1);
    DropValues();
}

TEST_F(VMPushPopTest, DeleteOfALocalPushesWhetherItWasUndefined) {
    RValue five = Number(5);
    RValue_SetUndefined(Local(kLocal0));
    RValue_Copy(Local(kLocal1), &five);
    // With 8 as type 2, pop takes no value off. It pushes a bool saying whether the local was
    // undefined: 1 for the first local, which ends up at offset 16, and 0 for the second, on top.
    Exec(Pop, Word(OP_POP, VM_TYPE_VARIABLE, 8, kTargetLocal), Ref(kLocal0));
    Exec(Pop, Word(OP_POP, VM_TYPE_VARIABLE, 8, kTargetLocal), Ref(kLocal1));
    ASSERT_EQ(Depth(), 32);
    EXPECT_EQ(At(0).kind, VALUE_BOOL);
    EXPECT_EQ(At(0).real, 0);
    EXPECT_EQ(At(16).real, 1);
    // The local keeps its value 5: the instruction answers the question without clearing the
    // variable.
    EXPECT_EQ(Local(kLocal1)->real, 5);
    DropValues();
}

// The predecoded direct local store does what pop does for a local, reports included.
TEST_F(VMPushPopTest, DirectLocalStoreMatchesPop) {
    // The same steps run through the general handler and the direct one, so a difference in
    // result, count or report fails in the round of that handler.
    for (VMInstructionHandler handler : {Pop, VM_PopLocalFast}) {
        m_errors.Clear();
        RValue text = Text("t");
        PushValue(text);
        PushInt(kTargetLocal);  // a target entry, taken and ignored
        PushInt(ArrayIndex_Pack(0, 1));
        // The reference leaves the target on the stack while the field names the local target as
        // well. Both places agree, so a handler reading either one stores to the same local.
        Exec(handler, Word(OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, kTargetLocal), Ref(kLocal1, true, false));
        EXPECT_EQ(Depth(), 0);
        RValue element;
        RValue_InitUnset(&element);
        ASSERT_TRUE(RValue_GetIndexed(&element, Local(kLocal1), 1));
        EXPECT_EQ(element.str, text.str);
        // RValue_GetIndexed gave the element a reference of its own. Once it is back, the count of
        // 2 is the test's and the array's.
        RValue_Release(&element);
        EXPECT_EQ(text.str->refCount, 2);
        RValue_Release(&text);
        // Drops the array together with its reference to the string, so that the second handler
        // does not start from the first one's result.
        RValue_SetReal(Local(kLocal1), 0);

        PushValue(Number(1));
        // The packed index -1 is reported as row 0, column -1. The value and the index are both
        // taken off even though nothing is stored.
        PushInt(-1);  // a negative column
        Exec(handler, Word(OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, kTargetLocal), Ref(kLocal1, true));
        EXPECT_TRUE(m_errors.ReportedOnce("Pop :: Execution Error - Variable Index [0,-1] out of range"))
            << ::testing::PrintToString(m_errors.Reports());
        EXPECT_EQ(Depth(), 0);
    }
}

// A store or read whose parts the stack does not hold reports instead of reading past the block.
TEST_F(VMPushPopTest, ShortStacksAreReportedNotRead) {
    // The reference asks for an index and a target, 8 bytes, from an empty stack.
    Exec(Push, Word(OP_PUSH, VM_TYPE_VARIABLE), Ref(kScore, true, false));
    EXPECT_TRUE(m_errors.ReportedOnce("Push :: Execution Error - the stack holds fewer entries"));
    DropValues();
    m_errors.Clear();
    Exec(Pop, Word(OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, kTargetGlobal), Ref(kScore));
    // The direct local store must make the same check as pop, since it also takes its value from
    // the stack, and so must the swap form, which needs two values. One report each gives the 3
    // below.
    Exec(VM_PopLocalFast, Word(OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, kTargetLocal), Ref(kLocal0));
    Exec(Pop, Word(OP_POP & 0xBF, VM_TYPE_SHORT, VM_TYPE_VARIABLE, 4));
    EXPECT_EQ(m_errors.Reports().size(), 3u);
    EXPECT_EQ(Depth(), 0);
}

}  // namespace

// --- programs through the interpreter ---------------------------------------------------------

namespace {

// Wraps entries in the program text that Load takes, with the other sections left empty. The
// closing end of the CODE section follows directly after the code, so the code must finish with a
// line break.
std::string Program(const std::string& code) {
    return "GEN8\nend\nSTRG\nend\nVARI\nend\nFUNC\nend\nCODE\n" + code + "end\nSCPT\nend\n";
}

// One entry point and its expected result. The kind decides which of real and text is compared,
// and the other is ignored.
struct ProgramCase {
    const char* name;
    const char* code;
    uint32_t kind;
    double real;
    const char* text;   // strings
    const char* error;  // "" when none is expected
};

// In the second program the int32 form stores 42 in a[3] and the variable form 7 in a[2], and the
// sum is 49. In the third, b[0] = 5 must leave global a[0] at 1. The programs are loaded together
// and share their globals, numbered by first use as g, a, missing. This is why the last report
// says 100002, and a new global in an earlier program would shift it.
const ProgramCase kPrograms[] = {
    {"a string through a global", "push.s \"ab\"\n pop.v.s global.g\n pushglb.v g\n ret.v", VALUE_STRING, 0, "ab", ""},
    {"a local array element, both forms",
     "pushi.e 3\n push.i 42\n pop.i.i local.a[]\n push.i 7\n pushi.e 2\n pop.v.i local.a[]\n"
     "pushi.e 3\n push.v local.a[]\n pushi.e 2\n push.v local.a[]\n add.v.v\n ret.v",
     VALUE_REAL, 49, "", ""},
    {"an array copied on write", "pushi.e 0\n push.i 1\n pop.i.i global.a[]\n pushglb.v a\n pop.v.v local.b\n"
     "pushi.e 0\n push.i 5\n pop.i.i local.b[]\n pushi.e 0\n push.v global.a[]\n ret.v",
     VALUE_REAL, 1, "", ""},
    {"dup feeds a store and a result", "push.i 6\n conv.i.v\n dup.v 0\n pop.v.v local.x\n pushloc.v x\n add.v.v\n ret.v",
     VALUE_REAL, 12, "", ""},
    {"an unset local", "pushloc.v n\n ret.v", VALUE_UNSET, 0, "",
     "local variable n(100000, -2147483648) not set before reading it."},
    {"an unset global by target", "push.v global.missing\n ret.v", VALUE_UNSET, 0, "",
     "Variable <unknown_object>.missing(100002, -2147483648) not set before reading it."},
};

class VMPushPopPrograms : public VMHarness {};

TEST_F(VMPushPopPrograms, ProgramsReadAndWriteTheirVariables) {
    // Joins the programs into one text with entries p0, p1 and so on, so one load serves them all,
    // and an error in the text of one fails the whole test at the load.
    std::string code;
    for (size_t i = 0; i < std::size(kPrograms); ++i)
        code += "entry p" + std::to_string(i) + "\n" + kPrograms[i].code + "\nend\n";
    ASSERT_TRUE(Load(Program(code)));
    for (size_t i = 0; i < std::size(kPrograms); ++i) {
        const ProgramCase& c = kPrograms[i];
        SCOPED_TRACE(c.name);
        VMRun run = RunBoth(("p" + std::to_string(i)).c_str());
        // A result is expected from the failing reads too: an unset variable is reported, and ret
        // then returns the unset value.
        EXPECT_TRUE(run.gotResult) << run;
        EXPECT_EQ(run.kind, c.kind) << run;
        if (c.kind == VALUE_REAL) {
            EXPECT_EQ(run.real, c.real) << run;
        }
        if (c.kind == VALUE_STRING) {
            EXPECT_EQ(run.text, c.text) << run;
        }
        if (*c.error == '\0') {
            EXPECT_TRUE(run.errors.empty()) << run;
        } else {
            // The expected text must be the only report, so a follow-up error after the first also
            // fails the case.
            EXPECT_TRUE(run.errors.size() == 1 && run.Reported(c.error)) << run;
        }
    }
}

}  // namespace
