/*
 * Keeps a report's rows in a MemoryTable behind a shared_ptr and hands them out as Row views that
 * read cells by row and column index. The first push_back creates the table and fixes the row
 * width. Copies share one table, and each changing call (push_back, reserve, compact) first calls
 * detach, which moves this object onto a private copy while another copy still holds the table.
 * clear drops only this object's reference.
 */
#include "report/ReportRows.h"

#include "data/MemoryTable.h"

#include <stdexcept>

QVariant ReportRows::Row::operator[](size_t column) const
{
    // Any column at or past the first row's width reads as null without touching the table.
    if (column >= m_width)
        return QVariant();
    return m_table->value(m_row, int(column));
}

QVariant ReportRows::Row::at(size_t column) const
{
    if (column >= m_width)
        throw std::out_of_range("report row: no such column");
    return (*this)[column];
}

bool ReportRows::Row::textBytes(size_t column, std::string_view* bytes) const
{
    if (column >= m_width)
        return false;
    // Only a text cell yields bytes; a number or null gives false, so the caller falls back to
    // operator[].
    const MemoryTable::Cell c = m_table->cell(m_row, int(column));
    if (c.kind != MemoryTable::Cell::Text)
        return false;
    *bytes = std::string_view(c.text, size_t(c.size));
    return true;
}

ReportRows::ReportRows() = default;
ReportRows::~ReportRows() = default;
ReportRows::ReportRows(const ReportRows&) = default;
ReportRows& ReportRows::operator=(const ReportRows&) = default;
ReportRows::ReportRows(ReportRows&&) noexcept = default;
ReportRows& ReportRows::operator=(ReportRows&&) noexcept = default;

ReportRows::ReportRows(std::initializer_list<std::vector<QVariant>> rows)
{
    for (const std::vector<QVariant>& row : rows)
        push_back(row);
}

ReportRows::ReportRows(const std::vector<std::vector<QVariant>>& rows)
{
    reserve(rows.size());
    for (const std::vector<QVariant>& row : rows)
        push_back(row);
}

void ReportRows::detach()
{
    // Nothing to copy without a table or when no other copy shares it. For example, after b = a
    // both hold the table (use_count 2), so a.push_back copies it first and b keeps its rows.
    if (!m_table || m_table.use_count() == 1)
        return;
    // The copy is made value by value at the fixed width, so it keeps every row's values and
    // types.
    auto own = std::make_shared<MemoryTable>(m_table->fields());
    own->reserveRows(size_t(m_table->recordCount()));
    for (int r = 0; r < m_table->recordCount(); ++r) {
        std::vector<QVariant> values(m_width);
        for (size_t c = 0; c < m_width; ++c)
            values[c] = m_table->value(r, int(c));
        own->appendRow(std::move(values));
    }
    m_table = std::move(own);
}

void ReportRows::push_back(const std::vector<QVariant>& row)
{
    if (!m_table) {
        // The first row fixes the width: a first row of 7 values makes fields C0..C6, a later
        // 5-value row gets two nulls, and a 9-value row loses its last two.
        m_width = row.size();
        // The fields' types are only names here: each value keeps its own.
        std::vector<TableFieldDef> fields(m_width);
        for (size_t c = 0; c < m_width; ++c)
            fields[c] = {QStringLiteral("C%1").arg(c), ftString, 0};
        m_table = std::make_shared<MemoryTable>(std::move(fields));
        // A reserve made before any row is applied here.
        m_table->reserveRows(m_reserved);
    }
    // A freshly made table has one owner, so this returns at once for the first row.
    detach();
    // Value by value: the row is not copied.
    for (size_t c = 0; c < m_width; ++c)
        m_table->appendValue(c < row.size() ? row[c] : QVariant());
    m_table->endRow();
}

void ReportRows::reserve(size_t rows)
{
    m_reserved = rows; // for a table made by the first row
    if (m_table) {
        detach();
        m_table->reserveRows(rows);
    }
}

void ReportRows::clear()
{
    // Only this object's reference goes; other copies keep their rows.
    m_table.reset();
    m_width = 0;
    m_reserved = 0;
}

void ReportRows::compact()
{
    if (m_table) {
        detach();
        m_table->compact();
    }
}

size_t ReportRows::size() const
{
    return m_table ? size_t(m_table->recordCount()) : 0;
}

ReportRows::Row ReportRows::operator[](size_t row) const
{
    // The index is not checked against size(); the Row carries the width, so its column reads stay
    // bounded.
    return Row(m_table.get(), int(row), m_width);
}
