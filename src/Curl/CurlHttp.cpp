#include "Curl/CurlHttp.h"

#include <curl/curl.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr const char* kUserAgent = "Corvane HTTP";
constexpr long kMaxRedirects = 10;
// Only these, for the request and for every redirect: a server must not send the transfer to a
// file, an FTP server or anything else libcurl could reach.
constexpr const char* kAllowedProtocols = "http,https";

std::mutex s_initLock;
bool s_initialised = false;

// What the callbacks of one transfer share.
struct TransferState {
    const Curl_Callbacks* callbacks = nullptr;
    CURL* easy = nullptr;
    std::string headers;        // of the response being read
    bool responseSent = false;  // onResponse was called
};

bool StartsWith(const char* text, size_t length, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return length >= n && std::memcmp(text, prefix, n) == 0;
}

// Hands the final response's headers up once, before the body (or at the end for a response
// without one).
void SendResponse(TransferState& state) {
    if (state.responseSent) return;
    long code = 0;
    curl_easy_getinfo(state.easy, CURLINFO_RESPONSE_CODE, &code);
    if (code <= 0) return;  // nothing arrived
    state.responseSent = true;
    curl_off_t length = -1;
    if (curl_easy_getinfo(state.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
    if (state.callbacks->onResponse != nullptr)
        state.callbacks->onResponse(state.callbacks->context, static_cast<int32_t>(code), static_cast<int64_t>(length),
                                    state.headers);
}

// Header lines arrive one per call, for every response of the transfer (interim 1xx answers and
// followed redirects too): a status line starts a new set.
size_t OnHeader(char* bytes, size_t size, size_t count, void* user) {
    auto& state = *static_cast<TransferState*>(user);
    const size_t length = size * count;
    if (StartsWith(bytes, length, "HTTP/")) state.headers.clear();
    state.headers.append(bytes, length);
    return length;
}

size_t OnBody(char* bytes, size_t size, size_t count, void* user) {
    auto& state = *static_cast<TransferState*>(user);
    const size_t length = size * count;
    SendResponse(state);
    if (state.callbacks->onBody != nullptr &&
        !state.callbacks->onBody(state.callbacks->context, reinterpret_cast<const uint8_t*>(bytes), length))
        return 0;  // fewer bytes than offered: libcurl stops with a write error
    return length;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& state = *static_cast<TransferState*>(user);
    return state.callbacks->cancelled != nullptr && state.callbacks->cancelled(state.callbacks->context) ? 1 : 0;
}

// The request's header list: the caller's lines, then what the transfer needs on top. A line
// "Name:" with nothing after it removes a header libcurl would add of its own.
curl_slist* BuildHeaders(const Curl_Transfer& transfer) {
    curl_slist* list = nullptr;
    bool hasContentType = false;
    for (size_t i = 0; i < transfer.headerCount; ++i) {
        const char* line = transfer.headers[i];
        if (line == nullptr) continue;
        if (strncasecmp(line, "Content-Type:", 13) == 0) hasContentType = true;
        list = curl_slist_append(list, line);
    }
    list = curl_slist_append(list, transfer.acceptAnything ? "Accept: */*" : "Accept:");
    // A body goes with exactly the headers the caller gave: no form type of libcurl's, and no
    // wait for a "100 Continue" that many servers never send.
    if (transfer.hasBody && !hasContentType) list = curl_slist_append(list, "Content-Type:");
    list = curl_slist_append(list, "Expect:");
    return list;
}

// Bytes a browser would not send as they stand in an address.
bool NeedsEscape(unsigned char c) { return c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c) != nullptr; }

std::string TrimBlanks(const char* text) {
    std::string s(text);
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// One part of a parsed address, owned.
std::string UrlPart(CURLU* parsed, CURLUPart part, unsigned int flags) {
    char* text = nullptr;
    if (curl_url_get(parsed, part, &text, flags) != CURLUE_OK || text == nullptr) return {};
    std::string copy(text);
    curl_free(text);
    return copy;
}

}  // namespace

bool Curl_CanonicalizeUrl(const char* url, Curl_Address* out, std::string* error) {
    std::string text = TrimBlanks(url != nullptr ? url : "");
    const size_t fragment = text.find('#');
    if (fragment != std::string::npos) text.erase(fragment);
    // The host is left alone (libcurl reads international names itself); what follows it is
    // escaped.
    const size_t scheme = text.find("://");
    const size_t pathStart = text.find_first_of("/?", scheme == std::string::npos ? 0 : scheme + 3);
    std::string canonical = text.substr(0, pathStart);
    if (pathStart != std::string::npos) {
        static const char kHex[] = "0123456789ABCDEF";
        for (size_t i = pathStart; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (!NeedsEscape(c)) {
                canonical += static_cast<char>(c);
                continue;
            }
            canonical += '%';
            canonical += kHex[c >> 4];
            canonical += kHex[c & 0xF];
        }
    }

    CURLU* parsed = curl_url();
    if (parsed == nullptr) {
        if (error != nullptr) *error = "out of memory";
        return false;
    }
    CURLUcode code = curl_url_set(parsed, CURLUPART_URL, canonical.c_str(), 0);
    Curl_Address address;
    if (code == CURLUE_OK) {
        address.scheme = UrlPart(parsed, CURLUPART_SCHEME, 0);
        if (address.scheme != "http" && address.scheme != "https") code = CURLUE_UNSUPPORTED_SCHEME;
    }
    if (code == CURLUE_OK) {
        address.url = UrlPart(parsed, CURLUPART_URL, 0);
        address.port = std::atoi(UrlPart(parsed, CURLUPART_PORT, CURLU_DEFAULT_PORT).c_str());
    }
    curl_url_cleanup(parsed);
    if (code != CURLUE_OK) {
        if (error != nullptr) *error = curl_url_strerror(code);
        return false;
    }
    if (out != nullptr) *out = std::move(address);
    return true;
}

bool Curl_Init(std::string* error) {
    std::lock_guard<std::mutex> guard(s_initLock);
    if (s_initialised) return true;
    const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK) {
        if (error != nullptr) *error = curl_easy_strerror(code);
        return false;
    }
    s_initialised = true;
    return true;
}

Curl_Result Curl_Perform(const Curl_Transfer& transfer, const Curl_Callbacks& callbacks) {
    Curl_Result result;
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
        result.failedStage = Curl_FailedStage::Request;
        result.error = "out of memory";
        return result;
    }
    TransferState state;
    state.callbacks = &callbacks;
    state.easy = easy;
    char errorText[CURL_ERROR_SIZE] = {};

    // A secure transfer to an "http" address goes to https on the same port.
    std::string url = transfer.url != nullptr ? transfer.url : "";
    if (transfer.secure && url.compare(0, 7, "http://") == 0) url.replace(0, 4, "https");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for name look-ups
    curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (transfer.caFile != nullptr && transfer.caFile[0] != '\0') curl_easy_setopt(easy, CURLOPT_CAINFO, transfer.caFile);
    if (transfer.noProxy != nullptr) curl_easy_setopt(easy, CURLOPT_NOPROXY, transfer.noProxy);

    const char* method = transfer.method != nullptr && transfer.method[0] != '\0' ? transfer.method : "GET";
    if (transfer.hasBody) {
        // The body is sent from the caller's memory, which outlives the transfer.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.bodyLength));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer.bodyLength != 0 ? transfer.body : reinterpret_cast<const uint8_t*>(""));
        if (std::strcmp(method, "POST") != 0) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method);
    } else if (std::strcmp(method, "HEAD") == 0) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (std::strcmp(method, "GET") != 0) {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method);
    }
    curl_slist* headers = BuildHeaders(transfer);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &state);

    const CURLcode code = curl_easy_perform(easy);
    SendResponse(state);  // a response without a body, or one cut short before its body
    if (code != CURLE_OK) {
        result.failedStage = state.responseSent ? Curl_FailedStage::Body : Curl_FailedStage::Request;
        result.error = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    return result;
}
