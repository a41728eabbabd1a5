// The Ogg Vorbis door: the one place that calls the integer decoder (Tremor) and its vorbisfile
// interface. A decoder reads either a file or a block of memory that the caller keeps alive;
// samples come out as signed 16-bit little-endian, channels interleaved. Times are milliseconds.
// Every call is made by one thread at a time per decoder; decoders share nothing.
//
// Tremor's vorbisfile interface over files and over memory. The library is linked before every
// other, since Tremor shares its names with libvorbis, which system libraries load.
#pragma once
#include <cstdint>

struct OggDecoder;

// The read position of a decoder over memory; the bytes stay the caller's.
struct OggMemorySource {
    const uint8_t* data = nullptr;
    int64_t length = 0;
    int64_t position = 0;
};

// What OggDecoder_OpenFile gives when the file itself does not open (decoder codes are negative).
constexpr int32_t kOggFileNotOpened = 1;

// 0 with *out set, or the decoder's negative error code (nothing to close).
int32_t OggDecoder_OpenMemory(OggMemorySource* source, OggDecoder** out);
// 0 with *out set, kOggFileNotOpened, or the decoder's negative error code.
int32_t OggDecoder_OpenFile(const char* path, OggDecoder** out);
// Closes the decoder (and its file); null is ignored.
void OggDecoder_Close(OggDecoder* decoder);

int32_t OggDecoder_Channels(OggDecoder* decoder);
int32_t OggDecoder_Rate(OggDecoder* decoder);
// Sample frames of the whole stream; negative when the stream cannot tell (not seekable).
int64_t OggDecoder_PcmTotal(OggDecoder* decoder);
// Up to bytes of samples into out: the count given, 0 at the end, negative on a decode error.
int64_t OggDecoder_Read(OggDecoder* decoder, void* out, int32_t bytes);
// 0 on success, else the decoder's error code.
int32_t OggDecoder_RawSeek(OggDecoder* decoder, int64_t position);
int32_t OggDecoder_TimeSeek(OggDecoder* decoder, int64_t milliseconds);
int32_t OggDecoder_PcmSeek(OggDecoder* decoder, int64_t frame);
int64_t OggDecoder_PcmTell(OggDecoder* decoder);
