// The debugger's requests: ProcessDebugPacket takes each complete request from the debug server
// and acts on it or answers it; Debug_ReadCommand writes one command's payload; Debug_Evaluate
// runs a watch expression the debugger compiled.
//
//   2 game structure        3 pause          4 resume        5 (unknown)     6 step (u32 kind)
//   9 breakpoints           14 restart       15 selected instance
//   generic (one reply each, 19 batches them): 1 status, 7 instances, 8 object properties,
//   10 watches, 11 state, 12 array pages, 13 data-structure pages, 16 buffer pages,
//   17 data-structure edit, 18 images
//
// Everything a request carries is checked before use: reads stop at the request's length, counts
// must fit the bytes that remain, breakpoints must lie on an instruction of a known code entry,
// watch patches inside the watch code, and references must name live records. Peer text reaches
// the console only through "%s".
#pragma once
#include <cstdint>
#include <vector>

#include "Files/Variable/RValue.h"

class IBuffer;
class zvSocket;
class DebugReader;
class DebugWriter;

void ProcessDebugPacket(zvSocket* connection, IBuffer* reply, const uint8_t* request, int32_t length);
// Reads one command's arguments and writes its payload; an unknown command writes nothing.
void Debug_ReadCommand(uint32_t command, DebugWriter& out, DebugReader& in);
// Runs watch code (checked and prepared first); the result, or "Unable to evaluate" when the code
// is refused or raises an error. strings is the code's string table.
void Debug_Evaluate(const char* name, const std::vector<uint8_t>& code, const std::vector<const char*>& strings,
                    RValue* result);
