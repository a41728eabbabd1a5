// The machine's byte order. Files and records are laid out little-endian byte by byte whatever it
// is; this only answers the query.
#pragma once
#include <bit>

inline bool Support_IsBigEndian() { return std::endian::native == std::endian::big; }
