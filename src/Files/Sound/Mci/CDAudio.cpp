/*
 * Controls the CD drive with MCI text commands and reads the answers back as text. The reply
 * buffer is shared, so an answer must be used before the next command is sent. The time format is
 * a state of the device: millisecond calls switch it and then put back tmsf (track, minute,
 * second, frame), which the track calls rely on. Most calls open the device and check for a disc
 * themselves.
 */
#include "Files/Sound/Mci/CDAudio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Sound/Mci/Mci.h"

namespace {

// Every command shares this reply: longer replies are cut to 19 characters.
char s_reply[20];

void Send(const char* command) { Mci_SendString(command, s_reply, sizeof s_reply); }

template <typename... Args>
void SendFormat(const char* format, Args... args) {
    // A longer command is cut to 255 characters.
    char command[256];
    std::snprintf(command, sizeof command, format, args...);
    Send(command);
}

bool ReplyIs(const char* text) { return std::strcmp(s_reply, text) == 0; }
int32_t ReplyNumber() { return std::atoi(s_reply); }

// Two characters of the reply as a number, when the reply is long enough to hold them.
int32_t ReplyPair(size_t at) {
    // The pair needs both its characters: at 6 the reply must have at least 8. From "03:01:25:10",
    // places 0, 3 and 6 give 3, 1 and 25.
    if (std::strlen(s_reply) <= at + 1) return 0;
    const char pair[3] = {s_reply[at], s_reply[at + 1], '\0'};
    return std::atoi(pair);
}

// The reply to "status cdaudio position" in the tmsf format; false without a disc.
bool TmsfPosition() {
    Send("open cdaudio");
    Send("set cdaudio time format tmsf wait");
    // Must come before the position query, because the check overwrites the reply.
    if (!CDAudio_IsPresent()) return false;
    Send("status cdaudio position");
    return true;
}

// A number in milliseconds: the device is switched to milliseconds (in the caller's words), asked
// when a disc is present, and left in the tmsf format.
int32_t MillisecondsQuery(const char* toMilliseconds, const char* status) {
    Send("open cdaudio");
    Send(toMilliseconds);
    int32_t value = 0;
    if (CDAudio_IsPresent()) {
        Send(status);
        // Read before the format is put back, since that command replaces the reply.
        value = ReplyNumber();
    }
    Send("set cdaudio time format tmsf wait");
    return value;
}

}  // namespace

void CDAudio_Init() {
    Send("close cdaudio");
    Send("open cdaudio");
}

void CDAudio_OpenDoor() {
    Send("open cdaudio");
    Send("set cdaudio door open");
}

void CDAudio_CloseDoor() {
    Send("open cdaudio");
    Send("set cdaudio door closed");
}

// Also leaves the device open and its own answer in s_reply.
bool CDAudio_IsPresent() {
    Send("open cdaudio");
    Send("status cdaudio media present");
    return ReplyIs("true");
}

int32_t CDAudio_GetTrackCount() {
    Send("open cdaudio");
    if (!CDAudio_IsPresent()) return 0;
    Send("status cdaudio number of tracks");
    return ReplyNumber();
}

int32_t CDAudio_GetLength() { return MillisecondsQuery("set cdaudio time format ms wait", "status cdaudio length wait"); }

int32_t CDAudio_GetTrackLength(int32_t track) {
    Send("open cdaudio");
    if (track <= 0) return 0;
    Send("open cdaudio");
    // Without a disc the count is 0, so any track gives 0.
    if (track > CDAudio_GetTrackCount()) return 0;
    Send("set cdaudio time format milliseconds wait");
    int32_t length = 0;
    if (CDAudio_IsPresent()) {
        SendFormat("status cdaudio length track %d", track);
        length = ReplyNumber();
    }
    Send("set cdaudio time format tmsf wait");
    return length;
}

void CDAudio_Play(int32_t first, int32_t last) {
    if (!CDAudio_IsPresent()) return;
    Send("set cdaudio time format tmsf wait");
    if (last < first) return;
    if (first < 1) first = 1;
    // In tmsf a bare number is the start of a track, so playing up to last + 1 includes the whole
    // of the last track. On a disc of 10, tracks 3 to 5 send "from 3 to 6"; 3 to 10 has no track
    // 11 to name and plays to the end.
    if (last >= CDAudio_GetTrackCount()) SendFormat("play cdaudio from %d", first);
    else SendFormat("play cdaudio from %d to %d", first, last + 1);
}

void CDAudio_Pause() {
    if (CDAudio_IsPresent()) Send("pause cdaudio");
}

void CDAudio_Resume() {
    if (CDAudio_IsPresent()) Send("play cdaudio");
}

void CDAudio_Stop() {
    if (CDAudio_IsPresent()) Send("stop cdaudio");
}

bool CDAudio_IsPlaying() {
    Send("open cdaudio");
    if (!CDAudio_IsPresent()) return false;
    Send("status cdaudio mode");
    return ReplyIs("playing");
}

bool CDAudio_IsPaused() {
    Send("open cdaudio");
    if (!CDAudio_IsPresent()) return false;
    Send("status cdaudio mode");
    // A stopped disc counts as paused too, even one that was never started.
    return ReplyIs("paused") || ReplyIs("stopped");
}

int32_t CDAudio_GetPosition() {
    return MillisecondsQuery("set cdaudio time format milliseconds wait", "status cdaudio position");
}

void CDAudio_SetPosition(int32_t milliseconds) {
    if (!CDAudio_IsPresent()) return;
    Send("set cdaudio time format milliseconds wait");
    // Playing goes on from the new place; otherwise a seek moves there without starting the sound.
    if (CDAudio_IsPlaying()) SendFormat("play cdaudio from %d", milliseconds);
    else SendFormat("seek cdaudio to %d", milliseconds);
    Send("set cdaudio time format tmsf");
}

int32_t CDAudio_GetTrack() { return TmsfPosition() ? ReplyPair(0) : 0; }

int32_t CDAudio_GetTrackPosition() {
    if (!TmsfPosition()) return 0;
    // Minutes and seconds only: "03:01:25:10" gives 60000 + 25000 = 85000, and the frames are
    // dropped.
    return ReplyPair(3) * 60000 + ReplyPair(6) * 1000;
}

void CDAudio_SetTrackPosition(int32_t milliseconds) {
    if (!CDAudio_IsPresent() || CDAudio_GetTrack() <= 0) return;
    char place[64];
    // The reverse of CDAudio_GetTrackPosition: 85000 on track 3 gives "3:1:25". Anything below a
    // second is lost.
    std::snprintf(place, sizeof place, "%d:%d:%d", CDAudio_GetTrack(), milliseconds / 60000, (milliseconds % 60000) / 1000);
    Send("set cdaudio time format tmsf wait");
    if (CDAudio_IsPlaying()) SendFormat("play cdaudio from %s", place);
    else SendFormat("seek cdaudio to %s", place);
    Send("set cdaudio time format tmsf");
}
