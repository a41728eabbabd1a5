// HTTP requests from scripts, started programs, the command line and the environment.
//
// The HTTP built-ins return a request id at once; the request runs on a worker of the request
// layer (Files/Networking/HTTP) and its result arrives as asynchronous event 62, whose map one of
// the completion handlers below builds on the main thread.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer.h"
#include "Files/Context/CommandLine.h"
#include "Files/Function/Function_File.h"
#include "Files/IO/FileSystem.h"
#include "Files/IO/LoadSave.h"
#include "Files/Networking/HTTP.h"
#include "Files/Support/Common.h"
#include "Files/Support/DsMap.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr const char* kNoText = nullptr;

// Only these schemes, written exactly so: libcurl would take "HTTP://" too.
bool UrlAccepted(const char* url) {
    return url != nullptr && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

// The body as text: the bytes up to the first zero (the block carries no terminator).
std::string BodyText(const HTTP_REQ_CONTEXT* node) {
    if (node->data == nullptr || node->dataSize <= 0) return {};
    const char* bytes = reinterpret_cast<const char*>(node->data);
    return std::string(bytes, strnlen(bytes, static_cast<size_t>(node->dataSize)));
}

int32_t Http_OnDoneText(HTTP_REQ_CONTEXT* node, void*, int32_t* outMap) {
    const std::string body = BodyText(node);
    *outMap = DsMap_CreateFromPairs(6, "id", static_cast<double>(node->id), kNoText, "url", 0.0, node->url, "result",
                                    0.0, body.c_str(), "http_status", static_cast<double>(node->httpStatus), kNoText,
                                    "response_headers", static_cast<double>(node->headerMap), kNoText, "status",
                                    node->dataSize > 0 ? 0.0 : -1.0, kNoText);
    return kAsyncHttp;
}

// http_get_file: the body goes to the save-area path given at the start (the user data, freed
// by the clean-up).
int32_t HttpGetFile_OnDone(HTTP_REQ_CONTEXT* node, void* path, int32_t* outMap) {
    const char* target = static_cast<const char*>(path);
    const bool written = target != nullptr && LoadSave_WriteSaveFile(target, node->data, static_cast<size_t>(node->dataSize));
    *outMap = DsMap_CreateFromPairs(6, "id", static_cast<double>(node->id), kNoText, "url", 0.0, node->url, "result",
                                    0.0, target != nullptr ? target : "", "http_status",
                                    static_cast<double>(node->httpStatus), kNoText, "response_headers",
                                    static_cast<double>(node->headerMap), kNoText, "status", written ? 0.0 : -1.0,
                                    kNoText);
    return kAsyncHttp;
}

void FreePath(HTTP_REQ_CONTEXT* node) {
    MemoryManager::Free(node->userData);
    node->userData = nullptr;
}

// The buffer a response goes into, named by index and told apart from a later buffer in the
// same slot: a script may delete its buffer while the request runs.
struct BufferTarget {
    int32_t index;
    uint64_t serial;
};

int32_t HttpRequest_OnDoneToBuffer(HTTP_REQ_CONTEXT* node, void* data, int32_t* outMap) {
    const auto* target = static_cast<const BufferTarget*>(data);
    IBuffer* buffer = target != nullptr ? Buffer_Get(target->index) : nullptr;
    double position = -1;
    if (buffer != nullptr && buffer->serial == target->serial) {
        const int32_t end = Buffer_CopyMemory(buffer, node->data, node->dataSize, 0, node->dataSize, buffer->position,
                                              Buffer_CopyGrows(buffer), Buffer_CopyWraps(buffer), false);
        if (end >= 0) buffer->position = end;
        position = buffer->position;
    }
    const double size = static_cast<double>(node->dataSize);
    *outMap = DsMap_CreateFromPairs(8, "id", static_cast<double>(node->id), kNoText, "url", 0.0, node->url, "result",
                                    position, kNoText, "http_status", static_cast<double>(node->httpStatus), kNoText,
                                    "response_headers", static_cast<double>(node->headerMap), kNoText, "contentLength",
                                    size, kNoText, "sizeDownloaded", size, kNoText, "status",
                                    node->dataSize > 0 && position >= 0 ? 0.0 : -1.0, kNoText);
    return kAsyncHttp;
}

void FreeBufferTarget(HTTP_REQ_CONTEXT* node) {
    MM_Delete(static_cast<BufferTarget*>(node->userData));
    node->userData = nullptr;
}

bool HasLineBreak(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }

// The request's header lines from the map: string names and values only, in the map's order.
// "Content-Length" is not sent (the transfer states the body's real length) but says how many
// bytes of a buffer body to send; contentLength stays -1 without it.
std::vector<std::string> Http_HeadersFromDsMap(int32_t mapIndex, int32_t* contentLength) {
    std::vector<std::string> lines;
    *contentLength = -1;
    CDsScopedLock lock;
    const CDS_Map* map = DsMap_Get(mapIndex);
    if (map == nullptr) return lines;
    map->ForEach([&](const DsMapEntry& entry) {
        if (entry.key.Kind() != VALUE_STRING || entry.value.Kind() != VALUE_STRING) return;
        const char* name = RValue_GetStringText(&entry.key);
        const char* value = RValue_GetStringText(&entry.value);
        if (name == nullptr || value == nullptr) return;
        // A line break would let the text start headers or a request of its own.
        if (HasLineBreak(name) || HasLineBreak(value)) {
            RunnerConsole->Output("http_request: a header holding a line break is not sent\n");
            return;
        }
        if (std::strcmp(name, "Content-Length") == 0) {
            *contentLength = Runner_ParseDecimal(value);
            return;
        }
        lines.push_back(std::string(name) + ": " + value);
    });
    return lines;
}

// Reads the request-id counter and starts the request in one hold of DsMutex, so that no node
// made on another thread takes the id in between.
template <class StartRequest>
double StartWithId(StartRequest&& start) {
    HTTP_SetUsed();
    CDsScopedLock lock;
    const int32_t id = Async_NextRequestId();
    start();
    return id;
}

}  // namespace

BUILTIN(F_HttpGet) {
    RValue_SetReal(result, -1);
    const char* url = ZVGetString(args, 0);
    if (!UrlAccepted(url)) return;
    RValue_SetReal(result, StartWithId([url] { HTTP_Get(url, -1, Http_OnDoneText, nullptr, nullptr); }));
}

BUILTIN(F_HttpGetFile) {
    RValue_SetReal(result, -1);
    const char* url = ZVGetString(args, 0);
    if (!UrlAccepted(url)) return;
    const std::string path = LoadSave_ResolveSavePath(ZVGetString(args, 1));
    if (!path.empty()) File_EnsureParentDirectory(path.c_str());
    // A refused name keeps an empty path: the request runs and reports "status" -1.
    char* target = path.empty() ? nullptr : VM_StrDup(path.c_str());
    RValue_SetReal(result, StartWithId([url, target] { HTTP_Get(url, -1, HttpGetFile_OnDone, FreePath, target); }));
}

BUILTIN(F_HttpPostString) {
    RValue_SetReal(result, -1);
    const char* url = ZVGetString(args, 0);
    if (!UrlAccepted(url)) return;
    const char* body = ZVGetString(args, 1);
    RValue_SetReal(result, StartWithId([url, body] { HTTP_Post(url, body, Http_OnDoneText, nullptr, nullptr); }));
}

BUILTIN(F_HttpRequest) {
    RValue_SetReal(result, -1);
    int32_t contentLength = -1;
    const std::vector<std::string> headers = Http_HeadersFromDsMap(ZVGetInt32(args, 2), &contentLength);
    const char* url = ZVGetString(args, 0);
    if (!UrlAccepted(url)) return;
    const char* method = ZVGetString(args, 1);

    // A text body is sent as text, and the answer comes back as text. Any other body, the empty
    // text too (it reads as 0), names a buffer.
    if (args[3].Kind() == VALUE_STRING) {
        const char* body = ZVGetString(args, 3);
        if (body != nullptr && body[0] != '\0') {
            RValue_SetReal(result, StartWithId([&] {
                               HTTP_Request(url, method, headers, body, Http_OnDoneText, nullptr, nullptr, -1);
                           }));
            return;
        }
    }
    const int32_t index = ZVGetInt32(args, 3);
    IBuffer* buffer = Buffer_Get(index);
    if (buffer != nullptr && buffer->position != 0) {
        // The buffer's data from its start: as many bytes as "Content-Length" says, else its text
        // up to the first zero byte; never more than it holds.
        const int32_t used = std::max(buffer->usedSize, 0);
        const int32_t size = contentLength >= 0
                                 ? std::min(contentLength, used)
                                 : static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(buffer->data), static_cast<size_t>(used)));
        RValue_SetReal(result, StartWithId([&] {
                           HTTP_Request(url, method, headers, buffer->data, Http_OnDoneText, nullptr, nullptr, size);
                       }));
        return;
    }
    if (buffer == nullptr) {
        // No buffer to answer into: the answer comes back as text.
        RValue_SetReal(result, StartWithId([&] {
                           HTTP_Request(url, method, headers, nullptr, Http_OnDoneText, nullptr, nullptr, -1);
                       }));
        return;
    }
    auto* target = MM_New<BufferTarget>(__FILE__, __LINE__, BufferTarget{index, buffer->serial});
    RValue_SetReal(result, StartWithId([&] {
                       HTTP_Request(url, method, headers, nullptr, HttpRequest_OnDoneToBuffer, FreeBufferTarget, target,
                                    -1);
                   }));
}

BUILTIN(F_ExecuteProgram) {
    const char* program = ZVGetString(args, 0);
    const char* parameters = ZVGetString(args, 1);
    const bool wait = ZVGetBool(args, 2);
    // Programs start in the runner's current directory.
    if (File_ExecuteProgram(program, parameters, nullptr, wait)) return;
    RunnerConsole->Output("Cannot execute %s\n", program != nullptr ? program : "");
    RValue_SetReal(result, -1);
}

BUILTIN(F_ExecuteShell) {
    const char* file = ZVGetString(args, 0);
    if (file == nullptr) return;
    if (File_ExecuteShell(file, ZVGetString(args, 1), nullptr)) return;
    RunnerConsole->Output("Cannot execute %s\n", file);
    RValue_SetReal(result, -1);
}

BUILTIN(F_ParameterCount) { RValue_SetReal(result, static_cast<double>(g_Parameters.size())); }

BUILTIN(F_ParameterString) {
    const double n = ZVGetReal(args, 0);
    const bool inside = n >= 0 && n < static_cast<double>(g_Parameters.size());
    RValue_SetString(result, inside ? g_Parameters[static_cast<size_t>(n)].c_str() : "");
}

BUILTIN(F_EnvironmentGetVariable) {
    char* value = File_GetEnvironmentVariable(ZVGetString(args, 0));
    RValue_SetString(result, value != nullptr ? value : "");
    MemoryManager::Free(value);
}
