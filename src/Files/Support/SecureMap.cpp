#include "Files/Support/SecureMap.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Files/IO/LoadSave.h"
#include "Files/IO/Posix/PosixSystem.h"
#include "Files/Support/Digest.h"
#include "Files/Support/Json.h"
#include "Files/Support/TextBuffer.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kDigestWords = 5;
// The mixing constants of the two digest inputs; any fixed pair serves, but changing them makes
// every saved file unreadable.
constexpr uint8_t kCodeXor = 0xA5;
constexpr uint8_t kCodeAdd = 0x3C;

void Digest(const std::string& text, SHA1Context& context) {
    SHA1_Reset(&context);
    SHA1_Input(&context, text.c_str(), text.size() + 1);  // the terminating zero counts
    SHA1_Result(&context);
}

}  // namespace

char* SecureMap_MachineHeader() {
    const std::string id = Win32_GetMachineGuid();
    // First input: the identifier with a code made from its middle character inserted at a
    // third of its length. Second: the decimal text of a rolling sum over the identifier.
    const uint8_t chosen = static_cast<uint8_t>(id[id.size() / 2]);
    const std::string code = std::to_string(static_cast<uint8_t>((chosen ^ kCodeXor) + kCodeAdd));
    std::string first = id;
    first.insert(id.size() / 3, code);
    uint32_t sum = kCodeAdd;
    for (unsigned char c : id) sum = sum * 31u + (c ^ kCodeXor);
    const std::string second = std::to_string(sum);

    SHA1Context a;
    SHA1Context b;
    Digest(first, a);
    Digest(second, b);
    char* header = static_cast<char*>(MemoryManager::Alloc(kSecureHeaderDigits + 1, __FILE__, __LINE__, true));
    if (header == nullptr) return nullptr;
    for (int32_t i = 0; i < kDigestWords; ++i) {
        snprintf(header + i * 16, 9, "%08x", a.state[i]);
        snprintf(header + i * 16 + 8, 9, "%08x", b.state[i]);
    }
    return header;
}

bool SecureMap_HeaderMatches(const char* text) {
    if (text == nullptr) return false;
    char* header = SecureMap_MachineHeader();
    const bool same = header != nullptr && strncmp(header, text, kSecureHeaderDigits) == 0 &&
                      strnlen(text, kSecureHeaderDigits) == static_cast<size_t>(kSecureHeaderDigits);
    MemoryManager::Free(header);
    return same;
}

std::string SecureMap_Text(int32_t mapIndex) {
    char* header = SecureMap_MachineHeader();
    char* json = nullptr;
    Json_EncodeDsMap(mapIndex, &json);
    const char* text = json != nullptr ? json : "{ }";
    const size_t length = strlen(text) + 1;  // the zero byte goes into the base64 too
    std::string joined(header != nullptr ? header : "");
    std::string encoded(Base64_EncodedBytes(length), '\0');
    Base64_Encode(text, length, encoded.data());
    joined += encoded.c_str();
    MemoryManager::Free(json);
    MemoryManager::Free(header);
    return joined;
}

int32_t SecureMap_Decode(const uint8_t* data, size_t size) {
    if (data == nullptr || size < static_cast<size_t>(kSecureHeaderDigits)) return -1;
    char header[kSecureHeaderDigits + 1] = {};
    memcpy(header, data, kSecureHeaderDigits);
    if (!SecureMap_HeaderMatches(header)) return -1;
    // The body is bounded by the caller's bytes: a zero-terminated copy of what follows the header.
    std::string body(reinterpret_cast<const char*>(data) + kSecureHeaderDigits, size - kSecureHeaderDigits);
    const int32_t capacity = static_cast<int32_t>(Base64_DecodeCapacity(body.size()));
    std::string decoded(static_cast<size_t>(capacity), '\0');
    Base64_Decode(body.c_str(), capacity, reinterpret_cast<uint8_t*>(decoded.data()), true);
    return Json_DecodeToDsMap(decoded.c_str(), -1);
}

void SecureMap_Save(int32_t mapIndex, const char* name) {
    if (name == nullptr) return;
    const std::string text = SecureMap_Text(mapIndex);
    LoadSave_WriteSaveFile(name, text.data(), text.size());
}

int32_t SecureMap_Load(const char* name) {
    if (name == nullptr) return -1;
    int32_t size = 0;
    uint8_t* data = LoadSave_ReadSaveFile(name, &size);
    if (data == nullptr) return -1;
    const int32_t index = SecureMap_Decode(data, static_cast<size_t>(size));
    MemoryManager::Free(data);
    return index;
}
