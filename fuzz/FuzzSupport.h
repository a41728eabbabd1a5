// What every fuzz target shares: a quiet runner with its hooks, a scratch save area, script errors
// caught instead of ending the process, and calls of built-ins by name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Variable/RValue.h"

// Once per process, before the first input: the runner's hooks, consoles that print nothing (the
// readers log every refusal, which would drown the fuzzer's own lines), script errors caught, a
// save area of its own under a fresh temporary folder, and the built-in table when asked for.
void Fuzz_Start(bool registerBuiltins);

// Writes bytes as the save-area file of the name (replacing it); the name the readers are given.
const char* Fuzz_PutSaveFile(const char* name, const uint8_t* data, size_t size);

// A property the reader promises to its callers: when it does not hold, the input is a finding
// (the line names what broke, libFuzzer keeps the input).
void Fuzz_Expect(bool holds, const char* what);

// Text of the bytes, cut at the first zero byte, as a script string would hold it.
std::string Fuzz_Text(const uint8_t* data, size_t size);

// Runs a registered built-in on the arguments (which stay the caller's) and gives its result,
// which the caller releases. An unknown name aborts: a target calling one is broken.
RValue Fuzz_Call(const char* name, std::initializer_list<RValue> args);
// The same with the result dropped.
void Fuzz_CallAndRelease(const char* name, std::initializer_list<RValue> args);
// The number a result holds (0 for anything else), and the result released.
double Fuzz_TakeReal(RValue result);

// The world saved games are read against: two objects (obj_a, obj_b), two instance variables
// (hp, ammo) and two globals (score, title) with the global object made.
void Fuzz_DefineWorld();

// The package as the loader holds it: a memory-manager copy in g_Package. The caller runs
// Runner_Shutdown, which frees it with every table the walks filled.
void Fuzz_HoldPackage(const uint8_t* data, size_t size);
