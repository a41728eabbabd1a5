// Voices, the source pool, emitters, the listener and the sound built-ins' table.
#include <string>

#include "AudioFixture.h"
#include "BuiltinCall.h"
#include "DsTestSupport.h"
#include "Files/Buffer/Buffer.h"
#include "Files/Context/FrameTimer.h"
#include "Files/Function/Function_DataStructures.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/DsMap.h"
#include "ReportedArguments.h"
#include "ScriptErrorCatcher.h"

namespace {

using AudioVoices = AudioTest;

TEST_F(AudioVoices, ChannelCountsRoundUpToTheSourcesMade) {
    ASSERT_TRUE(Load(BeepPackage()));
    EXPECT_EQ(Audio_SourceCount(), 128);
    const struct {
        int asked, sources;
    } cases[] = {{1, 4}, {2, 4}, {5, 6}, {7, 10}, {8, 8}};
    for (const auto& c : cases) {
        Call("audio_channel_num", {double(c.asked)});
        EXPECT_EQ(Audio_SourceCount(), c.sources) << "audio_channel_num(" << c.asked << ")";
        for (uint32_t source : g_AudioSources) EXPECT_NE(source, 0u) << c.asked;
    }
    // A count past any device is held to 4096 (the device makes none of them: logged).
    ConsoleCapture runner{RunnerConsole};
    Call("audio_channel_num", {2147483647.0});
    EXPECT_EQ(Audio_SourceCount(), 4096);
    EXPECT_NE(runner.console.text.find("Error creating audio sources"), std::string::npos) << runner.console.text;
    Call("audio_channel_num", {8});
    EXPECT_GE(Audio_PlaySimpleSound(0, 1.0f, 0), 400001);
}

// Games that pace by the frame timer fade by its rate, whatever a script set it to.
TEST(AudioFades, StepsFollowTheFrameTimersRate) {
    const bool version2 = g_GameHeader.isVersion2;
    const double target = g_GameFrameTimer.TargetFPS();
    g_GameHeader.isVersion2 = true;
    const struct {
        double fps;
        int32_t steps;  // of a one-second fade
    } cases[] = {{30, 30}, {60, 62}, {2000, 1000}, {1e30, 1000}};
    for (const auto& c : cases) {
        g_GameFrameTimer.SetFPS(c.fps);
        EXPECT_EQ(Audio_FadeSteps(1000), c.steps) << c.fps;
    }
    g_GameFrameTimer.SetFPS(30);
    EXPECT_EQ(Audio_FadeSteps(10), 1) << "at least one";
    g_GameFrameTimer.SetFPS(target);
    g_GameHeader.isVersion2 = version2;
}

TEST_F(AudioVoices, AFullPoolStealsTheFirstVoiceOfLowestPriorityBelowTheRequest) {
    ASSERT_TRUE(Load(BeepPackage()));
    std::vector<int32_t> ids;
    for (int i = 0; i < 128; ++i) ids.push_back(Audio_PlaySimpleSound(0, 5.0f, 1));
    EXPECT_EQ(ids.front(), 400001);
    EXPECT_EQ(ids.back(), 400128);
    EXPECT_EQ(Audio_PlaySimpleSound(0, 5.0f, 1), -1) << "equal priority steals nothing";

    const int32_t stolen = Audio_PlaySimpleSound(0, 6.0f, 1);
    EXPECT_GT(stolen, ids.back());
    EXPECT_EQ(g_AudioVoices[0]->id, stolen) << "slot 0 is reused, on source 0";
    EXPECT_FALSE(Audio_IsPlaying(ids[0]));
    EXPECT_TRUE(Audio_IsPlaying(ids[1]));

    // A voice decoded by a streaming thread is never taken for a sound that is not.
    for (CAudioVoice* voice : g_AudioVoices) voice->ogg = true;
    EXPECT_EQ(Audio_PlaySimpleSound(0, 100.0f, 1), -1);
    for (CAudioVoice* voice : g_AudioVoices) voice->ogg = false;
}

TEST_F(AudioVoices, ASoftStopSilencesAtOnceAndStopsTheSourceTwoTicksLater) {
    ASSERT_TRUE(Load(BeepPackage()));
    const int32_t voice = Audio_PlaySimpleSound(0, 1.0f, 1);
    const uint32_t source = SourceOf(voice);
    ASSERT_NE(source, 0u);
    Call("audio_stop_sound", {double(voice)});
    EXPECT_EQ(Call("audio_is_playing", {double(voice)}), 0.0);
    EXPECT_EQ(Call("audio_is_playing", {0}), 1.0) << "the stopping voice counts for its sound until it is stopped";
    EXPECT_EQ(AudioDevice_SourceGetFloat(source, AudioSourceParam::Gain), 0.0f);
    Audio_Tick();
    EXPECT_EQ(AudioDevice_SourceState(source), AudioSourceState::Playing);
    EXPECT_EQ(Call("audio_is_playing", {0}), 1.0);
    Audio_Tick();
    EXPECT_NE(AudioDevice_SourceState(source), AudioSourceState::Playing);
    EXPECT_FALSE(g_AudioVoices[0]->active);
    EXPECT_EQ(Call("audio_is_playing", {0}), 0.0);

    // audio_stop_all is the same soft stop for every voice.
    const int32_t a = Audio_PlaySimpleSound(0, 1.0f, 1), b = Audio_PlaySimpleSound(0, 1.0f, 1);
    const uint32_t sourceA = SourceOf(a), sourceB = SourceOf(b);
    Call("audio_stop_all");
    EXPECT_FALSE(Audio_IsPlaying(a));
    EXPECT_FALSE(Audio_IsPlaying(b));
    EXPECT_EQ(AudioDevice_SourceGetFloat(sourceA, AudioSourceParam::Gain), 0.0f);
    EXPECT_EQ(AudioDevice_SourceGetFloat(sourceB, AudioSourceParam::Gain), 0.0f);
}

// Once its source has played to the end a voice is no playing voice, though nothing has reclaimed
// it yet: its mask reads 1, as for an id that names none.
TEST_F(AudioVoices, AFinishedVoiceOnAnEmitterIsReleasedByTheNextTick) {
    ASSERT_TRUE(Load("SOND\n sound blip\nend\nAUDO\n tone 440 0.05 22050 1 16\nend\n"));
    const int32_t emitter = Audio_CreateEmitter();
    const int32_t voice = Audio_PlaySound(emitter, 0, 0, 1.0f);
    ASSERT_GE(voice, 400001);
    Call("audio_sound_set_listener_mask", {double(voice), 6});
    EXPECT_EQ(Call("audio_sound_get_listener_mask", {double(voice)}), 6.0);
    CAudioVoice* record = Audio_GetVoice(voice);
    WaitUntilStopped(Audio_VoiceSource(record));
    EXPECT_TRUE(record->active) << "nothing reclaims it before the tick";
    EXPECT_EQ(Call("audio_sound_get_listener_mask", {double(voice)}), 1.0);
    EXPECT_EQ(Call("audio_is_playing", {double(voice)}), 0.0);
    Audio_Tick();
    EXPECT_FALSE(record->active);
    EXPECT_EQ(record->emitter, nullptr);
    EXPECT_EQ(g_AudioEmitters[0]->voices[0], nullptr);
}

TEST_F(AudioVoices, PitchOfASoundReplacesThePitchSetOnItsVoice) {
    ASSERT_TRUE(Load(BeepPackage()));
    const int32_t emitter = Audio_CreateEmitter();
    Audio_SetEmitterPitch(emitter, 1.5f);
    const int32_t voice = Audio_PlaySound(emitter, 0, 1, 1.0f);
    const uint32_t source = SourceOf(voice);
    Call("audio_sound_pitch", {double(voice), 2.0});
    EXPECT_FLOAT_EQ(AudioDevice_SourceGetFloat(source, AudioSourceParam::Pitch), 2.0f);
    Call("audio_sound_pitch", {0, 0.5});
    EXPECT_FLOAT_EQ(AudioDevice_SourceGetFloat(source, AudioSourceParam::Pitch), 0.75f);
    EXPECT_FLOAT_EQ(Call("audio_sound_get_pitch", {0}), 0.5);
}

TEST_F(AudioVoices, EmittersAreReusedAsLeftAndTheTableGrowsByEight) {
    ASSERT_TRUE(Load(BeepPackage()));
    EXPECT_EQ(Call("audio_emitter_create"), 0.0);
    Call("audio_emitter_position", {0, 10, 20, 30});
    Call("audio_emitter_falloff", {0, 50, 500, 2});
    Call("audio_emitter_free", {0});
    EXPECT_EQ(Call("audio_emitter_exists", {0}), 0.0);
    EXPECT_EQ(Call("audio_emitter_create"), 0.0);
    EXPECT_EQ(Call("audio_emitter_get_y", {0}), 20.0);
    EXPECT_EQ(g_AudioEmitters[0]->falloffMaximum, 500.0f);

    for (int i = 1; i < 8; ++i) EXPECT_EQ(Call("audio_emitter_create"), double(i));
    EXPECT_EQ(g_AudioEmitters.size(), 8u);
    EXPECT_EQ(Call("audio_emitter_exists", {9}), 0.0);
    EXPECT_EQ(Call("audio_emitter_create"), 8.0);
    EXPECT_EQ(g_AudioEmitters.size(), 16u);
    EXPECT_EQ(Call("audio_emitter_exists", {9}), 0.0);

    Call("audio_emitter_gain", {3, 0.25});
    Call("audio_emitter_gain", {3, -1});
    EXPECT_EQ(Call("audio_emitter_get_gain", {3}), 0.25);
    EXPECT_EQ(Call("audio_emitter_get_gain", {99}), 0.0);
    EXPECT_EQ(Call("audio_emitter_get_pitch", {99}), 1.0);
}

TEST_F(AudioVoices, ListenerQueriesAndTheFalloffModel) {
    ASSERT_TRUE(Load(BeepPackage()));
    EXPECT_EQ(Call("audio_listener_get_data", {1}), -1.0);
    EXPECT_EQ(Call("audio_get_listener_info", {1}), -1.0);
    EXPECT_EQ(Call("audio_get_listener_count"), 1.0);

    Call("audio_listener_position", {1, 2, 3});
    const double map = Call("audio_listener_get_data", {0});
    ASSERT_GE(map, 0.0);
    CDS_Map* data = DsMap_Get(int32_t(map));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Size(), 12);
    DsMap_Destroy(int32_t(map));

    ConsoleCapture runner{RunnerConsole};
    Call("audio_falloff_set_model", {2});
    Call("audio_falloff_set_model", {7});
    EXPECT_EQ(runner.console.text, "Attempting to set audio falloff to unknown model\n");
}

TEST_F(AudioVoices, AudioDebugReplacesTheOverlayWord) {
    g_CommandLine.debugOverlayFlags = 2 | 16;  // -debug -audiodebug
    Call("audio_debug", {1});
    EXPECT_EQ(g_CommandLine.debugOverlayFlags, 16);
    Call("audio_debug", {0});
    EXPECT_EQ(g_CommandLine.debugOverlayFlags, 0);
}

TEST_F(AudioVoices, WithoutTheAudioOptionTheSystemIsOff) {
    g_Options.newAudio = false;
    ASSERT_TRUE(Load("SOND\n sound beep kind 0\nend\nAUDO\n tone 440 0.3 22050 1 16\nend\n"));
    EXPECT_EQ(Call("audio_system"), 0.0);
    EXPECT_EQ(Call("audio_group_load", {1}), 0.0);
    EXPECT_EQ(Call("audio_play_sound", {0, 1, 0}), -1.0);

    // Only "-noaudio" stops buffer sounds and play queues being made; they cannot be played.
    const int32_t buffer = Buffer_Create(400, buffer_fixed, 1);
    EXPECT_EQ(Call("audio_create_buffer_sound", {double(buffer), 4, 8000, 0, 0, 0}), 100000.0);
    EXPECT_EQ(Call("audio_play_sound", {100000, 1, 0}), -1.0);
    EXPECT_EQ(Call("audio_free_buffer_sound", {100000}), 1.0);
    EXPECT_EQ(Call("audio_create_play_queue", {4, 8000, 0}), 200000.0);
    EXPECT_EQ(Call("audio_queue_sound", {200000, double(buffer), 0, 0}), -1.0);
    EXPECT_EQ(Call("audio_free_play_queue", {200000}), 1.0);
    EXPECT_EQ(Buffer_Get(buffer)->inUseCount, 0);
    Buffer_Delete(buffer);
}

TEST_F(AudioVoices, SilencedEveryBuiltinGivesZero) {
    g_CommandLine.audioOff = true;
    ASSERT_TRUE(Load(BeepPackage()));
    EXPECT_EQ(Call("audio_play_sound", {0, 1, 0}), 0.0);
    EXPECT_EQ(Call("audio_system"), 0.0);
    EXPECT_EQ(Call("audio_sound_get_pitch", {0}), 0.0);
    EXPECT_EQ(Audio_PlaySimpleSound(0, 1.0f, 0), -1) << "the service's own answer";
    EXPECT_FALSE(Audio_Exists(0));
    EXPECT_EQ(Audio_SourceCount(), 0);
}

// The order of the names is checked against the whole family's table in LegacySoundTest.cpp.
TEST_F(AudioVoices, TheNamesReadOnlyWhatWasPassed) {
    const char* name = nullptr;
    TRoutine handler = nullptr;
    int32_t argc = 0;
    for (const char* readsOneOfNone : {"audio_get_listener_info", "audio_free_play_queue"}) {
        int32_t index = -1;
        ASSERT_TRUE(Code_FindFunction(readsOneOfNone, index));
        ASSERT_TRUE(Code_GetFunctionEntry(index, name, handler, argc));
        EXPECT_EQ(argc, 0) << readsOneOfNone;
        // corvane-pack holds calls to these counts: the one argument read, not the none registered.
        EXPECT_TRUE(Code_GetArgCounts(index).Holds(1)) << readsOneOfNone;
        EXPECT_FALSE(Code_GetArgCounts(index).Holds(0)) << readsOneOfNone;
    }

    ASSERT_TRUE(Load(BeepPackage()));
    ScriptErrorCatcher catcher;
    Builtin_CallEveryWithNoArguments();
    EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());
}

// A wrong kind is reported for the first bad argument on every compiler: with all of them
// undefined, the catcher sees each named once, in order.
TEST_F(AudioVoices, HandlersReadTheirArgumentsInOrder) {
    ASSERT_TRUE(Load(BeepPackage()));
    const struct {
        const char* name;
        int32_t count;
    } cases[] = {
        {"audio_play_sound", 3},           {"audio_play_sound_on", 4},
        {"audio_play_sound_at", 9},        {"audio_sound_gain", 3},
        {"audio_sound_pitch", 2},          {"audio_emitter_falloff", 4},
        {"audio_listener_position", 3},    {"audio_listener_set_orientation", 7},
        {"audio_listener_orientation", 6}, {"audio_create_buffer_sound", 6},
        {"audio_queue_sound", 4},          {"audio_play_in_sync_group", 2},
    };
    for (const auto& c : cases) {
        ScriptErrorCatcher catcher;
        ConsoleCapture runner{RunnerConsole};  // the services' own complaints about the zeros read
        Builtin_CallWithUndefined(c.name, c.count);
        EXPECT_EQ(ReportedArguments(ScriptErrorCatcher::Reports()), ArgumentRange(1, c.count)) << c.name;
    }
}

}  // namespace
