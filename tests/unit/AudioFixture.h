// The audio system in-process on OpenAL Soft's null back end (the suite sets ALSOFT_DRIVERS=null):
// a package's SOND, AGRP and AUDO chunks handed over as the package walk does, then the
// "Sound_Prepare() " step, and the sound built-ins registered.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "BuiltinCall.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Options.h"
#include "Files/Runner/Package.h"
#include "Files/Sound/Audio.h"
#include "Files/Sound/AudioGroup.h"
#include "Files/Sound/AudioRecords.h"
#include "Files/Sound/Sound.h"
#include "OpenAL/AudioDevice.h"
#include "packwriter/PackageReader.h"
#include "packwriter/PackageText.h"

// The switches, the chunks and the built-ins of one in-process run; End closes the device and
// frees what the run left.
class AudioSession {
public:
    void Begin() {
        m_options = g_Options;
        m_commandLine = g_CommandLine;
        g_Options.newAudio = true;
        g_CommandLine.audioOff = false;
        Code_Function_Free();
        InitSoundFunctions();
    }
    void End() {
        SoundHardware_End();
        Sound_FreeAll();
        Audio_FreeEmitters();  // they outlive a run; each test starts without them
        Code_Function_Free();
        g_Package = LoadedPackage{};
        g_Options = m_options;
        g_CommandLine = m_commandLine;
    }

    // Hands the chunks to their loaders in file order; false when one refused. With prepare, the
    // device, the audio system and the group-0 data follow.
    bool Load(const std::string& chunks, bool prepare = true) {
        std::string error;
        m_bytes = Pack_FromText("STRG\nend\n" + chunks, &error);
        EXPECT_FALSE(m_bytes.empty()) << error;
        g_Package.data = m_bytes.data();
        g_Package.size = static_cast<uint32_t>(m_bytes.size());
        std::vector<packwriter::ChunkInfo> found;
        EXPECT_TRUE(packwriter::PackageReader(m_bytes).Walk(&found, &error)) << error;
        for (const packwriter::ChunkInfo& c : found) {
            const uint8_t* body = m_bytes.data() + c.offset;
            bool ok = true;
            // Without the audio option the legacy system takes the sounds, as the package walk does.
            const bool audio = g_Options.newAudio;
            if (c.tag == "SOND") ok = audio ? Audio_Load(body, c.length, m_bytes.data()) : Sound_Init(body, c.length, m_bytes.data());
            if (c.tag == "AGRP" && audio) ok = AudioGroup_Load(body, c.length, m_bytes.data());
            if (c.tag == "AUDO") ok = audio ? Audio_WAVs(body, c.length, m_bytes.data(), 0) : Wave_Init(body, c.length, m_bytes.data());
            if (!ok) return false;
        }
        if (prepare) {
            SoundHardware_Init();
            Sound_PrepareAll();
            Audio_PrepareSounds();
        }
        return true;
    }

private:
    std::vector<uint8_t> m_bytes;
    GameOptions m_options;
    RunnerCommandLine m_commandLine;
};

// A built-in's number for numeric arguments, run as the interpreter runs it.
inline double CallAudio(const char* name, const std::vector<double>& numbers = {}) {
    return Builtin_Number(name, numbers);
}

inline uint32_t SourceOf(int32_t voiceId) { return Audio_VoiceSource(Audio_GetVoice(voiceId)); }

// Waits (the null back end mixes in real time) until the source is no longer playing.
inline void WaitUntilStopped(uint32_t source) {
    for (int i = 0; i < 200 && AudioDevice_SourceState(source) == AudioSourceState::Playing; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override { m_audio.Begin(); }
    void TearDown() override { m_audio.End(); }
    bool Load(const std::string& chunks, bool prepare = true) { return m_audio.Load(chunks, prepare); }
    static double Call(const char* name, std::vector<double> numbers = {}) { return CallAudio(name, std::move(numbers)); }

private:
    AudioSession m_audio;
};

// One sound "beep" of a 0.3 s tone, then any further SOND lines and AUDO entries.
inline std::string BeepPackage(const std::string& moreSounds = "", const std::string& moreWaves = "") {
    return "SOND\n sound beep\n" + moreSounds + "end\nAUDO\n tone 440 0.3 22050 1 16\n" + moreWaves + "end\n";
}
