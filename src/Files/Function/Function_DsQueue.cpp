// The ds_queue_* built-ins.
#include "Files/Function/Function_DsFamily.h"
#include "Files/Support/DsQueue.h"

using namespace ds_family;

BUILTIN(F_DsQueueCreate) {
    (void)argc, (void)args;
    RValue_SetReal(result, DsQueue_Create());
}
BUILTIN(F_DsQueueDestroy) {
    (void)result, (void)argc;
    DestroyChecked(g_DsQueues, args);
}
BUILTIN(F_DsQueueClear) {
    (void)result, (void)argc;
    if (CDS_Queue* queue = Lookup(g_DsQueues, args, 0)) queue->Clear();
}
BUILTIN(F_DsQueueCopy) {
    (void)result, (void)argc;
    CDS_Queue* destination = Lookup(g_DsQueues, args, 0);
    if (destination == nullptr) return;
    if (CDS_Queue* source = Lookup(g_DsQueues, args, 1)) destination->Copy(source);
}
BUILTIN(F_DsQueueSize) {
    (void)argc;
    // With no such queue the result is left as the caller set it, so 0 is written only for a queue
    // that exists and is empty.
    if (CDS_Queue* queue = Lookup(g_DsQueues, args, 0)) RValue_SetReal(result, queue->Size());
}
BUILTIN(F_DsQueueEmpty) {
    (void)argc;
    if (CDS_Queue* queue = Lookup(g_DsQueues, args, 0)) RValue_SetReal(result, queue->IsEmpty() ? 1 : 0);
}
BUILTIN(F_DsQueueEnqueue) {
    (void)result;
    CDS_Queue* queue = LookupGiven(g_DsQueues, argc, args, 1);
    if (queue == nullptr) return;
    // Values go in from left to right, so the first one given is also the first to come out. With
    // only the queue index, argc is 1 and the loop does nothing.
    for (int32_t i = 1; i < argc; ++i) queue->Enqueue(&args[i]);
}
BUILTIN(F_DsQueueDequeue) {
    (void)argc;
    // Dequeue returns a pointer to an item that is no longer part of the queue, so it is copied
    // out at once, before another queue call can touch that storage.
    if (CDS_Queue* queue = Lookup(g_DsQueues, args, 0)) CopyOrUndefined(result, queue->Dequeue());
}
BUILTIN(F_DsQueueHead) {
    (void)argc;
    if (CDS_Queue* queue = Lookup(g_DsQueues, args, 0)) CopyOrUndefined(result, queue->Head());
}
BUILTIN(F_DsQueueTail) {
    (void)argc;
    if (CDS_Queue* queue = Lookup(g_DsQueues, args, 0)) CopyOrUndefined(result, queue->Tail());
}
BUILTIN(F_DsQueueWrite) {
    (void)argc;
    if (CDS_Queue* queue = Lookup(g_DsQueues, args, 0)) WriteResult(result, queue, "ds_queue_write");
}
BUILTIN(F_DsQueueRead) {
    (void)result;
    CDS_Queue* queue = Lookup(g_DsQueues, args, 0);
    if (queue == nullptr) return;
    const char* text = ReadText(args);
    // The queue is handed to the reader only if there is text; otherwise its items stay as they
    // are.
    if (text != nullptr) queue->ReadFromString(text, LegacyFlagInt(argc, args));
}
