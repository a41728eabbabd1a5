// The ds_stack_* built-ins and the C-side stack functions.
#include "Files/Function/Function_DsFamily.h"
#include "Files/Support/DsQueue.h"

using namespace ds_family;

BUILTIN(F_DsStackCreate) {
    (void)argc, (void)args;
    RValue_SetReal(result, DsStack_Create());
}
BUILTIN(F_DsStackDestroy) {
    (void)result, (void)argc;
    DestroyChecked(g_DsStacks, args);
}
BUILTIN(F_DsStackClear) {
    (void)result, (void)argc;
    if (CDS_Stack* stack = Lookup(g_DsStacks, args, 0)) stack->Clear();
}
BUILTIN(F_DsStackCopy) {
    (void)result, (void)argc;
    CDS_Stack* destination = Lookup(g_DsStacks, args, 0);
    if (destination == nullptr) return;
    if (CDS_Stack* source = Lookup(g_DsStacks, args, 1)) destination->Copy(source);
}
BUILTIN(F_DsStackSize) {
    (void)argc;
    if (CDS_Stack* stack = Lookup(g_DsStacks, args, 0)) RValue_SetReal(result, stack->Size());
}
BUILTIN(F_DsStackEmpty) {
    (void)argc;
    if (CDS_Stack* stack = Lookup(g_DsStacks, args, 0)) RValue_SetReal(result, stack->IsEmpty() ? 1 : 0);
}
BUILTIN(F_DsStackPush) {
    (void)result;
    CDS_Stack* stack = LookupGiven(g_DsStacks, argc, args, 2);
    if (stack == nullptr) return;
    // The last argument ends up on top: pushing 1, 2 and 3 in one call makes the next pop return
    // 3.
    for (int32_t i = 1; i < argc; ++i) stack->Push(&args[i]);
}
BUILTIN(F_DsStackPop) {
    (void)argc;
    // The popped item is copied to the script right away, since the pointer refers to something
    // the stack has already given up.
    if (CDS_Stack* stack = Lookup(g_DsStacks, args, 0)) CopyOrUndefined(result, stack->Pop());
}
BUILTIN(F_DsStackTop) {
    (void)argc;
    if (CDS_Stack* stack = Lookup(g_DsStacks, args, 0)) CopyOrUndefined(result, stack->Top());
}
BUILTIN(F_DsStackWrite) {
    (void)argc;
    if (CDS_Stack* stack = Lookup(g_DsStacks, args, 0)) WriteResult(result, stack, "ds_stack_write");
}
BUILTIN(F_DsStackRead) {
    (void)result;
    CDS_Stack* stack = Lookup(g_DsStacks, args, 0);
    if (stack == nullptr) return;
    const char* text = ReadText(args);
    if (text != nullptr) stack->ReadFromString(text, LegacyFlagInt(argc, args));
}


// Gives C++ callers the stack's own pointer, where the built-in makes a copy, so they should use
// it before touching the stack again. A bad index is reported and gives null.
RValue* DsStack_Pop(int32_t index) {
    CDS_Stack* stack = g_DsStacks.Get(index);
    if (stack == nullptr) {
        ErrorReport(kDsNoSuchIndex, false);
        return nullptr;
    }
    return stack->Pop();
}

// Here values[0] holds the stack index and the rest are the items, so n counts both: n of 4 pushes
// three items and leaves values[3] on top.
void DsStack_PushValues(int32_t n, RValue** values) {
    // The count is tested before values[0] is read. A call without any item to push therefore ends
    // in the same report as an unknown index.
    CDS_Stack* stack = n > 1 ? g_DsStacks.Get(ZVGetInt32(values[0], 0)) : nullptr;
    if (stack == nullptr) {
        ErrorReport(kDsNoSuchIndex, false);
        return;
    }
    for (int32_t i = 1; i < n; ++i) stack->Push(values[i]);
}
