#include "data/sql/PartialGroups.h"

#include "data/DatabaseError.h"
#include "data/sql/ResultBuilder.h"
#include "data/sql/SqlCell.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The running value of one aggregate in one group: a count, and a sum.
// Extremes are kept apart (one SqlKey each), only by plans that have them.
struct Accumulator
{
    qint64 count = 0;   // values seen (rows for count(*))
    qint64 integer = 0; // sum while every value is an integer
    double real = 0;    // sum once one is not
    bool isReal = false;
};

// The groups met so far: each group's key bytes (appendKey's encoding) in
// one arena, found through an open-addressing table of group numbers, so
// that a row of a known group costs a hash and a comparison, and a new
// group no allocation of its own beyond its first key values.
class GroupIndex
{
public:
    // The group whose key is `key`, made (number: the count of groups so
    // far) when there is none; `made` tells which.
    size_t find(const std::string& key, bool& made)
    {
        if ((m_entries.size() + 1) * 2 > m_slots.size())
            grow();
        const quint64 h = hashOf(key);
        const size_t mask = m_slots.size() - 1;
        for (size_t at = size_t(h) & mask;; at = (at + 1) & mask) {
            const quint32 slot = m_slots[at];
            if (slot == 0) {
                m_slots[at] = quint32(m_entries.size() + 1);
                m_entries.push_back({h, m_arena.size(), key.size()});
                m_arena.append(key);
                made = true;
                return m_entries.size() - 1;
            }
            const Entry& e = m_entries[slot - 1];
            if (e.hash == h && e.size == key.size() &&
                std::memcmp(m_arena.data() + e.offset, key.data(), key.size()) == 0) {
                made = false;
                return slot - 1;
            }
        }
    }

    size_t size() const { return m_entries.size(); }

private:
    struct Entry
    {
        quint64 hash;
        size_t offset;
        size_t size;
    };

    static quint64 hashOf(const std::string& key)
    {
        // FNV-1a over 8-byte words, then a final mix: keys are short (a
        // site and an address), and every byte must count.
        quint64 h = 0xcbf29ce484222325ULL ^ key.size();
        size_t i = 0;
        for (; i + 8 <= key.size(); i += 8) {
            quint64 w;
            std::memcpy(&w, key.data() + i, 8);
            h = (h ^ w) * 0x100000001b3ULL;
            h ^= h >> 29;
        }
        for (; i < key.size(); ++i)
            h = (h ^ static_cast<unsigned char>(key[i])) * 0x100000001b3ULL;
        h ^= h >> 32;
        h *= 0xd6e8feb86659fd93ULL;
        h ^= h >> 32;
        return h;
    }

    void grow()
    {
        std::vector<quint32> table(std::max<size_t>(64, m_slots.size() * 2), 0);
        const size_t mask = table.size() - 1;
        for (size_t n = 0; n < m_entries.size(); ++n) {
            size_t at = size_t(m_entries[n].hash) & mask;
            while (table[at] != 0)
                at = (at + 1) & mask;
            table[at] = quint32(n + 1);
        }
        m_slots.swap(table);
    }

    std::vector<quint32> m_slots; // group number + 1; 0: free
    std::vector<Entry> m_entries;
    std::string m_arena;
};

// Appends the GROUP BY identity of a value: numbers by value, text and
// blobs by their bytes, with a length so that keys cannot run together.
void appendKey(std::string& key, const SqlCell& c)
{
    switch (c.type) {
    case SqlCell::Null:
        key += 'N';
        return;
    case SqlCell::Integer:
    case SqlCell::Real: {
        double v = c.number();
        if (v == 0)
            v = 0;
        key += 'n';
        key.append(reinterpret_cast<const char*>(&v), sizeof v);
        return;
    }
    case SqlCell::Text:
    case SqlCell::Blob: {
        key += c.type == SqlCell::Text ? 't' : 'b';
        const qint32 n = c.size;
        key.append(reinterpret_cast<const char*>(&n), sizeof n);
        key.append(c.data ? c.data : "", size_t(c.size));
        return;
    }
    }
}

// Adds a value as sum() does: integers while every value is one and the sum fits.
void addToSum(Accumulator& a, const SqlCell& v)
{
    if (v.type == SqlCell::Null)
        return;
    ++a.count;
    if (v.type == SqlCell::Integer && !a.isReal) {
        if (addIntegers(a.integer, v.i, &a.integer))
            return;
        a.isReal = true;
        a.real = double(a.integer) + double(v.i);
        return;
    }
    if (!a.isReal) {
        a.isReal = true;
        a.real = double(a.integer);
    }
    a.real += v.number();
}

QVariant variantOf(const SqlCell& c)
{
    switch (c.type) {
    case SqlCell::Integer:
        return QVariant(c.i);
    case SqlCell::Real:
        return QVariant(c.r);
    case SqlCell::Text:
        return QVariant(QString::fromUtf8(c.data, c.size));
    case SqlCell::Blob:
        return QVariant(QByteArray(c.data, c.size));
    case SqlCell::Null:
        break;
    }
    return QVariant();
}

} // namespace

std::shared_ptr<MemoryTable> groupRows(GroupInput& input, const GroupPushdown& plan,
                                       const std::vector<TableFieldDef>& keyFields)
{
    const int keyCount = int(plan.keys.size());
    const size_t aggregates = plan.aggregates.size();
    // The statement's column of each aggregate's argument (-1 for count(*)).
    std::vector<int> argumentColumn(aggregates, -1);
    int next = keyCount;
    for (size_t a = 0; a < aggregates; ++a) {
        if (plan.aggregates[a] != GroupPushdown::CountAll)
            argumentColumn[a] = next++;
    }

    GroupIndex index;
    std::vector<QVariant> groupKeys;       // keyCount per group, as first met
    std::vector<Accumulator> accumulators; // aggregates per group
    // min() and max(): aggregates per group when the plan has one; a NULL
    // cell while the group has seen no value.
    const bool hasExtremes =
        std::any_of(plan.aggregates.begin(), plan.aggregates.end(), [](GroupPushdown::Aggregate a) {
            return a == GroupPushdown::Min || a == GroupPushdown::Max;
        });
    std::vector<SqlKey> extremes;
    std::string key;
    std::vector<SqlCell> keyCells(static_cast<size_t>(keyCount));
    while (input.next()) {
        key.clear();
        for (int k = 0; k < keyCount; ++k) {
            keyCells[size_t(k)] = input.cell(k);
            appendKey(key, keyCells[size_t(k)]);
        }
        bool made = false;
        const size_t group = index.find(key, made);
        if (made) {
            for (int k = 0; k < keyCount; ++k)
                groupKeys.push_back(variantOf(keyCells[size_t(k)]));
            accumulators.resize(accumulators.size() + aggregates);
            if (hasExtremes)
                extremes.resize(extremes.size() + aggregates);
        }
        Accumulator* values = accumulators.data() + group * aggregates;
        for (size_t a = 0; a < aggregates; ++a) {
            Accumulator& acc = values[a];
            const int col = argumentColumn[a];
            switch (plan.aggregates[a]) {
            case GroupPushdown::CountAll:
                ++acc.count;
                break;
            case GroupPushdown::Count:
                acc.count += input.cell(col).type == SqlCell::Null ? 0 : 1;
                break;
            case GroupPushdown::Sum:
            case GroupPushdown::Total:
                addToSum(acc, input.number(col));
                break;
            case GroupPushdown::Min:
            case GroupPushdown::Max: {
                const SqlCell c = input.cell(col);
                if (c.type == SqlCell::Null)
                    break;
                SqlKey& best = extremes[group * aggregates + a];
                const bool hasBest = best.cell().type != SqlCell::Null;
                const int order = hasBest ? compareSqlCells(c, best.cell()) : 0;
                if (!hasBest || (plan.aggregates[a] == GroupPushdown::Min ? order < 0 : order > 0))
                    best = SqlKey(c);
                break;
            }
            }
        }
    }

    // Fields: the keys as in the table, then the partial results.
    std::vector<TableFieldDef> fields = keyFields;
    for (size_t a = 0; a < aggregates; ++a) {
        TableFieldDef def;
        def.name = QStringLiteral("lsq_a%1").arg(a);
        switch (plan.aggregates[a]) {
        case GroupPushdown::Sum:
        case GroupPushdown::Total:
            def.type = ftFloat;
            break;
        case GroupPushdown::Count:
        case GroupPushdown::CountAll:
            def.type = ftLargeint;
            break;
        case GroupPushdown::Min:
        case GroupPushdown::Max: {
            if (const auto origin = input.origin(argumentColumn[a])) {
                def.type = origin->type;
                def.size = origin->size;
                break;
            }
            std::vector<std::vector<QVariant>> values;
            for (size_t g = 0; g < index.size(); ++g) {
                values.push_back({variantOf(extremes[g * aggregates + a].cell())});
            }
            def.type = inferResultField(values, 0).type;
            def.size = inferResultField(values, 0).size;
            break;
        }
        }
        fields.push_back(def);
    }

    auto table = std::make_shared<MemoryTable>(fields, QLatin1String(kGroupsTableName));
    table->reserveRows(index.size());
    for (size_t g = 0; g < index.size(); ++g) {
        std::vector<QVariant> row;
        row.reserve(fields.size());
        for (int k = 0; k < keyCount; ++k)
            row.push_back(valueForField(std::move(groupKeys[g * size_t(keyCount) + size_t(k)]),
                                        fields[size_t(k)].type));
        for (size_t a = 0; a < aggregates; ++a) {
            const Accumulator& acc = accumulators[g * aggregates + a];
            const TFieldType type = fields[size_t(keyCount) + a].type;
            switch (plan.aggregates[a]) {
            case GroupPushdown::Sum:
                row.push_back(acc.count == 0
                                  ? QVariant()
                                  : QVariant(acc.isReal ? acc.real : double(acc.integer)));
                break;
            case GroupPushdown::Total:
                row.push_back(QVariant(acc.isReal ? acc.real : double(acc.integer)));
                break;
            case GroupPushdown::Count:
            case GroupPushdown::CountAll:
                row.push_back(QVariant(acc.count));
                break;
            case GroupPushdown::Min:
            case GroupPushdown::Max:
                row.push_back(
                    valueForField(variantOf(extremes[g * aggregates + size_t(a)].cell()), type));
                break;
            }
        }
        table->appendRow(std::move(row));
    }
    return table;
}
