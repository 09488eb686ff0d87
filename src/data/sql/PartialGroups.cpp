#include "data/sql/PartialGroups.h"

#include "data/DatabaseError.h"
#include "data/InternedTexts.h"
#include "data/sql/ResultBuilder.h"
#include "data/sql/SqlCell.h"
#include "support/ByteHash.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// The running value of one aggregate in one group: a count, and a sum, in
// sixteen bytes (a large log has hundreds of thousands of groups, each with
// one per aggregate). Extremes are kept apart (one SqlKey each), only by
// plans that have them.
class Accumulator
{
public:
    qint64 count() const { return qint64(m_state & kCountBits); }
    void addCount(qint64 n) { m_state += quint64(n); }
    // Whether the sum is kept as a real (once a value was not an integer, or
    // the integers overflowed).
    bool isReal() const { return (m_state & kRealBit) != 0; }
    qint64 integer() const { return m_sum.integer; }
    double real() const { return m_sum.real; }
    void setInteger(qint64 v) { m_sum.integer = v; }
    void setReal(double v)
    {
        m_state |= kRealBit;
        m_sum.real = v;
    }
    // The sum as a real, whichever way it is kept.
    double asReal() const { return isReal() ? m_sum.real : double(m_sum.integer); }

private:
    static constexpr quint64 kRealBit = quint64(1) << 63;
    static constexpr quint64 kCountBits = kRealBit - 1;
    quint64 m_state = 0; // the count, and kRealBit
    union {
        qint64 integer = 0;
        double real;
    } m_sum;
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
    size_t find(const std::string& key, bool& made) { return find(key.data(), key.size(), made); }

    size_t find(const char* key, size_t size, bool& made)
    {
        if ((m_entries.size() + 1) * 2 > m_slots.size())
            grow();
        const quint32 h = quint32(hashBytes(key, size));
        const size_t mask = m_slots.size() - 1;
        for (size_t at = size_t(h) & mask;; at = (at + 1) & mask) {
            const quint32 slot = m_slots[at];
            if (slot == 0) {
                m_slots[at] = quint32(m_entries.size() + 1);
                m_entries.push_back({m_arena.size(), quint32(size), h});
                m_arena.append(key, size);
                made = true;
                return m_entries.size() - 1;
            }
            const Entry& e = m_entries[slot - 1];
            if (e.hash == h && e.size == size &&
                std::memcmp(m_arena.data() + e.offset, key, size) == 0) {
                made = false;
                return slot - 1;
            }
        }
    }

    size_t size() const { return m_entries.size(); }
    // The key bytes of group `group`.
    const char* keyData(size_t group) const { return m_arena.data() + m_entries[group].offset; }
    size_t keySize(size_t group) const { return m_entries[group].size; }

private:
    // Sixteen bytes a group: the hash's low half is all the table's slots
    // use (it has fewer than 2^32), and keys are short.
    struct Entry
    {
        quint64 offset;
        quint32 size;
        quint32 hash;
    };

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

// Whole numbers up to this size add up to the same double in any order.
constexpr double kExactLimit = 9007199254740992.0; // 2^53

bool exactWhole(double v)
{
    return std::fabs(v) <= kExactLimit && v == std::trunc(v);
}

// Adds a value as sum() does: integers while every value is one and the sum
// fits. Clears `exact` when the sum may now depend on the order of its terms.
void addToSum(Accumulator& a, const SqlCell& v, bool& exact)
{
    if (v.type == SqlCell::Null)
        return;
    a.addCount(1);
    if (v.type == SqlCell::Integer && !a.isReal()) {
        qint64 sum = 0;
        if (addIntegers(a.integer(), v.i, &sum)) {
            a.setInteger(sum);
            return;
        }
        a.setReal(double(a.integer()) + double(v.i));
        exact = false;
        return;
    }
    if (!a.isReal()) {
        a.setReal(double(a.integer()));
        exact = exact && exactWhole(a.real());
    }
    const double x = v.number();
    a.setReal(a.real() + x);
    exact = exact && exactWhole(x) && exactWhole(a.real());
}

// Adds the sum of values that came after those of `a`.
void joinSums(Accumulator& a, const Accumulator& later, bool& exact)
{
    a.addCount(later.count());
    if (!a.isReal() && !later.isReal()) {
        qint64 sum = 0;
        if (addIntegers(a.integer(), later.integer(), &sum)) {
            a.setInteger(sum);
            return;
        }
        a.setReal(double(a.integer()) + double(later.integer()));
        exact = false;
        return;
    }
    const double first = a.asReal();
    const double second = later.asReal();
    a.setReal(first + second);
    exact = exact && exactWhole(first) && exactWhole(second) && exactWhole(a.real());
}

// The groups' key values as first met, kept compactly (a large log has
// hundreds of thousands of groups): a type and eight bytes a value (its
// number, or where its bytes are kept), each distinct text once.
class GroupKeys
{
public:
    void add(const SqlCell& c)
    {
        quint64 bits = 0;
        switch (c.type) {
        case SqlCell::Integer:
            bits = quint64(c.i);
            break;
        case SqlCell::Real:
            std::memcpy(&bits, &c.r, sizeof bits);
            break;
        case SqlCell::Text:
        case SqlCell::Blob:
            bits = m_texts.keep(c.data ? c.data : "", quint32(std::max(0, c.size)));
            break;
        case SqlCell::Null:
            break;
        }
        m_types.push_back(c.type);
        m_bits.push_back(bits);
    }

    // Appends the `count` values of `other` from `at` on.
    void addFrom(const GroupKeys& other, size_t at, size_t count)
    {
        for (size_t k = at; k < at + count; ++k)
            add(other.cell(k));
    }

    // Value `at` as the cell it was made from.
    SqlCell cell(size_t at) const
    {
        SqlCell c;
        c.type = SqlCell::Type(m_types[at]);
        const quint64 bits = m_bits[at];
        switch (c.type) {
        case SqlCell::Integer:
            c.i = qint64(bits);
            break;
        case SqlCell::Real:
            std::memcpy(&c.r, &bits, sizeof bits);
            break;
        case SqlCell::Text:
        case SqlCell::Blob: {
            const std::string_view text = InternedTexts::text(bits);
            c.data = text.data();
            c.size = int(text.size());
            break;
        }
        case SqlCell::Null:
            break;
        }
        return c;
    }

private:
    std::vector<quint8> m_types; // SqlCell::Type per value
    std::vector<quint64> m_bits;
    InternedTexts m_texts;
};

} // namespace

struct PartialGroups::State
{
    explicit State(const GroupPushdown& p) : plan(p)
    {
        keyCount = int(plan.keys.size());
        aggregates = plan.aggregates.size();
        argumentColumn.assign(aggregates, -1);
        int next = keyCount;
        for (size_t a = 0; a < aggregates; ++a) {
            if (plan.aggregates[a] != GroupPushdown::CountAll)
                argumentColumn[a] = next++;
        }
        hasExtremes = std::any_of(plan.aggregates.begin(), plan.aggregates.end(),
                                  [](GroupPushdown::Aggregate a) {
                                      return a == GroupPushdown::Min || a == GroupPushdown::Max;
                                  });
    }

    // Makes room for a new group (its number: the count before).
    void addGroup()
    {
        ++groups;
        accumulators.resize(accumulators.size() + aggregates);
        if (hasExtremes)
            extremes.resize(extremes.size() + aggregates);
    }

    // Keeps `c` as extreme `a` of `group` when it beats the one kept; equal
    // values keep the first met.
    void offerExtreme(size_t group, size_t a, const SqlCell& c)
    {
        if (c.type == SqlCell::Null)
            return;
        SqlKey& best = extremes[group * aggregates + a];
        const bool hasBest = best.cell().type != SqlCell::Null;
        const int order = hasBest ? compareSqlCells(c, best.cell()) : 0;
        if (!hasBest || (plan.aggregates[a] == GroupPushdown::Min ? order < 0 : order > 0))
            best = SqlKey(c);
    }

    const GroupPushdown& plan;
    int keyCount = 0;
    size_t aggregates = 0;
    std::vector<int> argumentColumn; // the input's column of each aggregate (-1: count(*))
    bool hasExtremes = false;

    size_t groups = 0;
    bool finished = false;                 // the table was made
    GroupIndex index;                      // emptied once the table is made
    GroupKeys groupKeys;                   // keyCount per group, as first met
    std::vector<Accumulator> accumulators; // aggregates per group
    // min() and max(): aggregates per group when the plan has one; a NULL
    // cell while the group has seen no value.
    std::vector<SqlKey> extremes;
    bool exact = true;
    bool distinctOnly = false; // the groups came from addDistinct: the index is empty
};

PartialGroups::PartialGroups(const GroupPushdown& plan) : d(std::make_unique<State>(plan)) {}

PartialGroups::~PartialGroups() = default;

bool PartialGroups::exact() const
{
    return d->exact;
}

size_t PartialGroups::size() const
{
    return d->groups;
}

void PartialGroups::add(GroupInput& input)
{
    Q_ASSERT(!d->distinctOnly);
    addRows(input, false);
}

void PartialGroups::addDistinct(GroupInput& input)
{
    Q_ASSERT(d->groups == 0);
    d->distinctOnly = true;
    addRows(input, true);
}

void PartialGroups::addRows(GroupInput& input, bool distinct)
{
    State& s = *d;
    Q_ASSERT(!s.finished);
    std::string key;
    std::vector<SqlCell> keyCells(static_cast<size_t>(s.keyCount));
    while (input.next()) {
        key.clear();
        for (int k = 0; k < s.keyCount; ++k) {
            keyCells[size_t(k)] = input.cell(k);
            if (!distinct)
                appendKey(key, keyCells[size_t(k)]);
        }
        bool made = distinct;
        const size_t group = distinct ? s.groups : s.index.find(key, made);
        if (made) {
            for (int k = 0; k < s.keyCount; ++k)
                s.groupKeys.add(keyCells[size_t(k)]);
            s.addGroup();
        }
        Accumulator* values = s.accumulators.data() + group * s.aggregates;
        const qint64 weight = input.weight();
        for (size_t a = 0; a < s.aggregates; ++a) {
            Accumulator& acc = values[a];
            const int col = s.argumentColumn[a];
            switch (s.plan.aggregates[a]) {
            case GroupPushdown::CountAll:
                acc.addCount(weight);
                break;
            case GroupPushdown::Count:
                acc.addCount(input.cell(col).type == SqlCell::Null ? 0 : weight);
                break;
            case GroupPushdown::Sum:
            case GroupPushdown::Total:
                addToSum(acc, input.number(col), s.exact);
                break;
            case GroupPushdown::Min:
            case GroupPushdown::Max:
                s.offerExtreme(group, a, input.cell(col));
                break;
            }
        }
    }
}

void PartialGroups::append(const PartialGroups& later)
{
    State& s = *d;
    const State& l = *later.d;
    Q_ASSERT(!s.finished && !l.finished && !s.distinctOnly && !l.distinctOnly);
    s.exact = s.exact && l.exact;
    for (size_t g = 0; g < l.groups; ++g) {
        bool made = false;
        const size_t group = s.index.find(l.index.keyData(g), l.index.keySize(g), made);
        if (made) {
            s.groupKeys.addFrom(l.groupKeys, g * size_t(s.keyCount), size_t(s.keyCount));
            s.addGroup();
        }
        for (size_t a = 0; a < s.aggregates; ++a) {
            Accumulator& acc = s.accumulators[group * s.aggregates + a];
            const Accumulator& next = l.accumulators[g * s.aggregates + a];
            switch (s.plan.aggregates[a]) {
            case GroupPushdown::CountAll:
            case GroupPushdown::Count:
                acc.addCount(next.count());
                break;
            case GroupPushdown::Sum:
            case GroupPushdown::Total:
                joinSums(acc, next, s.exact);
                break;
            case GroupPushdown::Min:
            case GroupPushdown::Max:
                s.offerExtreme(group, a, l.extremes[g * s.aggregates + a].cell());
                break;
            }
        }
    }
}

std::shared_ptr<MemoryTable> PartialGroups::table(GroupInput& input,
                                                  const std::vector<TableFieldDef>& keyFields)
{
    State& s = *d;
    const int keyCount = s.keyCount;
    const size_t aggregates = s.aggregates;
    const GroupPushdown& plan = s.plan;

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
            if (const auto origin = input.origin(s.argumentColumn[a])) {
                def.type = origin->type;
                def.size = origin->size;
                break;
            }
            std::vector<std::vector<QVariant>> values;
            for (size_t g = 0; g < s.groups; ++g) {
                values.push_back({sqlCellValue(s.extremes[g * aggregates + a].cell())});
            }
            def.type = inferResultField(values, 0).type;
            def.size = inferResultField(values, 0).size;
            break;
        }
        }
        fields.push_back(def);
    }

    auto table = std::make_shared<MemoryTable>(fields, QLatin1String(kGroupsTableName));
    // The keys' index is not needed any more: its room goes to the table.
    s.index = GroupIndex();
    s.finished = true;
    table->reserveRows(s.groups);
    for (size_t g = 0; g < s.groups; ++g) {
        for (int k = 0; k < keyCount; ++k)
            appendResultValue(*table, s.groupKeys.cell(g * size_t(keyCount) + size_t(k)),
                              fields[size_t(k)].type);
        for (size_t a = 0; a < aggregates; ++a) {
            const Accumulator& acc = s.accumulators[g * aggregates + a];
            const TFieldType type = fields[size_t(keyCount) + a].type;
            switch (plan.aggregates[a]) {
            case GroupPushdown::Sum:
                if (acc.count() == 0)
                    table->appendNull();
                else
                    table->appendDouble(acc.asReal());
                break;
            case GroupPushdown::Total:
                table->appendDouble(acc.asReal());
                break;
            case GroupPushdown::Count:
            case GroupPushdown::CountAll:
                table->appendLongLong(acc.count());
                break;
            case GroupPushdown::Min:
            case GroupPushdown::Max:
                appendResultValue(*table, s.extremes[g * aggregates + size_t(a)].cell(), type);
                break;
            }
        }
        table->endRow();
    }
    table->compact();
    return table;
}

std::shared_ptr<MemoryTable> groupRows(GroupInput& input, const GroupPushdown& plan,
                                       const std::vector<TableFieldDef>& keyFields)
{
    PartialGroups groups(plan);
    groups.add(input);
    return groups.table(input, keyFields);
}
