/*
 * Puts questions, text input, messages, logins, errors and file choices to the user, either
 * blocking or queued. The blocking calls fill a DialogRequest, wait in RunModal and turn the
 * button pressed into their return value. The asynchronous calls go through Queue, which links a
 * request into DialogQueue and opens it if no other is waiting. PollDialog then watches the
 * session on screen, ApplyAnswer stores the answer in the request's data block, and the result
 * handler of that kind turns the block into a map before Delivered shows the next request. s_shown
 * stays set from opening until delivery or destruction, even after its session has ended.
 */
#include "Files/Run/Dialogs.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Files/Support/Common.h"
#include "Files/Support/DsMap.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Graphics/Device.h"
#include "Platform/MemoryManager.h"
#include "SDL/Dialog.h"

namespace {

DialogModalHooks s_modalHooks;

// The modal hooks' bracket, closed on every way out.
class ModalScope {
public:
    // The end hook is copied before begin runs, so the pair stays matched even if
    // Dialogs_SetModalHooks replaces the hooks while the dialog is up. With no begin hook, or one
    // that returns false, m_begun is false and the destructor calls nothing.
    ModalScope() : m_end(s_modalHooks.end), m_begun(s_modalHooks.begin != nullptr && s_modalHooks.begin()) {}
    ~ModalScope() {
        if (m_begun && m_end != nullptr) m_end();
    }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    void (*m_end)();
    bool m_begun;
};

// A question is answered only by Yes or No: one dismissed (closed, Escape) is shown again. One
// that cannot be shown at all (no display, a script run out) counts as No.
bool QuestionDismissed(DialogKind kind, const DialogAnswer& answer) {
    return kind == DialogKind::Question && answer.button == DialogButton::Cancel;
}

// A modal dialog blocks the main thread: while a debugger is connected its link is served from a
// thread meanwhile.
DialogAnswer RunModal(const DialogRequest& request) {
    // One scope covers the repeats as well: a question shown three times begins and ends the hooks
    // once.
    const ModalScope modal;
    DialogAnswer answer;
    do answer = Dialog_Backend().Run(request);
    while (QuestionDismissed(request.kind, answer));
    return answer;
}

// Fills the text slot of a numeric pair. The result maps are built from triples of key, number and
// text, and the leading count must match the number of triples.
constexpr const char* kNoText = nullptr;
constexpr char kErrorCaption[] = "Code Error";
constexpr char kLoginCaption[] = "Login";
constexpr char kYesAnswer[] = "1";
constexpr char kMessageAnswer[] = "OK";
constexpr char kClearedErrorText[] = " ";
constexpr int32_t kStatusOk = 1;
constexpr int32_t kStatusCancel = 0;

// The oldest request is the tail; it is the one on screen.
DIALOG_REQ_CONTEXT* DialogQueue = nullptr;
// The modeless dialog on screen and the request it answers.
DIALOG_REQ_CONTEXT* s_shown = nullptr;
// Can be empty while s_shown is set: the answer has been taken, but the request's handler has not
// run yet.
std::unique_ptr<DialogSession> s_session;

// UTF-8 continuation bytes have the form 10xxxxxx: 0xA9 masked with 0xC0 gives 0x80, while the
// lead byte 0xC3 gives 0xC0.
bool IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// Null becomes an empty string here because constructing a std::string from a null pointer is
// undefined.
std::string Text(const char* text) { return text != nullptr ? text : ""; }

HTTP_REQ_CONTEXT* FindRequest(int32_t id) {
    for (HTTP_REQ_CONTEXT* node = PendingRequests; node != nullptr; node = node->next)
        if (node->id == id) return node;
    return nullptr;
}

// A memory-manager copy of bytes (the node frees its data block).
uint8_t* CopyBlock(const std::string& bytes) {
    auto* block = static_cast<uint8_t*>(MM_ALLOC(static_cast<uint32_t>(bytes.size()), false));
    if (block != nullptr) std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

// Replaces the node's data block and marks the request finished. capacity covers the whole block,
// while dataSize covers the part that counts as the answer; a login's password lies beyond
// dataSize and is found through capacity.
void Finish(HTTP_REQ_CONTEXT* node, int32_t status, const std::string& block, int32_t dataSize) {
    MemoryManager::Free(node->data);
    node->data = CopyBlock(block);
    node->capacity = static_cast<int32_t>(block.size());
    // If the copy could not be allocated the answer counts as empty; AnswerText and LoginResult
    // both test data before reading it, so the capacity set above does no harm.
    node->dataSize = node->data != nullptr ? dataSize : 0;
    node->httpStatus = status;
    // Stored last and with release order, so a thread that sees the finished status through an
    // acquire load also sees the new block and its sizes.
    node->status.store(kAsyncStatusFinished, std::memory_order_release);
}

// Walks the links rather than the nodes, so the head is removed in the same way as a later node. A
// request that is not queued changes nothing, which lets Delivered and the destructor both call
// this for the same request.
void Unqueue(DIALOG_REQ_CONTEXT* request) {
    for (DIALOG_REQ_CONTEXT** link = &DialogQueue; *link != nullptr; link = &(*link)->nextInQueue) {
        if (*link == request) {
            *link = request->nextInQueue;
            request->nextInQueue = nullptr;
            return;
        }
    }
}

// New requests are linked in at the head, so the oldest is reached by walking to the end. An empty
// queue gives null.
DIALOG_REQ_CONTEXT* Oldest() {
    DIALOG_REQ_CONTEXT* tail = DialogQueue;
    while (tail != nullptr && tail->nextInQueue != nullptr) tail = tail->nextInQueue;
    return tail;
}

// Built from the strings kept in the node, so the same request can be made again when a dismissed
// question has to be reopened.
DialogRequest RequestFor(const DIALOG_REQ_CONTEXT& node) {
    DialogRequest request;
    switch (node.kind) {
        case DialogRequestKind::TextInput:
            request.kind = DialogKind::TextInput;
            request.title = node.first;
            request.text = node.second;
            request.defaultText = Dialog_CutText(node.third);
            break;
        case DialogRequestKind::Question:
            request.kind = DialogKind::Question;
            request.title = node.first;
            request.text = node.second;
            break;
        case DialogRequestKind::Message:
            request.kind = DialogKind::Message;
            request.title = node.first;
            request.text = node.second;
            break;
        case DialogRequestKind::Login:
            request.kind = DialogKind::Login;
            request.title = kLoginCaption;
            request.defaultText = Dialog_CutText(node.first);
            request.defaultPassword = Dialog_CutText(node.second);
            break;
    }
    return request;
}

// Shows the oldest queued request, when nothing is on screen.
void ShowNext() {
    // Holds back the next dialog while an answer is still waiting for its handler, not just while
    // a session is open.
    if (s_shown != nullptr) return;
    DIALOG_REQ_CONTEXT* oldest = Oldest();
    if (oldest == nullptr) return;
    s_shown = oldest;
    s_session = Dialog_Backend().Open(RequestFor(*oldest));
}

void CloseShown() {
    s_session.reset();
    s_shown = nullptr;
}

// Ok counts as a yes too. Both callers have already filtered out Cancel, so the console line is
// written once per question however often it was shown again.
bool QuestionAnswered(const DialogAnswer& answer) {
    const bool yes = answer.button == DialogButton::Yes || answer.button == DialogButton::Ok;
    RunnerConsole->Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
    return yes;
}

// What the dialog's buttons do, for the request the answer belongs to.
void ApplyAnswer(const DIALOG_REQ_CONTEXT& request, const DialogAnswer& answer) {
    const bool ok = answer.button == DialogButton::Ok;
    switch (request.kind) {
        case DialogRequestKind::TextInput:
            if (ok)
                InputQuery_Answer(request.id, kStatusOk, Dialog_CutText(answer.text).c_str());
            else
                InputQuery_Answer(request.id, kStatusCancel, "");
            break;
        case DialogRequestKind::Question:
            if (QuestionAnswered(answer))
                InputQuery_Answer(request.id, kStatusOk, kYesAnswer);
            else
                InputQuery_Answer(request.id, kStatusCancel, "");
            break;
        case DialogRequestKind::Message:
            // The dialog has only OK: however it closed, it was acknowledged.
            InputQuery_Answer(request.id, kStatusOk, kMessageAnswer);
            break;
        case DialogRequestKind::Login:
            if (ok)
                InputQuery_AnswerLogin(request.id, Dialog_CutText(answer.text).c_str(),
                                       Dialog_CutText(answer.password).c_str());
            else
                InputQuery_AnswerLogin(request.id, "", "");
            break;
    }
}

// The pass polls the request on screen; the others wait their turn.
void PollDialog(HTTP_REQ_CONTEXT* node) {
    // Also returns between the answer and its delivery, when the session is gone but s_shown still
    // points at this node.
    if (node != s_shown || s_session == nullptr) return;
    DialogAnswer answer;
    if (!s_session->Poll(answer)) return;
    // The finished session is dropped before a question is reopened, so the old and new sessions
    // do not overlap.
    s_session.reset();
    const DialogRequest request = RequestFor(*s_shown);
    if (QuestionDismissed(request.kind, answer)) {
        s_session = Dialog_Backend().Open(request);
        return;
    }
    ApplyAnswer(*s_shown, answer);
}

// The answer text: the first data-size bytes of the data, up to a NUL.
std::string AnswerText(const HTTP_REQ_CONTEXT* node) {
    if (node->data == nullptr || node->dataSize <= 0) return {};
    const auto* bytes = reinterpret_cast<const char*>(node->data);
    // The search for the NUL stops at the smaller of the two sizes, so a block without one is not
    // overrun. For a stored "1" both sizes are 2 and the text found is one byte long.
    const size_t limit = static_cast<size_t>(std::min(node->dataSize, node->capacity));
    return std::string(bytes, strnlen(bytes, limit));
}

// Every result handler ends the same way: the request leaves the queue and the next is shown.
int32_t Delivered(HTTP_REQ_CONTEXT* node) {
    // The downcast holds because these handlers are installed only by the DIALOG_REQ_CONTEXT
    // constructor.
    auto* request = static_cast<DIALOG_REQ_CONTEXT*>(node);
    // The order matters: ShowNext does nothing while s_shown is set, and it would pick this same
    // request again if it were still at the tail of the queue.
    if (request == s_shown) CloseShown();
    Unqueue(request);
    ShowNext();
    return kAsyncDialog;
}

// Serves text input and questions alike. The answer is given both as text and as the number
// Text_StrtodC reads from it; status tells an OK with nothing typed (1) from a cancel (0).
int32_t StringResult(HTTP_REQ_CONTEXT* node, void*, int32_t* outMap) {
    const std::string answer = AnswerText(node);
    const double value = Text_StrtodC(answer.c_str(), nullptr);
    *outMap = DsMap_CreateFromPairs(4, "id", static_cast<double>(node->id), kNoText, "result", 0.0, answer.c_str(),
                                    "value", value, kNoText, "status", static_cast<double>(node->httpStatus), kNoText);
    return Delivered(node);
}

// The stored "OK" is not passed on; the map for a message carries just the id and status.
int32_t MessageResult(HTTP_REQ_CONTEXT* node, void*, int32_t* outMap) {
    *outMap = DsMap_CreateFromPairs(2, "id", static_cast<double>(node->id), kNoText, "status",
                                    static_cast<double>(node->httpStatus), kNoText);
    return Delivered(node);
}

int32_t LoginResult(HTTP_REQ_CONTEXT* node, void*, int32_t* outMap) {
    const std::string user = AnswerText(node);
    std::string password;
    // The password starts one byte past the name's NUL. For "bob" and "pw" the block is 7 bytes
    // with a dataSize of 3: after is 4, and at most 3 bytes are searched, which yields "pw".
    // Reading up to dataSize would miss it.
    const size_t after = user.size() + 1;
    if (node->data != nullptr && after < static_cast<size_t>(node->capacity)) {
        const auto* bytes = reinterpret_cast<const char*>(node->data) + after;
        password.assign(bytes, strnlen(bytes, static_cast<size_t>(node->capacity) - after));
    }
    *outMap = DsMap_CreateFromPairs(4, "id", static_cast<double>(node->id), kNoText, "username", 0.0, user.c_str(),
                                    "password", 0.0, password.c_str(), "status", static_cast<double>(node->httpStatus),
                                    kNoText);
    return Delivered(node);
}

// Called while the base class is being constructed, so the constructor must pass its parameter and
// not the kind member, which is not initialised yet.
AsyncResultHandler HandlerFor(DialogRequestKind kind) {
    switch (kind) {
        case DialogRequestKind::Message: return MessageResult;
        case DialogRequestKind::Login: return LoginResult;
        default: return StringResult;
    }
}

// Returns the new request's id without waiting for an answer, or -1 when the request cannot be
// allocated.
int32_t Queue(DialogRequestKind kind, const char* first, const char* second, const char* third) {
    GR_Display_PrepareForDialog();
    auto* request = MM_New<DIALOG_REQ_CONTEXT>(__FILE__, __LINE__, kind, first, second, third);
    if (request == nullptr) return -1;
    // Taken before the request is linked in. Only a request that finds the queue empty is shown at
    // once; a later one is reached through Delivered.
    const bool wasEmpty = DialogQueue == nullptr;
    request->nextInQueue = DialogQueue;
    DialogQueue = request;
    if (wasEmpty) ShowNext();
    return request->id;
}

// A file dialog's request from the built-in's arguments.
DialogRequest FileRequest(DialogKind kind, const char* filter, const char* fileName, const char* folder,
                          const char* title) {
    DialogRequest request;
    request.kind = kind;
    request.filter = Text(filter);
    // The name fills a path buffer of the old dialogs: at most 259 bytes.
    request.defaultText = Dialog_CutText(Text(fileName), 259);
    request.folder = Text(folder);
    request.title = Text(title);
    return request;
}

}  // namespace

DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(DialogRequestKind requestKind, const char* firstText, const char* secondText,
                                       const char* thirdText)
    : HTTP_REQ_CONTEXT(nullptr, 0, HandlerFor(requestKind), nullptr, nullptr, false),
      first(Text(firstText)),
      second(Text(secondText)),
      third(Text(thirdText)),
      kind(requestKind) {
    process = PollDialog;
}

// After a delivery the request is neither shown nor queued, so both steps do nothing. Before one,
// they keep s_shown and the queue from pointing at a destroyed object.
DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT() {
    if (this == s_shown) CloseShown();
    Unqueue(this);
}

// text[cut] is the first byte to be dropped; if it is a continuation byte the cut would split a
// character, so it moves back to that character's lead byte. Cutting the bytes 61 C3 A9 to 2 finds
// A9 at index 2 and steps back to C3 at index 1, leaving just 61. The size test first guarantees
// that text[cut] exists.
std::string Dialog_CutText(const std::string& text, size_t bytes) {
    if (text.size() <= bytes) return text;
    size_t cut = bytes;
    while (cut > 0 && IsContinuationByte(static_cast<unsigned char>(text[cut]))) --cut;
    return text.substr(0, cut);
}

void Dialogs_SetModalHooks(const DialogModalHooks& hooks) { s_modalHooks = hooks; }

// The default is cut before it is shown and the reply is cut again, since the user can type past
// the limit.
bool InputQuery_GetString(const char* caption, const char* prompt, const char* defaultText, std::string& answer) {
    GR_Display_PrepareForDialog();
    DialogRequest request;
    request.kind = DialogKind::TextInput;
    request.title = Text(caption);
    request.text = Text(prompt);
    request.defaultText = Dialog_CutText(Text(defaultText));
    const DialogAnswer reply = RunModal(request);
    if (reply.button != DialogButton::Ok) return false;
    answer = Dialog_CutText(reply.text);
    return true;
}

bool InputQuery_ShowQuestion(const char* caption, const char* text) {
    GR_Display_PrepareForDialog();
    DialogRequest request;
    request.kind = DialogKind::Question;
    request.title = Text(caption);
    request.text = Text(text);
    return QuestionAnswered(RunModal(request));
}

int32_t InputQuery_GetStringAsync(const char* caption, const char* prompt, const char* defaultText) {
    return Queue(DialogRequestKind::TextInput, caption, prompt, defaultText);
}
int32_t InputQuery_QuestionAsync(const char* caption, const char* text) {
    return Queue(DialogRequestKind::Question, caption, text, nullptr);
}
int32_t InputQuery_MessageAsync(const char* caption, const char* text) {
    return Queue(DialogRequestKind::Message, caption, text, nullptr);
}
int32_t InputQuery_LoginAsync(const char* defaultUser, const char* defaultPassword) {
    return Queue(DialogRequestKind::Login, defaultUser, defaultPassword, nullptr);
}

void InputQuery_Answer(int32_t id, int32_t status, const char* text) {
    HTTP_REQ_CONTEXT* node = FindRequest(id);
    if (node == nullptr) return;
    // The closing NUL is part of the block and of its data size, so "1" is stored as 2 bytes and
    // an empty answer as 1.
    const std::string block = Text(text) + '\0';
    Finish(node, status, block, static_cast<int32_t>(block.size()));
}

// For "bob" the status is 4 and the data size 3. A cancelled login arrives as two empty strings
// and gives a block of two NULs with status and data size 0. An empty name with a password also
// gets status 0, but the password is still in the block for LoginResult.
void InputQuery_AnswerLogin(int32_t id, const char* user, const char* password) {
    HTTP_REQ_CONTEXT* node = FindRequest(id);
    if (node == nullptr) return;
    const std::string name = Text(user);
    const int32_t length = static_cast<int32_t>(name.size());
    const std::string block = name + '\0' + Text(password) + '\0';
    Finish(node, length > 0 ? length + 1 : 0, block, length);
}

int32_t InputQuery_QueueLength() {
    int32_t count = 0;
    for (DIALOG_REQ_CONTEXT* request = DialogQueue; request != nullptr; request = request->nextInQueue) ++count;
    return count;
}

bool InputQuery_CanShowDialogs() { return Dialog_Backend().CanShow(); }

// Runs the dialog again after each button that does not settle the matter. A break in here leaves
// only the switch, so the loop goes round; the returns are the only way out.
bool InputQuery_ErrorDialog(const std::string& text, bool canIgnore) {
    bool holdsText = true;  // until Clear
    DialogRequest request;
    request.kind = DialogKind::Error;
    request.title = kErrorCaption;
    request.text = text;
    request.canIgnore = canIgnore;
    for (;;) {
        switch (RunModal(request).button) {
            case DialogButton::Abort:
                return true;
            case DialogButton::Ignore:
                if (canIgnore) return false;
                break;  // a fatal error's dialog has no Ignore
            case DialogButton::Copy:
                // Copies the original text, not what the dialog currently shows. After Clear the
                // button leaves the clipboard as it is.
                if (holdsText) Dialog_Backend().SetClipboardText(text);
                break;
            case DialogButton::Clear:
                holdsText = false;
                // A new string moved in: GCC 12 misreads an in-place assign of this text inside the
                // loop as an overlapping, unbounded copy (-Wrestrict, -Wstringop-overflow).
                request.text = std::string(kClearedErrorText);
                break;
            default:
                // This has to end the loop: a back end that cannot show the dialog would otherwise
                // be asked again without end.
                return false;  // closed, or nothing to show it on
        }
    }
}

// For "Text|*.txt;*.log" the bar is at 4, the full stop at 6 and the semicolon at 10, so 3 bytes
// from index 7 give "txt". With no bar, or no full stop after it, the result is empty.
std::string Dialog_DefaultExtension(const char* filter) {
    const std::string text = Text(filter);
    const size_t bar = text.find('|');
    if (bar == std::string::npos) return {};
    const size_t stop = text.find('.', bar);
    if (stop == std::string::npos) return {};
    const size_t end = text.find_first_of("|;", stop + 1);
    std::string extension = text.substr(stop + 1, end == std::string::npos ? std::string::npos : end - stop - 1);
    // A pattern such as "*.*" gives "*", which cannot be part of a real file name, so nothing is
    // added.
    if (extension.find_first_of("*?") != std::string::npos) return {};
    return extension;
}

std::string Dialog_GetOpenFileName(const char* filter, const char* fileName, const char* folder, const char* title) {
    const DialogAnswer answer = RunModal(FileRequest(DialogKind::OpenFile, filter, fileName, folder, title));
    return answer.button == DialogButton::Ok ? answer.text : std::string();
}

std::string Dialog_GetSaveFileName(const char* filter, const char* fileName, const char* folder, const char* title) {
    const DialogAnswer answer = RunModal(FileRequest(DialogKind::SaveFile, filter, fileName, folder, title));
    if (answer.button != DialogButton::Ok || answer.text.empty()) return {};
    std::string path = answer.text;
    // Only the part after the last slash is searched for a full stop, so one in a folder name does
    // not count: with "txt", "/a.b/save" becomes "/a.b/save.txt". A name that already has a full
    // stop, even at its end, is left alone.
    const size_t slash = path.rfind('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string extension = Dialog_DefaultExtension(filter);
    if (!extension.empty() && !name.empty() && name.find('.') == std::string::npos) path += "." + extension;
    return path;
}
