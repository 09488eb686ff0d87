/*
 * Hands SQLite each cell of an in-memory table: where the stored kind already matches the column's
 * class, the value comes straight from the table's storage, texts flagged stable. Any other
 * pairing, such as a Double in an Integer column, and every Other cell fall back to readCell.
 */
#include "data/sql/MemoryTableSource.h"

#include "data/MemoryTable.h"

MemoryTableSource::MemoryTableSource(std::shared_ptr<TableFile> table, const MemoryTable& memory)
    : TableSource(std::move(table)), m_memory(memory)
{
}

bool MemoryTableSource::isDeleted(int recNo) const
{
    return m_memory.isDeleted(recNo);
}

SqlCell MemoryTableSource::cell(int recNo, int col, QByteArray& buffer) const
{
    // The column's field selects the memory table's cell, so the SQL column order need not match
    // the table's.
    const Column& column = columns()[size_t(col)];
    const MemoryTable::Cell c = m_memory.cell(recNo, column.field);
    // The kinds that give what the generic path gives, without it.
    switch (c.kind) {
    case MemoryTable::Cell::Null:
        return SqlCell();
    case MemoryTable::Cell::Text:
        if (column.cls == SqlColumnClass::Text) {
            SqlCell text = SqlCell::text(c.text, c.size);
            text.stable = true;
            return text;
        }
        break;
    case MemoryTable::Cell::Double:
        if (column.cls == SqlColumnClass::Real)
            return SqlCell::real(c.real);
        break;
    case MemoryTable::Cell::Int:
    // These three kinds share c.integer, so an Integer column takes each of them as it stands.
    case MemoryTable::Cell::LongLong:
    case MemoryTable::Cell::Bool:
        if (column.cls == SqlColumnClass::Integer)
            return SqlCell::integer(c.integer);
        break;
    case MemoryTable::Cell::Date:
        if (column.cls == SqlColumnClass::Date)
            return SqlCell::integer(c.integer);
        break;
    case MemoryTable::Cell::Other:
        break;
    }
    return readCell(recNo, col, buffer);
}
