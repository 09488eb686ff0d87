#include "data/sql/GroupInput.h"

#include "data/sql/ResultBuilder.h"
#include "data/sql/SqlConnection.h"

#include <cmath>

namespace {

struct ValueFree
{
    void operator()(sqlite3_value* v) const { sqlite3_value_free(v); }
};

class StatementRows : public GroupInput
{
public:
    StatementRows(sqlite3* db, sqlite3_stmt* stmt, const TableRegistry& registry)
        : m_db(db), m_stmt(stmt), m_registry(registry)
    {
    }

    bool next() override
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throwSqlError(m_db);
        return false;
    }

    SqlCell cell(int col) override { return resultCell(m_stmt, col); }

    SqlCell number(int col) override
    {
        const int type = sqlite3_column_type(m_stmt, col);
        if (type != SQLITE_TEXT && type != SQLITE_BLOB)
            return cell(col);
        std::unique_ptr<sqlite3_value, ValueFree> converted(
            sqlite3_value_dup(sqlite3_column_value(m_stmt, col)));
        if (!converted)
            throw std::bad_alloc();
        return sqlite3_value_numeric_type(converted.get()) == SQLITE_INTEGER
                   ? SqlCell::integer(sqlite3_value_int64(converted.get()))
                   : SqlCell::real(sqlite3_value_double(converted.get()));
    }

    std::optional<TableFieldDef> origin(int col) const override
    {
        return resultOriginField(m_stmt, col, m_registry);
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
    const TableRegistry& m_registry;
};

// SQLite's "+" of two numbers: integers while the sum fits, else reals; a
// sum that is no number (inf - inf) is NULL.
SqlCell add(const SqlCell& a, const SqlCell& b)
{
    if (a.type == SqlCell::Null || b.type == SqlCell::Null)
        return SqlCell();
    qint64 sum = 0;
    if (a.type == SqlCell::Integer && b.type == SqlCell::Integer && addIntegers(a.i, b.i, &sum))
        return SqlCell::integer(sum);
    const double real = a.number() + b.number();
    return std::isnan(real) ? SqlCell() : SqlCell::real(real);
}

class RecordRows : public GroupInput
{
public:
    RecordRows(sqlite3* db, sqlite3_stmt* stmt, const TableSource& source, std::vector<int> keys,
               std::vector<std::vector<int>> sums)
        : m_db(db), m_stmt(stmt), m_source(source), m_keys(std::move(keys)),
          m_sums(std::move(sums)), m_buffers(m_keys.size() + m_sums.size()),
          m_totals(source.table()->holdsTotals())
    {
    }

    bool next() override
    {
        if (!m_stmt) // every record
            return ++m_record < m_source.recordCount();
        if (!m_stmt) // every record
            return ++m_record < m_source.recordCount();
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) {
            m_record = sqlite3_column_int(m_stmt, 0);
            return true;
        }
        if (rc != SQLITE_DONE)
            throwSqlError(m_db);
        return false;
    }

    SqlCell cell(int col) override
    {
        const size_t c = size_t(col);
        QByteArray& buffer = m_buffers[c];
        if (c < m_keys.size())
            return m_source.cell(m_record, m_keys[c], buffer);
        const std::vector<int>& terms = m_sums[c - m_keys.size()];
        SqlCell sum = m_source.cell(m_record, terms.front(), buffer);
        for (size_t t = 1; t < terms.size() && sum.type != SqlCell::Null; ++t)
            sum = add(sum, m_source.cell(m_record, terms[t], buffer));
        return sum;
    }

    SqlCell number(int col) override { return cell(col); }

    qint64 weight() override { return m_totals ? m_source.table()->recordWeight(m_record) : 1; }

    std::optional<TableFieldDef> origin(int col) const override
    {
        const size_t c = size_t(col);
        const int column = c < m_keys.size()                       ? m_keys[c]
                           : m_sums[c - m_keys.size()].size() == 1 ? m_sums[c - m_keys.size()][0]
                                                                   : -1;
        if (column < 0)
            return std::nullopt;
        return m_source.table()->fields()[size_t(m_source.columns()[size_t(column)].field)];
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
    const TableSource& m_source;
    std::vector<int> m_keys;
    std::vector<std::vector<int>> m_sums;
    std::vector<QByteArray> m_buffers; // one per column: cells of a row live together
    bool m_totals;
    int m_record = -1;
};

} // namespace

std::unique_ptr<GroupInput> statementRows(sqlite3* db, sqlite3_stmt* stmt,
                                          const TableRegistry& registry)
{
    return std::make_unique<StatementRows>(db, stmt, registry);
}

std::unique_ptr<GroupInput> recordRows(sqlite3* db, sqlite3_stmt* stmt, const TableSource& source,
                                       std::vector<int> keys, std::vector<std::vector<int>> sums)
{
    return std::make_unique<RecordRows>(db, stmt, source, std::move(keys), std::move(sums));
}

std::unique_ptr<GroupInput> allRecordRows(const TableSource& source, std::vector<int> keys,
                                          std::vector<std::vector<int>> sums)
{
    return std::make_unique<RecordRows>(nullptr, nullptr, source, std::move(keys), std::move(sums));
}
