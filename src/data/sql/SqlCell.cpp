#include "data/sql/SqlCell.h"

#include <cstring>
#include <memory>

SqlKey::SqlKey(const SqlCell& cell) : m_cell(cell)
{
    if (cell.type == SqlCell::Text || cell.type == SqlCell::Blob) {
        m_bytes.assign(cell.data ? cell.data : "", size_t(cell.size));
        m_cell.data = nullptr;
        m_cell.stable = false;
    }
}

SqlCell SqlKey::cell() const
{
    SqlCell c = m_cell;
    if (c.type == SqlCell::Text || c.type == SqlCell::Blob)
        c.data = m_bytes.data();
    return c;
}

namespace {

int compareNumbers(const SqlCell& a, const SqlCell& b)
{
    if (a.type == SqlCell::Integer && b.type == SqlCell::Integer)
        return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
    const double x = a.number();
    const double y = b.number();
    return x < y ? -1 : (x > y ? 1 : 0);
}

int rank(SqlCell::Type t)
{
    switch (t) {
    case SqlCell::Null:
        return 0;
    case SqlCell::Integer:
    case SqlCell::Real:
        return 1;
    case SqlCell::Text:
        return 2;
    case SqlCell::Blob:
        return 3;
    }
    return 0;
}

int compareBytes(const SqlCell& a, const SqlCell& b)
{
    const int n = a.size < b.size ? a.size : b.size;
    const int c = n > 0 ? std::memcmp(a.data, b.data, size_t(n)) : 0;
    if (c != 0)
        return c;
    return a.size < b.size ? -1 : (a.size > b.size ? 1 : 0);
}

struct ValueFree
{
    void operator()(sqlite3_value* v) const { sqlite3_value_free(v); }
};

SqlCell cellOf(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return SqlCell::integer(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return SqlCell::real(sqlite3_value_double(v));
    case SQLITE_TEXT: {
        const char* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return SqlCell::text(p, sqlite3_value_bytes(v));
    }
    case SQLITE_BLOB: {
        SqlCell c;
        c.type = SqlCell::Blob;
        c.data = static_cast<const char*>(sqlite3_value_blob(v));
        c.size = sqlite3_value_bytes(v);
        return c;
    }
    default:
        return SqlCell();
    }
}

} // namespace

int compareSqlCells(const SqlCell& a, const SqlCell& b)
{
    const int ra = rank(a.type);
    const int rb = rank(b.type);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (ra) {
    case 1:
        return compareNumbers(a, b);
    case 2:
    case 3:
        return compareBytes(a, b);
    default:
        return 0;
    }
}

SqlKey sqlKeyForColumn(sqlite3_value* value, SqlColumnClass cls)
{
    const int type = sqlite3_value_type(value);
    switch (cls) {
    case SqlColumnClass::Integer:
    case SqlColumnClass::Real:
    case SqlColumnClass::Date:
        if (type == SQLITE_TEXT) {
            // Numeric affinity on a copy: the argument itself stays as it is.
            std::unique_ptr<sqlite3_value, ValueFree> copy(sqlite3_value_dup(value));
            if (!copy)
                throw std::bad_alloc();
            sqlite3_value_numeric_type(copy.get());
            return SqlKey(cellOf(copy.get()));
        }
        break;
    case SqlColumnClass::Text:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
            const char* p = reinterpret_cast<const char*>(sqlite3_value_text(value));
            if (!p)
                throw std::bad_alloc();
            return SqlKey(SqlCell::text(p, sqlite3_value_bytes(value)));
        }
        break;
    case SqlColumnClass::Blob:
        break;
    }
    return SqlKey(cellOf(value));
}

void resultSqlCell(sqlite3_context* ctx, const SqlCell& cell)
{
    switch (cell.type) {
    case SqlCell::Null:
        sqlite3_result_null(ctx);
        break;
    case SqlCell::Integer:
        sqlite3_result_int64(ctx, cell.i);
        break;
    case SqlCell::Real:
        sqlite3_result_double(ctx, cell.r);
        break;
    case SqlCell::Text:
        sqlite3_result_text(ctx, cell.data ? cell.data : "", cell.size,
                            cell.stable ? SQLITE_STATIC : SQLITE_TRANSIENT);
        break;
    case SqlCell::Blob:
        sqlite3_result_blob(ctx, cell.data ? cell.data : "", cell.size,
                            cell.stable ? SQLITE_STATIC : SQLITE_TRANSIENT);
        break;
    }
}
