// Predecoding's second product: one record per instruction for the register-resident loop
// (VM_Record.h). Each instruction gets the fast form that fits it, or GENERAL; then fusion
// (VM_Fuse.cpp) gives the commonest runs of the compiler's output a fused form on their first
// record, the records inside keeping their own.
#include <cstring>

#include "Files/Code/Code_Code.h"
#include "Files/Code/VM_CallForms.h"
#include "Files/Code/VM_Compare.h"
#include "Files/Code/VM_Record.h"
#include "Files/Code/VM_Variable.h"
#include "Files/Code/VM_Verify.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/RValueString.h"
#include "Files/Variable/VariableAccess.h"
#include "Platform/MemoryManager.h"

namespace {

// Turns a blob's instructions into the record array the fast loop dispatches on, ended by one
// extra VMF_END record. VM_BuildRecords walks the code in offset order, and PlainRecord chooses a
// form from the opcode, the operand types and the variable reference. An instruction that fits no
// fast form stays GENERAL, so the helpers answer -1, PAIR_NONE or false instead of reporting
// anything. Member sites are added next, because that can move the block, and VM_Fuse runs over
// the finished array before the blob takes it. The blob's offsetMap must be filled beforehand,
// since branch targets are looked up in it. VM_FreeRecords gives back the block and the string
// constants held by it.
constexpr const char kRecordSource[] = "Files\\Code\\VMBuffer";
constexpr uint32_t kPopUndefinedOrDelete = 8;  // type 2 of pop from this one on: no value

// Copies the bytes rather than casting the pointer, so the read makes no demand on alignment; the
// byte order is the host's.
uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A variable reference that names its variable alone: no array index, the target in the word's
// field and no instance id. The slot of a user variable, or -1.
int32_t PlainUserSlot(uint32_t ref) {
    if (!VM_RefHasNoIndex(ref) || !VM_RefHasNoTarget(ref) || VM_RefTargetIsInstanceId(ref)) return -1;
    if (VM_RefClearsConfigurable(ref)) return -1;
    const int32_t index = VM_RefVariable(ref);
    // The base itself is slot 0 and base + 3 is slot 3; an index below the base has no slot here.
    return index >= kVariableUserBase ? index - kVariableUserBase : -1;
}

// A reference to an element of a local array: the index on the stack, the target in the word's
// field; the local's slot, or -1.
int32_t LocalElementSlot(uint32_t word, uint32_t ref) {
    if (VM_RefHasNoIndex(ref) || !VM_RefHasNoTarget(ref) || VM_RefTargetIsInstanceId(ref)) return -1;
    if (VM_RefClearsConfigurable(ref) || VM_Field16(word) != kTargetLocal) return -1;
    const int32_t index = VM_RefVariable(ref);
    return index >= kVariableUserBase ? index - kVariableUserBase : -1;
}

// An object-mode member access the member forms take: o.name with the object on the stack, no
// index; the variable index, or -1.
int32_t MemberIndex(uint32_t word, uint32_t ref) {
    if (!VM_RefHasNoIndex(ref) || !VM_RefHasNoTarget(ref) || VM_RefTargetIsInstanceId(ref)) return -1;
    if (VM_RefClearsConfigurable(ref) || VM_Field16(word) != kTargetMember || !VM_ObjectMode()) return -1;
    const int32_t index = VM_RefVariable(ref);
    // Unlike the slot helpers this keeps the full variable index, without subtracting the base,
    // because MakeMemberSites passes it to VM_InternMemberName.
    return index >= kVariableUserBase ? index : -1;
}

// The fast form of a variable read or write by target (push.v, pop.v.v), or GENERAL.
uint8_t ByTarget(int32_t target, uint8_t local, uint8_t self, uint8_t other, uint8_t global) {
    switch (target) {
        case kTargetLocal: return local;
        case kTargetSelf: return self;
        case kTargetOther: return other;
        case kTargetGlobal: return global;
        default: return VMF_GENERAL;
    }
}

// Type 1 is the right operand, on top of the stack, and type 2 the left one below it. Type 1 int32
// with type 2 variable gives PAIR_VI, which LoadPair reads as an int32 at sp and a variable entry
// at sp + 4. At least one side must be a variable: int32 with int32 is PAIR_NONE.
int32_t PairOf(uint32_t word, bool strings) {
    const uint32_t right = VM_Type1(word);
    const uint32_t left = VM_Type2(word);
    if (left == VM_TYPE_VARIABLE) {
        switch (right) {
            case VM_TYPE_VARIABLE: return PAIR_VV;
            case VM_TYPE_INT32: return PAIR_VI;
            case VM_TYPE_DOUBLE: return PAIR_VD;
            case VM_TYPE_STRING: return strings ? PAIR_VS : PAIR_NONE;
            default: return PAIR_NONE;
        }
    }
    if (right != VM_TYPE_VARIABLE) return PAIR_NONE;
    switch (left) {
        case VM_TYPE_INT32: return PAIR_IV;
        case VM_TYPE_DOUBLE: return PAIR_DV;
        case VM_TYPE_STRING: return strings ? PAIR_SV : PAIR_NONE;
        default: return PAIR_NONE;
    }
}

uint8_t ArithmeticForm(uint32_t op) {
    switch (op) {
        case OP_ADD: return VMF_ADD;
        case OP_SUB: return VMF_SUB;
        case OP_MUL: return VMF_MUL;
        case OP_DIV: return VMF_DIV;
        case OP_MOD: return VMF_MOD;
        case OP_REM: return VMF_REM;
        default: return VMF_GENERAL;
    }
}

// The shared record of a string constant, or false (the handler makes its own then).
bool StringConstant(uint32_t number, VMRecord& r) {
    const char* text = nullptr;
    size_t bytes = 0;
    if (!VM_PackageStringText(number, &text, &bytes)) return false;
    if (text == nullptr) {  // the null string: a null pointer entry
        r.op = VMF_PUSH_CONST8;
        // Eight zero bytes are as wide as a string pointer entry. As the form is PUSH_CONST8,
        // VM_FreeRecords finds nothing to release here.
        r.k.i = 0;
        return true;
    }
    RValueString* record = VM_NewStringRecord(static_cast<int64_t>(bytes));
    if (record == nullptr) return false;
    std::memcpy(record->text, text, bytes);
    r.op = VMF_PUSH_STRING;
    // The VMRecord holds this string until VM_FreeRecords releases it; L_PUSH_STRING counts a
    // further reference for each entry it pushes.
    r.k.s = record;
    return true;
}

// r arrives zeroed and marked GENERAL, so a return that sets no op leaves the instruction to its
// handler.
void PushForm(uint32_t word, const uint8_t* operand, VMRecord& r) {
    const uint32_t type = VM_Type1(word);
    const bool has = VM_HasOperand(word);
    switch (type) {
        case VM_TYPE_DOUBLE:
        case VM_TYPE_INT64:
            r.op = VMF_PUSH_CONST8;
            if (has) std::memcpy(&r.k.i, operand, 8);  // no operand: the handler pushes zero
            return;
        case VM_TYPE_FLOAT:
        case VM_TYPE_INT32:
        case VM_TYPE_BOOL:
            r.op = VMF_PUSH_CONST4;
            if (has) std::memcpy(r.k.bytes, operand, 4);
            return;
        case VM_TYPE_SHORT:
            r.op = VMF_PUSH_CONST4;
            // The value sits in the word itself, so no operand is read. The loop copies only the
            // first four bytes of k, which are the low half of k.i on a little-endian host.
            r.k.i = VM_Field16(word);
            return;
        case VM_TYPE_STRING:
            if (has && StringConstant(ReadU32(operand), r)) return;
            return;
        case VM_TYPE_VARIABLE: {
            if (!has) return;
            if (const int32_t element = LocalElementSlot(word, ReadU32(operand)); element >= 0) {
                r.op = VMF_PUSH_ELEMENT;
                r.a = element;
                return;
            }
            // Must come before PlainUserSlot, which accepts the same references whatever their
            // target: ByTarget has no member case and would leave them GENERAL.
            if (const int32_t member = MemberIndex(word, ReadU32(operand)); member >= 0) {
                r.op = VMF_PUSH_MEMBER;
                r.a = member;
                return;
            }
            const int32_t slot = PlainUserSlot(ReadU32(operand));
            if (slot < 0) return;
            r.op = ByTarget(VM_Field16(word), VMF_PUSH_LOCAL, VMF_PUSH_SELF, VMF_PUSH_OTHER, VMF_PUSH_GLOBAL);
            r.a = slot;
            return;
        }
        default: return;
    }
}

void PopForm(uint32_t word, const uint8_t* operand, VMRecord& r) {
    const uint32_t valueType = VM_Type2(word);
    if (VM_Type1(word) != VM_TYPE_VARIABLE || !VM_HasOperand(word)) return;
    // The fast stores know two layouts only, a 16-byte variable entry and a 4-byte int32.
    if (valueType != VM_TYPE_VARIABLE && valueType != VM_TYPE_INT32) return;
    static_assert(VM_TYPE_VARIABLE < kPopUndefinedOrDelete && VM_TYPE_INT32 < kPopUndefinedOrDelete);
    if (const int32_t element = LocalElementSlot(word, ReadU32(operand)); element >= 0) {
        // L_POP_ELEMENT expects a whole variable entry under the index, so an int32 stored into an
        // element stays GENERAL.
        if (valueType == VM_TYPE_VARIABLE) {
            r.op = VMF_POP_ELEMENT;
            r.a = element;
        }
        return;
    }
    if (const int32_t member = MemberIndex(word, ReadU32(operand)); member >= 0) {
        if (valueType == VM_TYPE_VARIABLE) {
            r.op = VMF_POP_MEMBER;
            r.a = member;
        }
        return;
    }
    const int32_t slot = PlainUserSlot(ReadU32(operand));
    if (slot < 0) return;
    r.op = ByTarget(VM_Field16(word), VMF_POP_LOCAL, VMF_POP_SELF, VMF_POP_OTHER, VMF_POP_GLOBAL);
    r.a = slot;
    // Tells the loop how wide the value is: 1 makes it read 4 bytes and convert them to a real
    // with flags 0, 0 makes it take a 16-byte entry as it is.
    r.b = valueType == VM_TYPE_INT32 ? 1 : 0;
}

// The map has one entry for every 4 bytes of code. In a blob of 40 bytes, offset 12 answers
// offsetMap[3], while offset 40 answers count, the index of the VMF_END record.
int32_t RecordIndexOf(const VMBuffer* blob, int32_t offset, int32_t count) {
    return offset >= blob->size ? count : blob->offsetMap[offset / 4];
}

// The plain form of one instruction.
VMRecord PlainRecord(const VMBuffer* blob, int32_t offset, uint32_t word, int32_t count) {
    VMRecord r{};
    r.op = VMF_GENERAL;
    r.run = 1;
    r.offset = offset;
    r.word = word;
    // For an instruction without an operand this already points at what follows it, which is why
    // PushForm and PopForm ask VM_HasOperand before reading.
    const uint8_t* operand = blob->words + offset + 4;
    const uint32_t op = VM_Opcode(word);
    switch (op) {
        case OP_PUSHI:
            r.op = VMF_PUSH_CONST4;
            r.k.i = VM_Field16(word);
            break;
        case OP_PUSH:
        case OP_PUSHV: PushForm(word, operand, r); break;
        case OP_PUSHLOC:
        case OP_PUSHGLB:
            r.op = op == OP_PUSHLOC ? VMF_PUSH_LOCAL : VMF_PUSH_GLOBAL;
            r.a = VM_RefVariable(ReadU32(operand)) - kVariableUserBase;
            // L_PUSH_LOCAL tests its slot only against the upper bound, so a negative one must not
            // reach it.
            if (r.a < 0) r.op = VMF_GENERAL;
            break;
        case OP_PUSHBLTN: {
            const int32_t n = Variable_BuiltIn_ArgumentNumber(VM_RefVariable(ReadU32(operand)));
            if (n >= 0) {
                r.op = VMF_PUSH_ARGUMENT;
                r.a = n;
            }
            break;
        }
        case OP_POP: PopForm(word, operand, r); break;
        case OP_POPZ:
            if (VM_Type1(word) == VM_TYPE_VARIABLE) {
                r.op = VMF_POPZ_VALUE;
            } else if (VM_Type1(word) <= VM_TYPE_BOOL) {
                // The test relies on the numbering of the types. The width goes into a, and the
                // loop just moves the stack pointer by it, releasing nothing.
                r.op = VMF_POPZ_PLAIN;
                r.a = static_cast<int32_t>(VM_StackEntrySize(VM_Type1(word)));
            }
            break;
        case OP_CONV:
            if (VM_Selector(word) != 0) break;
            // The high four bits name the type converted to and the low four the type converted
            // from, so at most one of these four tests matches.
            if (VM_TypeByte(word) == (VM_TYPE_VARIABLE << 4 | VM_TYPE_INT32)) r.op = VMF_CONV_INT_VAR;
            if (VM_TypeByte(word) == (VM_TYPE_VARIABLE << 4 | VM_TYPE_DOUBLE)) r.op = VMF_CONV_DOUBLE_VAR;
            if (VM_TypeByte(word) == (VM_TYPE_INT32 << 4 | VM_TYPE_VARIABLE)) r.op = VMF_CONV_VAR_INT;
            if (VM_TypeByte(word) == (VM_TYPE_BOOL << 4 | VM_TYPE_VARIABLE)) r.op = VMF_CONV_VAR_BOOL;
            break;
        case OP_ADD:
        case OP_SUB:
        case OP_MUL:
        case OP_DIV:
        case OP_MOD:
        case OP_REM: {
            if (VM_Selector(word) != 0) break;
            // Only add has a path for texts: when LoadPair finds no two numbers, L_ADD goes on to
            // joinTexts, while the other operators go to the handler.
            const int32_t pair = PairOf(word, op == OP_ADD);
            if (pair == PAIR_NONE) break;
            r.op = ArithmeticForm(op);
            r.a = pair;
            break;
        }
        case OP_NEG:
            if (VM_Selector(word) == 0 && VM_Type1(word) == VM_TYPE_VARIABLE) r.op = VMF_NEG_VALUE;
            break;
        case OP_SET: {
            const uint32_t kind = VM_Selector(word);
            // Strings are left out because L_COMPARE decides on the difference l - r, which only
            // numbers have.
            const int32_t pair = PairOf(word, false);
            if (VM_CompareKind(word) != kind || kind < CMP_LT || kind > CMP_GT || pair == PAIR_NONE) break;
            r.op = VMF_COMPARE;
            r.a = pair;
            r.b = static_cast<int32_t>(kind);
            break;
        }
        case OP_B:
        case OP_BT:
        case OP_BF:
            r.op = op == OP_B ? VMF_JUMP : op == OP_BT ? VMF_JUMP_TRUE : VMF_JUMP_FALSE;
            // The distance counts from the branch's own offset: a branch at 24 with distance -16
            // goes to offset 8, record offsetMap[2].
            r.a = RecordIndexOf(blob, offset + VM_BranchDistance(word), count);
            break;
        case OP_CALL: {
            if (VM_Type1(word) != VM_TYPE_INT32) break;
            const int32_t f = static_cast<int32_t>(ReadU32(operand));
            r.a = VM_ArgumentCount(word);
            if (f >= 0 && f < kFunctionScriptBase) {
                // The entry is looked up at the first call (generation 0 is never current).
                r.op = VMF_CALL_BUILTIN;
                r.b = 0;
                r.k.p = nullptr;
            } else if (f >= kFunctionScriptBase && f < kFunctionExtensionBase && f != kFunctionScriptExecute) {
                r.op = VMF_CALL_SCRIPT;
                r.k.i = f - kFunctionScriptBase;
                // A room no stack block can offer sends the first call down the rare path of
                // L_CALL_SCRIPT, where b, still 0, makes ResolveScriptCall fill in the callee and
                // the true room.
                r.micro = kVMUnresolvedCallRoom;
            }
            break;
        }
        case OP_RET:
            if (VM_TypeByte(word) == VM_TYPE_VARIABLE) r.op = VMF_RET_VALUE;
            break;
        case OP_EXIT: r.op = VMF_EXIT; break;
        case OP_POPENV:
            // The loop's POPENV only takes the next instance and jumps to a, so this variant is
            // left to the handler.
            if (VM_TypeByte(word) == kPopEnvLeaveTypes) break;
            r.op = VMF_POPENV;
            r.a = RecordIndexOf(blob, offset + VM_BranchDistance(word), count);
            break;
        default: break;
    }
    // Fusion may replace op, but plain keeps the instruction's own form: a fused form whose guard
    // fails dispatches on it, and VM_FreeRecords finds the strings by it.
    r.plain = r.op;
    return r;
}

// Gives each member access its site, its name worked out. The sites lie behind the records, in
// the same block, so they go with it; without the memory for them the accesses stay GENERAL. The
// block, which may move, is answered.
VMRecord* MakeMemberSites(VMRecord* records, int32_t count) {
    int32_t sites = 0;
    for (int32_t i = 0; i < count; ++i) sites += records[i].op == VMF_PUSH_MEMBER || records[i].op == VMF_POP_MEMBER;
    if (sites == 0) return records;
    // The sites start right where a record would end, so a record's alignment has to be enough for
    // them.
    static_assert(alignof(VMMemberSite) <= alignof(VMRecord));
    // Rounds up to whole records: if 3 sites took 40 bytes each and a record 48, (120 + 47) / 48
    // gives 3 records.
    const size_t siteRecords = (sites * sizeof(VMMemberSite) + sizeof(VMRecord) - 1) / sizeof(VMRecord);
    auto* grown = static_cast<VMRecord*>(MemoryManager::ReAlloc(
        records, static_cast<uint32_t>((count + 1 + siteRecords) * sizeof(VMRecord)), kRecordSource, __LINE__));
    if (grown != nullptr) records = grown;
    // Worked out from the block's new place, and past the end record at index count.
    auto* site = grown != nullptr ? reinterpret_cast<VMMemberSite*>(records + count + 1) : nullptr;
    for (int32_t i = 0; i < count; ++i) {
        VMRecord& r = records[i];
        if (r.op != VMF_PUSH_MEMBER && r.op != VMF_POP_MEMBER) continue;
        if (site == nullptr) {
            // plain was already set from the member form, so both must change, or a dispatch on
            // plain would use a site that does not exist.
            r.op = r.plain = VMF_GENERAL;
            continue;
        }
        *site = VMMemberSite{0, nullptr, nullptr, 0, r.a, -1};
        VM_InternMemberName(r.a);
        // This pointer leads into the records' own block, so the block must not move after this.
        r.k.p = site++;
    }
    return records;
}

}  // namespace

// count must be the number of instructions in the blob: it sizes the array and is also the index
// that jumps past the end are given.
void VM_BuildRecords(VMBuffer* blob, int32_t count, VMWordReader wordAt) {
    auto* records = static_cast<VMRecord*>(
        MemoryManager::Alloc(static_cast<uint32_t>((count + 1) * sizeof(VMRecord)), kRecordSource, __LINE__, true));
    if (records == nullptr) return;  // the general loop runs this blob
    int32_t i = 0;
    // i counts instructions while o counts bytes, since an instruction with an operand is longer
    // than one without.
    for (int32_t o = 0; o < blob->size; ++i) {
        const uint32_t word = wordAt(blob, o);
        records[i] = PlainRecord(blob, o, word, count);
        o += VM_InstructionLength(word);
    }
    records = MakeMemberSites(records, count);
    // Taken only now, as the block may have moved. Falling off the code or jumping past it lands
    // on this record, and its offset is what SYNC reads as the next pc when the last instruction
    // runs.
    VMRecord& end = records[count];
    end.op = end.plain = VMF_END;
    end.run = 1;
    end.offset = blob->size;
    VM_Fuse(blob, records, count);
    blob->records = records;
    blob->recordCount = count;
    // ResolveScriptCall reads this to negate the callee's entry, which lets a call go ahead
    // without making a locals object.
    blob->noLocals = VM_NeedsNoLocals(blob);
}

void VM_FreeRecords(VMBuffer* blob) {
    if (blob->records == nullptr) return;
    // Goes by plain, as op may hold a fused form by now; the end record lies past recordCount and
    // is not visited.
    for (int32_t i = 0; i < blob->recordCount; ++i)
        if (blob->records[i].plain == VMF_PUSH_STRING) RValueString_SafeRelease(blob->records[i].k.s);
    MemoryManager::Free(blob->records);
    MemoryManager::Free(blob->micro);
    // With the pointer cleared, a second call returns at once.
    blob->records = nullptr;
    blob->micro = nullptr;
    blob->recordCount = 0;
}
