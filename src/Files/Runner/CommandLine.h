// Command-line options of the runner, read once per pass of the restart loop into g_CommandLine.
#pragma once
#include <cstdint>
#include <string>

#include "Files/Context/CommandLine.h"

// Reads the next token starting at pos into token; appends it to g_Parameters and returns the
// position just after it. At the end of the text returns pos unchanged with token empty.
size_t Runner_NextToken(size_t pos, const char* text, std::string& token);

// Applies a whole command line to g_CommandLine. A null text only performs the per-pass resets.
void Runner_ParseCommandLine(const char* commandLine);

// Joins argv into one command line that Runner_NextToken splits back into the same tokens.
std::string Runner_JoinArguments(int argc, const char* const* argv);
