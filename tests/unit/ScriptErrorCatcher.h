// Catches script error reports for the lifetime of the object, instead of the console line and
// the process exit.
#pragma once
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Platform/MemoryManager.h"

class ScriptErrorCatcher {
public:
    ScriptErrorCatcher() {
        Reports().clear();
        m_previous = Error_SetCatcher(&Catch);
    }
    ~ScriptErrorCatcher() { Error_SetCatcher(m_previous); }

    static std::vector<std::string>& Reports() {
        static std::vector<std::string> reports;
        return reports;
    }
    // The one report expected, or "" when there were none or several.
    static std::string Only() { return Reports().size() == 1 ? Reports()[0] : std::string(); }
    // True when exactly one report was made and it carries message.
    static bool ReportedOnce(const std::string& message) {
        return Reports().size() == 1 && Reports()[0].find(message) != std::string::npos;
    }
    static void Clear() { Reports().clear(); }

private:
    static void Catch(const char* text, bool) { Reports().emplace_back(text); }
    ErrorCatcher m_previous;
};

// Memory-manager blocks in use (pooled and headed): equal before and after a scenario when it
// freed everything it made.
inline int64_t LiveMemoryBlocks() {
    int64_t live = MemoryManager::BlockCount();
    for (int i = 0; i < MemoryManager::kPoolCount; ++i) {
        const MemoryPoolStats pool = MemoryManager::PoolStats(i);
        live += pool.handedOut - pool.chunks;  // a pool's chunks are headed blocks of their own
    }
    return live;
}
