// The one object record of the script world: plain script objects, the interpreter's locals and
// arguments objects, the global object, and (through CInstanceBase) game instances.
#pragma once
#include <cstdint>

#include "Files/Variable/RValue.h"

class CVariableList;
struct CHashMap;

class CInstanceBase {
public:
    virtual ~CInstanceBase() = default;
    // The numbered variable of a slot, created on first use; never null.
    virtual RValue* GetVarRef(int32_t slot) = 0;
};

class ZVObjectBase : public CInstanceBase {
public:
    ZVObjectBase(int32_t slotCount, uint32_t defaultKind);
    ~ZVObjectBase() override;

    // A plain object, recycled or new; withSlots asks for a fixed slot array.
    static ZVObjectBase* Alloc(int32_t slotCount, uint32_t defaultKind, bool withSlots);
    static void Free(ZVObjectBase* object);
    static void FreePool();

    RValue* GetVarRef(int32_t slot) override;
    RValue* FindOrAddVar(int32_t slot);

    RValue* slots = nullptr;  // fixed value slots, indexed by variable slot (index - 100000)
    ZVObjectBase* poolNext = nullptr;
    ZVObjectBase* outerScope = nullptr;
    int32_t slotCount = 0;
    int32_t slotCapacity = 0;
    CVariableList* namedVars = nullptr;  // object mode only
    uint32_t textStamp = 0;
    uint32_t gcStamp = 0;
    int32_t gcIndex = -1;
    int32_t objectKind = 0;  // 0 plain, 1 instance, 2 accessor pair
    uint32_t defaultKind = VALUE_UNSET;
    CHashMap* varMap = nullptr;  // numbered variables created on first use
};

// The object that holds the game's global variables (null before the package is loaded).
extern ZVObjectBase* g_GlobalObject;
