// The ds_priority_* built-ins.
#include "Files/Function/Function_DsFamily.h"
#include "Files/Support/DsQueue.h"

using namespace ds_family;

BUILTIN(F_DsPriorityCreate) {
    (void)argc, (void)args;
    RValue_SetReal(result, CreateIn(g_DsPriorities));
}
BUILTIN(F_DsPriorityDestroy) {
    (void)result, (void)argc;
    // The raw arguments are handed over here, whereas lists and maps convert the index first and
    // use DestroyQuietly.
    DestroyChecked(g_DsPriorities, args);
}
BUILTIN(F_DsPriorityClear) {
    (void)result, (void)argc;
    if (CDS_Priority* queue = Lookup(g_DsPriorities, args, 0)) queue->Clear();
}
BUILTIN(F_DsPriorityCopy) {
    (void)result, (void)argc;
    CDS_Priority* destination = Lookup(g_DsPriorities, args, 0);
    if (destination == nullptr) return;
    if (CDS_Priority* source = Lookup(g_DsPriorities, args, 1)) destination->Copy(source);
}
BUILTIN(F_DsPrioritySize) {
    (void)argc;
    if (CDS_Priority* queue = Lookup(g_DsPriorities, args, 0)) RValue_SetReal(result, queue->Size());
}
BUILTIN(F_DsPriorityEmpty) {
    (void)argc;
    if (CDS_Priority* queue = Lookup(g_DsPriorities, args, 0)) RValue_SetReal(result, queue->IsEmpty() ? 1 : 0);
}
BUILTIN(F_DsPriorityAdd) {
    (void)result, (void)argc;
    // The value comes first and its priority second. F_DsPriorityChangePriority uses the same
    // order, and the lookups and deletions by value take just args[1].
    if (CDS_Priority* queue = Lookup(g_DsPriorities, args, 0)) queue->Add(&args[1], &args[2]);
}
BUILTIN(F_DsPriorityChangePriority) {
    (void)result, (void)argc;
    if (CDS_Priority* queue = Lookup(g_DsPriorities, args, 0)) queue->ChangePriority(&args[1], &args[2]);
}
BUILTIN(F_DsPriorityFindPriority) {
    (void)argc;
    // The queue hands back a pointer to the priority it holds, so the script is given a copy, or
    // undefined if there is none.
    if (CDS_Priority* queue = Lookup(g_DsPriorities, args, 0)) CopyOrUndefined(result, queue->FindPriority(&args[1]));
}
BUILTIN(F_DsPriorityDeleteValue) {
    (void)result, (void)argc;
    if (CDS_Priority* queue = Lookup(g_DsPriorities, args, 0)) queue->DeleteValue(&args[1]);
}
BUILTIN(F_DsPriorityDeleteMin) {
    (void)argc;
    // DeleteMin writes the result itself, as the item leaves the queue and a pointer to it could
    // not be relied on afterwards. F_DsPriorityFindMin can work with a pointer because its item
    // stays; the two built-ins for the maximum are split in the same way.
    if (CDS_Priority* queue = Lookup(g_DsPriorities, args, 0)) queue->DeleteMin(result);
}
BUILTIN(F_DsPriorityFindMin) {
    (void)argc;
    if (CDS_Priority* queue = Lookup(g_DsPriorities, args, 0)) CopyOrUndefined(result, queue->FindMin());
}
BUILTIN(F_DsPriorityDeleteMax) {
    (void)argc;
    if (CDS_Priority* queue = Lookup(g_DsPriorities, args, 0)) queue->DeleteMax(result);
}
BUILTIN(F_DsPriorityFindMax) {
    (void)argc;
    if (CDS_Priority* queue = Lookup(g_DsPriorities, args, 0)) CopyOrUndefined(result, queue->FindMax());
}
BUILTIN(F_DsPriorityWrite) {
    (void)argc;
    if (CDS_Priority* queue = Lookup(g_DsPriorities, args, 0)) WriteResult(result, queue, "ds_priority_write");
}
BUILTIN(F_DsPriorityRead) {
    (void)result;
    CDS_Priority* queue = Lookup(g_DsPriorities, args, 0);
    if (queue == nullptr) return;
    const char* text = ReadText(args);
    // The flag counts only when exactly three arguments were given. The count is tested first, so
    // args[2] is not read when it was not passed. The other readers get theirs from LegacyFlagInt
    // instead.
    if (text != nullptr) queue->ReadFromString(text, argc == 3 && ZVGetBool(args, 2));
}
