#pragma once

#include <QtGlobal>
#include <cstring>

// A fast hash of a few bytes (a site, an address, a name) for the program's
// own hash tables: FNV-1a over 8-byte words, then a final mix, so that
// every byte counts and the low bits are fit to pick a slot.
inline quint64 hashBytes(const char* bytes, size_t size)
{
    quint64 h = 0xcbf29ce484222325ULL ^ size;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 w;
        std::memcpy(&w, bytes + i, 8);
        h = (h ^ w) * 0x100000001b3ULL;
        h ^= h >> 29;
    }
    for (; i < size; ++i)
        h = (h ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3ULL;
    h ^= h >> 32;
    h *= 0xd6e8feb86659fd93ULL;
    h ^= h >> 32;
    return h;
}
