// Command-line options of the runner, read once per pass of the restart loop into g_CommandLine.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Context/CommandLine.h"

// Reads the next token starting at pos into token; appends it to g_Parameters and returns the
// position just after it. At the end of the text returns pos unchanged with token empty.
size_t Runner_NextToken(size_t pos, const char* text, std::string& token);

// Applies a whole command line to g_CommandLine, which keeps the game file as typed (the runner
// makes it absolute and resolves it on the way to RunnerLoadGame). A null text only performs the
// per-pass resets. defaultGameFile is the game found before parsing (data.win beside the
// executable): -debug counts only while no game file is known.
void Runner_ParseCommandLine(const char* commandLine, const std::string& defaultGameFile = {});

// The same parse over arguments the operating system has already split (argv): each argument is
// one token as it stands, whatever bytes it holds, so the game's parameter list is argv itself.
void Runner_ParseArguments(const std::vector<std::string>& arguments, const std::string& defaultGameFile = {});
