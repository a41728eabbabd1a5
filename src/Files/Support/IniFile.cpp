#include "Files/Support/IniFile.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr const char* kCommandSection = "SYSTEM_COMMAND";
constexpr const char* kFlushKey = "INI_FILE_FLUSH";
constexpr const char* kFlushValue = "NOW";
constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

char* CopyText(const char* text, size_t length) {
    auto* block = static_cast<char*>(MemoryManager::Alloc(static_cast<uint32_t>(length + 1), __FILE__, __LINE__, false));
    if (block == nullptr) return nullptr;
    if (length != 0) std::memcpy(block, text, length);
    block[length] = '\0';
    return block;
}

char* CopyText(const char* text) { return CopyText(text ? text : "", text ? std::strlen(text) : 0); }

void FreeKeys(IniKey* key) {
    while (key != nullptr) {
        IniKey* next = key->next;
        MemoryManager::Free(key->key);
        MemoryManager::Free(key->value);
        delete key;
        key = next;
    }
}

void FreeSection(IniSection* section) {
    FreeKeys(section->keys);
    MemoryManager::Free(section->name);
    delete section;
}

bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The C library's atoi, without its undefined overflow: the digits are taken modulo 2^32.
int32_t ParseDecimal(const char* text) {
    while (IsCSpace(*text)) ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + static_cast<uint32_t>(*text - '0');
    return static_cast<int32_t>(negative ? 0u - value : value);
}

// The C library's atof in the "C" locale, whatever the process's locale is.
double ParseReal(const char* text) {
    while (IsCSpace(*text)) ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    const char* end = text + std::strlen(text);
    double value = 0.0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::from_chars(text + 2, end, value, std::chars_format::hex);
    } else {
        std::from_chars(text, end, value, std::chars_format::general);
    }
    return negative ? -value : value;
}

}  // namespace

// Reading of the held text. Every step is bounded by the text size: the text is a file's bytes
// and need not end in a NUL.
struct IniParser {
    CIniFile& doc;

    bool AtEnd() const { return doc.m_position >= doc.m_textSize; }
    char At() const { return doc.m_text[doc.m_position]; }

    static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '#' || c == ';'; }

    void SkipToLineEnd() {
        while (!AtEnd() && At() != '\r' && At() != '\n') ++doc.m_position;
    }

    // Passes blanks and comments; each line feed and each comment counts a line.
    void SkipBlank() {
        while (!AtEnd() && IsBlank(At())) {
            const char c = At();
            if (c == '#' || c == ';') {
                SkipToLineEnd();
                ++doc.m_line;
            } else {
                if (c == '\n') ++doc.m_line;
                ++doc.m_position;
            }
        }
    }

    // Offset of the next c from the position, or -1.
    int32_t Find(char c) const {
        for (int32_t i = doc.m_position; i < doc.m_textSize; ++i)
            if (doc.m_text[i] == c) return i;
        return -1;
    }

    char* Slice(int32_t from, int32_t to) const { return CopyText(doc.m_text + from, static_cast<size_t>(to - from)); }

    IniSection* ParseSection() {
        SkipBlank();
        // Anything before the next '[' (stray keys included) belongs to no section.
        const int32_t open = Find('[');
        if (open < 0) {
            doc.m_position = doc.m_textSize;
            return nullptr;
        }
        doc.m_position = open + 1;
        const int32_t close = Find(']');
        if (close < 0) {
            doc.m_position = doc.m_textSize;
            return nullptr;
        }
        auto* section = new IniSection;
        section->name = Slice(open + 1, close);
        doc.m_position = close + 1;
        return section;
    }

    IniKey* ParseKey() {
        SkipBlank();
        if (AtEnd() || At() == '[') return nullptr;
        const int32_t start = doc.m_position;
        const int32_t equals = Find('=');
        if (equals < 0) {
            doc.m_position = doc.m_textSize;
            return nullptr;
        }
        int32_t keyEnd = equals;
        while (keyEnd > start && IsBlank(doc.m_text[keyEnd - 1])) --keyEnd;

        doc.m_position = equals + 1;
        const int32_t lineBefore = doc.m_line;
        SkipBlank();
        // A value that is empty on its line, or only a comment, drops the entry.
        if (doc.m_line != lineBefore) return nullptr;

        int32_t valueStart = doc.m_position;
        int32_t valueEnd = valueStart;
        if (!AtEnd() && (At() == '"' || At() == '\'')) {
            const char quote = At();
            valueStart = ++doc.m_position;
            while (!AtEnd() && At() != quote && At() != '\r' && At() != '\n') ++doc.m_position;
            valueEnd = doc.m_position;
            if (!AtEnd() && At() == quote) SkipToLineEnd();
        } else {
            while (!AtEnd() && At() != '#' && At() != ';' && At() != '\r' && At() != '\n') ++doc.m_position;
            valueEnd = doc.m_position;
        }
        while (valueEnd > valueStart && (doc.m_text[valueEnd - 1] == ' ' || doc.m_text[valueEnd - 1] == '\t')) --valueEnd;

        auto* key = new IniKey;
        key->key = Slice(start, keyEnd);
        key->value = Slice(valueStart, valueEnd);
        return key;
    }

    void Parse() {
        doc.m_position = 0;
        if (doc.m_textSize >= 3 && std::memcmp(doc.m_text, kByteOrderMark, 3) == 0) doc.m_position = 3;
        IniSection* current = ParseSection();
        if (current == nullptr) return;
        current->next = doc.m_sections;
        doc.m_sections = current;
        while (!AtEnd()) {
            const int32_t before = doc.m_position;
            if (IniKey* key = ParseKey()) {
                key->next = current->keys;
                current->keys = key;
            } else if (!AtEnd() && At() == '[') {
                current = ParseSection();
                if (current == nullptr) return;
                current->next = doc.m_sections;
                doc.m_sections = current;
            } else if (doc.m_position == before) {
                return;  // nothing more can be read
            }
        }
    }

    // Parses the held text and lets it go.
    void ParseHeldText() {
        if (doc.m_text != nullptr) Parse();
        MemoryManager::Free(doc.m_text);
        doc.m_text = nullptr;
        doc.m_textSize = 0;
        doc.m_position = 0;
    }

    void FreeAll() {
        while (doc.m_sections != nullptr) {
            IniSection* next = doc.m_sections->next;
            FreeSection(doc.m_sections);
            doc.m_sections = next;
        }
        MemoryManager::Free(doc.m_fileName);
        doc.m_fileName = nullptr;
        MemoryManager::Free(doc.m_text);
        doc.m_text = nullptr;
        doc.m_textSize = 0;
    }
};

CIniFile::CIniFile() = default;

CIniFile::CIniFile(const char* fileName, bool /*loadNow*/) {
    m_fileName = fileName ? CopyText(fileName) : nullptr;
    int32_t size = 0;
    uint8_t* data = LoadSave_SaveFileExists(fileName) ? LoadSave_ReadSaveFile(fileName, &size)
                                                       : LoadSave_ReadBundleFile(fileName, &size);
    m_text = reinterpret_cast<char*>(data);
    m_textSize = data ? size : 0;
    IniParser{*this}.ParseHeldText();
}

CIniFile::~CIniFile() { IniParser{*this}.FreeAll(); }

void CIniFile::Clear() {
    IniParser{*this}.FreeAll();
    m_dirty = false;
    m_line = 0;
}

void CIniFile::ParseText(const char* text) {
    if (text == nullptr) return;
    MemoryManager::Free(m_text);
    const size_t length = std::strlen(text);
    m_text = CopyText(text, length);
    m_textSize = m_text ? static_cast<int32_t>(length) : 0;
    IniParser{*this}.ParseHeldText();
}

IniSection* CIniFile::FindSection(const char* name) const {
    if (name == nullptr) return nullptr;
    for (IniSection* s = m_sections; s != nullptr; s = s->next)
        if (std::strcmp(s->name, name) == 0) return s;
    return nullptr;
}

IniKey* CIniFile::FindKey(const char* section, const char* key) const {
    IniSection* s = FindSection(section);
    if (s == nullptr || key == nullptr) return nullptr;
    for (IniKey* k = s->keys; k != nullptr; k = k->next)
        if (std::strcmp(k->key, key) == 0) return k;
    return nullptr;
}

const char* CIniFile::ReadString(const char* section, const char* key, const char* defaultValue) const {
    const IniKey* k = FindKey(section, key);
    return k ? k->value : defaultValue;
}

int32_t CIniFile::ReadInt(const char* section, const char* key, int32_t defaultValue) const {
    const IniKey* k = FindKey(section, key);
    return k ? ParseDecimal(k->value) : defaultValue;
}

float CIniFile::ReadReal(const char* section, const char* key, float defaultValue) const {
    const IniKey* k = FindKey(section, key);
    return k ? static_cast<float>(ParseReal(k->value)) : defaultValue;
}

bool CIniFile::WriteString(const char* section, const char* key, const char* value) {
    m_dirty = true;
    m_writeFailed = false;  // only a flush below tells again
    if (section != nullptr && std::strcmp(section, kCommandSection) == 0) {
        if (key != nullptr && value != nullptr && std::strcmp(key, kFlushKey) == 0 && std::strcmp(value, kFlushValue) == 0)
            MemoryManager::Free(Flush());
        return true;
    }
    if (section == nullptr || key == nullptr) return false;

    IniSection* s = FindSection(section);
    if (s == nullptr) {
        s = new IniSection;
        s->name = CopyText(section);
        s->next = m_sections;
        m_sections = s;
    }
    IniKey* k = FindKey(section, key);
    if (k == nullptr) {
        k = new IniKey;
        k->key = CopyText(key);
        k->next = s->keys;
        s->keys = k;
    } else {
        MemoryManager::Free(k->value);
    }
    k->value = CopyText(value);
    return true;
}

// Only a real removal changes the document (and makes the next flush write it).
bool CIniFile::DeleteKey(const char* section, const char* key) {
    IniSection* s = FindSection(section);
    if (s == nullptr || key == nullptr) return false;
    for (IniKey** link = &s->keys; *link != nullptr; link = &(*link)->next) {
        if (std::strcmp((*link)->key, key) == 0) {
            IniKey* found = *link;
            *link = found->next;
            found->next = nullptr;
            FreeKeys(found);
            m_dirty = true;
            return true;
        }
    }
    return false;
}

bool CIniFile::DeleteSection(const char* name) {
    if (name == nullptr) return false;
    for (IniSection** link = &m_sections; *link != nullptr; link = &(*link)->next) {
        if (std::strcmp((*link)->name, name) == 0) {
            IniSection* found = *link;
            *link = found->next;
            FreeSection(found);
            m_dirty = true;
            return true;
        }
    }
    return false;
}

namespace {

// Whether a key written as a line "key=..." reads back as this key and nothing else: blanks and
// comment marks at its start are skipped by the reader ('[' opens a section), blanks before the
// '=' are cut, and an '=' inside ends it early.
bool Ini_KeyReadsBack(const char* key) {
    const size_t length = std::strlen(key);
    if (length != 0 && (IniParser::IsBlank(key[0]) || key[0] == '[' || IniParser::IsBlank(key[length - 1])))
        return false;
    return std::strchr(key, '=') == nullptr;
}

// A section name holding ']' would end early and spill the rest into the keys that follow.
bool Ini_SectionReadsBack(const char* name) { return std::strchr(name, ']') == nullptr; }

// A value is written up to its first line end: past it the reader would find the next key.
size_t Ini_WrittenValueLength(const char* value) { return std::strcspn(value, "\r\n"); }

// The nodes of a newest-first list, oldest first: the document goes back out in the order the
// text had, and what was added since comes after it, so the copy lookups find (the last one of a
// name) is still the last one when the file is read again.
template <typename Node>
std::vector<const Node*> Ini_InTextOrder(const Node* head) {
    std::vector<const Node*> nodes;
    for (const Node* n = head; n != nullptr; n = n->next) nodes.push_back(n);
    std::reverse(nodes.begin(), nodes.end());
    return nodes;
}

}  // namespace

// Sections and keys the text form cannot hold are left out of the written text (they stay in the
// document): writing them would make other keys, or lose them, when the file is read again.
char* CIniFile::Flush() {
    std::string text;
    for (const IniSection* s : Ini_InTextOrder(m_sections)) {
        if (!Ini_SectionReadsBack(s->name)) continue;
        text.append("[").append(s->name).append("]\r\n");
        for (const IniKey* k : Ini_InTextOrder(s->keys)) {
            if (!Ini_KeyReadsBack(k->key)) continue;
            text.append(k->key).append("=\"");
            text.append(k->value, Ini_WrittenValueLength(k->value));
            text.append("\"\r\n");
        }
    }
    char* block = CopyText(text.data(), text.size());
    if (block == nullptr) return nullptr;

    // The file goes to the save area only; its folders are made there and nowhere else.
    m_writeFailed = m_dirty && m_fileName != nullptr && !LoadSave_WriteSaveFile(m_fileName, block, text.size());
    m_dirty = false;
    return block;
}

void String_TrimCopy(char** out, const char* text) {
    if (out == nullptr) return;
    MemoryManager::Free(*out);
    *out = nullptr;
    if (text == nullptr) return;
    // Only space and control bytes are trimmed: bytes 128..255 are parts of UTF-8 characters.
    auto trimmed = [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return u >= 1 && u <= 32;
    };
    size_t begin = 0;
    size_t end = std::strlen(text);
    while (begin < end && trimmed(text[begin])) ++begin;
    while (end > begin && trimmed(text[end - 1])) --end;
    *out = CopyText(text + begin, end - begin);
}
