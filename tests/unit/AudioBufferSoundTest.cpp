// Buffer sounds, play queues and recorders in-process.
#include <algorithm>
#include <string>

#include "AudioFixture.h"
#include "DsTestSupport.h"
#include "Files/Buffer/Buffer.h"
#include "Files/Sound/AudioBufferSound.h"
#include "Files/Support/DsMap.h"
#include "Files/Variable/RValueString.h"
#include "ScriptErrorCatcher.h"

namespace {

// Drives buffer sounds, play queues and the test recorder through their script built-ins or engine
// calls, then checks return values, console lines and the state of sources and buffers. Each test
// loads a package first, because that load also brings up the device and the audio system. Sample
// data comes from buffers the fixture makes and deletes again at teardown. A buffer's inUseCount
// is the state the sound and queue tests share with the engine: it tells whether a sound or a
// queued piece still holds that buffer.
const RValue* MapValue(CDS_Map* map, const char* key) {
    RValue name = RValue_MakeString(key);
    const DsMapEntry* entry = map->Find(&name);
    RValue_Release(&name);
    return entry != nullptr ? &entry->value : nullptr;
}
std::string MapText(CDS_Map* map, const char* key) {
    const RValue* value = MapValue(map, key);
    const char* text = value != nullptr ? RValue_GetStringText(value) : nullptr;
    return text != nullptr ? text : "<none>";
}
// The fallback is -999.0 and not 0, because 0.0 is an expected value for "index" and "channels"
// and a missing key would pass unnoticed.
double MapReal(CDS_Map* map, const char* key) {
    const RValue* value = MapValue(map, key);
    return value != nullptr ? value->real : -999.0;
}

class AudioBufferSounds : public AudioTest {
protected:
    void TearDown() override {
        // The buffers are deleted while the audio system is still up; the base teardown closes the
        // device afterwards.
        for (int32_t index : m_buffers) Buffer_Delete(index);
        AudioTest::TearDown();
    }
    // A buffer whose used size is the given number of bytes.
    int32_t Filled(int32_t bytes) {
        const int32_t index = Buffer_Create(bytes, buffer_fixed, 1);
        // Nothing is written to the buffer, so its used size is set by hand; 0 gives the empty
        // buffer that the refusal checks need.
        Buffer_Get(index)->usedSize = bytes;
        m_buffers.push_back(index);
        return index;
    }
    // Indices in the order Filled made them, so back() is the newest one.
    std::vector<int32_t> m_buffers;
};

TEST_F(AudioBufferSounds, LengthsRatesAndRefusals) {
    ASSERT_TRUE(Load(BeepPackage()));
    const struct {
        const char* label;
        // Seconds follow from bytes / (played rate * bytes per sample * channels). Format 4 takes
        // 2 bytes a sample and format 1 takes 1: the stereo row is 176400 / (44100 * 2 * 2) = 1.0.
        // At rate 500 the 2000 bytes last 2000 / (1000 * 2) = 1.0 s, since the raised rate counts.
        int32_t bytes, format, rate, offset, length, channels;
        double seconds;  // -1: refused
        // The rate the device buffer reports, after the limits of 1000 and 48000; refused rows
        // leave the loop before it is compared.
        int32_t alRate;
    } cases[] = {
        {"16-bit mono", 88200, 4, 44100, 0, 0, 0, 1.0, 44100},
        {"8-bit mono", 44100, 1, 44100, 0, 0, 0, 1.0, 44100},
        {"16-bit stereo", 176400, 4, 44100, 0, 0, 1, 1.0, 44100},
        {"3-D plays as mono", 88200, 4, 44100, 0, 0, 2, 1.0, 44100},
        {"length 0 takes the rest after the offset", 88200, 4, 44100, 44100, 0, 0, 0.5, 44100},
        {"an offset below 0 is 0", 88200, 4, 44100, -5, 44100, 0, 0.5, 44100},
        {"rate 500 plays at 1000", 2000, 4, 500, 0, 0, 0, 1.0, 1000},
        {"rate 96000 plays at 48000", 96000, 4, 96000, 0, 0, 0, 1.0, 48000},
        {"length past the data", 100, 4, 44100, 50, 51, 0, -1, 0},
        {"negative length", 100, 4, 44100, 0, -4, 0, -1, 0},
        {"offset past the data", 100, 4, 44100, 200, 0, 0, -1, 0},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case lets the refusal text be compared whole, without lines
        // from earlier cases.
        ConsoleCapture runner{RunnerConsole};
        const int32_t buffer = Filled(c.bytes);
        const int32_t id = Audio_CreateBufferSound(buffer, c.format, c.rate, c.offset, c.length, c.channels);
        if (c.seconds < 0) {
            EXPECT_EQ(id, -1) << c.label;
            // A line of its own, with the offset as taken (a negative one is 0) and the length given.
            EXPECT_EQ(runner.console.text,
                      "audio_create_buffer_sound: not enough data in buffer to create sound with offset " +
                          std::to_string(std::max(c.offset, 0)) + " length " + std::to_string(c.length) + "\n")
                << c.label;
            continue;
        }
        // Buffer sound ids start at 100000, which keeps them apart from the package's own sounds.
        ASSERT_GE(id, 100000) << c.label;
        EXPECT_NEAR(Audio_GetSoundLength(id), c.seconds, 1e-6) << c.label;
        int32_t size = 0, bits = 0, channels = 0, rate = 0;
        ASSERT_TRUE(AudioDevice_BufferInfo(static_cast<uint32_t>(Audio_GetSound(id)->alBuffer), &size, &bits, &channels, &rate));
        EXPECT_EQ(rate, c.alRate) << c.label;
        // The sound holds its buffer from creation until it is freed. The second free finds no
        // sound and answers 0, and the count is not touched by a failed lookup before that.
        EXPECT_EQ(Buffer_Get(buffer)->inUseCount, 1) << c.label;
        EXPECT_EQ(Call("audio_free_buffer_sound", {double(id)}), 1.0) << c.label;
        EXPECT_EQ(Buffer_Get(buffer)->inUseCount, 0) << c.label;
        EXPECT_EQ(Call("audio_free_buffer_sound", {double(id)}), 0.0) << c.label;
    }

    ScriptErrorCatcher catcher;
    EXPECT_EQ(Call("audio_create_buffer_sound", {double(Filled(10)), 2, 44100, 0, 0, 0}), -1.0);
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)"));
    // Without this the first error would still be recorded when the channels error is checked as
    // the one reported.
    ScriptErrorCatcher::Clear();
    EXPECT_EQ(Call("audio_create_buffer_sound", {double(Filled(10)), 4, 44100, 0, 0, 3}), -1.0);
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce("channels should be audio_mono, audio_stereo, or audio_3d"));
    ConsoleCapture runner{RunnerConsole};
    EXPECT_EQ(Call("audio_create_buffer_sound", {double(Filled(0)), 4, 44100, 0, 0, 0}), -1.0);
    EXPECT_EQ(Call("audio_create_buffer_sound", {99, 4, 44100, 0, 0, 0}), -1.0);
    // The call with id 99 makes no buffer, so back() is still the empty one. Both messages land in
    // one capture, hence the search instead of a whole comparison.
    EXPECT_NE(runner.console.text.find("buffer " + std::to_string(m_buffers.back()) + " is empty\n"), std::string::npos);
    EXPECT_NE(runner.console.text.find("audio_create_buffer_sound: Invalid buffer id: 99\n"), std::string::npos);
}

TEST_F(AudioBufferSounds, AQueueKeepsItsVoiceWhileItHasPieces) {
    ASSERT_TRUE(Load(BeepPackage()));
    const int32_t queue = static_cast<int32_t>(Call("audio_create_play_queue", {4, 22050, 0}));
    EXPECT_EQ(queue, 200000);
    // 4410 bytes at 22050 Hz, 16-bit mono, are 4410 / (22050 * 2) = 0.1 s. The result is the id of
    // the queue's voice, not of the piece.
    const int32_t voiceId = static_cast<int32_t>(Call("audio_queue_sound", {double(queue), double(Filled(4410)), 0, 0}));
    ASSERT_GE(voiceId, 400001);
    CAudioVoice* voice = Audio_GetQueueVoice(queue);
    EXPECT_EQ(AudioDevice_SourceState(Audio_VoiceSource(voice)), AudioSourceState::Initial)
        << "queueing does not start the queue: playing it does";
    EXPECT_EQ(Audio_AllocVoice(queue, 1.0f), voice);
    // Even a request with the high priority 100 for another sound must not be given this voice.
    EXPECT_NE(Audio_AllocVoice(0, 100.0f), voice) << "a queue with pieces keeps its voice";
    EXPECT_EQ(Call("audio_queue_sound", {double(queue), double(Filled(4410)), 0, 0}), double(voiceId));
    EXPECT_EQ(AudioDevice_SourceGetInt(Audio_VoiceSource(voice), AudioSourceParam::BuffersQueued), 2);
    const int32_t played = static_cast<int32_t>(Call("audio_play_sound", {double(queue), 1, 0}));
    EXPECT_EQ(Audio_GetVoice(played), voice) << "playing the queue uses its voice";
    EXPECT_EQ(Call("audio_play_sound", {double(queue), 1, 0}), -1.0) << "a playing queue is not started twice";

    ConsoleCapture runner{RunnerConsole};
    EXPECT_EQ(Call("audio_queue_sound", {200005, double(Filled(10)), 0, 0}), -1.0);
    // A length of -1 makes no piece, and the message then carries -1 where the piece's id would
    // stand.
    EXPECT_EQ(Call("audio_queue_sound", {double(queue), double(Filled(10)), 0, -1}), -1.0);
    EXPECT_NE(runner.console.text.find("audio_queue_buffer_sound : Invalid queue id: 200005\n"), std::string::npos);
    EXPECT_NE(runner.console.text.find("audio_queue_buffer_sound : Invalid buffer sound id: -1\n"), std::string::npos);
    EXPECT_EQ(Call("audio_free_play_queue", {double(queue)}), 1.0);
    EXPECT_EQ(Call("audio_free_play_queue", {double(queue)}), 0.0);
    // Freed pieces leave null slots behind; the list itself need not shrink.
    for (const CAudioSound* piece : g_AudioBufferSounds) EXPECT_EQ(piece, nullptr) << "every piece was freed";
    EXPECT_EQ(Call("audio_free_play_queue"), 0.0) << "called without its argument, it reads none";
}

// A queue whose source has run dry (or whose voice reuses an ended source) holds a new piece until
// it is played: a stopped source would count it played at once, and the tick would drop it unheard.
TEST_F(AudioBufferSounds, APieceQueuedOnADrySourceWaitsForThePlay) {
    ASSERT_TRUE(Load(BeepPackage()));
    const int32_t queue = static_cast<int32_t>(Call("audio_create_play_queue", {4, 22050, 0}));
    const int32_t first = Filled(4410);
    ASSERT_GE(Call("audio_queue_sound", {double(queue), double(first), 0, 0}), 400001.0);
    ASSERT_GE(Call("audio_play_sound", {double(queue), 1, 0}), 400001.0);
    const uint32_t source = Audio_VoiceSource(Audio_GetQueueVoice(queue));
    // The wait gives up after 200 rounds of 10 ms, so the next line asserts that the source really
    // stopped. No tick runs in between, which leaves the played piece on the source.
    WaitUntilStopped(source);
    ASSERT_EQ(AudioDevice_SourceState(source), AudioSourceState::Stopped);

    const int32_t second = Filled(4410);
    ASSERT_GE(Call("audio_queue_sound", {double(queue), double(second), 0, 0}), 400001.0);
    // Queueing the second piece is what released the first, as no tick has run since it ended.
    EXPECT_EQ(Buffer_Get(first)->inUseCount, 0) << "the piece that played was taken off";
    Audio_Tick();
    EXPECT_EQ(Buffer_Get(second)->inUseCount, 1) << "the new piece is still queued";
    EXPECT_EQ(AudioDevice_SourceGetInt(source, AudioSourceParam::BuffersQueued), 1);
    ASSERT_GE(Call("audio_play_sound", {double(queue), 1, 0}), 400001.0);
    EXPECT_EQ(AudioDevice_SourceState(source), AudioSourceState::Playing);

    // A second queue on the same ended source, through a reclaimed voice.
    WaitUntilStopped(source);
    // This tick lets the ended voice be reclaimed before its queue is freed, so the next queue can
    // meet the same source.
    Audio_Tick();
    ASSERT_EQ(Call("audio_free_play_queue", {double(queue)}), 1.0);
    const int32_t other = static_cast<int32_t>(Call("audio_create_play_queue", {4, 22050, 0}));
    const int32_t third = Filled(4410);
    ASSERT_GE(Call("audio_queue_sound", {double(other), double(third), 0, 0}), 400001.0);
    Audio_Tick();
    EXPECT_EQ(Buffer_Get(third)->inUseCount, 1);
    // Initial, not Stopped: the reused source no longer carries the end of the earlier queue.
    EXPECT_EQ(AudioDevice_SourceState(Audio_VoiceSource(Audio_GetQueueVoice(other))), AudioSourceState::Initial);
}

TEST_F(AudioBufferSounds, TheTestToneIsTheOneRecorderAndItsInfoMapHoldsItsFacts) {
    ASSERT_TRUE(Load(BeepPackage()));
    AudioDevice_UseTestCapture(true);
    {
        // Devices are named by their place in the list the count makes: before it, none is known.
        ConsoleCapture output{OutputConsole};
        ConsoleCapture runner{RunnerConsole};
        EXPECT_EQ(Call("audio_get_recorder_info", {0}), -1.0);
        EXPECT_EQ(Call("audio_start_recording", {0}), -1.0);
        EXPECT_EQ(output.console.text, "audio_get_recorder_info: device 0 not available\n");
        EXPECT_EQ(runner.console.text, "audio_start_recording: device 0 out of range\n");
    }
    // Asking for the count builds the device list, after which index 0 is valid for the calls
    // below.
    EXPECT_EQ(Call("audio_get_recorder_count"), 1.0);
    const int32_t map = static_cast<int32_t>(Call("audio_get_recorder_info", {0}));
    ASSERT_GE(map, 0);
    CDS_Map* info = DsMap_Get(map);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(MapText(info, "name"), kTestCaptureName);
    EXPECT_EQ(MapReal(info, "index"), 0.0);
    EXPECT_EQ(MapReal(info, "data_format"), 4.0);
    EXPECT_EQ(MapReal(info, "sample_rate"), 16000.0);
    EXPECT_EQ(MapReal(info, "channels"), 0.0);
    // The info map belongs to the caller, so the test destroys it; the pointer in info must not be
    // used after this.
    DsMap_Destroy(map);
    ConsoleCapture output{OutputConsole};
    EXPECT_EQ(Call("audio_get_recorder_info", {1}), -1.0);
    EXPECT_NE(output.console.text.find("audio_get_recorder_info: device 1 not available\n"), std::string::npos);

    EXPECT_EQ(Call("audio_start_recording", {0}), 0.0);
    // A second start while recording is refused, and so is a second stop once recording has ended.
    EXPECT_EQ(Call("audio_start_recording", {0}), -1.0);
    EXPECT_EQ(Call("audio_stop_recording", {0}), 0.0);
    EXPECT_EQ(Call("audio_stop_recording", {0}), -1.0);
    // The test capture is a device-wide switch that would otherwise stay on for later tests.
    AudioDevice_UseTestCapture(false);
}

}  // namespace
