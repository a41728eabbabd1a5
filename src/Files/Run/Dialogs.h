// The runner's dialogs: modal questions and text input, the asynchronous dialogs that answer
// through event 63, the error dialog and the file dialogs. What puts them on screen is the
// dialog back end (SDL/Dialog.h).
//
// Asynchronous dialogs are shown one at a time, oldest first: each request waits in the dialog
// queue and in the pending asynchronous requests; the shown one is polled by the asynchronous
// pass, and delivering its answer shows the next.
#pragma once
#include <cstdint>
#include <string>

#include "Files/Services/AsyncRequests.h"

// Typed answers and default texts are cut to this many bytes, never inside a character.
constexpr int32_t kDialogTextBytes = 8193;

enum class DialogRequestKind : int32_t {
    TextInput = 0,
    Question = 1,
    Message = 2,
    Login = 3,
};

class DIALOG_REQ_CONTEXT : public HTTP_REQ_CONTEXT {
public:
    // Linked at the head of PendingRequests, with the kind's result handler.
    DIALOG_REQ_CONTEXT(DialogRequestKind kind, const char* first, const char* second, const char* third);
    // Leaves the dialog queue (closing its dialog when shown): a request discarded undelivered
    // must not stay linked there.
    ~DIALOG_REQ_CONTEXT() override;

    DIALOG_REQ_CONTEXT* nextInQueue = nullptr;
    std::string first;   // caption; a login's default user name
    std::string second;  // prompt or message; a login's default password
    std::string third;   // a text input's default
    DialogRequestKind kind;
};

// Around every modal dialog: a connected debugger's link is served from a thread while the dialog
// blocks the main thread. The debug server sets these as it starts (and clears them as it stops);
// begin answers whether it started anything for end to stop.
struct DialogModalHooks {
    bool (*begin)() = nullptr;
    void (*end)() = nullptr;
};
void Dialogs_SetModalHooks(const DialogModalHooks& hooks);

// Modal. True and the typed text in answer for OK; false (answer untouched) when cancelled.
bool InputQuery_GetString(const char* caption, const char* prompt, const char* defaultText, std::string& answer);
// True for Yes.
bool InputQuery_ShowQuestion(const char* caption, const char* text);

// Asynchronous: each queues a request and returns its id.
int32_t InputQuery_GetStringAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t InputQuery_QuestionAsync(const char* caption, const char* text);
int32_t InputQuery_MessageAsync(const char* caption, const char* text);
int32_t InputQuery_LoginAsync(const char* defaultUser, const char* defaultPassword);

// Finishes the pending request of id with an HTTP status and a text; no such request changes
// nothing.
void InputQuery_Answer(int32_t id, int32_t status, const char* text);
// Finishes a login request: the data holds the user name, a NUL and the password; the status is
// the user name's length + 1, or 0 for an empty name (or Cancel).
void InputQuery_AnswerLogin(int32_t id, const char* user, const char* password);

// Requests waiting in the dialog queue, the shown one included.
int32_t InputQuery_QueueLength();

// The error dialog on a text already in its dialog form: Abort (true) or Ignore; Copy puts the
// text on the clipboard and Clear forgets it, both keeping the dialog open.
bool InputQuery_ErrorDialog(const std::string& text, bool canIgnore);
// Whether the dialogs can show anything (a display, or a scripted back end).
bool InputQuery_CanShowDialogs();

// File dialogs: the chosen path, or "" when cancelled. Any argument may be null. The save dialog
// adds the filter's first extension to a name typed without one.
std::string Dialog_GetOpenFileName(const char* filter, const char* fileName, const char* folder, const char* title);
std::string Dialog_GetSaveFileName(const char* filter, const char* fileName, const char* folder, const char* title);
// The extension the save dialog adds for a filter ("" none): the text after the first full stop
// that follows the first vertical bar, up to the next bar or semicolon.
std::string Dialog_DefaultExtension(const char* filter);

// text cut to at most bytes bytes without splitting a UTF-8 form.
std::string Dialog_CutText(const std::string& text, size_t bytes = kDialogTextBytes);
