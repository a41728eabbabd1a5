// The dialog family: messages, questions, text and login input, file dialogs, and the names of
// older games' message styling, menus and pickers, which only say they are not there.
#include <iterator>
#include <string>
#include <utility>

#include "Files/Buffer/FileHandle.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Arguments.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/IO/Input.h"
#include "Files/Run/Dialogs.h"
#include "Files/Support/Common.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/TextBuffer.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"
#include "SDL/Window.h"

// The text is built in a heap buffer that starts at 256 bytes and is then copied into a
// std::string, so callers own the result and have nothing to free. TextArgument and PlainText
// differ only in the hashBreaks they pass.
std::string Function_ValueText(const RValue* value, bool hashBreaks) {
    constexpr int32_t kTextStartBytes = 256;
    int32_t capacity = kTextStartBytes;
    char* start = static_cast<char*>(MM_ALLOC(static_cast<uint32_t>(capacity), true));
    char* cursor = start;
    RValue_AppendText(cursor, start, capacity, value);
    std::string text;
    // Without a buffer the function returns the empty string instead of reading through null.
    if (start != nullptr) {
        // The conversion works on the buffer itself, so it has to come before the copy into text.
        // With hashBreaks false the hash signs reach the caller as they stand.
        if (hashBreaks) Support_ConvertHashNewlines(start, g_GameHeader.isVersion2);
        // This assignment copies the characters, which is why the buffer can be released right
        // after it.
        text = start;
    }
    MemoryManager::Free(start);
    return text;
}

namespace {

// The text form of any argument, with the hash line breaks of older games turned into real ones.
std::string TextArgument(const RValue* args, int32_t index) { return Function_ValueText(&args[index], true); }
// The text form of a default value, as the edit field shows it.
std::string PlainText(const RValue* args, int32_t index) { return Function_ValueText(&args[index], false); }

// The pointer borrows the characters of the string Window_GetCaption gives. The handlers below
// therefore pass it straight into a dialog call and do not keep it.
const char* Caption() { return Window_GetCaption().c_str(); }

// ---------------------------------------------------------------------------------------------
// Messages and questions.

void F_ShowMessage(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Without a message no dialog opens, and the input state is left alone too.
    if (argc < 1) return;
    Win32_ShowMessage(TextArgument(args, 0).c_str());
    // Clearing comes after the dialog call, so that keys or buttons pressed up to then do not
    // carry over into the game.
    IO_Clear();
}

void F_ShowMessageAsync(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    // The temporary string lives until the end of this statement, so the text pointer is good only
    // during the call. The number returned becomes the script's id for the request.
    RValue_SetReal(result, InputQuery_MessageAsync(Caption(), TextArgument(args, 0).c_str()));
    IO_Clear();
}

void F_ShowQuestion(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    const bool yes = InputQuery_ShowQuestion(Caption(), TextArgument(args, 0).c_str());
    // The script gets a real, 1 for yes and 0 for anything else the dialog reports.
    RValue_SetReal(result, yes ? 1.0 : 0.0);
    IO_Clear();
}

void F_ShowQuestionAsync(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    RValue_SetReal(result, InputQuery_QuestionAsync(Caption(), TextArgument(args, 0).c_str()));
    IO_Clear();
}

// Unlike the message handlers, this one reads its text with ZVGetString, so no hash line breaks
// are converted and other kinds of value are not formatted here. It leaves the input state as it
// was.
void F_ShowError(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) return;
    const char* text = ZVGetString(args, 0);
    const bool abort = ZVGetBool(args, 1);
    // A null text is replaced by an empty one, so the report, and the abort if asked for, still
    // goes ahead.
    ErrorReport(text != nullptr ? text : "", abort);
}

// ---------------------------------------------------------------------------------------------
// Text and login input.

void F_GetInteger(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Too few arguments leave the result as the caller prepared it, and so does a dialog that
    // returns false below. F_GetString differs: it sets an empty string first.
    if (argc < 2) return;
    // Both texts are kept in named strings because their pointers are needed in a later statement.
    // The prompt gets its hash line breaks converted; the default does not, so a '#' in it shows
    // up unchanged in the edit field.
    const std::string prompt = TextArgument(args, 0), defaultText = PlainText(args, 1);
    std::string answer;
    // The answer is stored as a real with no rounding step, despite the built-in's name. The null
    // end pointer means nobody checks where the parsing stopped.
    if (InputQuery_GetString(Caption(), prompt.c_str(), defaultText.c_str(), answer))
        RValue_SetReal(result, Text_StrtodC(answer.c_str(), nullptr));
    IO_Clear();
}

void F_GetString(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Set before any check, so that a call with too few arguments and a dialog that returns false
    // both still give the script a string.
    RValue_SetString(result, "");
    if (argc < 2) return;
    const std::string prompt = TextArgument(args, 0), defaultText = PlainText(args, 1);
    std::string answer;
    if (InputQuery_GetString(Caption(), prompt.c_str(), defaultText.c_str(), answer))
        RValue_SetString(result, answer.c_str());
    IO_Clear();
}

// get_integer_async and get_string_async: the same dialog; the event's "value" is the number.
void F_GetStringAsync(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) return;
    const std::string prompt = TextArgument(args, 0), defaultText = PlainText(args, 1);
    // Only the request's id is returned here. Unlike F_GetString, this handler does not clear the
    // input state.
    RValue_SetReal(result, InputQuery_GetStringAsync(Caption(), prompt.c_str(), defaultText.c_str()));
}

// Both texts go to the dialog exactly as ZVGetString returns them, with no hash conversion, so a
// '#' in a user name or password is kept.
void F_GetLoginAsync(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) return;
    const char* user = ZVGetString(args, 0);
    const char* password = ZVGetString(args, 1);
    RValue_SetReal(result, InputQuery_LoginAsync(user, password));
}

// ---------------------------------------------------------------------------------------------
// File dialogs: a chosen path may then be used by the file built-ins wherever it lies.

using FileDialog = std::string (*)(const char* filter, const char* fileName, const char* folder, const char* title);

// The shared body of the four file dialog built-ins. The wanted count is both the fewest arguments
// accepted and the choice of form: 2 for filter and file name, 4 for folder and title as well.
// With wanted 4 and three arguments given, the result is "" and no dialog opens.
void RunFileDialog(RValue* result, int32_t argc, RValue* args, int32_t wanted, FileDialog dialog, Whitelist& list) {
    RValue_SetString(result, "");
    if (argc < wanted) return;
    const char* filter = ZVGetString(args, 0);
    const char* fileName = ZVGetString(args, 1);
    // The test is on wanted, not argc: the short form passes null for folder and title even if the
    // script gave more arguments.
    const char* folder = wanted > 2 ? ZVGetString(args, 2) : nullptr;
    const char* title = wanted > 3 ? ZVGetString(args, 3) : nullptr;
    const std::string path = dialog(filter, fileName, folder, title);
    // An empty path means nothing was chosen, so nothing is added. The open dialogs add to
    // ReadWhitelist and the save dialogs to WriteWhitelist; a path picked in one kind of dialog is
    // not entered in the other list here.
    if (!path.empty()) Whitelist_Add(list, path.c_str(), false);
    RValue_SetString(result, path.c_str());
    IO_Clear();
}

void F_GetOpenFilename(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RunFileDialog(result, argc, args, 2, Dialog_GetOpenFileName, ReadWhitelist);
}
void F_GetOpenFilenameExt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RunFileDialog(result, argc, args, 4, Dialog_GetOpenFileName, ReadWhitelist);
}
void F_GetSaveFilename(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RunFileDialog(result, argc, args, 2, Dialog_GetSaveFileName, WriteWhitelist);
}
void F_GetSaveFilenameExt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RunFileDialog(result, argc, args, 4, Dialog_GetSaveFileName, WriteWhitelist);
}

// ---------------------------------------------------------------------------------------------
// Names that only announce themselves.

enum class StubResult { Unset, Zero, One, EmptyText };

// One row describes a built-in whose whole behaviour is to print a message, give a fixed result
// and perhaps clear the input. F_Stub plays it back.
struct Stub {
    const char* name;
    const char* signature;  // as in BuiltinRow
    // Used for registration only; F_Stub reads neither its count nor its arguments.
    int32_t argc;
    const char* message;  // printed as it is, spelling included
    // Unset leaves the result untouched; the other choices write a real or an empty string,
    // matching the return type in the signature.
    StubResult result;
    bool clearsInput;
};

// In registration order; show_info and load_info belong to the messages, the rest to the settings
// and the input dialogs.
constexpr Stub kMessageStubs[] = {
    {"show_info", "", 0, "show_info(str) not supported\n", StubResult::Unset, true},
    {"load_info", "str V", 1, "load_info(str) not supported\n", StubResult::Zero, false},
};

// The rows that stand for a dialog or menu return a number and clear the input, as the working
// dialogs do. The message_* rows only print.
constexpr Stub kSettingStubs[] = {
    {"show_message_ext", "str V, but1 V, but2 V, but3 V -> real", 4, "show_message_ext(str,but1,but2,but3) not impleneted\n", StubResult::One, true},
    {"message_background", "back V", 1, "message_background(back) not impleneted\n", StubResult::Unset, false},
    {"message_button", "spr V", 1, "message_button(spr) not impleneted\n", StubResult::Unset, false},
    {"message_alpha", "alpha V", 1, "message_alpha(alpha) not impleneted\n", StubResult::Unset, false},
    {"message_text_font", "name V, size V, color V, style V", 4, "message_text_font(name,size,color,style) not impleneted\n", StubResult::Unset, false},
    {"message_button_font", "name V, size V, color V, style V", 4, "message_button_font(name,size,color,style) not impleneted\n", StubResult::Unset, false},
    {"message_input_font", "name V, size V, color V, style V", 4, "message_input_font(name,size,color,style) not impleneted\n", StubResult::Unset, false},
    {"message_mouse_color", "col V", 1, "message_mouse_color(col) not impleneted\n", StubResult::Unset, false},
    {"message_input_color", "col V", 1, "message_input_color(col) not impleneted\n", StubResult::Unset, false},
    {"message_position", "x V, y V", 2, "message_position(x,y) not impleneted\n", StubResult::Unset, false},
    {"message_size", "w V, h V", 2, "message_size(w,h)not impleneted\n", StubResult::Unset, false},
    {"message_caption", "show V, str V", 2, "message_caption(show,str) not impleneted\n", StubResult::Unset, false},
    {"show_menu", "str V, default V -> real", 2, "show_menu(str,default) not implemented.\n", StubResult::Zero, true},
    {"show_menu_pos", "x V, y V, str V, default V -> real", 4, "show_menu_pos(X,Y,str,default) not implemented.\n", StubResult::Zero, true},
};

// Among the input dialogs: the colour picker after the login, the folder pickers after the file
// dialogs.
constexpr Stub kColourStub[] = {
    {"get_color", "def V -> real", 1, "get_color(def) is not implemented\n", StubResult::Zero, true},
};

// These return an empty string rather than 0, the same answer the file dialogs give when no path
// was chosen.
constexpr Stub kDirectoryStubs[] = {
    {"get_directory", "dname V -> string", 1, "get_directory(dname) not implemented.\n", StubResult::EmptyText, true},
    {"get_directory_alt", "capt V, root V -> string", 2, "get_directory_alt(capt,root) not implemented.\n", StubResult::EmptyText, true},
};

// A handler has no parameter through which it could learn its row, so table and index are template
// arguments and each row gets a function of its own. For kMessageStubs these are
// F_Stub<kMessageStubs, 0> and F_Stub<kMessageStubs, 1>.
template <const auto& Stubs, size_t I>
void F_Stub(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    const Stub& S = Stubs[I];
    // The message goes through "%s" so that a percent sign in it would be printed, not taken as a
    // format.
    RunnerConsole->Output("%s", S.message);
    switch (S.result) {
        case StubResult::Zero: RValue_SetReal(result, 0.0); break;
        case StubResult::One: RValue_SetReal(result, 1.0); break;
        case StubResult::EmptyText: RValue_SetString(result, ""); break;
        case StubResult::Unset: break;
    }
    if (S.clearsInput) IO_Clear();
}

// The fold over the comma operator runs from left to right, so the rows are registered in table
// order.
template <const auto& Stubs, size_t... I>
void RegisterStubs(std::index_sequence<I...>) {
    (Code_AddFunction(Stubs[I].name, F_Stub<Stubs, I>, Stubs[I].argc, {}, Stubs[I].signature), ...);
}

template <const auto& Stubs>
void RegisterStubs() {
    // The indices come from the table's size: two rows give 0 and 1. A row added to a table is
    // registered without further changes.
    RegisterStubs<Stubs>(std::make_index_sequence<std::size(Stubs)>());
}

// The letters in a signature follow how the handler reads the argument: V for the text form of any
// value, S for ZVGetString, B for ZVGetBool.
constexpr BuiltinRow kMessages[] = {
    {"show_message", "text V", F_ShowMessage, 1},
    {"show_message_async", "text V -> id", F_ShowMessageAsync, 1},
    {"show_question", "text V -> bool", F_ShowQuestion, 1},
    {"show_question_async", "text V -> id", F_ShowQuestionAsync, 1},
    {"show_error", "text S, abort B", F_ShowError, 2},
};

constexpr BuiltinRow kInputDialogs[] = {
    {"get_integer", "prompt V, default V -> real", F_GetInteger, 2},
    {"get_integer_async", "prompt V, default V -> id", F_GetStringAsync, 2},
    {"get_string", "prompt V, default V -> string", F_GetString, 2},
    {"get_string_async", "prompt V, default V -> id", F_GetStringAsync, 2},
    {"get_login_async", "user name S, password S -> id", F_GetLoginAsync, 2},
};

// The count in each row has to agree with the wanted count its handler passes to RunFileDialog.
constexpr BuiltinRow kFileDialogs[] = {
    {"get_open_filename", "filter S, file name S -> string", F_GetOpenFilename, 2},
    {"get_open_filename_ext", "filter S, file name S, folder S, title S -> string", F_GetOpenFilenameExt, 4},
    {"get_save_filename", "filter S, file name S -> string", F_GetSaveFilename, 2},
    {"get_save_filename_ext", "filter S, file name S, folder S, title S -> string", F_GetSaveFilenameExt, 4},
};

}  // namespace

void Interaction_RegisterMessages() {
    Code_AddFunctions(kMessages);
    RegisterStubs<kMessageStubs>();
}

// The tables are split and interleaved to keep one registration order across real and stub
// built-ins, so these calls must not be regrouped.
void Interaction_RegisterDialogSettings() {
    RegisterStubs<kSettingStubs>();
    Code_AddFunctions(kInputDialogs);
    RegisterStubs<kColourStub>();
    Code_AddFunctions(kFileDialogs);
    RegisterStubs<kDirectoryStubs>();
}
