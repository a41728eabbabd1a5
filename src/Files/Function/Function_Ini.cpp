// The INI built-ins over one global CIniFile.
#include "Files/Function/Function_Ini.h"

#include <cstdio>

#include "Files/Code/Code_Error.h"
#include "Files/Support/Common.h"
#include "Files/Support/IniFile.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"

namespace {

// Keeps one INI document open at a time and lets scripts read, change and delete its keys and
// sections. Opening from a file or from text first closes the current document, and closing
// flushes it, deletes it and hands its text back. The read, write, query and delete built-ins
// fetch the document through one checked accessor that reports an error when none is open, then
// convert their arguments and pass the work to it.
CIniFile* g_IniDocument = nullptr;

constexpr const char* kUndefinedRead = "Trying to read from undefined INI file";
constexpr const char* kUndefinedChange = "Trying to change undefined INI file";
constexpr int32_t kRealTextBytes = 256;

// The open document, or null after the report.
CIniFile* Document(const char* message) {
    // Reporting does not end the call, so callers must test for null before using the result.
    if (g_IniDocument == nullptr) ErrorReport(message, false);
    return g_IniDocument;
}

// The key that arguments 0 (section) and 1 (key) name, read in that order.
const IniKey* ArgumentKey(const CIniFile* document, const RValue* args) {
    // Read in a statement of its own because C++ leaves the evaluation order of call arguments
    // unspecified; nesting both conversions could swap them.
    const char* section = ZVGetString(args, 0);
    return document->FindKey(section, ZVGetString(args, 1));
}

// A document whose file could not be written says so: the game goes on without its data.
void ReportFailedWrite(const CIniFile* document) {
    if (document->WriteFailed()) RunnerConsole->Output("Failed to write file %s\n", document->FileName());
}

}  // namespace

char* Ini_CloseGlobal() {
    if (g_IniDocument == nullptr) return nullptr;
    // The text outlives the document, so ownership passes to the caller, who must free it.
    char* text = g_IniDocument->Flush();
    // Must come before the delete, since the report reads the write state and file name from the
    // document.
    ReportFailedWrite(g_IniDocument);
    delete g_IniDocument;
    g_IniDocument = nullptr;
    return text;
}

void Ini_OpenGlobal(const char* name) {
    // A null name leaves the current document open and unchanged.
    if (name == nullptr) return;
    // The old document is flushed before the new one is constructed, so opening the same name
    // again comes after its write. The returned text is not needed here, only freed.
    MemoryManager::Free(Ini_CloseGlobal());
    g_IniDocument = new CIniFile(name, true);
}

void Ini_OpenGlobalFromString(const char* text) {
    MemoryManager::Free(Ini_CloseGlobal());
    g_IniDocument = new CIniFile();
    g_IniDocument->ParseText(text != nullptr ? text : "");
}

void Ini_WriteRealGlobal(const char* section, const char* key, double value) {
    char text[kRealTextBytes];
    // Six decimals are kept: 2.5 is stored as 2.500000 and a third as 0.333333, so finer digits
    // are lost.
    snprintf(text, sizeof text, "%f", value);
    if (g_IniDocument != nullptr) g_IniDocument->WriteString(section, key, text);
}

void F_IniOpen(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { Ini_OpenGlobal(ZVGetString(args, 0)); }

void F_IniOpenFromString(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    Ini_OpenGlobalFromString(ZVGetString(args, 0));
}

void F_IniClose(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    char* text = Ini_CloseGlobal();
    // With nothing open the script gets an empty string. The text is freed only after the result
    // has been set from it.
    RValue_SetString(result, text != nullptr ? text : "");
    MemoryManager::Free(text);
}

void F_IniReadString(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    CIniFile* document = Document(kUndefinedRead);
    if (document == nullptr) return;
    const IniKey* key = ArgumentKey(document, args);
    if (key != nullptr) {
        RValue_SetString(result, key->value);
        return;
    }
    // Reached only when the key is missing. A string default is returned as it is; another kind is
    // turned into text below, so the result is a string either way.
    if (args[2].Kind() == VALUE_STRING) {
        RValue_Copy(result, &args[2]);
        return;
    }
    // The append starts from an empty buffer and allocates as needed; start may still be null
    // afterwards and is freed here.
    char* start = nullptr;
    char* cursor = nullptr;
    int32_t capacity = 0;
    RValue_AppendText(cursor, start, capacity, &args[2]);
    RValue_SetString(result, start != nullptr ? start : "");
    MemoryManager::Free(start);
}

void F_IniReadReal(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    CIniFile* document = Document(kUndefinedRead);
    if (document == nullptr) {
        // Without a document the error is reported and the default still becomes the result,
        // whereas the string read leaves its result untouched.
        RValue_SetReal(result, ZVGetReal(args, 2));
        return;
    }
    const IniKey* key = ArgumentKey(document, args);
    // Converted even when the key exists, so argument handling does not depend on the file's
    // contents.
    const double fallback = ZVGetReal(args, 2);
    // The default stands in only for a missing key, not for a key whose text is no number.
    RValue_SetReal(result, key != nullptr ? Text_StrtodC(key->value, nullptr) : fallback);
}

void F_IniWriteString(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    if (CIniFile* document = Document(kUndefinedRead)) {
        const char* section = ZVGetString(args, 0);
        const char* key = ZVGetString(args, 1);
        document->WriteString(section, key, ZVGetString(args, 2));
        ReportFailedWrite(document);  // a "flush now" command writes at once
    }
}

void F_IniWriteReal(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // Checked here because the shared writer skips a missing document silently.
    if (Document(kUndefinedRead) == nullptr) return;
    const char* section = ZVGetString(args, 0);
    const char* key = ZVGetString(args, 1);
    Ini_WriteRealGlobal(section, key, ZVGetReal(args, 2));
}

void F_IniKeyExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    if (CIniFile* document = Document(kUndefinedRead))
        RValue_SetReal(result, ArgumentKey(document, args) != nullptr ? 1 : 0);
}

void F_IniSectionExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Without a document the result keeps the value it came with.
    if (CIniFile* document = Document(kUndefinedRead))
        RValue_SetReal(result, document->FindSection(ZVGetString(args, 0)) != nullptr ? 1 : 0);
}

void F_IniKeyDelete(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    if (CIniFile* document = Document(kUndefinedChange)) {
        const char* section = ZVGetString(args, 0);
        document->DeleteKey(section, ZVGetString(args, 1));
    }
}

void F_IniSectionDelete(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    if (CIniFile* document = Document(kUndefinedChange)) document->DeleteSection(ZVGetString(args, 0));
}
