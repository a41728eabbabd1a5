// oggtone OUT FREQUENCY SECONDS RATE CHANNELS [damaged] [serial=N]
// Writes an Ogg Vorbis file of a sine tone at half of full scale (quality 0.4). With "damaged",
// the bytes after the headers are overwritten with noise so that decoding fails part-way. The
// stream's serial number is 1 unless given: files of different serials joined end to end make one
// chained file.
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Page data points into buffers that libogg owns and reuses on later calls, so the bytes are
// copied out before the next page is asked for.
void Write(std::vector<unsigned char>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: oggtone OUT FREQUENCY SECONDS RATE CHANNELS [damaged] [serial=N]\n");
        return 2;
    }
    const double frequency = std::atof(argv[2]);
    const double seconds = std::atof(argv[3]);
    const long rate = std::atol(argv[4]);
    const int channels = std::atoi(argv[5]);
    bool damaged = false;
    int serial = 1;
    // The optional words may come in either order; an unknown word is passed over, and the last
    // serial given wins.
    for (int i = 6; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "damaged")
            damaged = true;
        else if (word.rfind("serial=", 0) == 0)
            serial = std::atoi(word.c_str() + 7);
    }
    // atol and atoi give 0 for text that is no number, so a mistyped rate or channel count is
    // refused here, while a mistyped frequency becomes 0 and yields silence.
    if (rate < 8000 || rate > 192000 || channels < 1 || channels > 2 || seconds < 0 || seconds > 600) {
        std::fprintf(stderr, "oggtone: bad arguments\n");
        return 2;
    }

    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.4f) != 0) {
        std::fprintf(stderr, "oggtone: the encoder refused the format\n");
        return 1;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);

    std::vector<unsigned char> out;
    ogg_packet header, commentHeader, codeHeader;
    // Vorbis needs its three headers first in the stream and in this order: identification,
    // comments, codebooks.
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    // Flushing ends the page after the headers, so audio starts on a page of its own and
    // headerBytes marks exactly where it begins.
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) Write(out, page);
    const size_t headerBytes = out.size();

    const long frames = std::lround(seconds * rate);
    const long chunk = 1024;
    const double pi = 3.14159265358979323846;
    // The loop ends with one extra pass that has no frames. At 44100 Hz, half a second is 22050
    // frames: 21 chunks of 1024, one of 546, then a count below zero, which writes 0 samples to
    // tell the encoder that the stream ends.
    for (long at = 0;; at += chunk) {
        const long count = std::min(chunk, frames - at);
        if (count <= 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (long i = 0; i < count; ++i) {
                // The phase comes from the absolute frame number, at + i, so the wave runs on
                // without a click between chunks.
                const float s = static_cast<float>(0.5 * std::sin(2.0 * pi * frequency * double(at + i) / double(rate)));
                for (int c = 0; c < channels; ++c) buffer[c][i] = s;
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) Write(out, page);
            }
        }
        if (count <= 0) break;
    }
    while (ogg_stream_flush(&stream, &page) != 0) Write(out, page);

    if (damaged) {
        unsigned seed = 12345;
        // The fixed seed makes the same noise on each run. The headers and 64 bytes after them
        // survive, so a decoder can open the stream before it meets the noise.
        for (size_t i = headerBytes + 64; i < out.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            out[i] = static_cast<unsigned char>(seed >> 16);
        }
    }

    // Teardown runs in reverse of setup; the info goes last because the encoder state refers to
    // it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);

    FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr || std::fwrite(out.data(), 1, out.size(), file) != out.size()) {
        std::fprintf(stderr, "oggtone: cannot write %s\n", argv[1]);
        if (file != nullptr) std::fclose(file);
        return 1;
    }
    std::fclose(file);
    return 0;
}
