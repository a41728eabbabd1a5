/*
 * Turns sound descriptions into bytes: PCM tone images, the SOND, AUDO and AGRP chunks, and whole
 * audio-group files. The chunk writers work in two passes, first a count and one offset word per
 * record, then the records themselves, each bound to the label that its offset word names. An
 * absent sound or wave keeps its place in the table but gets a default label and no body. The
 * group file is built without a PackageWriter, so its offsets are worked out by arithmetic before
 * the entries are written.
 */
#include "packwriter/PackageAudio.h"

#include <cmath>
#include <cstring>

namespace packwriter {

namespace {

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void PutTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(tag[i]));
}

// An override changes the length word alone; the bytes that follow it stay those of the entry.
uint32_t EntryLength(const WaveEntry& w) { return w.length.value_or(uint32_t(w.bytes.size())); }

}  // namespace

std::vector<uint8_t> MakeToneWav(double frequency, double seconds, uint32_t rate, uint16_t channels, uint16_t bits) {
    const uint32_t frames = uint32_t(std::llround(seconds * rate));
    const uint16_t blockAlign = uint16_t(channels * (bits / 8));
    const uint32_t dataBytes = frames * blockAlign;
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    // 36 counts what follows this word besides the samples: 4 for WAVE, 24 for the fmt chunk and 8
    // for the data header.
    Put32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, channels);
    Put32(out, rate);
    Put32(out, rate * blockAlign);
    Put16(out, blockAlign);
    Put16(out, bits);
    PutTag(out, "data");
    Put32(out, dataBytes);
    const double pi = 3.14159265358979323846;
    for (uint32_t i = 0; i < frames; ++i) {
        const double s = 0.5 * std::sin(2.0 * pi * frequency * i / rate);
        for (uint16_t c = 0; c < channels; ++c) {
            // 8-bit PCM is unsigned around 128 and 16-bit is signed around 0. With s within half
            // of full scale the 8-bit values run from 65 to 192.
            if (bits == 8) out.push_back(uint8_t(std::lround(128.0 + s * 127.0)));
            else Put16(out, uint16_t(int16_t(std::lround(s * 32767.0))));
        }
    }
    return out;
}

void WriteSounds(PackageWriter& pw, const std::vector<SoundRecord>& sounds) {
    ChunkBody& b = pw.AddChunk("SOND");
    std::vector<Label> records;
    b.U32(uint32_t(sounds.size()));
    for (const SoundRecord& s : sounds) {
        records.push_back(s.present ? pw.NewLabel() : Label{});
        b.Abs32(records.back());
    }
    for (size_t i = 0; i < sounds.size(); ++i) {
        const SoundRecord& s = sounds[i];
        if (!s.present) continue;
        b.Bind(records[i]);
        b.Str32(s.name);
        b.S32(s.kind);
        b.Str32(s.extension);
        b.Str32(s.fileName.empty() ? s.name + s.extension : s.fileName);
        b.S32(s.effects);
        b.F32(s.volume);
        b.F32(s.pan);
        b.S32(s.group);
        b.S32(s.audoIndex);
    }
}

void WriteWaves(PackageWriter& pw, const std::vector<WaveEntry>& waves) {
    ChunkBody& b = pw.AddChunk("AUDO");
    std::vector<Label> entries;
    b.U32(uint32_t(waves.size()));
    for (const WaveEntry& w : waves) {
        entries.push_back(w.present ? pw.NewLabel() : Label{});
        b.Abs32(entries.back());
    }
    for (size_t i = 0; i < waves.size(); ++i) {
        if (!waves[i].present) continue;
        // Aligning must come before Bind, or the offset would name the padding.
        b.Align(4);
        b.Bind(entries[i]);
        b.U32(EntryLength(waves[i]));
        b.Bytes(waves[i].bytes);
    }
}

void WriteAudioGroups(PackageWriter& pw, const std::vector<std::string>& names) {
    ChunkBody& b = pw.AddChunk("AGRP");
    std::vector<Label> records;
    b.U32(uint32_t(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        records.push_back(pw.NewLabel());
        b.Abs32(records.back());
    }
    for (size_t i = 0; i < names.size(); ++i) {
        b.Bind(records[i]);
        b.Str32(names[i]);
    }
}

std::vector<uint8_t> BuildAudioGroupFile(const std::vector<WaveEntry>& waves, std::optional<uint32_t> audoLength) {
    std::vector<uint8_t> body;
    constexpr uint32_t kHeader = 16;
    const uint32_t listBytes = 4 + 4 * uint32_t(waves.size());
    std::vector<uint32_t> offsets;
    uint32_t at = kHeader + listBytes;
    for (const WaveEntry& w : waves) {
        // With two entries of 5 and 3 bytes the list takes 12 bytes, so the first entry is at 28
        // and, padded to 8 bytes after its length word, puts the second at 40.
        offsets.push_back(w.present ? at : 0);
        if (w.present) at += 4 + uint32_t((w.bytes.size() + 3) & ~size_t(3));
    }
    Put32(body, uint32_t(waves.size()));
    for (uint32_t o : offsets) Put32(body, o);
    for (const WaveEntry& w : waves) {
        if (!w.present) continue;
        Put32(body, EntryLength(w));
        body.insert(body.end(), w.bytes.begin(), w.bytes.end());
        // Padding by body size matches the offsets above, since the header's 16 bytes are a
        // multiple of 4 too.
        body.resize((body.size() + 3) & ~size_t(3), 0);
    }
    std::vector<uint8_t> out;
    PutTag(out, "FORM");
    Put32(out, uint32_t(8 + body.size()));
    PutTag(out, "AUDO");
    Put32(out, audoLength.value_or(uint32_t(body.size())));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace packwriter
