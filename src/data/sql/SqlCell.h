#pragma once

#include <QtGlobal>
#include <limits>
#include <sqlite3.h>
#include <string>

// How the values of a table column travel to SQLite. Dates go as Julian day
// numbers, so that they compare and sort as dates; date literals of a
// statement are rewritten to the same numbers.
enum class SqlColumnClass {
    Integer, // INTEGER affinity: whole numbers and booleans (0/1)
    Real,    // REAL affinity
    Date,    // Julian day number, INTEGER affinity
    Text,    // TEXT affinity: UTF-8 text, times and date-times as ISO text
    Blob,    // no affinity
};

// One value as SQLite sees it. Text and blobs point into storage owned by
// whoever produced the cell (a buffer of the caller, a mapped file).
struct SqlCell
{
    enum Type : unsigned char { Null, Integer, Real, Text, Blob };

    Type type = Null;
    qint64 i = 0;
    double r = 0;
    const char* data = nullptr; // Text (UTF-8, not terminated) and Blob
    int size = 0;
    bool stable = false; // data stays unchanged while the statement runs (a mapped file)

    static SqlCell integer(qint64 v)
    {
        SqlCell c;
        c.type = Integer;
        c.i = v;
        return c;
    }
    static SqlCell real(double v)
    {
        SqlCell c;
        c.type = Real;
        c.r = v;
        return c;
    }
    static SqlCell text(const char* p, int n)
    {
        SqlCell c;
        c.type = Text;
        c.data = p;
        c.size = n;
        return c;
    }
    bool isNumeric() const { return type == Integer || type == Real; }
    double number() const { return type == Integer ? double(i) : r; }
};

// A cell that owns its text, for constraint values kept across rows.
class SqlKey
{
public:
    SqlKey() = default;
    explicit SqlKey(const SqlCell& cell);
    SqlCell cell() const;

private:
    SqlCell m_cell;
    std::string m_bytes;
};

// a + b into *sum as SQLite adds integers; false, *sum untouched, when the
// sum does not fit (SQLite then goes on in reals).
inline bool addIntegers(qint64 a, qint64 b, qint64* sum)
{
    if ((b > 0 && a > std::numeric_limits<qint64>::max() - b) ||
        (b < 0 && a < std::numeric_limits<qint64>::min() - b))
        return false;
    *sum = a + b;
    return true;
}

// Orders two cells as SQLite's BINARY collation does: NULL, then numbers
// (integers and reals by value), then text (bytewise), then blobs.
int compareSqlCells(const SqlCell& a, const SqlCell& b);

// A value handed to xFilter, with the affinity of a column of class `cls`
// applied as SQLite applies it when comparing that column with it: text that
// looks like a number becomes a number for numeric columns, numbers become
// text for text columns.
SqlKey sqlKeyForColumn(sqlite3_value* value, SqlColumnClass cls);

// Sets a cell as the result of an xColumn call. Stable text and blobs are
// handed over without a copy; SQLite copies the others.
void resultSqlCell(sqlite3_context* ctx, const SqlCell& cell);
