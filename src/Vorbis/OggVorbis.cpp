#include "Vorbis/OggVorbis.h"

#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

struct OggDecoder {
    OggVorbis_File file;
};

namespace {

// The four callbacks over an OggMemorySource. A seek past the end stops at the end and fails.
size_t MemoryRead(void* out, size_t size, size_t count, void* data) {
    auto* source = static_cast<OggMemorySource*>(data);
    if (size == 0) return 0;
    const int64_t left = std::max<int64_t>(source->length - source->position, 0);
    const int64_t want = std::min<int64_t>(static_cast<int64_t>(size * count), left);
    if (want > 0) std::memcpy(out, source->data + source->position, static_cast<size_t>(want));
    source->position += want;
    return static_cast<size_t>(want) / size;
}

int MemorySeek(void* data, ogg_int64_t offset, int whence) {
    auto* source = static_cast<OggMemorySource*>(data);
    int64_t at = 0;
    switch (whence) {
    case SEEK_SET: at = offset; break;
    case SEEK_CUR: at = source->position + offset; break;
    case SEEK_END: at = source->length - offset; break;
    default: return -1;
    }
    if (at < 0) at = 0;
    if (at > source->length) {
        source->position = source->length;
        return -1;
    }
    source->position = at;
    return 0;
}

int MemoryClose(void*) { return 0; }
long MemoryTell(void* data) { return static_cast<long>(static_cast<OggMemorySource*>(data)->position); }

// Opening a chained stream (several logical streams joined) leaves the decoder at the start of its
// second link, so reading from there skips the first; a raw seek to 0 puts it at the very start,
// as it leaves a single stream already.
int StartAtFirstLink(OggVorbis_File* file) {
    if (ov_seekable(file) == 0 || ov_streams(file) <= 1) return 0;
    return ov_raw_seek(file, 0);
}

}  // namespace

int32_t OggDecoder_OpenMemory(OggMemorySource* source, OggDecoder** out) {
    *out = nullptr;
    auto* decoder = new (std::nothrow) OggDecoder{};
    if (decoder == nullptr) return OV_EFAULT;
    source->position = 0;
    const ov_callbacks callbacks{MemoryRead, MemorySeek, MemoryClose, MemoryTell};
    int result = ov_open_callbacks(source, &decoder->file, nullptr, 0, callbacks);
    if (result != 0) {
        delete decoder;  // a failed open has already cleared the decoder's state
        return result;
    }
    if ((result = StartAtFirstLink(&decoder->file)) != 0) {
        OggDecoder_Close(decoder);
        return result;
    }
    *out = decoder;
    return 0;
}

int32_t OggDecoder_OpenFile(const char* path, OggDecoder** out) {
    *out = nullptr;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return kOggFileNotOpened;
    auto* decoder = new (std::nothrow) OggDecoder{};
    if (decoder == nullptr) {
        std::fclose(file);
        return OV_EFAULT;
    }
    int result = ov_open(file, &decoder->file, nullptr, 0);
    if (result != 0) {
        // On failure the decoder does not take the file.
        std::fclose(file);
        delete decoder;
        return result;
    }
    if ((result = StartAtFirstLink(&decoder->file)) != 0) {
        OggDecoder_Close(decoder);  // it closes the file it took
        return result;
    }
    *out = decoder;
    return 0;
}

void OggDecoder_Close(OggDecoder* decoder) {
    if (decoder == nullptr) return;
    ov_clear(&decoder->file);
    delete decoder;
}

int32_t OggDecoder_Channels(OggDecoder* decoder) {
    const vorbis_info* info = ov_info(&decoder->file, -1);
    return info != nullptr ? info->channels : 0;
}

int32_t OggDecoder_Rate(OggDecoder* decoder) {
    const vorbis_info* info = ov_info(&decoder->file, -1);
    return info != nullptr ? static_cast<int32_t>(info->rate) : 0;
}

int64_t OggDecoder_PcmTotal(OggDecoder* decoder) { return ov_pcm_total(&decoder->file, -1); }

int64_t OggDecoder_Read(OggDecoder* decoder, void* out, int32_t bytes) {
    int section = 0;
    return ov_read(&decoder->file, static_cast<char*>(out), bytes, &section);
}

int32_t OggDecoder_RawSeek(OggDecoder* decoder, int64_t position) { return ov_raw_seek(&decoder->file, position); }
int32_t OggDecoder_TimeSeek(OggDecoder* decoder, int64_t milliseconds) {
    return ov_time_seek(&decoder->file, milliseconds);
}
int32_t OggDecoder_PcmSeek(OggDecoder* decoder, int64_t frame) { return ov_pcm_seek(&decoder->file, frame); }
int64_t OggDecoder_PcmTell(OggDecoder* decoder) { return ov_pcm_tell(&decoder->file); }
