#pragma once

#include "data/TableFile.h"

#include <QTextStream>
#include <vector>

// Prints table rows as tab-separated UTF-8 text: a first line of field
// names with their types ("ID:ftFloat"), then one line per row. Dates are
// yyyy-MM-dd, times HH:mm:ss, numbers in C-locale form without exponent
// where that is exact, booleans true/false, bytes in hex, nulls empty.
// Tabs, line breaks and backslashes inside text are written as \t, \n, \r
// and \\, other control characters as \xHH (OutputText::tsvEscaped).
class TsvWriter
{
public:
    explicit TsvWriter(QTextStream& out) : m_out(out) {}

    void writeHeader(const TableFile& table);
    void writeRecord(const TableFile& table, int recNo);
    // The header, then the given records (all records but deleted ones when
    // `records` is null).
    void writeTable(const TableFile& table, const std::vector<int>* records = nullptr);

    static QString formatValue(const QVariant& value, TFieldType type);

private:
    QTextStream& m_out;
};
