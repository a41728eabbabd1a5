#include "Files/IO/InputRecord.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "Files/Context/CommandLine.h"
#include "Files/IO/LoadSave.h"

namespace {

// One field of a frame: where it lives in the visible state, the size of one element and how
// many there are. The frame holds the fields in this order, packed, little-endian.
struct FrameField {
    size_t offset;
    size_t elementBytes;
    size_t count;
};

#define INPUT_FIELD(member)                                                                   \
    FrameField {                                                                              \
        offsetof(InputVisibleState, member),                                                  \
            sizeof(std::remove_all_extents_t<decltype(InputVisibleState::member)>),           \
            sizeof(InputVisibleState::member) /                                               \
                sizeof(std::remove_all_extents_t<decltype(InputVisibleState::member)>)        \
    }
constexpr FrameField kFrameFields[] = {
    INPUT_FIELD(lastChar),      INPUT_FIELD(keyboardString),  INPUT_FIELD(lastKey),
    INPUT_FIELD(currentKey),    INPUT_FIELD(keysDown),        INPUT_FIELD(keysReleased),
    INPUT_FIELD(keysPressed),   INPUT_FIELD(lastButton),      INPUT_FIELD(currentButton),
    INPUT_FIELD(buttonsDown),   INPUT_FIELD(buttonsReleased), INPUT_FIELD(buttonsPressed),
    INPUT_FIELD(wheelUp),       INPUT_FIELD(wheelDown),       INPUT_FIELD(cursorScreenX),
    INPUT_FIELD(cursorScreenY), INPUT_FIELD(mouseWindowX),    INPUT_FIELD(mouseWindowY),
};
#undef INPUT_FIELD

constexpr size_t FrameBytes() {
    size_t total = 0;
    for (const FrameField& field : kFrameFields) total += field.elementBytes * field.count;
    return total;
}
static_assert(FrameBytes() == kInputFrameBytes, "the frame layout is fixed by the recording files");

// Elements are stored as unsigned values of their size; the state's integers are read and written
// through their bytes so that the frame is little-endian whatever the host.
uint64_t ReadElement(const uint8_t* from, size_t bytes) {
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(from[i]) << (8 * i);
    return value;
}
void WriteElement(uint8_t* to, size_t bytes, uint64_t value) {
    for (size_t i = 0; i < bytes; ++i) to[i] = static_cast<uint8_t>(value >> (8 * i));
}
uint64_t LoadHost(const uint8_t* at, size_t bytes) {
    switch (bytes) {
        case 1: return *at;
        case 2: { uint16_t v; std::memcpy(&v, at, 2); return v; }
        default: { uint32_t v; std::memcpy(&v, at, 4); return v; }
    }
}
void StoreHost(uint8_t* at, size_t bytes, uint64_t value) {
    switch (bytes) {
        case 1: *at = static_cast<uint8_t>(value); break;
        case 2: { const auto v = static_cast<uint16_t>(value); std::memcpy(at, &v, 2); break; }
        default: { const auto v = static_cast<uint32_t>(value); std::memcpy(at, &v, 4); break; }
    }
}

// Whether a file holds frames this runner wrote: every byte of the switch fields (keys, buttons,
// wheel: the one-byte elements) is 0 or 1 in each frame, the last one cut short included. Other
// bytes would play back as presses nobody made. The file is read from the start and rewound.
bool LooksRecorded(FILE* file) {
    uint8_t frame[kInputFrameBytes];
    size_t got;
    bool recorded = true;
    while (recorded && (got = std::fread(frame, 1, sizeof frame, file)) > 0) {
        size_t at = 0;
        for (const FrameField& field : kFrameFields)
            for (size_t i = 0; i < field.count && at < got; ++i, at += field.elementBytes)
                if (field.elementBytes == 1 && frame[at] > 1) recorded = false;
    }
    std::rewind(file);
    return recorded;
}

FILE* s_file = nullptr;
bool s_playback = false;
bool s_recording = false;

}  // namespace

void InputRecord_Encode(const InputVisibleState& state, uint8_t* frame) {
    const auto* base = reinterpret_cast<const uint8_t*>(&state);
    for (const FrameField& field : kFrameFields)
        for (size_t i = 0; i < field.count; ++i, frame += field.elementBytes)
            WriteElement(frame, field.elementBytes, LoadHost(base + field.offset + i * field.elementBytes, field.elementBytes));
}

void InputRecord_Decode(const uint8_t* frame, size_t bytes, InputVisibleState& state) {
    auto* base = reinterpret_cast<uint8_t*>(&state);
    size_t at = 0;
    for (const FrameField& field : kFrameFields)
        for (size_t i = 0; i < field.count; ++i, at += field.elementBytes) {
            if (at + field.elementBytes > bytes) return;
            StoreHost(base + field.offset + i * field.elementBytes, field.elementBytes,
                      ReadElement(frame + at, field.elementBytes));
        }
}

void IO_OpenRecordFile() {
    IO_CloseRecordFile();
    // Playing back and recording at once would record the playback: playback wins.
    if (g_CommandLine.playback) g_CommandLine.record = false;
    const bool wanted = g_CommandLine.playback || g_CommandLine.record;
    if (!wanted || g_CommandLine.recordFile.empty()) return;
    const char* file = g_CommandLine.recordFile.c_str();
    const char* option = g_CommandLine.playback ? "-playback" : "-record";
    s_file = LoadSave_FOpenUtf8(file, g_CommandLine.playback ? "rb" : "w+b");
    // The game goes on without the file either way; the line says why its input is not played or kept.
    if (s_file == nullptr) {
        std::fprintf(stderr, "%s: cannot open the input recording of %s: %s\n", file, option, std::strerror(errno));
        return;
    }
    if (g_CommandLine.playback && !LooksRecorded(s_file)) {
        std::fprintf(stderr, "%s: not an input recording made with -record: the game runs without -playback\n", file);
        IO_CloseRecordFile();
        return;
    }
    std::setvbuf(s_file, nullptr, _IONBF, 0);
    s_playback = g_CommandLine.playback;
    s_recording = !s_playback;
}

void IO_CloseRecordFile() {
    if (s_file != nullptr) std::fclose(s_file);
    s_file = nullptr;
    s_playback = s_recording = false;
}

bool IO_IsPlayingBack() { return s_playback; }
bool IO_IsRecording() { return s_recording; }

void IO_WriteRecordFrame() {
    if (s_file == nullptr || !s_recording) return;
    uint8_t frame[kInputFrameBytes];
    InputRecord_Encode(IO_Visible(), frame);
    std::fwrite(frame, 1, sizeof frame, s_file);
    std::fflush(s_file);
}

void IO_ReadPlaybackFrame() {
    if (s_file == nullptr || !s_playback) return;
    uint8_t frame[kInputFrameBytes];
    const size_t got = std::fread(frame, 1, sizeof frame, s_file);
    InputRecord_Decode(frame, got, IO_Visible());
}
