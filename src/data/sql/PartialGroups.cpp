#include "data/sql/PartialGroups.h"

#include "data/DatabaseError.h"
#include "data/sql/ResultBuilder.h"
#include "data/sql/SqlCell.h"

#include <cstring>
#include <string>
#include <unordered_map>

namespace {

// The running value of one aggregate in one group.
struct Accumulator
{
    qint64 count = 0;   // values seen (rows for count(*))
    qint64 integer = 0; // sum while every value is an integer
    double real = 0;    // sum once one is not
    bool isReal = false;
    SqlKey best; // min() and max()
    bool hasBest = false;
};

struct Group
{
    std::vector<QVariant> keys;
    std::vector<Accumulator> values;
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

    std::unordered_map<std::string, size_t> index;
    std::vector<Group> groups;
    std::string key;
    std::vector<SqlCell> keyCells(static_cast<size_t>(keyCount));
    while (input.next()) {
        key.clear();
        for (int k = 0; k < keyCount; ++k) {
            keyCells[size_t(k)] = input.cell(k);
            appendKey(key, keyCells[size_t(k)]);
        }
        auto it = index.find(key);
        if (it == index.end()) {
            it = index.emplace(key, groups.size()).first;
            Group g;
            for (int k = 0; k < keyCount; ++k)
                g.keys.push_back(variantOf(keyCells[size_t(k)]));
            g.values.resize(aggregates);
            groups.push_back(std::move(g));
        }
        Group& group = groups[it->second];
        for (size_t a = 0; a < aggregates; ++a) {
            Accumulator& acc = group.values[a];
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
                const int order = acc.hasBest ? compareSqlCells(c, acc.best.cell()) : 0;
                if (!acc.hasBest ||
                    (plan.aggregates[a] == GroupPushdown::Min ? order < 0 : order > 0)) {
                    acc.best = SqlKey(c);
                    acc.hasBest = true;
                }
                break;
            }
            }
        }
    }

    // Fields: the keys as in the table, then the partial results.
    std::vector<TableFieldDef> fields = keyFields;
    std::vector<std::vector<QVariant>> extremes; // values of min/max columns, to type them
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
            for (const Group& g : groups)
                values.push_back(
                    {g.values[a].hasBest ? variantOf(g.values[a].best.cell()) : QVariant()});
            def.type = inferResultField(values, 0).type;
            def.size = inferResultField(values, 0).size;
            break;
        }
        }
        fields.push_back(def);
    }

    auto table = std::make_shared<MemoryTable>(fields, QLatin1String(kGroupsTableName));
    table->reserveRows(groups.size());
    for (Group& g : groups) {
        std::vector<QVariant> row;
        row.reserve(fields.size());
        for (int k = 0; k < keyCount; ++k)
            row.push_back(valueForField(g.keys[size_t(k)], fields[size_t(k)].type));
        for (size_t a = 0; a < aggregates; ++a) {
            const Accumulator& acc = g.values[a];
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
                row.push_back(acc.hasBest ? valueForField(variantOf(acc.best.cell()), type)
                                          : QVariant());
                break;
            }
        }
        table->appendRow(std::move(row));
    }
    return table;
}
