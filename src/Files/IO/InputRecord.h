// Input recording and playback: the visible keyboard and mouse state of every frame step as one
// fixed-size frame of a headerless file ("-record" writes it, "-playback" replays it).
#pragma once
#include <cstddef>
#include <cstdint>

#include "Files/IO/InputState.h"

constexpr size_t kInputFrameBytes = 3034;

// Opens the file the command line names (a file still open is closed first). Playback wins over
// recording when both are asked for. A file that cannot be opened, or a playback file that is no
// recording (a switch byte other than 0 or 1), leaves both off, with one line on standard error.
void IO_OpenRecordFile();
void IO_CloseRecordFile();
bool IO_IsPlayingBack();
bool IO_IsRecording();

// Appends the visible state as one frame and flushes.
void IO_WriteRecordFrame();
// Reads the next frame into the visible state; at the end of the file nothing changes.
void IO_ReadPlaybackFrame();

// The frame layout, little-endian. Decoding fills only the fields (element by element) that the
// first `bytes` bytes cover, as a frame cut short at the end of a file does.
void InputRecord_Encode(const InputVisibleState& state, uint8_t* frame);
void InputRecord_Decode(const uint8_t* frame, size_t bytes, InputVisibleState& state);
