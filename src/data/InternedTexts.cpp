#include "data/InternedTexts.h"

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
    if (!m_sealed) {
        const auto found = m_index.find(std::string_view(bytes, size));
        if (found != m_index.end())
            return handleOf(found->second);
    }
    char* kept = room(sizeof size + size);
    std::memcpy(kept, &size, sizeof size);
    if (size > 0)
        std::memcpy(kept + sizeof size, bytes, size);
    if (!m_sealed)
        m_index.emplace(std::string_view(kept + sizeof size, size), kept);
    return handleOf(kept);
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
    std::unordered_map<std::string_view, const char*>().swap(m_index);
}
