// Saved games: the whole game written into a buffer (a file of the save area, or a script's
// buffer) and read back at the start of the next step.
//
// A saved game is five blocks, little-endian, each value at the buffer's alignment (no padding in a
// file, which is written from a buffer of alignment 1): the run state (starting with the
// version 851), the globals record, the camera block, the room blocks (every stored room with its
// tiles, layers and instances) and the virtual-button block. A trailing block follows them with
// what a new process needs to give the game back as it was (the identities of the rooms' layers:
// names, element ids and order, the layers instances stand on); a saved game without it (written
// before it existed) loads as it always did. Loads are queued: at most one waits, and the frame
// step applies it before any event of the next step.
//
// Saved games are files a player can edit. A queued load parses every block whole into staging
// records first, every count bounded by the bytes that remain, and changes the game only when all
// of them have read: a damaged file leaves the game exactly as it was, with one line on standard
// error naming the file or buffer (the game's consoles get no line of their own). A fast
// buffer takes no typed value: a saved game written there is empty and loads as no saved game.
// SaveGameRecords holds the globals and instance records.
#pragma once
#include <cstdint>
#include <string>

class IBuffer;

// The version word that starts every saved game.
constexpr int32_t kSaveGameVersion = 851;

// game_save: the saved game into the save-area file of the name.
void SaveGame_Save(const char* fileName);
// game_save_buffer: the saved game at the buffer's position; false when the buffer does not exist.
bool SaveGame_SaveBuffer(int32_t bufferIndex);
// game_load: reads the file (save area first, then the game folder) and queues it.
void SaveGame_Load(const char* fileName);
// game_load_buffer: queues a load from the buffer (a later call replaces it), unless a file load
// waits already.
bool SaveGame_QueueLoad(int32_t bufferIndex);
// At the start of every step: applies the queued load. False when none waits or it failed.
bool SaveGame_ApplyQueuedLoad();
// Forgets a queued load: the next package does not apply it (a restarted game does).
void SaveGame_ClearQueue();

// The five blocks and the trailing block at the buffer's position.
void SaveGame_WriteAll(IBuffer* buffer);
// Two of them: the run state (with the version word) and the room blocks.
void SaveGame_WriteRunState(IBuffer* buffer);
void SaveGame_WriteRooms(IBuffer* buffer);
// What reading a saved game came to.
enum class SaveGameRead { kLoaded, kOtherVersion, kDamaged };
// Parses the five blocks (and the trailing block) from the buffer's position and applies them when all have read. Nothing
// changes, and the buffer's position stays, for a version other than 851 or a damaged block; the
// caller reports a damaged one.
SaveGameRead SaveGame_ReadAll(IBuffer* buffer);

// The file name the room-change request -300 loads.
extern std::string g_SaveGameLoadName;
