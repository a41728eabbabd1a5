#include "Files/Code/Code_Variable.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Files/Code/VM_Variable.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Variable/BuiltinVariables.h"

namespace {

constexpr const char kUnknownVariable[] = "<unknown variable>";
constexpr int32_t kNameTableGrowStep = 8;

// Each name lives in its own heap string, so the pointers handed out stay put while the table grows.
using OwnedName = std::unique_ptr<std::string>;

// A slot table: positions below count are used unless empty; capacity is the sized length.
struct NameTable {
    std::vector<OwnedName> names;  // size() is the capacity
    int32_t count = 0;
    // The slots Add gave out, in the order it gave them: names a script made while the game ran,
    // which another process of the package may not have made, or made at other slots.
    std::vector<int32_t> madeAtRunTime;
    // Every position below this one holds a name: Add looks for an empty one from here.
    int32_t filledBelow = 0;

    int32_t Capacity() const { return static_cast<int32_t>(names.size()); }

    void SetCapacity(int32_t capacity) {
        VM_ForgetMemberSites();
        if (capacity <= 0) {
            names.clear();
            names.shrink_to_fit();
            count = 0;
            madeAtRunTime.clear();
            filledBelow = 0;
            return;
        }
        names.resize(static_cast<size_t>(capacity));
        if (count > capacity) count = capacity;
        std::erase_if(madeAtRunTime, [capacity](int32_t slot) { return slot >= capacity; });
    }

    void Store(int32_t slot, const char* name) {
        if (filledBelow > count) filledBelow = count;  // the table shrank
        if (slot >= Capacity()) SetCapacity(slot + 1);
        names[static_cast<size_t>(slot)] = std::make_unique<std::string>(name);
        if (count < slot + 1) count = slot + 1;
        VM_ForgetMemberSites();  // a slot named anew
    }

    int32_t Find(const char* name) const {
        const int32_t limit = count < Capacity() ? count : Capacity();
        for (int32_t i = 0; i < limit; ++i) {
            const OwnedName& n = names[static_cast<size_t>(i)];
            if (n && *n == name) return i;
        }
        return -1;
    }

    // First empty position below count, else a new one at count (growing by the step).
    int32_t Add(const char* name) {
        for (int32_t i = filledBelow; i < count && i < Capacity(); ++i, filledBelow = i) {
            if (!names[static_cast<size_t>(i)]) {
                Store(i, name);
                madeAtRunTime.push_back(i);
                return i;
            }
        }
        if (count >= Capacity()) SetCapacity(Capacity() + kNameTableGrowStep);
        Store(count, name);
        madeAtRunTime.push_back(count - 1);
        return count - 1;
    }

    const char* NameAt(int32_t slot) const {
        if (slot < 0 || slot >= count || slot >= Capacity()) return nullptr;
        const OwnedName& n = names[static_cast<size_t>(slot)];
        return n ? n->c_str() : nullptr;
    }
};

// The local-variable names of every code entry, in one text block: each entry's code name and
// then its locals, NUL-terminated, so a package of many entries costs a few allocations, not two
// per entry.
struct LocalTables {
    struct Entry {
        uint32_t codeName;  // offset in text
        uint32_t first;     // index in names of the entry's first local
        uint32_t count;
    };
    std::string text;
    std::vector<uint32_t> names;  // offsets in text
    std::vector<Entry> entries;

    void clear() {
        text.clear();
        names.clear();
        entries.clear();
    }
    uint32_t Add(const char* name, size_t length) {
        const auto at = static_cast<uint32_t>(text.size());
        text.append(name, length).push_back('\0');
        return at;
    }
    const char* At(uint32_t offset) const { return text.c_str() + offset; }
};

std::vector<OwnedName> s_userNames;  // old layout
NameTable s_globals;                 // new layout
NameTable s_instances;
int32_t s_declaredGlobals = 0;    // one past the highest global slot the package registered
int32_t s_declaredInstances = 0;  // one past the highest instance slot the package registered
int32_t s_declaredUserNames = 0;  // the old layout's list as its variable chunk left it

// The new layout's tables leave the old layout's list empty, and the old layout names nothing in
// the tables.
bool OldLayoutNames() { return !s_userNames.empty(); }
int32_t UserNameCount() { return static_cast<int32_t>(s_userNames.size()); }
LocalTables s_codeLocals;

const LocalTables::Entry* FindCodeLocals(const char* codeName) {
    if (codeName == nullptr) return nullptr;
    for (const LocalTables::Entry& entry : s_codeLocals.entries)
        if (std::strcmp(s_codeLocals.At(entry.codeName), codeName) == 0) return &entry;
    return nullptr;
}

const char* OrUnknown(const char* name) { return name != nullptr ? name : kUnknownVariable; }

NameTable& TableFor(bool onGlobalObject) {
    return onGlobalObject && !g_GameHeader.objectMode ? s_globals : s_instances;
}

// A new name at the end of the old layout's list; its position there.
int32_t AddUserName(const std::string& name) {
    s_userNames.push_back(std::make_unique<std::string>(name));
    VM_ForgetMemberSites();
    return UserNameCount() - 1;
}

}  // namespace

int32_t Code_Variable_FindUser(const char* name) {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < s_userNames.size(); ++i)
        if (*s_userNames[i] == name) return static_cast<int32_t>(i) + kVariableUserBase;
    return -1;
}

int32_t Code_Variable_FindOrAdd(const char* name) {
    if (name == nullptr) return -1;
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return builtin;
    const int32_t user = Code_Variable_FindUser(name);
    if (user >= 0) return user;
    return AddUserName(name) + kVariableUserBase;
}

void Code_Variable_SetCounts(int32_t globalCount, int32_t instanceCount, int32_t) {
    s_globals.SetCapacity(globalCount);
    s_instances.SetCapacity(instanceCount);
}

int32_t Code_Variable_Register(const char* name, int32_t kind, int32_t slot) {
    if (name == nullptr) return -1;
    if (kind == kVariableKindBuiltin) return Variable_BuiltIn_Find(name);
    if (slot < 0) return -1;
    if (kind == kVariableKindGlobal) {
        s_globals.Store(slot, name);
        s_declaredGlobals = std::max(s_declaredGlobals, slot + 1);
    }
    if (kind == kVariableKindSelf) {
        s_instances.Store(slot, name);
        s_declaredInstances = std::max(s_declaredInstances, slot + 1);
    }
    return slot + kVariableUserBase;
}

bool Code_Variable_LoadLocals(const uint8_t* tail, uint32_t length, const uint8_t* base, uint32_t size) {
    s_codeLocals.clear();
    ChunkReader reader(tail, length);
    const uint32_t count = reader.U32(0);
    uint64_t at = 4;
    LocalTables table;
    // Each entry takes at least 8 bytes of the tail, so this bounds what the count can reserve.
    table.entries.reserve(std::min<uint64_t>(count, length / 8));
    const auto add = [&](uint32_t offset, uint32_t* into) {
        const char* name = nullptr;
        size_t nameLength = 0;
        if (!Package_FindString(base, size, offset, &name, &nameLength)) return false;
        *into = table.Add(name, nameLength);
        return true;
    };
    for (uint32_t i = 0; i < count && reader.ok; ++i) {
        const uint32_t n = reader.U32(at);
        const uint32_t nameOffset = reader.U32(at + 4);
        at += 8;
        // Every local takes 8 bytes of the tail: a count that does not fit is refused before any
        // allocation follows it.
        if (!reader.ok || !reader.Has(at, uint64_t(n) * 8)) return false;
        LocalTables::Entry entry{0, static_cast<uint32_t>(table.names.size()), n};
        if (!add(nameOffset, &entry.codeName)) return false;
        for (uint32_t k = 0; k < n; ++k, at += 8) {
            uint32_t name = 0;
            if (!add(reader.U32(at + 4), &name)) return false;
            table.names.push_back(name);
        }
        table.entries.push_back(entry);
    }
    if (!reader.ok) return false;
    s_codeLocals = std::move(table);
    return true;
}

int32_t Code_Variable_FindGlobal(const char* name) { return name ? s_globals.Find(name) : -1; }
int32_t Code_Variable_FindInstance(const char* name) { return name ? s_instances.Find(name) : -1; }

int32_t Code_Variable_Find(bool onGlobalObject, const char* name) {
    return name ? TableFor(onGlobalObject).Find(name) : -1;
}

int32_t Code_Variable_GetSlot(bool onGlobalObject, const char* name) {
    if (name == nullptr) return -1;
    NameTable& table = TableFor(onGlobalObject);
    const int32_t slot = table.Find(name);
    return slot >= 0 ? slot : table.Add(name);
}

// An instance slot is answered as a variable index (slot + 100000), like a global one: a bare
// slot would read as a built-in variable.
int32_t Code_Variable_FindAny(const char* name) {
    if (name == nullptr) return -1;
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return builtin;
    const int32_t instance = s_instances.Find(name);
    if (instance >= 0) return instance + kVariableUserBase;
    const int32_t global = s_globals.Find(name);
    if (global >= 0) return global + kVariableUserBase;
    return -1;
}

const char* Code_Variable_GetName(const char* codeName, int32_t kind, int32_t index) {
    if (index < kVariableUserBase) return Variable_BuiltIn_GetName(index);
    const int32_t slot = index - kVariableUserBase;
    if (!g_GameHeader.newBytecode) {
        if (static_cast<size_t>(slot) >= s_userNames.size()) return kUnknownVariable;
        return s_userNames[static_cast<size_t>(slot)]->c_str();
    }
    switch (kind) {
        case kVariableKindGlobal:
            return OrUnknown(s_globals.NameAt(slot));
        case kVariableKindLocal:
        case kVariableKindLexical:
            return OrUnknown(Code_Variable_GetLocalName(codeName, slot));
        case kVariableKindSelf:
        case kVariableKindMember:
        case kVariableKindScope:
            return OrUnknown(s_instances.NameAt(slot));
        default:
            return kind > kVariableUserBase ? OrUnknown(s_instances.NameAt(slot)) : kUnknownVariable;
    }
}

const char* Code_Variable_SlotName(bool global, int32_t slot) {
    if (slot < 0) return nullptr;
    if (!g_GameHeader.newBytecode)
        return static_cast<size_t>(slot) < s_userNames.size() ? s_userNames[static_cast<size_t>(slot)]->c_str() : nullptr;
    return global ? s_globals.NameAt(slot) : s_instances.NameAt(slot);
}

int32_t Code_Variable_GlobalCount() { return OldLayoutNames() ? UserNameCount() : s_globals.count; }
int32_t Code_Variable_InstanceCount() { return OldLayoutNames() ? UserNameCount() : s_instances.count; }
int32_t Code_Variable_DeclaredInstanceCount() {
    if (OldLayoutNames()) return std::min(s_declaredUserNames, UserNameCount());
    return std::min(s_declaredInstances, s_instances.count);
}
int32_t Code_Variable_DeclaredGlobalCount() {
    if (OldLayoutNames()) return std::min(s_declaredUserNames, UserNameCount());
    return std::min(s_declaredGlobals, s_globals.count);
}
void Code_Variable_DeclareUserNames() { s_declaredUserNames = UserNameCount(); }

// --- Names made at run time ----------------------------------------------------------------------

namespace {

// The table a name table's number stands for: the new layout's global or instance table; the old
// layout keeps one list, which is table 0.
bool OldLayoutTable(int32_t table) { return !g_GameHeader.newBytecode && table == kVariableTableGlobals; }
NameTable* NewLayoutTable(int32_t table) {
    if (table == kVariableTableGlobals) return &s_globals;
    if (table == kVariableTableInstances) return &s_instances;
    return nullptr;
}

}  // namespace

int32_t Code_Variable_TableOf(bool onGlobalObject) {
    if (!g_GameHeader.newBytecode) return kVariableTableGlobals;
    return &TableFor(onGlobalObject) == &s_globals ? kVariableTableGlobals : kVariableTableInstances;
}

std::vector<std::pair<int32_t, const char*>> Code_Variable_RunTimeNames(int32_t table) {
    std::vector<std::pair<int32_t, const char*>> made;
    if (OldLayoutTable(table)) {
        for (int32_t at = s_declaredUserNames; at < UserNameCount(); ++at)
            made.emplace_back(at, s_userNames[static_cast<size_t>(at)]->c_str());
        return made;
    }
    if (!g_GameHeader.newBytecode) return made;
    if (const NameTable* names = NewLayoutTable(table))
        for (int32_t slot : names->madeAtRunTime)
            if (const char* name = names->NameAt(slot)) made.emplace_back(slot, name);
    return made;
}

std::vector<int32_t> Code_Variable_SlotsOfNames(int32_t table, const std::vector<std::string>& names) {
    std::vector<int32_t> slots(names.size(), -1);
    const bool old = OldLayoutTable(table);
    NameTable* const tableNames = g_GameHeader.newBytecode ? NewLayoutTable(table) : nullptr;
    if (!old && tableNames == nullptr) return slots;
    // The table's names by text, once: a saved game may list many names (a game that makes them
    // in a loop), and each lookup in the table would walk it.
    std::unordered_map<std::string_view, int32_t> index;
    const int32_t known = old ? UserNameCount() : std::min(tableNames->count, tableNames->Capacity());
    for (int32_t at = known - 1; at >= 0; --at) {  // the first slot of a name wins, as Find's
        const OwnedName& n = old ? s_userNames[static_cast<size_t>(at)] : tableNames->names[static_cast<size_t>(at)];
        if (n) index[*n] = at;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (Variable_BuiltIn_Find(name.c_str()) >= 0) continue;
        if (const auto found = index.find(name); found != index.end()) {
            slots[i] = found->second;
            continue;
        }
        int32_t slot = -1;
        if (old) {
            slot = AddUserName(name);
            index.emplace(*s_userNames.back(), slot);
        } else {
            slot = tableNames->Add(name.c_str());
            if (const char* stored = tableNames->NameAt(slot)) index.emplace(stored, slot);
        }
        slots[i] = slot;
    }
    return slots;
}
int32_t Code_Variable_GlobalCapacity() { return s_globals.Capacity(); }
int32_t Code_Variable_InstanceCapacity() { return s_instances.Capacity(); }
int32_t Code_Variable_UserCount() { return static_cast<int32_t>(s_userNames.size()); }

const char* Code_Variable_GetLocalName(const char* codeName, int32_t slot) {
    const LocalTables::Entry* entry = FindCodeLocals(codeName);
    if (entry == nullptr || slot < 0 || static_cast<uint32_t>(slot) >= entry->count) return nullptr;
    return s_codeLocals.At(s_codeLocals.names[entry->first + static_cast<uint32_t>(slot)]);
}

int32_t Code_Variable_LocalTableCount() { return static_cast<int32_t>(s_codeLocals.entries.size()); }

const char* Code_Variable_LocalTableName(int32_t table) {
    if (table < 0 || table >= Code_Variable_LocalTableCount()) return nullptr;
    return s_codeLocals.At(s_codeLocals.entries[static_cast<size_t>(table)].codeName);
}

int32_t Code_Variable_LocalCount(const char* codeName) {
    const LocalTables::Entry* entry = FindCodeLocals(codeName);
    return entry ? static_cast<int32_t>(entry->count) : 0;
}

void Code_Variable_Free() {
    VM_ForgetMemberSites();
    s_userNames.clear();
    s_globals.SetCapacity(0);
    s_instances.SetCapacity(0);
    s_declaredGlobals = 0;
    s_declaredInstances = 0;
    s_declaredUserNames = 0;
    s_codeLocals.clear();
}
