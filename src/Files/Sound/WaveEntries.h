// The two sound chunk lists that both sound systems read: the SOND record list and the AUDO entry
// list of the package or of an audio-group file. Every record and entry is checked to lie in the
// file before anything points into it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Support/Common.h"
#include "Files/Runner/GameHeader.h"

class WaveEntries {
public:
    WaveEntries(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t baseSize)
        : m_list(body, length), m_file(base, baseSize), m_base(base) {}

    // Null when the list and every entry lie in the file, else what is wrong.
    const char* Check() {
        m_count = m_list.U32(0);
        if (!m_list.ok || !m_list.Has(4, uint64_t(m_count) * 4)) return "its entry count runs past the chunk";
        for (uint32_t i = 0; i < m_count; ++i) {
            const uint32_t at = m_list.U32(4 + uint64_t(i) * 4);
            if (at == 0) continue;
            if (!m_file.Has(at, 4) || !m_file.Has(uint64_t(at) + 4, m_file.U32(at))) return "an entry lies outside the file";
        }
        return nullptr;
    }

    // The bytes of the entry a sound names; false (data null) for an empty entry, and, with one
    // line, for an index outside the list.
    bool Entry(int32_t soundSlot, int32_t index, const uint8_t** data, uint32_t* size) const {
        *data = nullptr;
        *size = 0;
        if (index < 0 || static_cast<uint32_t>(index) >= m_count) {
            RunnerConsole->Output("Sound %d names wave entry %d of %u: it has no data\n", soundSlot, index, m_count);
            return false;
        }
        const uint32_t at = m_list.U32(4 + uint64_t(index) * 4);
        if (at == 0) return false;
        *size = m_file.U32(at);
        *data = m_base + at + 4;
        return true;
    }

private:
    mutable ChunkReader m_list;
    mutable ChunkReader m_file;
    const uint8_t* m_base;
    uint32_t m_count = 0;
};

// The SOND list: for each non-zero offset whose 36-byte record lies in the file, a new record
// with its name read; fill (record, file, offset) reads the rest and gives null or what is wrong.
// On a fault every record made is freed and the tables are left as they were; else the tables
// (freed with release first) take the new records and names.
template <typename Record, typename Fill, typename Release>
const char* SoundRecords_Read(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t baseSize,
                              std::vector<Record*>& table, std::vector<std::string>& tableNames, Fill fill,
                              Release release) {
    constexpr uint32_t kRecordSize = 36;
    ChunkReader list(body, length);
    ChunkReader file(base, baseSize);
    const uint32_t count = list.U32(0);
    if (!list.ok || !list.Has(4, uint64_t(count) * 4)) return "its sound count runs past the chunk";
    std::vector<Record*> records(count, nullptr);
    std::vector<std::string> names(count);
    const char* fault = nullptr;
    for (uint32_t i = 0; i < count && fault == nullptr; ++i) {
        const uint32_t at = list.U32(4 + uint64_t(i) * 4);
        if (at == 0) continue;
        if (!file.Has(at, kRecordSize)) {
            fault = "a sound record lies outside the file";
            break;
        }
        records[i] = new Record;
        if (!Package_ReadString(base, baseSize, file.U32(at), names[i])) fault = "a sound's name lies outside the file";
        else fault = fill(records[i], file, at);
    }
    if (fault != nullptr) {
        for (Record* record : records) release(record);
        return fault;
    }
    for (Record* record : table) release(record);
    table = std::move(records);
    tableNames = std::move(names);
    return nullptr;
}
