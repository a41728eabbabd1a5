// One of the runner's consoles pointed, for a scope, at a catcher that keeps each line it is given.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "Files/Support/Common.h"

struct LineCatcher : tagIConsole {
    explicit LineCatcher(tagIConsole*& slot) : m_slot(slot), m_previous(slot) { slot = this; }
    ~LineCatcher() override { m_slot = m_previous; }
    bool IsActive(int, int) override { return true; }
    void Output(const char* format, ...) override {
        char line[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        lines.emplace_back(line);
    }
    std::vector<std::string> lines;

private:
    tagIConsole*& m_slot;
    tagIConsole* m_previous;
};
