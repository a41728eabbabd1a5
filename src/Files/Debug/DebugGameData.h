// The game's structure for the debugger (command 2), one reply:
//
//   | magic | length | 2 | "VER_" u32 4, u32 os type 0 | "CODE" code | "OBJ_" objects | "SCRT" scripts
//   | "FUNC" names | "CCOD" room code | "TMLN" time lines |
//
// Tags are four-character constants (the tag "VER_" is the word 0x5645525F). Code entries carry
// their bytecode, padded with zero bytes to a multiple of 4; every handler and script names its
// code by a bytecode address (DebugRecords.h) that breakpoint requests add an offset to. Missing
// names are "<null>".
#pragma once
#include <cstdint>

class DebugWriter;
class IBuffer;
class zvSocket;

constexpr uint32_t kTagVersion = 0x5645525F;
constexpr uint32_t kTagCode = 0x434F4445;
constexpr uint32_t kTagObjects = 0x4F424A5F;
constexpr uint32_t kTagScripts = 0x53435254;
constexpr uint32_t kTagNames = 0x46554E43;
constexpr uint32_t kTagRoomCode = 0x43434F44;
constexpr uint32_t kTagTimeLines = 0x544D4C4E;

// One entry of the code section: index, name, length, the bytes and their padding.
void Debug_WriteCodeEntry(DebugWriter& out, int32_t index, const char* name, const uint8_t* bytes, int32_t length);
// The whole reply from the start of the buffer; its length.
int32_t Debug_WriteGameStructure(DebugWriter& out);
void Debug_SendGameStructure(zvSocket* connection, IBuffer* reply);
