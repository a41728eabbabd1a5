// Loads a script table with the given names from a small in-memory package, so name lookups that
// consult scripts can be tested. The package and the table are dropped again on destruction.
#pragma once
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Files/Runner/Package.h"
#include "Files/Script/Script.h"

class ScriptNames {
public:
    explicit ScriptNames(std::initializer_list<const char*> names) {
        // Offset 0 stands for "nothing", so the list starts at 4: count, record offsets, records
        // {name offset, code index}, then the names.
        const auto count = static_cast<uint32_t>(names.size());
        const uint32_t records = 8 + 4 * count;
        uint32_t text = records + 8 * count;
        m_bytes.assign(text, 0);
        Put(4, count);
        uint32_t i = 0;
        for (const char* name : names) {
            Put(8 + 4 * i, records + 8 * i);
            Put(records + 8 * i, text);
            Put(records + 8 * i + 4, i);
            m_bytes.insert(m_bytes.end(), name, name + std::strlen(name) + 1);
            text += static_cast<uint32_t>(std::strlen(name) + 1);
            ++i;
        }
        m_savedPackage = g_Package;
        m_savedCompiled = g_PackageLists.compiledCode;
        g_Package.data = m_bytes.data();
        g_Package.size = static_cast<uint32_t>(m_bytes.size());
        g_PackageLists.compiledCode = true;
        m_loaded = Script_Load(m_bytes.data() + 4, g_Package.size - 4, m_bytes.data());
    }
    ~ScriptNames() {
        Script_ClearTable();
        g_Package = m_savedPackage;
        g_PackageLists.compiledCode = m_savedCompiled;
    }
    bool Loaded() const { return m_loaded; }

private:
    void Put(uint32_t at, uint32_t value) { std::memcpy(&m_bytes[at], &value, 4); }

    std::vector<uint8_t> m_bytes;
    LoadedPackage m_savedPackage;
    bool m_savedCompiled = false;
    bool m_loaded = false;
};
