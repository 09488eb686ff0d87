#pragma once

#include <QtGlobal>
#include <memory>
#include <string_view>
#include <vector>

// Texts kept once each, for tables of many rows whose texts repeat (a
// report names each person and site on many rows). A text is kept as a
// 4-byte length and its bytes, in blocks that never move, so that where it
// is stays valid while the object lives; a text met again is answered with
// the place of its first copy. seal() drops the index of texts seen, which
// only building needs. Not thread-safe.
class InternedTexts
{
public:
    InternedTexts() = default;
    InternedTexts(InternedTexts&&) = default;
    InternedTexts& operator=(InternedTexts&&) = default;

    // Where a text is kept, in the eight bytes a table keeps per value.
    using Handle = quint64;

    // Keeps the text of `size` bytes at `bytes`.
    Handle keep(const char* bytes, quint32 size);
    // A text kept; valid while the object lives.
    static std::string_view text(Handle kept);

    // Frees the index: texts kept later are kept anew, never looked up.
    void seal();

private:
    char* room(size_t size);
    void growIndex();
    static Handle handleOf(const char* kept) { return Handle(reinterpret_cast<quintptr>(kept)); }

    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_used = 0;     // bytes used of the last block
    size_t m_capacity = 0; // the last block's size
    // The index: an open-addressing table of the texts kept, by hash.
    struct Slot
    {
        const char* kept = nullptr; // null: free
        quint64 hash = 0;
    };
    std::vector<Slot> m_index;
    size_t m_indexed = 0;
    bool m_sealed = false;
};
