// HTTP and HTTPS requests on worker threads. Each request is a node of the pending asynchronous
// requests: the entry points link it and start a worker (at most 8 run at once; the others wait
// in the list and start oldest first as workers end); the worker fills the node through the HTTP
// door (src/Curl); the asynchronous pass posts progress events while the body arrives and hands
// the finished node to the caller's result handler.
//
// Threads: the entry points, the reaper and the shutdown run on the main thread, which alone
// links, unlinks and deletes nodes and owns the thread table. A worker writes only its own node;
// what the main thread reads while it runs (received size, content length) is written under
// DsMutex, and the status word is published with release order after them. Everything else the
// result handler reads is read after the reaper has joined the worker.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Services/AsyncRequests.h"

// The receive block each request starts with, and the most a server's Content-Length may make it
// reserve in advance (it still grows as the body arrives).
constexpr int32_t kHttpInitialCapacity = 0x20000;
constexpr int32_t kHttpMaxPresize = 64 * 1024 * 1024;
constexpr int32_t kHttpMaxWorkers = 8;

// A GET. kind is not looked at. True when a worker started (or could not be started, and the
// request was dropped); false when the request waits for a free worker.
bool HTTP_Get(const char* url, int32_t kind, AsyncResultHandler handler, AsyncCleanup cleanup, void* userData);
// A POST of the text (a form body: sent with "Content-Type: application/x-www-form-urlencoded").
bool HTTP_Post(const char* url, const char* body, AsyncResultHandler handler, AsyncCleanup cleanup, void* userData);
// Any method with header lines "Name: value" (each free of line breaks) and a body: bodyLength < 0
// sends the text body up to its zero, a null body sends none.
void HTTP_Request(const char* url, const char* method, const std::vector<std::string>& headers, const void* body,
                  AsyncResultHandler handler, AsyncCleanup cleanup, void* userData, int32_t bodyLength);

// The address a request goes to, as its worker uses it: canonical (unsafe bytes after the host
// percent-encoded, the fragment dropped), its port, and whether the transfer is secure (an https
// address, or any address on port 443).
struct HttpUrlParts {
    std::string url;
    int32_t port = 0;
    bool secure = false;
};
// False, with the fault's text in *error, when the address cannot be read (no host, a bad port, a
// scheme other than http and https). The entry points print that as an "InternetCanonicalizeUrl"
// line when the request is made, and the request then fails to connect.
bool HTTP_CrackUrl(const char* url, HttpUrlParts* parts, std::string* error);

// Once per frame, before the pass walks the list: every worker that has ended is joined, its node
// marked finished (printing "HttpError:" with its error text on the output console when the HTTP
// built-ins have been used), and a waiting request takes its place.
void HTTP_ReapThreads();

// Set by every caller of the entry points (asset downloads included): only then does the reaper
// print error lines.
void HTTP_SetUsed();

// A URL as a log line may show it: user-info, query string and fragment removed, since they can
// hold credentials.
std::string HTTP_UrlForLog(const char* url);

// Hosts that bypass the environment's proxy ("*" for all); null keeps the environment's choice.
void HTTP_SetNoProxy(const char* hosts);

// Stops every running worker (their transfers are abandoned) and waits for them, so the pending
// list may then be emptied. Waiting requests stay in the list.
void HTTP_Shutdown();

// Workers running now (tests and diagnostics).
int32_t HTTP_WorkerCount();
