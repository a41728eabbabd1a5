// The media command layer: it stands in for the command strings of the system's media control
// interface. It serves the forms the runner sends: media aliases opened on MP3 files ("open
// \"path\" type mpegvideo alias NAME" and the set, play, status mode, seek to start, stop, close,
// setaudio volume, pause and resume forms), played by our own MusicPlayer, and the "cdaudio"
// device, which answers as a drive without a disc unless a test disc is put in. A command is
// parsed as words (a quoted word is one word, taken as data); anything else is refused with an
// error code, and nothing is handed to a shell or any other interpreter. Main thread only.
//
// Command strings are parsed as words (a quoted file name is data; nothing reaches a shell). Media
// aliases are served by our own MusicPlayer (an MP3 decoded whole onto one source through the
// OpenAL door); the "cdaudio" device answers as a drive without a disc (CORVANE_TEST_CD=N or
// Mci_SetTestDisc puts in a test disc; Mci_SetLogging records every command); CDAudio holds the CD
// operations as command series. Mpg123/ is the MP3 door: the one place that calls libmpg123.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Sends one command; the reply (cut to replySize - 1 bytes, always terminated) goes to reply when
// given. 0 on success, else an error code whose text Mci_ErrorText gives.
int32_t Mci_SendString(const char* command, char* reply, int32_t replySize);
const char* Mci_ErrorText(int32_t error);

// Closes every media alias (end of the run).
void Mci_CloseAll();

// Test switches: a disc of the given number of tracks (0: none; also set by the environment
// variable CORVANE_TEST_CD when the device is first used), the drive's position, and a log of
// every command string received.
void Mci_SetTestDisc(int32_t tracks);
void Mci_SetTestDiscPosition(int32_t track, int32_t millisecondsInTrack);
void Mci_SetLogging(bool on);
std::vector<std::string> Mci_TakeLog();
