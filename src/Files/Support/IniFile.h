// An in-memory INI document: sections of key/value pairs, read from a file or a string, queried,
// changed and written back as text.
#pragma once
#include <cstdint>

// Both lists hold the newest node first. Texts are MemoryManager blocks owned by the document;
// a value is never null.
struct IniKey {
    IniKey* next = nullptr;
    char* key = nullptr;
    char* value = nullptr;
};

struct IniSection {
    IniSection* next = nullptr;
    IniKey* keys = nullptr;
    char* name = nullptr;
};

class CIniFile {
public:
    // Reads the file (save area first, else the game's folder) and parses it; a missing file
    // gives an empty document. Flush writes it back into the save area.
    CIniFile(const char* fileName, bool loadNow);
    CIniFile();
    ~CIniFile();
    CIniFile(const CIniFile&) = delete;
    CIniFile& operator=(const CIniFile&) = delete;

    // An empty document without a file name.
    void Clear();
    // Parses text into the document (new sections go in front of those it holds).
    void ParseText(const char* text);

    IniSection* FindSection(const char* name) const;
    IniKey* FindKey(const char* section, const char* key) const;
    const char* ReadString(const char* section, const char* key, const char* defaultValue) const;
    int32_t ReadInt(const char* section, const char* key, int32_t defaultValue) const;
    float ReadReal(const char* section, const char* key, float defaultValue) const;
    // Section "SYSTEM_COMMAND" with key "INI_FILE_FLUSH" and value "NOW" flushes the document
    // at once; the section is never created.
    bool WriteString(const char* section, const char* key, const char* value);
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* name);
    // Builds the document's text, in the order it was read with what was added after it, and
    // writes the file when something changed; the caller frees the returned text with
    // MemoryManager::Free. A key or section the text form cannot hold is left out, and a value
    // is written up to its first line end, so the file never reads back as other keys.
    char* Flush();

    const char* FileName() const { return m_fileName; }
    bool IsDirty() const { return m_dirty; }
    // The last Flush had a file to write and could not write it.
    bool WriteFailed() const { return m_writeFailed; }

private:
    // Implementation fields and parsing helpers are private to IniFile.cpp.
    char* m_fileName = nullptr;
    int32_t m_textSize = 0;
    IniSection* m_sections = nullptr;
    int32_t m_position = 0;
    char* m_text = nullptr;
    int32_t m_line = 0;
    bool m_dirty = false;
    bool m_writeFailed = false;

    friend struct IniParser;
};

// Frees *out (MemoryManager) and stores a new copy of text without the bytes 1..32 at either
// end; null for a null text.
void String_TrimCopy(char** out, const char* text);
