// The HTTP client door of the runner (libcurl stands in for the system's HTTP library). One call
// runs one whole blocking transfer on the calling thread with an easy handle of its own, so any
// number of worker threads may run transfers at once. Nothing outside src/Curl includes curl.
//
// Fixed policy of every transfer: user agent "Corvane HTTP"; proxies from the environment
// (http_proxy, https_proxy, no_proxy); TLS peers always verified, against the system's store or a
// bundle the caller names; at most 10 redirects, and requests and redirects only
// over http and https; nothing cached. Headers, body bytes and cancellation are reported through
// callbacks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Starts libcurl once per process; call on the main thread before the first worker starts. False
// (with libcurl's text in *error) when the library cannot start; the next call tries again.
bool Curl_Init(std::string* error);

// An address as a transfer is given it, read the way a browser reads one: bytes that may not
// stand in an address (spaces, controls, quotes, non-ASCII...) after the host are percent-encoded,
// a '%' is left as it is, the fragment (never sent) is dropped and surrounding blanks go.
struct Curl_Address {
    std::string url;     // the canonical text
    std::string scheme;  // "http" or "https"
    int32_t port = 0;    // as written, else the scheme's own
};
// False, with libcurl's text of the fault in *error, for an address without a host, with a bad
// port or with a scheme other than http and https.
bool Curl_CanonicalizeUrl(const char* url, Curl_Address* out, std::string* error);

struct Curl_Transfer {
    const char* url = nullptr;  // canonical (Curl_CanonicalizeUrl)
    // TLS even when the address says "http" (it then goes to https on the same port).
    bool secure = false;
    const char* method = "GET";  // sent as given; "HEAD" asks for no body
    // Request header lines "Name: value", each without a line break; null when none.
    const char* const* headers = nullptr;
    size_t headerCount = 0;
    // The body, sent when hasBody is set (an empty body is still a body).
    const uint8_t* body = nullptr;
    size_t bodyLength = 0;
    bool hasBody = false;
    // Adds "Accept: */*" (otherwise no Accept header is sent).
    bool acceptAnything = false;
    // A CA bundle to trust in place of the system's store; null or empty for the system's.
    const char* caFile = nullptr;
    // Hosts that bypass the environment's proxy ("*" for every host); null keeps the environment's.
    const char* noProxy = nullptr;
};

// How a transfer reports, on the thread that runs it. Every member may be null.
struct Curl_Callbacks {
    void* context = nullptr;
    // The final response's headers have arrived: its status code, its Content-Length (-1 when it
    // announces none) and its header lines (CR LF separated, the status line first). Called once,
    // before the first body bytes; never when no response arrived.
    void (*onResponse)(void* context, int32_t httpStatus, int64_t contentLength, const std::string& headers) = nullptr;
    // Body bytes in arrival order; false stops the transfer (it then fails with "aborted").
    bool (*onBody)(void* context, const uint8_t* bytes, size_t count) = nullptr;
    // Asked now and then while the transfer runs; true stops it.
    bool (*cancelled)(void* context) = nullptr;
};

// The stage a failed transfer stopped in: before any response (the request could not be sent or
// the address is refused) or while its body arrived.
enum class Curl_FailedStage { None, Request, Body };

struct Curl_Result {
    Curl_FailedStage failedStage = Curl_FailedStage::None;
    std::string error;  // libcurl's text of the failure, UTF-8; empty on success
};

// Runs the transfer to its end. Never throws.
Curl_Result Curl_Perform(const Curl_Transfer& transfer, const Curl_Callbacks& callbacks);
