// Buffer sounds (ids from 100000), play queues (ids from 200000) with event 74, and recorders
// with event 73. Main thread only.
#pragma once
#include <cstdint>

struct CAudioVoice;

int32_t Audio_CreateBufferSound(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels);
// 1, or 0 when the id names no buffer sound.
int32_t Audio_FreeBufferSound(int32_t id);
// The buffers of every buffer sound, let go before the table is emptied: the buffer table outlives
// the run, and a buffer a sound held must not stay undeletable in the next game.
void Audio_ReleaseBufferSoundBuffers();
int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels);
// The queue voice's id, or -1.
int32_t Audio_QueueSound(int32_t queue, int32_t buffer, int32_t offset, int32_t length);
int32_t Audio_FreePlayQueue(int32_t queue);
// Unqueues the played pieces of the voice's source, frees their buffer sounds and, for a queue's
// voice, raises event 74 for each.
void Audio_ReclaimQueueBuffers(CAudioVoice* voice, int32_t queueId, bool shutdown);
// The tick's pass over the queues.
void Audio_QueuePass();

// Lists the capture devices afresh and answers how many there are. Info and recording name a
// device by its place in the last list: before the first count there is none.
int32_t Audio_GetRecorderCount();
// A new ds_map of the device, or -1.
int32_t Audio_GetRecorderInfo(int32_t device);
int32_t Audio_StartRecording(int32_t device);
int32_t Audio_StopRecording(int32_t recorder);
// The tick's pass: what each recorder captured becomes a buffer and event 73.
void Audio_RecordingPass();
// Stops and closes every recorder (end of the run).
void Audio_CloseRecorders();
