#pragma once

#include "data/squid/SquidFileTotals.h"
#include "support/ByteHash.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// The hash tables a Squid log's totals are built with, open addressing
// over flat arrays: a file of a million lines looks up several texts and
// a group per line, and node-based maps spend most of that in allocation
// and pointer chasing.

// Texts, each kept once, each with a number of the caller's.
class SquidTextIndex
{
public:
    // The number kept for `text`; else `make()`, kept for it from now on.
    // `kept`, when given, is set to the index's own copy of the text, which
    // lives as long as the index.
    template <typename Make>
    std::uint32_t find(std::string_view text, Make&& make, std::string_view* kept = nullptr)
    {
        const std::uint64_t hash = hashBytes(text.data(), text.size());
        size_t at = size_t(hash) & m_mask;
        for (; m_slots[at].entry != 0; at = (at + 1) & m_mask) {
            const Entry& e = m_entries[m_slots[at].entry - 1];
            if (m_slots[at].hash == std::uint32_t(hash) && e.text == text) {
                if (kept)
                    *kept = e.text;
                return e.value;
            }
        }
        const std::uint32_t value = make();
        m_store.emplace_back(text);
        m_entries.push_back({m_store.back(), value});
        if (kept)
            *kept = m_entries.back().text;
        m_slots[at] = {std::uint32_t(hash), std::uint32_t(m_entries.size())};
        if (m_entries.size() * 2 > m_slots.size())
            grow();
        return value;
    }

private:
    struct Slot
    {
        std::uint32_t hash = 0;
        std::uint32_t entry = 0; // its place in m_entries + 1; 0: free
    };
    struct Entry
    {
        std::string_view text; // into m_store
        std::uint32_t value;
    };

    void grow()
    {
        m_slots.assign(m_slots.size() * 2, Slot());
        m_mask = m_slots.size() - 1;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const std::uint64_t hash =
                hashBytes(m_entries[i].text.data(), m_entries[i].text.size());
            size_t at = size_t(hash) & m_mask;
            while (m_slots[at].entry != 0)
                at = (at + 1) & m_mask;
            m_slots[at] = {std::uint32_t(hash), std::uint32_t(i + 1)};
        }
    }

    std::vector<Slot> m_slots = std::vector<Slot>(64);
    size_t m_mask = 63;
    std::vector<Entry> m_entries;
    std::deque<std::string> m_store; // the texts' bytes, never moved
};

// Groups of totals by their keys (day, type, site, client, login), kept in
// a vector in the order first met.
class SquidGroupIndex
{
public:
    // `groups` starts empty and is added to through find() alone.
    explicit SquidGroupIndex(std::vector<SquidFileTotals::Group>& groups) : m_groups(groups) {}

    // The group with the keys of `key`, added (with key's keys and no
    // sums) when there is none.
    SquidFileTotals::Group& find(const SquidFileTotals::Group& key)
    {
        size_t at = hashOf(key) & m_mask;
        for (; m_slots[at] != 0; at = (at + 1) & m_mask) {
            SquidFileTotals::Group& g = m_groups[m_slots[at] - 1];
            if (g.day == key.day && g.type == key.type && g.site == key.site &&
                g.client == key.client && g.login == key.login)
                return g;
        }
        SquidFileTotals::Group g;
        g.day = key.day;
        g.type = key.type;
        g.site = key.site;
        g.client = key.client;
        g.login = key.login;
        m_groups.push_back(g);
        m_slots[at] = std::uint32_t(m_groups.size());
        if (m_groups.size() * 2 > m_slots.size()) {
            m_slots.assign(m_slots.size() * 2, 0);
            m_mask = m_slots.size() - 1;
            for (size_t i = 0; i < m_groups.size(); ++i)
                place(i);
        }
        return m_groups.back();
    }

private:
    static size_t hashOf(const SquidFileTotals::Group& g)
    {
        std::uint64_t h = std::uint64_t(std::uint32_t(g.day)) * 0x9E3779B97F4A7C15ULL;
        h = (h ^ (std::uint64_t(g.site) << 32 | g.client)) * 0xC2B2AE3D27D4EB4FULL;
        h = (h ^ (std::uint64_t(g.login) << 32 | std::uint32_t(g.type))) * 0x165667B19E3779F9ULL;
        return size_t(h ^ (h >> 32));
    }

    void place(size_t group)
    {
        size_t at = hashOf(m_groups[group]) & m_mask;
        while (m_slots[at] != 0)
            at = (at + 1) & m_mask;
        m_slots[at] = std::uint32_t(group + 1);
    }

    std::vector<SquidFileTotals::Group>& m_groups;
    std::vector<std::uint32_t> m_slots = std::vector<std::uint32_t>(64, 0); // group + 1; 0: free
    size_t m_mask = 63;
};
