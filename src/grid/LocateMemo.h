#pragma once

#include <QString>
#include <utility>
#include <vector>

// What an incremental search found for each text typed since it began: the
// view position of the first record whose field begins with the text, or -1
// when none does. Since a record that begins with a text begins with each of
// its prefixes, the first match of a text lies no earlier than the one of
// any prefix of it (none when a prefix had none), and no later than the one
// of any longer text that begins with it. The memo holds for one field of
// one unchanged view; its owner clears it when either changes.
class LocateMemo
{
public:
    // Where the first match of `text` lies in a view of `count` records.
    struct Bounds
    {
        bool known = false;     // the text was searched before: `from` is the answer
        int from = 0;           // the first position that may match (-1 with known: none)
        int to = 0;             // the positions from `from` to here (excluded) may match;
        bool toMatches = false; // the record at `to` matches (a longer text's answer)
    };

    Bounds bounds(const QString& text, int count) const;
    void remember(const QString& text, int position);
    void clear() { m_found.clear(); }
    size_t size() const { return m_found.size(); }

private:
    std::vector<std::pair<QString, int>> m_found;
};
