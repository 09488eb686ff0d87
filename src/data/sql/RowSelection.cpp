#include "data/sql/RowSelection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>

void ColumnCondition::prepare()
{
    m_cells.clear();
    m_integers.clear();
    m_allIntegers = true;
    for (const SqlKey& key : values) {
        m_cells.push_back(key.cell());
        m_allIntegers = m_allIntegers && m_cells.back().type == SqlCell::Integer;
        m_integers.push_back(m_cells.back().i);
    }
}

bool ColumnCondition::matches(const SqlCell& value) const
{
    if (value.type == SqlCell::Null || m_cells.empty())
        return false;
    if (op == Eq) {
        if (m_allIntegers && value.type == SqlCell::Integer) {
            for (const qint64 v : m_integers) {
                if (v == value.i)
                    return true;
            }
            return false;
        }
        for (const SqlCell& cell : m_cells) {
            if (compareSqlCells(value, cell) == 0)
                return true;
        }
        return false;
    }
    const SqlCell& rhs = m_cells.front();
    if (rhs.type == SqlCell::Null)
        return false;
    const int c = compareSqlCells(value, rhs);
    switch (op) {
    case Ne:
        return c != 0;
    case Lt:
        return c < 0;
    case Le:
        return c <= 0;
    case Gt:
        return c > 0;
    case Ge:
        return c >= 0;
    case Eq:
        break;
    }
    return false;
}

bool recordMatches(const TableSource& source, int recNo,
                   const std::vector<ColumnCondition>& conditions, QByteArray& scratch)
{
    if (source.isDeleted(recNo))
        return false;
    for (const ColumnCondition& condition : conditions) {
        if (!condition.matches(source.cell(recNo, condition.column, scratch)))
            return false;
    }
    return true;
}

namespace {

bool isNumericClass(SqlColumnClass cls)
{
    return cls == SqlColumnClass::Integer || cls == SqlColumnClass::Real ||
           cls == SqlColumnClass::Date;
}

// A number as an unsigned key of the same order; 0 is left for NULL.
quint64 orderedBits(double v)
{
    if (v == 0)
        v = 0; // -0.0 and 0.0 are one value
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & (quint64(1) << 63)) ? ~bits : bits | (quint64(1) << 63);
}

// The sort key of one ORDER BY term for every record being sorted, taken
// once so that comparisons do not go back to the records (which lie all
// over a large file): an unsigned number per record whose order is the
// term's order. Text with few distinct values gets the rank of its value;
// other text its first bytes, and equal prefixes compare whole values.
struct TermKeys
{
    std::vector<quint64> keys;
    quint64 distinct = 0; // ranks: the largest key; 0 when keys are not ranks
    bool prefixes = false;

    void take(const TableSource& source, const std::vector<int>& records, int column)
    {
        keys.resize(records.size());
        if (column < 0) {
            for (size_t i = 0; i < records.size(); ++i)
                keys[i] = quint64(records[i]);
            return;
        }
        QByteArray scratch;
        if (isNumericClass(source.columns()[size_t(column)].cls)) {
            for (size_t i = 0; i < records.size(); ++i) {
                const SqlCell c = source.cell(records[i], column, scratch);
                keys[i] = c.isNumeric() ? orderedBits(c.number()) : 0;
            }
            return;
        }
        if (!takeRanks(source, records, column))
            takePrefixes(source, records, column);
    }

    bool takeRanks(const TableSource& source, const std::vector<int>& records, int column)
    {
        const size_t limit = std::max<size_t>(4096, records.size() / 16);
        std::unordered_map<std::string, quint32> ids;
        QByteArray scratch;
        std::string key;
        for (size_t i = 0; i < records.size(); ++i) {
            const SqlCell c = source.cell(records[i], column, scratch);
            if (c.type == SqlCell::Null) {
                keys[i] = 0;
                continue;
            }
            key.assign(c.data ? c.data : "", size_t(c.size));
            keys[i] = ids.emplace(key, quint32(ids.size() + 1)).first->second;
            if (ids.size() > limit)
                return false;
        }
        // std::string orders bytes as unsigned, as SQLite's BINARY collation does.
        std::vector<std::pair<const std::string*, quint32>> sorted;
        sorted.reserve(ids.size());
        for (const auto& entry : ids)
            sorted.emplace_back(&entry.first, entry.second);
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto& x, const auto& y) { return *x.first < *y.first; });
        std::vector<quint32> rankOfId(ids.size() + 1, 0);
        for (size_t r = 0; r < sorted.size(); ++r)
            rankOfId[sorted[r].second] = quint32(r + 1);
        for (quint64& k : keys)
            k = rankOfId[size_t(k)];
        distinct = ids.size();
        return true;
    }

    void takePrefixes(const TableSource& source, const std::vector<int>& records, int column)
    {
        prefixes = true;
        QByteArray scratch;
        for (size_t i = 0; i < records.size(); ++i) {
            const SqlCell c = source.cell(records[i], column, scratch);
            quint64 prefix = 0;
            if (c.type != SqlCell::Null) {
                // Seven bytes under a marker bit that puts every value after NULL.
                prefix = quint64(1) << 56;
                for (int k = 0; k < 7; ++k) {
                    const quint64 byte = k < c.size ? static_cast<unsigned char>(c.data[k]) : 0;
                    prefix |= byte << (8 * (6 - k));
                }
            }
            keys[i] = prefix;
        }
    }
};

// Sorts positions 0..n-1 by ranks alone when their combinations are few: a
// stable counting sort, which keeps record order within equal keys.
bool countingSort(const std::vector<TermKeys>& terms, const std::vector<OrderTerm>& order,
                  std::vector<int>& positions)
{
    const size_t n = positions.size();
    quint64 combinations = 1;
    for (const TermKeys& t : terms) {
        if (t.distinct == 0 && !t.keys.empty())
            return false;
        combinations *= t.distinct + 1;
        if (combinations > 4 * n + 4096)
            return false;
    }
    std::vector<quint32> slot(n, 0);
    for (size_t t = 0; t < terms.size(); ++t) {
        const quint64 base = terms[t].distinct + 1;
        for (size_t i = 0; i < n; ++i) {
            const quint64 k =
                order[t].descending ? terms[t].distinct - terms[t].keys[i] : terms[t].keys[i];
            slot[i] = quint32(slot[i] * base + k);
        }
    }
    std::vector<int> start(size_t(combinations) + 1, 0);
    for (size_t i = 0; i < n; ++i)
        ++start[slot[i] + 1];
    for (size_t c = 1; c < start.size(); ++c)
        start[c] += start[c - 1];
    for (size_t i = 0; i < n; ++i)
        positions[size_t(start[slot[i]]++)] = int(i);
    return true;
}

} // namespace

void sortRecords(const TableSource& source, std::vector<int>& records,
                 const std::vector<OrderTerm>& order)
{
    // The record number last: ascending, it is the order ties keep anyway.
    std::vector<OrderTerm> terms = order;
    while (!terms.empty() && terms.back().column < 0 && !terms.back().descending)
        terms.pop_back();
    if (terms.empty()) {
        std::sort(records.begin(), records.end());
        return;
    }
    std::sort(records.begin(), records.end());
    std::vector<TermKeys> keys(terms.size());
    for (size_t t = 0; t < terms.size(); ++t)
        keys[t].take(source, records, terms[t].column);

    const size_t n = records.size();
    std::vector<int> positions(n);
    if (!countingSort(keys, terms, positions)) {
        for (size_t i = 0; i < n; ++i)
            positions[i] = int(i);
        QByteArray left;
        QByteArray right;
        std::sort(positions.begin(), positions.end(), [&](int a, int b) {
            for (size_t t = 0; t < terms.size(); ++t) {
                const quint64 x = keys[t].keys[size_t(a)];
                const quint64 y = keys[t].keys[size_t(b)];
                int c = x < y ? -1 : (x > y ? 1 : 0);
                if (c == 0 && keys[t].prefixes && x != 0) {
                    c = compareSqlCells(source.cell(records[size_t(a)], terms[t].column, left),
                                        source.cell(records[size_t(b)], terms[t].column, right));
                }
                if (c != 0)
                    return terms[t].descending ? c > 0 : c < 0;
            }
            return a < b;
        });
    }
    std::vector<int> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = records[size_t(positions[i])];
    records.swap(sorted);
}
