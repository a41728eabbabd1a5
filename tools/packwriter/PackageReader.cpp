#include "packwriter/PackageReader.h"

#include <cstring>

namespace packwriter {

bool PackageReader::Walk(std::vector<ChunkInfo>* chunks, std::string* error) const {
    std::string scratch;
    if (!error) error = &scratch;
    chunks->clear();
    uint32_t length = 0;
    if (size_ < 8 || std::memcmp(data_, "FORM", 4) != 0) {
        *error = "not a FORM file";
        return false;
    }
    U32(4, &length);
    if (length != size_ - 8) {
        *error = "FORM length " + std::to_string(length) + " is not file size - 8 (" + std::to_string(size_ - 8) + ")";
        return false;
    }
    for (uint64_t pos = 8; pos < size_;) {
        ChunkInfo c;
        if (!InBounds(pos, 8)) {
            *error = "chunk header at " + std::to_string(pos) + " runs past the end";
            return false;
        }
        c.tag.assign(reinterpret_cast<const char*>(data_ + pos), 4);
        U32(pos + 4, &c.length);
        c.offset = uint32_t(pos + 8);
        if (!InBounds(c.offset, c.length)) {
            *error = "chunk " + c.tag + " at " + std::to_string(pos) + " runs past the end";
            return false;
        }
        chunks->push_back(c);
        pos = uint64_t(c.offset) + c.length;
    }
    return true;
}

bool PackageReader::Find(const std::string& tag, ChunkInfo* out) const {
    std::vector<ChunkInfo> chunks;
    if (!Walk(&chunks, nullptr)) return false;
    for (const ChunkInfo& c : chunks) {
        if (c.tag == tag) {
            *out = c;
            return true;
        }
    }
    return false;
}

bool PackageReader::U8(uint64_t offset, uint8_t* out) const {
    if (!InBounds(offset, 1)) return false;
    *out = data_[offset];
    return true;
}

bool PackageReader::U16(uint64_t offset, uint16_t* out) const {
    if (!InBounds(offset, 2)) return false;
    *out = uint16_t(data_[offset] | data_[offset + 1] << 8);
    return true;
}

bool PackageReader::U32(uint64_t offset, uint32_t* out) const {
    if (!InBounds(offset, 4)) return false;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(data_[offset + i]) << (8 * i);
    *out = v;
    return true;
}

bool PackageReader::S32(uint64_t offset, int32_t* out) const {
    uint32_t v;
    if (!U32(offset, &v)) return false;
    *out = int32_t(v);
    return true;
}

bool PackageReader::U64(uint64_t offset, uint64_t* out) const {
    uint32_t lo, hi;
    if (!U32(offset, &lo) || !U32(offset + 4, &hi)) return false;
    *out = uint64_t(hi) << 32 | lo;
    return true;
}

bool PackageReader::F32(uint64_t offset, float* out) const {
    uint32_t v;
    if (!U32(offset, &v)) return false;
    std::memcpy(out, &v, 4);
    return true;
}

bool PackageReader::CString(uint64_t offset, std::string* out) const {
    if (offset >= size_) return false;
    const void* nul = std::memchr(data_ + offset, 0, size_ - offset);
    if (!nul) return false;
    out->assign(reinterpret_cast<const char*>(data_ + offset), static_cast<const uint8_t*>(nul) - (data_ + offset));
    return true;
}

bool PackageReader::CountedString(uint64_t offset, std::string* out) const {
    uint32_t length;
    if (!U32(offset, &length) || !InBounds(offset + 4, uint64_t(length) + 1) || data_[offset + 4 + length] != 0)
        return false;
    out->assign(reinterpret_cast<const char*>(data_ + offset + 4), length);
    return true;
}

}  // namespace packwriter
