// Cloud files, file shares and publishing a cloud file to the Workshop.
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/IO/LoadSave.h"
#include "Files/Support/Common.h"
#include "Files/Steam/Steam.h"
#include "Files/Steam/SteamBuiltins.h"
#include "Files/Steam/SteamCallbacks.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"

namespace {

// Written files are offered to every platform.
constexpr uint32_t kAllPlatforms = 0xFFFFFFFF;

ISteamRemoteStorage* Storage() { return g_SteamContext.remoteStorage; }

// One Workshop publish at a time: its file shares, then the publish call itself.
class RemoteStorageCallbacks {
public:
    void Bind(SteamAPICall_t call) { m_published.Set(call, this, &RemoteStorageCallbacks::OnPublished); }
    void Cancel() { m_published.Cancel(); }

private:
    void OnPublished(RemoteStoragePublishFileResult_t* param, bool ioFailure);

    CCallResult<RemoteStorageCallbacks, RemoteStoragePublishFileResult_t> m_published;
};

struct PublishState {
    RemoteStorageCallbacks* holder = nullptr;
    bool inProgress = false;
    bool failed = false;       // one of the shares failed
    int32_t pendingShares = 0;
    // Copies of the texts of the publish under way.
    char* file = nullptr;
    char* preview = nullptr;
    char* title = nullptr;
    char* description = nullptr;
};

PublishState s_publish;

void Keep(char*& kept, const char* text) {
    char* copy = VM_StrDup(text);
    VM_Free(kept);
    kept = copy;
}

void FreeKeptTexts() {
    for (char** kept : {&s_publish.file, &s_publish.preview, &s_publish.title, &s_publish.description}) {
        VM_Free(*kept);
        *kept = nullptr;
    }
}

// The answer of one share of a publish (param is not read on an I/O failure): the last one to
// answer publishes, unless one of them failed.
void OnPublishShare(const RemoteStorageFileShareResult_t* param, bool ioFailure) {
    if (ioFailure) {
        OutputConsole->Output("File share failed: IO Failure\n");
        s_publish.failed = true;
    } else if (param->m_eResult != k_EResultOK) {
        OutputConsole->Output("File share failed with error: %d\n", param->m_eResult);
        s_publish.failed = true;
    } else {
        OutputConsole->Output("File share success\n");
    }
    if (--s_publish.pendingShares > 0) return;
    if (s_publish.failed || Storage() == nullptr || s_publish.holder == nullptr) {
        s_publish.inProgress = false;
        return;
    }
    const SteamAPICall_t call = Storage()->PublishWorkshopFile(s_publish.file, s_publish.preview, Steam_AppId(),
                                                               s_publish.title, s_publish.description, 0, nullptr, 0);
    s_publish.holder->Bind(call);
    // A publish the library refused outright never answers.
    if (call == 0) s_publish.inProgress = false;
}

// The answer of one share: a plain share only logs; a share of a publish reports to it.
class CFileShareResultHandler final : public SteamRequestHolder {
public:
    CFileShareResultHandler(SteamAPICall_t call, bool forPublish) : m_forPublish(forPublish) {
        m_call.Set(call, this, &CFileShareResultHandler::OnShared);
    }

private:
    void OnShared(RemoteStorageFileShareResult_t* param, bool ioFailure) {
        if (m_forPublish)
            OnPublishShare(param, ioFailure);
        else if (ioFailure)
            OutputConsole->Output("File share failed : IO Failure\n");
        else if (param->m_eResult != k_EResultOK)
            OutputConsole->Output("File share failed with error: %d\n", param->m_eResult);
        else
            OutputConsole->Output("File share success\n");
        Destroy();
    }

    bool m_forPublish;
    CCallResult<CFileShareResultHandler, RemoteStorageFileShareResult_t> m_call;
};

void RemoteStorageCallbacks::OnPublished(RemoteStoragePublishFileResult_t* param, bool ioFailure) {
    if (ioFailure || param->m_eResult != k_EResultOK)
        OutputConsole->Output("Error publishing to workshop - error code %d\n", ioFailure ? 0 : param->m_eResult);
    else
        OutputConsole->Output("workshop publish success\n");
    s_publish.inProgress = false;
}

// A share the library refused (the invalid handle 0) is never answered: no holder waits for it,
// and a publish counts it as a failed share at once rather than waiting for ever.
void Share(const char* name, bool forPublish) {
    const SteamAPICall_t call = Storage()->FileShare(name);
    if (call != 0)
        SteamRequestHolder::Make<CFileShareResultHandler>(call, forPublish);
    else if (forPublish)
        OnPublishShare(nullptr, true);
}

// Forgets the cloud copy, writes the bytes and offers the file to every platform.
bool WriteCloudFile(const char* name, const void* data, int32_t length) {
    Storage()->FileForget(name);
    if (!Storage()->FileWrite(name, data, length)) return false;
    Storage()->SetSyncPlatforms(name, kAllPlatforms);
    return true;
}

void SetFlag(RValue* result, bool value) { RValue_SetReal(result, value ? 1.0 : 0.0); }

}  // namespace

void Steam_RemoteStorage_Init() {
    s_publish.holder = MM_New<RemoteStorageCallbacks>(__FILE__, __LINE__);
    s_publish.inProgress = false;
}

void Steam_RemoteStorage_Shutdown() {
    if (s_publish.holder != nullptr) s_publish.holder->Cancel();
    MM_Delete(s_publish.holder);
    s_publish.holder = nullptr;
    s_publish.inProgress = false;
    FreeKeptTexts();
}

BUILTIN(F_SteamIsCloudEnabledForApp) {
    if (Storage() != nullptr) SetFlag(result, Storage()->IsCloudEnabledForApp());
}

BUILTIN(F_SteamIsCloudEnabledForAccount) {
    if (Storage() != nullptr) SetFlag(result, Storage()->IsCloudEnabledForAccount());
}

BUILTIN(F_SteamGetQuotaTotal) {
    if (Storage() == nullptr) return;
    int32_t total = 0, available = 0;
    Storage()->GetQuota(&total, &available);
    RValue_SetReal(result, total);
}

BUILTIN(F_SteamGetQuotaFree) {
    if (Storage() == nullptr) return;
    int32_t total = 0, available = 0;
    Storage()->GetQuota(&total, &available);
    RValue_SetReal(result, available);
}

BUILTIN(F_SteamFileExists) {
    if (Storage() != nullptr) SetFlag(result, Storage()->FileExists(ZVGetString(args, 0)));
}

BUILTIN(F_SteamFilePersisted) {
    if (Storage() != nullptr) SetFlag(result, Storage()->FilePersisted(ZVGetString(args, 0)));
}

BUILTIN(F_SteamFileSize) {
    if (Storage() != nullptr) RValue_SetReal(result, Storage()->GetFileSize(ZVGetString(args, 0)));
}

BUILTIN(F_SteamFileDelete) {
    if (Storage() != nullptr) SetFlag(result, Storage()->FileDelete(ZVGetString(args, 0)));
}

// A length past the text's own bytes is held to them: the library must not read past them. A
// negative length goes to the library as it is, which refuses it and leaves the file as it was.
BUILTIN(F_SteamFileWrite) {
    if (Storage() == nullptr) return;
    const char* name = ZVGetString(args, 0);
    const char* text = Steam_Text(ZVGetString(args, 1));
    const int32_t length = ZVGetInt32(args, 2);
    const auto available = static_cast<int32_t>(std::strlen(text));
    SetFlag(result, WriteCloudFile(name, text, length > available ? available : length));
}

BUILTIN(F_SteamFileWriteFile) {
    if (Storage() == nullptr) return;
    const char* name = ZVGetString(args, 0);
    const char* local = ZVGetString(args, 1);
    const std::string path = LoadSave_ResolveExistingFile(local);
    if (path.empty()) {
        OutputConsole->Output("Failed to find local file %s\n", Steam_Text(local));
        RValue_SetReal(result, 0.0);
        return;
    }
    FILE* file = LoadSave_FOpenUtf8(path.c_str(), "rb");
    if (file == nullptr) {
        OutputConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        RValue_SetReal(result, 0.0);
        return;
    }
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    // Sizes travel as 32-bit counts; a file the count cannot hold is not written.
    const bool fits = size >= 0 && size < INT32_MAX;
    auto* bytes = fits ? static_cast<uint8_t*>(MM_ALLOC(static_cast<uint32_t>(size) + 1, false)) : nullptr;
    const bool read = bytes != nullptr && std::fread(bytes, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
    std::fclose(file);
    SetFlag(result, read && WriteCloudFile(name, bytes, static_cast<int32_t>(size)));
    MemoryManager::Free(bytes);
}

// The text ends at the first zero byte of the data.
BUILTIN(F_SteamFileRead) {
    if (Storage() == nullptr) return;
    const char* name = ZVGetString(args, 0);
    if (!Storage()->FileExists(name)) {
        OutputConsole->Output("File read failed: file does not exist\n");
        return;
    }
    const int32_t size = Storage()->GetFileSize(name);
    if (size <= 0 || size == INT32_MAX) return;
    auto* block = static_cast<char*>(MM_ALLOC(static_cast<uint32_t>(size) + 1, false));
    if (block == nullptr) return;
    if (Storage()->FileRead(name, block, size) == size) {
        block[size] = '\0';
        RValue_SetString(result, block);
    }
    MemoryManager::Free(block);
}

BUILTIN(F_SteamFileShare) {
    if (Storage() == nullptr || g_SteamContext.user == nullptr) return;
    const char* name = ZVGetString(args, 0);
    RValue_SetReal(result, 0.0);
    if (!Steam_LoggedOn()) {
        OutputConsole->Output("File share failed: must be logged on\n");
        return;
    }
    if (!Storage()->FileExists(name)) {
        OutputConsole->Output("File share failed: \"%s\" does not exist, must write first\n", Steam_Text(name));
        return;
    }
    OutputConsole->Output("Uploading %s to cloud...\n", Steam_Text(name));
    Share(name, false);
    RValue_SetReal(result, 1.0);
}

BUILTIN(F_SteamPublishWorkshopFile) {
    if (Storage() == nullptr || g_SteamContext.user == nullptr || s_publish.holder == nullptr) return;
    RValue_SetReal(result, 0.0);
    if (s_publish.inProgress) {
        OutputConsole->Output("Workshop publish already in progress...\n");
        return;
    }
    const char* file = Steam_Text(ZVGetString(args, 0));
    const char* preview = Steam_Text(ZVGetString(args, 1));
    const char* title = Steam_Text(ZVGetString(args, 2));
    const char* description = Steam_Text(ZVGetString(args, 3));
    const bool withPreview = *preview != '\0';
    for (const char* name : {file, withPreview ? preview : nullptr}) {
        if (name != nullptr && !Storage()->FileExists(name)) {
            OutputConsole->Output("Write file \"%s\" to remote storage first\n", name);
            return;
        }
    }
    if (!Steam_LoggedOn()) {
        OutputConsole->Output("Workshop publish error - user must be logged on\n");
        return;
    }
    OutputConsole->Output("workshop publish - uploading to cloud...\n");
    // The flags are set before the shares start: an answer can only come in a later frame.
    s_publish.inProgress = true;
    s_publish.failed = false;
    s_publish.pendingShares = withPreview ? 2 : 1;
    Keep(s_publish.file, file);
    Keep(s_publish.preview, preview);
    Keep(s_publish.title, title);
    Keep(s_publish.description, description);
    Share(file, true);
    if (withPreview) Share(preview, true);
    RValue_SetReal(result, 1.0);
}
