#include "data/InternedTexts.h"

#include "support/ByteHash.h"

#include <algorithm>
#include <cstring>

namespace {

// Blocks grow from small (most tables are small) to this size.
constexpr size_t kFirstBlock = 256;
constexpr size_t kLargestBlock = 256 * 1024;

} // namespace

char* InternedTexts::room(size_t size)
{
    if (m_blocks.empty() || m_capacity - m_used < size) {
        const size_t grown =
            m_blocks.empty() ? kFirstBlock : std::min(m_capacity * 2, kLargestBlock);
        m_capacity = std::max(grown, size);
        m_blocks.push_back(std::make_unique<char[]>(m_capacity));
        m_used = 0;
    }
    char* at = m_blocks.back().get() + m_used;
    m_used += size;
    return at;
}

InternedTexts::Handle InternedTexts::keep(const char* bytes, quint32 size)
{
    const std::string_view wanted(bytes, size);
    quint64 hash = 0;
    size_t at = 0;
    if (!m_sealed) {
        if ((m_indexed + 1) * 2 > m_index.size())
            growIndex();
        hash = hashBytes(bytes, size);
        const size_t mask = m_index.size() - 1;
        for (at = size_t(hash) & mask; m_index[at].kept; at = (at + 1) & mask) {
            if (m_index[at].hash == hash && text(handleOf(m_index[at].kept)) == wanted)
                return handleOf(m_index[at].kept);
        }
    }
    char* kept = room(sizeof size + size);
    std::memcpy(kept, &size, sizeof size);
    if (size > 0)
        std::memcpy(kept + sizeof size, bytes, size);
    if (!m_sealed) {
        m_index[at] = {kept, hash};
        ++m_indexed;
    }
    return handleOf(kept);
}

void InternedTexts::growIndex()
{
    std::vector<Slot> grown(std::max<size_t>(64, m_index.size() * 2));
    const size_t mask = grown.size() - 1;
    for (const Slot& slot : m_index) {
        if (!slot.kept)
            continue;
        size_t at = size_t(slot.hash) & mask;
        while (grown[at].kept)
            at = (at + 1) & mask;
        grown[at] = slot;
    }
    m_index.swap(grown);
}

std::string_view InternedTexts::text(Handle kept)
{
    const char* at = reinterpret_cast<const char*>(quintptr(kept));
    quint32 size;
    std::memcpy(&size, at, sizeof size);
    return std::string_view(at + sizeof size, size);
}

void InternedTexts::seal()
{
    m_sealed = true;
    std::vector<Slot>().swap(m_index);
    m_indexed = 0;
}
