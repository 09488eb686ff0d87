/*
 * Answers and updates the memo by linear scans of its entries in the order they were first
 * remembered.
 */
#include "grid/LocateMemo.h"

#include <algorithm>

LocateMemo::Bounds LocateMemo::bounds(const QString& text, int count) const
{
    Bounds b;
    b.from = 0;
    b.to = count;
    // Example: entries "A" at 3 and "ABC" at 7, text "AB", count 10: from rises to 3, to falls to
    // 7 with toMatches.
    for (const auto& [seen, position] : m_found) {
        if (seen == text) {
            b.known = true;
            b.from = position;
            return b;
        }
        // Prefixes are compared exactly: whatever the letter-case rule of
        // matching, a record that begins with the text begins with them.
        if (text.startsWith(seen)) {
            if (position < 0) {
                b.known = true;
                b.from = -1;
                return b;
            }
            b.from = std::max(b.from, position);
        } else if (seen.startsWith(text) && position >= 0 && position <= b.to) {
            b.to = position;
            b.toMatches = true;
        }
    }
    // Keeps from within to, so that the positions from `from` up to `to` form a valid range.
    b.from = std::min(b.from, b.to);
    return b;
}

void LocateMemo::remember(const QString& text, int position)
{
    // A text already held gets its new position, so each text has one entry.
    for (auto& entry : m_found) {
        if (entry.first == text) {
            entry.second = position;
            return;
        }
    }
    m_found.emplace_back(text, position);
}
