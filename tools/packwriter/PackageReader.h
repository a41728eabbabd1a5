#pragma once
// A small bounds-checked reader of package files, used to check what the writer produced
// independently of the runner: every read reports failure rather than leaving the buffer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "packwriter/PackageWriter.h"

namespace packwriter {

struct ChunkInfo {
    std::string tag;
    uint32_t offset = 0;  // absolute offset of the body
    uint32_t length = 0;
};

class PackageReader {
public:
    PackageReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    explicit PackageReader(const std::vector<uint8_t>& bytes) : PackageReader(bytes.data(), bytes.size()) {}

    // "FORM", its length equal to size - 8, chunks back to back to the end of the file.
    bool Walk(std::vector<ChunkInfo>* chunks, std::string* error) const;
    // The first chunk with this tag; false when there is none or the walk fails.
    bool Find(const std::string& tag, ChunkInfo* out) const;

    size_t Size() const { return size_; }
    bool InBounds(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
    bool U8(uint64_t offset, uint8_t* out) const;
    bool U16(uint64_t offset, uint16_t* out) const;
    bool U32(uint64_t offset, uint32_t* out) const;
    bool S32(uint64_t offset, int32_t* out) const;
    bool U64(uint64_t offset, uint64_t* out) const;
    bool F32(uint64_t offset, float* out) const;
    // NUL-terminated text at offset; false when no NUL comes before the end of the file.
    bool CString(uint64_t offset, std::string* out) const;
    // A string-pool record: u32 length at offset, then the text and a NUL.
    bool CountedString(uint64_t offset, std::string* out) const;

    // The game-world chunks read back into the writer's records (counts as found, so a record
    // read back compares equal to the one written). Every list must lie inside the file; false
    // with *error naming what could not be read. Action records are reduced to their code index.
    bool Objects(int formatVersion, std::vector<ObjectRecord>* out, std::string* error) const;
    bool Rooms(std::vector<RoomRecord>* out, std::string* error) const;
    bool TimeLines(std::vector<TimeLineRecord>* out, std::string* error) const;
    bool Languages(LanguageTable* out, std::string* error) const;
    // The header's format version and room order (its position follows the version).
    bool RoomOrder(const std::string& headerTag, int* formatVersion, std::vector<uint32_t>* out, std::string* error) const;

private:
    const uint8_t* data_;
    size_t size_;
};

}  // namespace packwriter
