// Ogg Vorbis sound data as the audio system decodes it from a package or an audio-group file:
// whole into one buffer (decompress-on-load sounds), its facts (length, rate, channels), and block
// by block as a streaming channel plays it, with a seek as audio_sound_set_track_position asks.
#include "FuzzSupport.h"
#include "Files/Sound/AudioOgg.h"
#include "Files/Sound/AudioRecords.h"

namespace {

// A stream that decodes to more blocks than this is cut: the work per input stays bounded. A
// looping channel never ends; a short stream rewinds several times a block, so two blocks show it.
constexpr int kMostBlocks = 64;
constexpr int kLoopedBlocks = 2;

void DecodeBlocks(COggWorker& worker, SOggChannel& channel, bool loop) {
    for (int block = 0; block < (loop ? kLoopedBlocks : kMostBlocks); ++block)
        if (OggChannel_Decode(worker, channel, loop) == 0) break;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(false);
    CAudioSound sound;
    sound.fileName = "fuzz.ogg";
    sound.compressed = true;
    sound.compressedData = data;
    sound.compressedLength = static_cast<int32_t>(size);
    DecompressOgg(&sound);
    Audio_ReadOggInfo(&sound);

    // One channel of a streaming thread, driven here as the thread would: the thread is never
    // started and no device is open, so only the decoder runs.
    static COggWorker worker;
    static auto* channel = new SOggChannel;
    channel->sound = &sound;
    if (OggChannel_Open(worker, *channel)) {
        DecodeBlocks(worker, *channel, false);
        OggDecoder_TimeSeek(channel->decoder, size % 1000);
        DecodeBlocks(worker, *channel, true);
    }
    OggChannel_CloseDecoder(*channel);
    channel->sound = nullptr;
    worker.TakeErrors();
    return 0;
}
