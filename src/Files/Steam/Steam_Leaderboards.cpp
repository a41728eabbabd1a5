// Leaderboards: boards are known to scripts by name and to Steam by a handle that is found once,
// asynchronously. Requests that arrive while their board is being found wait in a list and are
// sent when it is found.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer.h"
#include "Files/Services/AsyncRequests.h"
#include "Files/Support/Common.h"
#include "Files/Steam/Steam.h"
#include "Files/Steam/SteamBuiltins.h"
#include "Files/Steam/SteamCallbacks.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsTable.h"
#include "Files/Support/TextBuffer.h"
#include "Files/Variable/RValueConvert.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kNameBytes = 128;
// One download holds at most this many entries.
constexpr int32_t kMaxEntries = 100;
// Detail data attached to a score: at most this many bytes of a buffer.
constexpr int32_t kMaxDetailBytes = k_cLeaderboardDetailsMax * 4;
constexpr int32_t kTableGrowth = 64;

// These numbers go to the library unchanged through SendUpload and SendDownload, so they must keep
// the values it gives to the same choices.
enum UploadMethod : int32_t { kKeepBest = 1, kForceUpdate = 2 };
enum DownloadType : int32_t { kGlobal = 0, kAroundUser = 1, kFriends = 2 };

// A board name as the table keeps it: at most 127 bytes and a NUL, so that two names that agree
// in their first 127 bytes are one board.
struct BoardName {
    char text[kNameBytes];
    explicit BoardName(const char* name) {
        std::snprintf(text, sizeof text, "%s", Steam_Text(name));
    }
    // The other name must be a NUL-terminated text or an array of kNameBytes, as the comparison
    // stops at the NUL or after 128 bytes.
    bool operator==(const char* other) const { return std::strncmp(text, other, kNameBytes) == 0; }
};

// A record is added as soon as a board is first asked for, with found false and handle 0. OnFound
// then either fills in the handle or removes the record, so the handle means something only while
// found is true.
struct LeaderboardInfo {
    SteamLeaderboard_t handle = 0;
    char name[kNameBytes] = {};
    bool found = false;
    // Only F_SteamCreateLeaderboard sets this. A plain find leaves it false, so a create call made
    // meanwhile still starts its own find-or-create.
    bool creating = false;  // a find-or-create is in flight
};

// A score upload or download waiting for its board. It is raw memory released without a
// destructor, so its fields must stay plain data, and it owns the details block.
struct LeaderboardRequest {
    char name[kNameBytes];
    bool upload;
    int32_t downloadType;
    int32_t score;
    int32_t rangeStart;
    int32_t rangeEnd;
    int32_t nodeId;  // the download's pending request
    LeaderboardRequest* next;
    int32_t postId;
    int32_t* details;  // copy of the detail values, or null
    int32_t detailCount;
    int32_t method;
};

// What a download collects, in the data block of its pending request.
struct DownloadDetails {
    int32_t count;
    int32_t values[k_cLeaderboardDetailsMax];
};
// This is laid over the raw data block of the pending request, whose size Download sets to
// sizeof(DownloadPayload). It must therefore stay plain data, without members that need a
// constructor or destructor.
struct DownloadPayload {
    SteamLeaderboard_t handle;
    char name[kNameBytes];
    int32_t count;
    int32_t result;  // 1 done, -1 failed
    LeaderboardEntry_t entries[kMaxEntries];
    DownloadDetails details[kMaxEntries];
};

// Adding a board can move the records and removing one reorders them, so a pointer from FindBoard
// or AddBoard must not be kept across either. Code that runs later looks the board up again by
// name.
std::vector<LeaderboardInfo> s_boards;
LeaderboardRequest* s_queued = nullptr;  // newest first
// Numbers uploads only; downloads are identified by the id of their pending request instead.
int32_t s_nextPostId = 1;

ISteamUserStats* Stats() { return g_SteamContext.userStats; }

LeaderboardInfo* FindBoard(const BoardName& name) {
    for (LeaderboardInfo& board : s_boards)
        if (name == board.name) return &board;
    return nullptr;
}

LeaderboardInfo& AddBoard(const BoardName& name) {
    // The table grows by a fixed 64 records when it is full, for example from 64 to 128, whatever
    // growth the vector would choose by itself.
    if (s_boards.size() == s_boards.capacity()) s_boards.reserve(s_boards.size() + kTableGrowth);
    LeaderboardInfo& board = s_boards.emplace_back();
    std::memcpy(board.name, name.text, kNameBytes);
    return board;
}

// Records are unordered: the last one takes the place of the removed one.
void RemoveBoard(LeaderboardInfo* board) {
    *board = s_boards.back();
    // If the board was already the last record, it was copied onto itself and simply goes.
    // Otherwise the caller's pointer now refers to a different board and must not be used again.
    s_boards.pop_back();
}

// The caller must have unlinked the request from s_queued first, as the list is not touched here.
void FreeRequest(LeaderboardRequest* request) {
    MemoryManager::Free(request->details);
    MemoryManager::Free(request);
}

// Callers must have checked that Stats() is not null.
const char* BoardNameOf(SteamLeaderboard_t handle) { return Steam_Text(Stats()->GetLeaderboardName(handle)); }

// Waits for the answer to one upload and turns it into a leaderboard_upload event. The post id it
// carries is the number the script got from the upload call, which lets the script match the two.
class CLeaderboardUploadHandler final : public SteamRequestHolder {
public:
    CLeaderboardUploadHandler(SteamAPICall_t call, int32_t postId) : m_postId(postId) {
        m_call.Set(call, this, &CLeaderboardUploadHandler::OnUploaded);
    }

private:
    void OnUploaded(LeaderboardScoreUploaded_t* param, bool ioFailure) {
        const std::string name = Stats() != nullptr ? BoardNameOf(param->m_hSteamLeaderboard) : "";
        bool success = false;
        bool updated = false;
        if (ioFailure) {
            OutputConsole->Output("IO Error uploading score %d to \"%s\"\n", param->m_nScore, name.c_str());
        } else if (param->m_bSuccess == 0) {
            OutputConsole->Output("Failed to upload score %d to \"%s\"\n", param->m_nScore, name.c_str());
        } else {
            success = true;
            updated = param->m_bScoreChanged != 0;
            OutputConsole->Output(updated ? "uploaded score %d to lb %s - score was updated\n"
                                          : "uploaded score %d to lb %s - score was not updated\n",
                                  param->m_nScore, name.c_str());
        }
        // Each pair is a key, a number and a text, and the number counts only when the text is
        // null. Failures are posted too, with success and updated both 0, so the script hears
        // about every answer that arrives.
        Steam_PostEvent(DsMap_CreateFromPairs(6, "event_type", 0.0, "leaderboard_upload", "lb_name", 0.0, name.c_str(),
                                              "success", success ? 1.0 : 0.0, kSteamNoText, "updated",
                                              updated ? 1.0 : 0.0, kSteamNoText, "post_id",
                                              static_cast<double>(m_postId), kSteamNoText, "score",
                                              static_cast<double>(param->m_nScore), kSteamNoText));
        // This frees the object, including m_call, whose Run is still on the stack. That works
        // because Run does nothing after calling the handler, so nothing may follow this line
        // either.
        Destroy();
    }

    int32_t m_postId;
    CCallResult<CLeaderboardUploadHandler, LeaderboardScoreUploaded_t> m_call;
};

// Waits for the answer to one download and copies it into the pending request. It keeps the
// request's id and not a pointer, so a request that has gone by then is noticed as a failed
// lookup.
class CLeaderboardDownloadHandler final : public SteamRequestHolder {
public:
    CLeaderboardDownloadHandler(SteamAPICall_t call, int32_t nodeId) : m_nodeId(nodeId) {
        m_call.Set(call, this, &CLeaderboardDownloadHandler::OnDownloaded);
    }

private:
    void OnDownloaded(LeaderboardScoresDownloaded_t* param, bool ioFailure) {
        {
            // One lock covers the lookup, the filling and the status change. The inner block
            // releases it before Destroy runs.
            CDsScopedLock lock;
            HTTP_REQ_CONTEXT* node = Async_FindPending(m_nodeId);
            if (node == nullptr || node->data == nullptr) {
                OutputConsole->Output("ERROR: failed to identify context for leaderboard download result\n");
            } else {
                Fill(*reinterpret_cast<DownloadPayload*>(node->data), param, ioFailure);
                // This must come after Fill: the release order makes the whole payload visible to
                // a thread that reads the finished status with acquire order. The status is
                // finished even when the download failed, as payload.result tells the two apart.
                node->status.store(kAsyncStatusFinished, std::memory_order_release);
            }
        }
        Destroy();
    }

    static void Fill(DownloadPayload& payload, const LeaderboardScoresDownloaded_t* param, bool ioFailure) {
        if (ioFailure || Stats() == nullptr) {
            payload.result = -1;
            OutputConsole->Output("Download leaderboard scores: IO Failure\n");
            return;
        }
        payload.result = 1;
        int32_t count = param->m_cEntryCount;
        // Keeps the loop below inside the two fixed arrays: a reported count of 250 becomes 100
        // and a negative one becomes 0.
        count = count < 0 ? 0 : (count > kMaxEntries ? kMaxEntries : count);
        payload.handle = param->m_hSteamLeaderboard;
        std::snprintf(payload.name, sizeof payload.name, "%s", BoardNameOf(param->m_hSteamLeaderboard));
        payload.count = count;
        OutputConsole->Output("got scores for lb:%s %d entries\n", payload.name, count);
        for (int32_t i = 0; i < count; ++i) {
            LeaderboardEntry_t& entry = payload.entries[i];
            DownloadDetails& details = payload.details[i];
            // The entry is cleared first, so if the library does not fill it, its score, rank and
            // detail count read as 0.
            entry = LeaderboardEntry_t{};
            Stats()->GetDownloadedLeaderboardEntry(param->m_hSteamLeaderboardEntries, i, &entry, details.values,
                                                   k_cLeaderboardDetailsMax);
            // The count is limited to the size of details.values, because EntriesText later uses
            // it as a loop bound over that array.
            const int32_t held = entry.m_cDetails;
            details.count = held < 0 ? 0 : (held > k_cLeaderboardDetailsMax ? k_cLeaderboardDetailsMax : held);
        }
    }

    int32_t m_nodeId;
    CCallResult<CLeaderboardDownloadHandler, LeaderboardScoresDownloaded_t> m_call;
};

void SendUpload(SteamLeaderboard_t handle, int32_t method, int32_t score, const int32_t* details, int32_t count,
                int32_t postId) {
    // The library call is evaluated first and its handle goes to the new holder. The details are
    // only lent for this call: Upload passes a local array, and SendQueued frees its copy right
    // afterwards.
    SteamRequestHolder::Make<CLeaderboardUploadHandler>(
        Stats()->UploadLeaderboardScore(handle, method, score, details, count), postId);
}

void SendDownload(SteamLeaderboard_t handle, int32_t type, int32_t start, int32_t end, int32_t nodeId) {
    SteamRequestHolder::Make<CLeaderboardDownloadHandler>(Stats()->DownloadLeaderboardEntries(handle, type, start, end),
                                                          nodeId);
}

// A queued download whose board does not exist finishes with a failure, so its event reports it.
void FailDownload(int32_t nodeId) {
    CDsScopedLock lock;
    HTTP_REQ_CONTEXT* node = Async_FindPending(nodeId);
    if (node == nullptr || node->data == nullptr) return;
    reinterpret_cast<DownloadPayload*>(node->data)->result = -1;
    node->status.store(kAsyncStatusFinished, std::memory_order_release);
}

// Sends every queued request whose board is found, newest first; the others stay.
void SendQueued() {
    // link is the address of the pointer that leads to the current request: s_queued itself or the
    // next field of the request before it. Unlinking is then one assignment, even at the head.
    // With C, B, A queued and only B's board found, C's next is set to A and the loop goes on with
    // A.
    LeaderboardRequest** link = &s_queued;
    while (LeaderboardRequest* request = *link) {
        const LeaderboardInfo* board = FindBoard(BoardName(request->name));
        if (board == nullptr || !board->found) {
            link = &request->next;
            continue;
        }
        *link = request->next;
        const char* name = BoardNameOf(board->handle);
        if (request->upload) {
            OutputConsole->Output("Sending queued LB post: %s, %d \n", name, request->score);
            SendUpload(board->handle, request->method, request->score, request->details, request->detailCount,
                       request->postId);
        } else {
            OutputConsole->Output("Sending queued LB get: %s, %d, %d, %d, %d \n", name, request->nodeId,
                                  request->downloadType, request->rangeStart, request->rangeEnd);
            SendDownload(board->handle, request->downloadType, request->rangeStart, request->rangeEnd, request->nodeId);
        }
        // The request was unlinked before it was sent, so link already leads to the next one and
        // the freed memory is not read again.
        FreeRequest(request);
    }
}

// Drops every queued request for a board that does not exist.
void DropQueued(const BoardName& name) {
    LeaderboardRequest** link = &s_queued;
    while (LeaderboardRequest* request = *link) {
        if (!(name == request->name)) {
            link = &request->next;
            continue;
        }
        *link = request->next;
        // A download has a request in the pending list that would otherwise stay unfinished, so it
        // is ended as a failure. An upload has no such request.
        if (!request->upload) FailDownload(request->nodeId);
        FreeRequest(request);
    }
}

// Finds or creates one board, then settles everything queued for it. Unlike the other two handlers
// it can outlive its first answer, since an I/O failure makes it ask again.
class CLeaderboardFindHandler final : public SteamRequestHolder {
public:
    CLeaderboardFindHandler(const BoardName& name, bool create, int32_t sortMethod, int32_t displayType)
        : m_name(name), m_create(create), m_sortMethod(sortMethod), m_displayType(displayType) {}

    // Kept apart from the constructor so that OnFound can call it again for a retry. Binding a new
    // call inside the handler works because CCallResult clears its own call before it runs the
    // handler. Stats() must not be null here.
    void Start() {
        const SteamAPICall_t call = m_create ? Stats()->FindOrCreateLeaderboard(m_name.text, m_sortMethod, m_displayType)
                                             : Stats()->FindLeaderboard(m_name.text);
        m_call.Set(call, this, &CLeaderboardFindHandler::OnFound);
    }

private:
    void OnFound(LeaderboardFindResult_t* param, bool ioFailure) {
        // Looked up by name again, as the table may have grown or been reordered since the call
        // was started.
        LeaderboardInfo* board = FindBoard(m_name);
        if (board == nullptr) {
            OutputConsole->Output("ERROR: failed to find entry for leaderboard: %s\n", m_name.text);
        } else if (ioFailure) {
            OutputConsole->Output("IO Error finding leaderboard \"%s\" - retrying\n", m_name.text);
            if (Stats() != nullptr) {
                Start();
                // Returns without Destroy, because this same object now waits for the new call.
                return;
            }
        } else if (param->m_bLeaderboardFound != 0) {
            OutputConsole->Output("found leaderboard: %s\n", m_name.text);
            // The handle and the found flag must be set before SendQueued, which reads both from
            // the table to decide what to send and where.
            board->handle = param->m_hSteamLeaderboard;
            board->found = true;
            board->creating = false;
            if (Stats() != nullptr) SendQueued();
        } else {
            OutputConsole->Output("Failed to find leaderboard \"%s\"\n", m_name.text);
            // The queued requests go before the record does. With the record gone, the next
            // request for this name starts a new find instead of waiting for an answer that has
            // already come.
            DropQueued(m_name);
            RemoveBoard(board);
        }
        Destroy();
    }

    BoardName m_name;
    bool m_create;
    int32_t m_sortMethod;
    int32_t m_displayType;
    CCallResult<CLeaderboardFindHandler, LeaderboardFindResult_t> m_call;
};

void StartFind(const BoardName& name, bool create, int32_t sortMethod, int32_t displayType) {
    if (auto* finder = SteamRequestHolder::Make<CLeaderboardFindHandler>(name, create, sortMethod, displayType))
        finder->Start();
}

// The handle of a found board; false while its find is under way or just started.
bool Leaderboard_Find(const BoardName& name, SteamLeaderboard_t* handle) {
    // A known board is never searched for again here: if it is not found yet, the false result
    // tells the caller to queue its request behind the find already under way.
    if (const LeaderboardInfo* board = FindBoard(name)) {
        *handle = board->handle;
        return board->found;
    }
    // The record must exist before the find starts, since OnFound looks for it. It also makes
    // later requests for the same name wait instead of starting a second find.
    AddBoard(name);
    // The two zeros are not used: with create false, Start calls FindLeaderboard, which takes only
    // the name.
    StartFind(name, false, 0, 0);
    return false;
}

LeaderboardRequest* Queue(const BoardName& name, bool upload) {
    // The block has to start zeroed: a download never sets details, yet FreeRequest passes that
    // field to Free, and an upload without data relies on details being null and detailCount being
    // 0.
    auto* request = static_cast<LeaderboardRequest*>(MM_ALLOC(sizeof(LeaderboardRequest), true));
    if (request == nullptr) return nullptr;
    std::memcpy(request->name, name.text, kNameBytes);
    request->upload = upload;
    request->next = s_queued;
    s_queued = request;
    return request;
}

// The detail values of a buffer: its bytes up to the seek position, at most 256, as
// little-endian 32-bit values with the last one zero-padded. Count 0 attaches nothing.
int32_t DetailsOf(int32_t bufferIndex, int32_t (&values)[k_cLeaderboardDetailsMax]) {
    // The upload calls without a buffer pass -1, so a negative index means no data and is not
    // reported as an error.
    if (bufferIndex < 0) return 0;
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (buffer == nullptr) {
        OutputConsole->Output("buffer index %d does not exist - no data will be uploaded\n", bufferIndex);
        return 0;
    }
    int32_t bytes = buffer->position < buffer->size ? buffer->position : buffer->size;
    if (bytes <= 0 || buffer->data == nullptr) return 0;
    if (bytes > kMaxDetailBytes) {
        OutputConsole->Output(
            "steam_upload_score_buffer: requested upload of %d bytes was truncated to max of 256 bytes\n", bytes);
        bytes = kMaxDetailBytes;
    }
    // The zeroed area supplies the padding when the byte count is not a multiple of four.
    uint8_t area[kMaxDetailBytes] = {};
    std::memcpy(area, buffer->data, static_cast<size_t>(bytes));
    // Rounds up to whole values. The five bytes 01 02 03 04 05 give (5 + 3) / 4 = 2 values,
    // 0x04030201 and 0x00000005; the full 256 bytes give 64, exactly what values can hold.
    const int32_t count = (bytes + 3) / 4;
    for (int32_t i = 0; i < count; ++i)
        values[i] = static_cast<int32_t>(area[4 * i] | (area[4 * i + 1] << 8) | (area[4 * i + 2] << 16) |
                                         (static_cast<uint32_t>(area[4 * i + 3]) << 24));
    return count;
}

// Shared by the four upload handlers. The result is left as it was if an interface is missing, is
// -1 when the user is not logged on, and is otherwise the post id, which says only that the
// request was taken and not that the score arrived.
void Upload(RValue* result, const char* nameText, int32_t score, int32_t bufferIndex, int32_t method) {
    if (Stats() == nullptr || g_SteamContext.user == nullptr) return;
    if (!Steam_LoggedOn()) {
        OutputConsole->Output("Upload score failed: must be logged on\n");
        RValue_SetReal(result, -1.0);
        return;
    }
    int32_t details[k_cLeaderboardDetailsMax] = {};
    const int32_t count = DetailsOf(bufferIndex, details);
    const BoardName name(nameText);
    // Taken before it is known whether the score goes out now or waits, so the script gets its
    // number at once and the later event carries the same one.
    const int32_t postId = s_nextPostId++;
    SteamLeaderboard_t handle = 0;
    if (Leaderboard_Find(name, &handle)) {
        SendUpload(handle, method, score, count > 0 ? details : nullptr, count, postId);
    } else if (LeaderboardRequest* request = Queue(name, true)) {
        request->score = score;
        request->postId = postId;
        request->method = method;
        if (count > 0) {
            request->details = static_cast<int32_t*>(MM_ALLOC(static_cast<uint32_t>(count * sizeof(int32_t)), false));
            if (request->details != nullptr) {
                std::memcpy(request->details, details, static_cast<size_t>(count) * sizeof(int32_t));
                // Set only after the copy has been made. If the allocation fails, the count stays
                // 0 and the score is still sent, just without its details.
                request->detailCount = count;
            }
        }
    }
    RValue_SetReal(result, postId);
}

// Declared ahead because Download hands it to the pending request as the function that builds its
// event.
int32_t BuildDownloadEvent(HTTP_REQ_CONTEXT* node, void*, int32_t* outMap);

void Download(RValue* result, const char* nameText, int32_t type, int32_t start, int32_t end) {
    if (Stats() == nullptr || g_SteamContext.user == nullptr) return;
    if (!Steam_LoggedOn()) {
        OutputConsole->Output("Download scores failed: must be logged on\n");
        RValue_SetReal(result, -1.0);
        return;
    }
    // The request waits in the pending list, unfinished, until its answer fills the payload.
    auto* node = MM_New<HTTP_REQ_CONTEXT>(__FILE__, __LINE__, nullptr, static_cast<int32_t>(sizeof(DownloadPayload)),
                                          BuildDownloadEvent, nullptr, nullptr, false);
    if (node == nullptr) return;
    // The id is what the handler, the queue and FailDownload use to find the request again, and it
    // is also the id shown in the event. The node is not touched through its pointer after this.
    const int32_t nodeId = node->id;
    const BoardName name(nameText);
    SteamLeaderboard_t handle = 0;
    if (Leaderboard_Find(name, &handle)) {
        SendDownload(handle, type, start, end, nodeId);
    } else if (LeaderboardRequest* request = Queue(name, false)) {
        request->downloadType = type;
        request->rangeStart = start;
        request->rangeEnd = end;
        request->nodeId = nodeId;
    }
    RValue_SetReal(result, nodeId);
}

// Other players choose their names: besides the quote and the backslash, every control
// character is written as \u00XX, so that no name can break the text scripts decode.
void AppendEscapedName(std::string& out, const char* name) {
    for (const char* c = name; *c != '\0'; ++c) {
        // Where char is signed, bytes from 0x80 up would be negative and count as control
        // characters. As unsigned values they pass the test, so UTF-8 names are copied unchanged.
        const auto u = static_cast<unsigned char>(*c);
        if (*c == '"' || *c == '\\') {
            out += '\\';
            out += *c;
        } else if (u < 0x20 || u == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += *c;
        }
    }
}

// Builds the JSON text of the event's entries field. A player with score 50 and rank 3 gives {
// "name":"Ann" , "score":50 , "rank":3 }, with a data field added only if the score has details.
std::string EntriesText(const DownloadPayload& payload) {
    std::string text = "{\n\"entries\": [\n";
    ISteamFriends* friends = g_SteamContext.friends;
    for (int32_t i = 0; i < payload.count; ++i) {
        const LeaderboardEntry_t& entry = payload.entries[i];
        const DownloadDetails& details = payload.details[i];
        text += "{ \"name\":\"";
        AppendEscapedName(text, friends != nullptr ? Steam_Text(friends->GetFriendPersonaName(entry.m_steamIDUser)) : "");
        text += "\" , \"score\":" + std::to_string(entry.m_nScore) + " , \"rank\":" + std::to_string(entry.m_nGlobalRank);
        if (details.count > 0) {
            uint8_t bytes[kMaxDetailBytes];
            for (int32_t v = 0; v < details.count; ++v)
                for (int32_t b = 0; b < 4; ++b)
                    bytes[4 * v + b] = static_cast<uint8_t>(static_cast<uint32_t>(details.values[v]) >> (8 * b));
            char encoded[Base64_EncodedBytes(kMaxDetailBytes)];
            // The values were split low byte first, undoing the packing in DetailsOf, so the
            // script gets back the bytes that were uploaded plus any zero padding. The five bytes
            // 01 to 05 come back as eight and are written as AQIDBAUAAAA=.
            Base64_Encode(bytes, static_cast<size_t>(details.count) * 4, encoded);
            text += ", \"data\":\"";
            text += encoded;
            text += "\"";
        }
        // JSON allows no comma after the last element, so the last entry ends without one.
        text += i + 1 < payload.count ? " },\n" : " }\n";
    }
    return text + "]}";
}

int32_t BuildDownloadEvent(HTTP_REQ_CONTEXT* node, void*, int32_t* outMap) {
    // Only a result of 1 counts as a success. A missing data block or another result gives an
    // event with status -1, no entries and the same keys, so scripts can read both kinds alike.
    const auto* payload = reinterpret_cast<const DownloadPayload*>(node->data);
    if (payload != nullptr && payload->result == 1) {
        const std::string entries = EntriesText(*payload);
        *outMap = DsMap_CreateFromPairs(6, "event_type", 0.0, "leaderboard_download", "id",
                                        static_cast<double>(node->id), kSteamNoText, "status", 0.0, kSteamNoText,
                                        "lb_name", 0.0, payload->name, "num_entries",
                                        static_cast<double>(payload->count), kSteamNoText, "entries", 0.0,
                                        entries.c_str());
    } else {
        *outMap = DsMap_CreateFromPairs(6, "event_type", 0.0, "leaderboard_download", "id",
                                        static_cast<double>(node->id), kSteamNoText, "status", -1.0, kSteamNoText,
                                        "lb_name", 0.0, kSteamNoText, "num_entries", 0.0, kSteamNoText, "entries", 0.0,
                                        kSteamNoText);
    }
    return kAsyncSteam;
}

}  // namespace

void Steam_Leaderboards_Init() {
    s_boards.clear();
    s_boards.reserve(kTableGrowth);
}

void Steam_Leaderboards_Shutdown() {
    // Swapping with an empty vector gives the table's memory back at once, which clear() would not
    // do.
    std::vector<LeaderboardInfo>().swap(s_boards);
    // The head moves on before the request is freed, as its next field cannot be read afterwards.
    while (LeaderboardRequest* request = s_queued) {
        s_queued = request->next;
        FreeRequest(request);
    }
}

BUILTIN(F_SteamCreateLeaderboard) {
    if (Stats() == nullptr || g_SteamContext.user == nullptr) return;
    const BoardName name(ZVGetString(args, 0));
    const int32_t sortMethod = ZVGetInt32(args, 1);
    const int32_t displayType = ZVGetInt32(args, 2);
    if (!Steam_LoggedOn()) {
        OutputConsole->Output("Create leaderboard failed: must be logged on\n");
        RValue_SetReal(result, 0.0);
        return;
    }
    LeaderboardInfo* board = FindBoard(name);
    if (board == nullptr) board = &AddBoard(name);
    // Repeated calls for one board start a single find-or-create: while it is in flight creating
    // is true, and afterwards found is true. Later calls still answer 1, and their sort and
    // display arguments have no effect.
    if (!board->found && !board->creating) {
        board->creating = true;
        StartFind(name, true, sortMethod, displayType);
    }
    // 1 means that the request was accepted or the board is already known; the board itself may
    // still be on its way.
    RValue_SetReal(result, 1.0);
}

BUILTIN(F_SteamUploadScore) {
    const char* name = ZVGetString(args, 0);
    Upload(result, name, ZVGetInt32(args, 1), -1, kKeepBest);
}

BUILTIN(F_SteamUploadScoreExt) {
    const char* name = ZVGetString(args, 0);
    const int32_t score = ZVGetInt32(args, 1);
    Upload(result, name, score, -1, ZVGetBool(args, 2) ? kForceUpdate : kKeepBest);
}

BUILTIN(F_SteamUploadScoreBuffer) {
    const char* name = ZVGetString(args, 0);
    const int32_t score = ZVGetInt32(args, 1);
    Upload(result, name, score, ZVGetInt32(args, 2), kKeepBest);
}

BUILTIN(F_SteamUploadScoreBufferExt) {
    const char* name = ZVGetString(args, 0);
    const int32_t score = ZVGetInt32(args, 1);
    const int32_t buffer = ZVGetInt32(args, 2);
    Upload(result, name, score, buffer, ZVGetBool(args, 3) ? kForceUpdate : kKeepBest);
}

BUILTIN(F_SteamDownloadScores) {
    const char* name = ZVGetString(args, 0);
    const int32_t start = ZVGetInt32(args, 1);
    Download(result, name, kGlobal, start, ZVGetInt32(args, 2));
}

BUILTIN(F_SteamDownloadScoresAroundUser) {
    const char* name = ZVGetString(args, 0);
    const int32_t start = ZVGetInt32(args, 1);
    // For this type the library takes the range relative to the user's own rank: -4 to 5 asks for
    // the four entries above, the user and the five below.
    Download(result, name, kAroundUser, start, ZVGetInt32(args, 2));
}

// The library ignores the range for a friends download, so zeros are passed.
BUILTIN(F_SteamDownloadFriendsScores) { Download(result, ZVGetString(args, 0), kFriends, 0, 0); }
