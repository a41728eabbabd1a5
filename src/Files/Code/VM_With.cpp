// The with-statement: pushenv lays the instances of a target on the value stack as a with-block
// and makes the first one self; popenv at the end of the body takes the next one and jumps back,
// or restores self and other once none is left.
//
// With-block, addresses rising from the stack pointer; every entry is one pointer-sized word and
// the two words at its base are always the saved other and, above it, the saved self:
//   chain form: [instances still to visit, next on top...] 0, saved other, saved self
//   list form:  -1, cursor, list block, saved other, saved self
// The list form serves three instances or more: the list block holds a 0 word followed by the
// instances still to visit, and the cursor points just past the last of them and walks down.
#include "Files/Code/VM_With.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/VM.h"
#include "Files/Object/Object.h"
#include "Files/Object/PendingInstances.h"
#include "Files/Room/ChangeLists.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/VariableAccess.h"
#include "Platform/MemoryManager.h"

namespace {

using BlockWord = uintptr_t;
constexpr int32_t kWordBytes = sizeof(BlockWord);
constexpr BlockWord kEndWord = 0;
constexpr BlockWord kListMarker = ~BlockWord(0);
constexpr int32_t kBaseBytes = 2 * kWordBytes;      // saved other, saved self
constexpr int32_t kListHeadBytes = 3 * kWordBytes;  // -1, cursor, list block
constexpr int32_t kTargetBytes = 4;                 // the int32 target of the instance form
constexpr int32_t kValueBytes = 16;

// The list block's tag: the "all" list and the object list have their own lines.
constexpr const char kListSource[] = "Files\\Code\\VM_Exec";
constexpr int32_t kAllListLine = 7029;
constexpr int32_t kObjectListLine = 7164;

BlockWord ReadWord(const uint8_t* p) {
    BlockWord w;
    std::memcpy(&w, p, kWordBytes);
    return w;
}
uint8_t* PushWord(uint8_t* sp, BlockWord w) {
    sp -= kWordBytes;
    std::memcpy(sp, &w, kWordBytes);
    return sp;
}
BlockWord AsWord(const ZVObjectBase* object) { return reinterpret_cast<BlockWord>(object); }
ZVObjectBase* AsObject(BlockWord w) { return reinterpret_cast<ZVObjectBase*>(w); }

// Bytes of the running function's part of the stack above sp: damaged code that pops a with-block
// it never pushed is stopped here instead of reading the call records.
bool OnStack(const uint8_t* sp, int32_t bytes, const VMExecFrame* frame) {
    return bytes <= reinterpret_cast<const uint8_t*>(frame->callRecord) - sp;
}
uint8_t* StackTooShort(uint8_t* sp, VMExecFrame* frame, const char* instruction) {
    VM_Error(frame, "%s :: Execution Engine stack underflow", instruction);
    return sp;
}

uint8_t* JumpTo(int32_t target, uint8_t* sp, VMExecFrame* frame) {
    frame->pc = target;
    frame->nextHandler = frame->offsetMap[target / 4];
    return VM_KeepRunRoom(sp, frame);
}
int32_t BranchTarget(uint32_t word, const VMExecFrame* frame) { return frame->pc - 4 + VM_BranchDistance(word); }

// A refused target reports a fatal error; when the report returns (errors caught, or the debugger
// evaluating) the statement is skipped whole, popenv included, as no with-block was laid for it.
uint8_t* Refuse(uint8_t* sp, uint32_t word, VMExecFrame* frame, const char* message) {
    VM_Error(frame, "%s", message);
    if (frame->pc >= frame->codeLength) return sp;  // the error ended the code
    int32_t target = BranchTarget(word, frame);
    if (target < frame->codeLength) {
        uint32_t popenv;
        std::memcpy(&popenv, frame->codeWords + target, 4);
        target += VM_InstructionLength(popenv);
    }
    return JumpTo(target, sp, frame);
}

// --- Open statements ------------------------------------------------------------------------------
// Every with-block on a value stack has a record here, innermost last, so that a throw that skips
// its popenv can still free its list block and give back self and other. The base is kept as a
// distance from the stack block's end, which survives the block growing.
struct OpenWith {
    const VMExecFrame* frame;
    int64_t baseFromEnd;
    BlockWord* listBlock;     // the list form's block, else null
    int64_t topFromEnd = -1;  // where the block's top stands while the body runs
};
// VM_WithOpenTotal follows the list's size, so a frame that ends can skip the unwind inline.
struct OpenList : std::vector<OpenWith> {
    void push_back(const OpenWith& record) {
        std::vector<OpenWith>::push_back(record);
        VM_WithOpenTotal = static_cast<int32_t>(size());
    }
    void pop_back() {
        std::vector<OpenWith>::pop_back();
        VM_WithOpenTotal = static_cast<int32_t>(size());
    }
};
OpenList s_open;

const uint8_t* StackEnd(const VMExecFrame* frame) { return frame->stackBase + frame->stackSize; }
int64_t FromEnd(const VMExecFrame* frame, const uint8_t* p) { return StackEnd(frame) - p; }

bool IsActive(const VMExecFrame* frame) {
    for (const VMExecFrame* f = VM_CurrentFrame; f != nullptr; f = f->outer)
        if (f == frame) return true;
    return false;
}

// Records of frames that have ended sit above those of the running frames: their stacks are gone,
// only their list blocks are left to free.
void DropEnded(const VMExecFrame* running) {
    while (!s_open.empty() && s_open.back().frame != running && !IsActive(s_open.back().frame)) {
        MemoryManager::Free(s_open.back().listBlock);
        s_open.pop_back();
    }
}

// Records of this frame at or past a base being opened or closed belong to statements whose popenv
// never ran (their code stopped): they are closed here.
void DropDeeper(const VMExecFrame* frame, int64_t baseFromEnd) {
    while (!s_open.empty() && s_open.back().frame == frame && s_open.back().baseFromEnd > baseFromEnd) {
        MemoryManager::Free(s_open.back().listBlock);
        s_open.pop_back();
    }
}

void OpenRecord(const VMExecFrame* frame, const uint8_t* base) {
    DropEnded(frame);
    const int64_t at = FromEnd(frame, base);
    DropDeeper(frame, at - 1);
    s_open.push_back(OpenWith{frame, at, nullptr});
}

// Whether sp is the top of the frame's innermost with-block: the stack of a body that ends as it
// began. Damaged code that leaves an entry on it (or takes one off) would have popenv read that
// entry as the block.
bool BlockOnTop(const VMExecFrame* frame, const uint8_t* sp) {
    return !s_open.empty() && s_open.back().frame == frame && s_open.back().topFromEnd == FromEnd(frame, sp);
}

void CloseRecord(const VMExecFrame* frame, const uint8_t* base) {
    DropEnded(frame);
    const int64_t at = FromEnd(frame, base);
    DropDeeper(frame, at);
    if (!s_open.empty() && s_open.back().frame == frame && s_open.back().baseFromEnd == at) s_open.pop_back();
}

uint8_t* RestoreBase(uint8_t* sp, VMExecFrame* frame) {
    CloseRecord(frame, sp);
    frame->other = AsObject(ReadWord(sp));
    frame->self = AsObject(ReadWord(sp + kWordBytes));
    return sp + kBaseBytes;
}

// Saves self and other as a new with-block's base and opens its record.
uint8_t* PushBase(uint8_t* sp, VMExecFrame* frame) {
    sp = PushWord(sp, AsWord(frame->self));
    sp = PushWord(sp, AsWord(frame->other));
    OpenRecord(frame, sp);
    return sp;
}

// The seen list: collects an object target's instances in order, each once. Empty between
// instructions.
CInstanceLink s_seen{&s_seen, &s_seen, nullptr};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr size_t kWithLinkOffset = offsetof(CInstance, i_withlink);
#pragma GCC diagnostic pop

CInstance* SeenOwner(CInstanceLink* link) {
    return reinterpret_cast<CInstance*>(reinterpret_cast<uint8_t*>(link) - kWithLinkOffset);
}
void SeenUnlink(CInstanceLink* link) {
    link->prev->next = link->next;
    link->next->prev = link->prev;
    link->Reset();
}
// Appends the instance (moving it to the end when it is a member already); answers whether it was.
bool SeenTestAndAdd(CInstance* instance) {
    CInstanceLink* link = &instance->i_withlink;
    const bool member = link->list == &s_seen;
    if (member) SeenUnlink(link);
    link->prev = s_seen.prev;
    link->next = &s_seen;
    s_seen.prev->next = link;
    s_seen.prev = link;
    link->list = &s_seen;
    return member;
}
CInstance* SeenTakeFirst() {
    if (s_seen.next == &s_seen) return nullptr;
    CInstanceLink* link = s_seen.next;
    SeenUnlink(link);
    return SeenOwner(link);
}
void SeenClear() {
    while (s_seen.next != &s_seen) SeenUnlink(s_seen.next);
}

// Lays the n instances that next() hands out (I1..In, in order) after the with-block's base and
// makes the first to visit self: up to two form a chain, more a list visited from In back to I1.
// No instance skips the body.
template <typename Next>
uint8_t* LayInstances(uint8_t* sp, uint32_t word, VMExecFrame* frame, int32_t n, int32_t line, Next next) {
    if (n == 0) return JumpTo(BranchTarget(word, frame), PushWord(sp, kEndWord), frame);
    if (n <= 2) {
        sp = PushWord(sp, kEndWord);
        CInstance* first = next();
        if (n == 2) sp = PushWord(sp, AsWord(next()));
        frame->self = first;
        return sp;
    }
    auto* block = static_cast<BlockWord*>(
        MemoryManager::Alloc(static_cast<uint32_t>(n) * kWordBytes, kListSource, line, false));
    if (block == nullptr) {
        while (n-- > 0) next();
        return JumpTo(BranchTarget(word, frame), PushWord(sp, kEndWord), frame);
    }
    block[0] = kEndWord;
    if (!s_open.empty()) s_open.back().listBlock = block;
    for (int32_t i = 1; i < n; ++i) block[i] = AsWord(next());
    frame->self = next();
    sp = PushWord(sp, reinterpret_cast<BlockWord>(block));
    sp = PushWord(sp, reinterpret_cast<BlockWord>(block + n));
    return PushWord(sp, kListMarker);
}

CInstance* NextLiveInRoom(CInstance* from) {
    while (from != nullptr && !from->IsLive()) from = from->i_depthnext;
    return from;
}

// An instance activated in this step: its flag decides at once, though it stands in the room's
// deactivated list until the pass's changes are applied.
bool ActivatedNow(const CInstance* instance) { return instance->IsLive() && Instance_PendingFor(instance, nullptr, true); }

// The room's live instances in list order, then those activated in this step, as every other walk
// of all instances takes them.
uint8_t* WithAll(uint8_t* sp, uint32_t word, VMExecFrame* frame) {
    int32_t n = 0;
    for (CInstance* i = NextLiveInRoom(Instance_RoomList()->first); i != nullptr; i = NextLiveInRoom(i->i_depthnext)) ++n;
    const InstanceChangeList& activated = ActivationChangeList;
    for (int32_t k = 0; k < activated.Count(); ++k)
        if (ActivatedNow(activated.At(k))) ++n;
    CInstance* cursor = Instance_RoomList()->first;
    int32_t pending = 0;
    return LayInstances(sp, word, frame, n, kAllListLine, [&cursor, &pending, &activated] {
        if (CInstance* taken = NextLiveInRoom(cursor)) {
            cursor = taken->i_depthnext;
            return taken;
        }
        cursor = nullptr;
        while (!ActivatedNow(activated.At(pending))) ++pending;
        return activated.At(pending++);
    });
}

// The instances a with-statement over an object takes, gathered by stamping each: an instance met
// twice (which only a list changed mid-step brings) leaves the order to the seen list. Stamps of
// statements long gone may match by chance: that only sends the statement the seen list's way.
std::vector<CInstance*> s_gathered;
uint32_t s_withStamp = 0;

// Takes the instance in; false when this statement met it already.
bool Gather(CInstance* instance, uint32_t stamp) {
    if (instance->i_withstamp == stamp) return false;
    instance->i_withstamp = stamp;
    s_gathered.push_back(instance);
    return true;
}

// The object's live instances now (Instance_FirstOfObject), each visited in that order.
template <typename Visit>
void VisitInstancesOf(const CObjectType* object, Visit visit) {
    Instance_FirstOfObject(
        object, [&visit](CInstance* instance) { return instance != nullptr && instance->IsLive() && visit(instance); });
}

// The instances in the seen list's order, each met once, in s_gathered; false when one is met twice.
bool GatherOnce(const CObjectType* object) {
    s_gathered.clear();
    if (++s_withStamp == 0) s_withStamp = 1;
    const uint32_t stamp = s_withStamp;
    bool once = true;
    VisitInstancesOf(object, [&once, stamp](CInstance* instance) {
        once = Gather(instance, stamp);
        return !once;
    });
    return once;
}

// Counts the instance in (s_gathered, counting order) unless the seen list holds it already; either
// way it moves to the seen list's end.
void See(CInstance* instance) {
    if (!SeenTestAndAdd(instance)) s_gathered.push_back(instance);
}

// The object's instances (VisitInstancesOf); none of them is visited twice. When one is met twice,
// one or two instances still run in counting order (they take the chain form, as any two do),
// while a list of three or more is drained from the seen list, whose order the repeated instance
// changed.
uint8_t* WithObject(uint8_t* sp, uint32_t word, VMExecFrame* frame, const CObjectType* object) {
    size_t taken = 0;
    auto inCountingOrder = [&taken] { return s_gathered[taken++]; };
    if (GatherOnce(object))
        return LayInstances(sp, word, frame, static_cast<int32_t>(s_gathered.size()), kObjectListLine, inCountingOrder);
    s_gathered.clear();
    VisitInstancesOf(object, [](CInstance* instance) {
        See(instance);
        return false;
    });
    const auto n = static_cast<int32_t>(s_gathered.size());
    if (n > 2) return LayInstances(sp, word, frame, n, kObjectListLine, [] { return SeenTakeFirst(); });
    SeenClear();
    return LayInstances(sp, word, frame, n, kObjectListLine, inCountingOrder);
}

uint8_t* WithInstanceId(uint8_t* sp, uint32_t word, VMExecFrame* frame, int32_t id) {
    CInstance* instance = Instance_FindById(id);
    if (instance == nullptr || !instance->IsLive()) return JumpTo(BranchTarget(word, frame), PushWord(sp, kEndWord), frame);
    frame->self = instance;
    return PushWord(sp, kEndWord);
}

// The object form: an object value on top becomes the with-block of that one object.
uint8_t* WithObjectValue(uint8_t* sp, uint32_t word, VMExecFrame* frame) {
    if (!OnStack(sp, kValueBytes, frame)) return StackTooShort(sp, frame, "DoPushEnv");
    RValue value;
    std::memcpy(&value, sp, kValueBytes);
    if (value.Kind() != VALUE_OBJECT) {
        RValue_Release(&value);
        return Refuse(sp + kValueBytes, word, frame, "FOo");
    }
    sp = PushBase(sp + kValueBytes, frame);
    // A null value (a search that found nothing) names no instance: no body, as with noone.
    if (value.obj == nullptr) return JumpTo(BranchTarget(word, frame), PushWord(sp, kEndWord), frame);
    // An instance runs the body as with its id: not once it is destroyed or deactivated (a deleted
    // one is kept for references), nor while it waits in a persistent room the game has left (in
    // that room's list, out of the id table). The runtime's own stand-ins are in neither.
    if (const CInstance* instance = Variable_AsInstance(value.obj);
        instance != nullptr &&
        (!instance->IsLive() || (instance->i_list != nullptr && !Instance_IdTableHolds(instance))))
        return JumpTo(BranchTarget(word, frame), PushWord(sp, kEndWord), frame);
    frame->other = frame->self;
    frame->self = value.obj;
    return PushWord(sp, kEndWord);
}

// pushenv's work: the with-block laid and self and other set, or a refusal.
uint8_t* LayWithBlock(uint8_t* sp, uint32_t word, VMExecFrame* frame) {
    if (VM_PushEnvTakesObject(word)) return WithObjectValue(sp, word, frame);
    if (!OnStack(sp, kTargetBytes, frame)) return StackTooShort(sp, frame, "DoPushEnv");
    int32_t target;
    std::memcpy(&target, sp, kTargetBytes);
    sp += kTargetBytes;
    if (target == kTargetGlobal) return Refuse(sp, word, frame, "Cannot use global in with statement");
    if (target == kTargetLocal) return Refuse(sp, word, frame, "Cannot use local in with statement");

    ZVObjectBase* const self = frame->self;
    ZVObjectBase* const other = frame->other;
    sp = PushBase(sp, frame);
    switch (target) {
        case kTargetSelf:
        case kTargetDeclaredGlobal: frame->other = self; return PushWord(sp, kEndWord);
        case kTargetOther:
            frame->self = other;
            frame->other = self;
            return PushWord(sp, kEndWord);
        case kTargetNoone: return JumpTo(BranchTarget(word, frame), PushWord(sp, kEndWord), frame);
        case kTargetAll: frame->other = self; return WithAll(sp, word, frame);
        default: break;
    }
    if (target >= kTargetInstanceIdBase) {
        frame->other = self;
        return WithInstanceId(sp, word, frame, target);
    }
    if (target >= 0) {
        frame->other = self;
        const CObjectType* object = Object_Get(target);
        if (object == nullptr) return JumpTo(BranchTarget(word, frame), PushWord(sp, kEndWord), frame);
        return WithObject(sp, word, frame, object);
    }
    return JumpTo(BranchTarget(word, frame), PushWord(sp, kEndWord), frame);
}

}  // namespace

VM_HANDLER(DoPushEnv) {
    (void)operand;
    uint8_t* const top = LayWithBlock(sp, word, frame);
    // A block laid now (a refused target lays none) has its record innermost.
    if (!s_open.empty() && s_open.back().frame == frame && s_open.back().topFromEnd < 0)
        s_open.back().topFromEnd = FromEnd(frame, top);
    return top;
}

ZVObjectBase* VM_WithTakeNext(uint8_t** sp, const VMExecFrame* frame) {
    uint8_t* const at = *sp;
    const int64_t room = reinterpret_cast<const uint8_t*>(frame->callRecord) - at;
    if (room < kWordBytes || !BlockOnTop(frame, at)) return nullptr;
    const BlockWord top = ReadWord(at);
    if (top == kListMarker) {
        if (room < kListHeadBytes + kBaseBytes) return nullptr;
        auto* cursor = reinterpret_cast<BlockWord*>(ReadWord(at + kWordBytes)) - 1;
        if (*cursor == kEndWord) return nullptr;
        const BlockWord moved = reinterpret_cast<BlockWord>(cursor);
        std::memcpy(at + kWordBytes, &moved, kWordBytes);
        return AsObject(*cursor);
    }
    if (top == kEndWord) return nullptr;
    *sp = at + kWordBytes;
    s_open.back().topFromEnd = FromEnd(frame, *sp);
    return AsObject(top);
}

VM_HANDLER(DoPopEnv) {
    (void)operand;
    const bool leaving = VM_TypeByte(word) == kPopEnvLeaveTypes;
    if (!OnStack(sp, kWordBytes, frame)) return StackTooShort(sp, frame, "DoPopEnv");
    DropEnded(frame);
    if (!BlockOnTop(frame, sp)) {
        VM_Error(frame, "DoPopEnv :: Execution Engine type error");
        return sp;
    }
    if (!leaving) {
        if (ZVObjectBase* next = VM_WithTakeNext(&sp, frame)) {
            frame->self = next;
            return JumpTo(BranchTarget(word, frame), sp, frame);
        }
    }
    const BlockWord top = ReadWord(sp);
    if (top == kListMarker) {
        if (!OnStack(sp, kListHeadBytes + kBaseBytes, frame)) return StackTooShort(sp, frame, "DoPopEnv");
        auto* block = reinterpret_cast<BlockWord*>(ReadWord(sp + 2 * kWordBytes));
        MemoryManager::Free(block);
        if (!s_open.empty() && s_open.back().listBlock == block) s_open.back().listBlock = nullptr;
        return RestoreBase(sp + kListHeadBytes, frame);
    }
    if (leaving) {
        // Drop the instances not visited yet, then the 0 word.
        while (ReadWord(sp) != kEndWord) {
            sp += kWordBytes;
            if (!OnStack(sp, kWordBytes, frame)) return StackTooShort(sp, frame, "DoPopEnv");
        }
    }
    sp += kWordBytes;
    if (!OnStack(sp, kBaseBytes, frame)) return StackTooShort(sp, frame, "DoPopEnv");
    return RestoreBase(sp, frame);
}

void VM_WithUnwind(VMExecFrame* frame, const uint8_t* stackPosition) {
    if (frame == nullptr) return;
    DropEnded(frame);
    const int64_t keep = stackPosition != nullptr ? FromEnd(frame, stackPosition) : -1;
    int64_t outermost = -1;
    while (!s_open.empty() && s_open.back().frame == frame && s_open.back().baseFromEnd > keep) {
        MemoryManager::Free(s_open.back().listBlock);
        outermost = s_open.back().baseFromEnd;
        s_open.pop_back();
    }
    // A base outside the stack block can only be a record left by an ended frame that this one
    // replaced at the same address: nothing of it is read.
    if (outermost < kBaseBytes || outermost > frame->stackSize) return;
    const uint8_t* base = StackEnd(frame) - outermost;
    frame->other = AsObject(ReadWord(base));
    frame->self = AsObject(ReadWord(base + kWordBytes));
}

int32_t VM_WithOpenTotal = 0;

int32_t VM_WithOpenCount() { return static_cast<int32_t>(s_open.size()); }
