#include "Files/Sound/SoundHardware.h"

#include "Files/Runner/Console.h"
#include "Files/Sound/Audio.h"
#include "OpenAL/AudioDevice.h"

SoundHardware* g_SoundHardware = nullptr;

void SoundHardware::Init() {
    if (Audio_Silenced()) return;
    m_initialised = true;
    AudioDevice_Open();
    CheckError();
}

void SoundHardware::CheckError() {
    if (const int32_t error = AudioDevice_TakeError()) RunnerConsole->Output("AL Error : %08x(%d)\n", error, error);
    if (const int32_t error = AudioDevice_TakeAlutError())
        RunnerConsole->Output("ALUT Error : %s\n", AudioDevice_AlutErrorText(error));
}

void SoundHardware::Tick() {
    if (Audio_Silenced()) return;
    Audio_CheckError("SoundHardware::Tick");
    // The legacy channels' volume fades and the music fade step here, with the legacy sounds.
}

void SoundHardware::Quit() {
    if (!m_initialised) return;
    Audio_Quit();
    AudioDevice_Close();
    // The legacy music is stopped here, with the legacy sounds.
    m_initialised = false;
}
