/*
 * Adapts a TableFile to the rows the SQL module reads. The constructor fixes distinct column
 * names, a class per field and the record count, and declaration turns these into the CREATE TABLE
 * text the module declares. Files of at most kCachedRecords records are read whole into per-column
 * cells on the first call to cell or isDeleted, and later values come from memory marked stable.
 * Larger files go through readCell on every call, into the caller's buffer. makeTableSource picks
 * a subclass by the file's concrete type.
 */
#include "data/sql/TableSource.h"

#include "data/FieldType.h"
#include "data/MemoryTable.h"
#include "data/dbase/DbfFile.h"
#include "data/sql/DbfTableSource.h"
#include "data/sql/MemoryTableSource.h"
#include "data/sql/SqlTokenizer.h"
#include "data/sql/SquidTotalsSource.h"
#include "data/squid/SquidTotalsTable.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>

TableSource::TableSource(std::shared_ptr<TableFile> table) : m_table(std::move(table))
{
    // The statement's snapshot counts only records the file still holds.
    m_table->checkSize();
    const auto& fields = m_table->fields();
    m_columns.reserve(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        // Names repeat in some files (dBase cuts names to ten characters); SQL
        // columns need distinct names, so a repeat gets a suffix.
        QString name = fields[i].name;
        // The suffix is added to the field's own name each time, so two fields named AMOUNT become
        // AMOUNT and AMOUNT_1, and a third becomes AMOUNT_2; names are compared
        // case-insensitively, as SQL compares them.
        for (int n = 1; std::any_of(
                 m_columns.begin(), m_columns.end(),
                 [&](const Column& c) { return c.name.compare(name, Qt::CaseInsensitive) == 0; });
             ++n)
            name = fields[i].name + QLatin1Char('_') + QString::number(n);
        m_columns.push_back(Column{name, classOf(fields[i].type), int(i)});
    }
    // Counted once after checkSize, so records appended to the file later stay outside this
    // source.
    m_recordCount = m_table->recordCount();
}

// Time and datetime values get the Text class because readCell formats them as strings; Bytes and
// any class not listed become Blob.
SqlColumnClass TableSource::classOf(TFieldType type)
{
    switch (fieldTypeTraits(type).valueClass) {
    case FieldValueClass::Integer:
    case FieldValueClass::LargeInteger:
    case FieldValueClass::Boolean:
        return SqlColumnClass::Integer;
    case FieldValueClass::Float:
        return SqlColumnClass::Real;
    case FieldValueClass::Date:
        return SqlColumnClass::Date;
    case FieldValueClass::Text:
    case FieldValueClass::Time:
    case FieldValueClass::DateTime:
        return SqlColumnClass::Text;
    case FieldValueClass::Bytes:
        break;
    }
    return SqlColumnClass::Blob;
}

int TableSource::columnNamed(const QString& name) const
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QByteArray TableSource::declaration() const
{
    // The table name is fixed because sqlite3_declare_vtab uses only the column list.
    QString sql = QStringLiteral("CREATE TABLE x(");
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (i > 0)
            sql += QLatin1String(", ");
        sql += quoteSqlName(m_columns[i].name);
        switch (m_columns[i].cls) {
        case SqlColumnClass::Integer:
        // Dates are declared INTEGER since readCell hands them out as Julian day numbers.
        case SqlColumnClass::Date:
            sql += QLatin1String(" INTEGER");
            break;
        case SqlColumnClass::Real:
            sql += QLatin1String(" REAL");
            break;
        case SqlColumnClass::Text:
            sql += QLatin1String(" TEXT");
            break;
        case SqlColumnClass::Blob:
            sql += QLatin1String(" BLOB");
            break;
        }
    }
    sql += QLatin1Char(')');
    return sql.toUtf8();
}

namespace {

SqlCell textCell(const QString& text, QByteArray& buffer)
{
    // The returned cell points into buffer, so it is only valid until the caller reuses that
    // buffer.
    buffer = text.toUtf8();
    return SqlCell::text(buffer.constData(), int(buffer.size()));
}

} // namespace

void TableSource::fillCache() const
{
    m_cached = true;
    // One vector per column, indexed by record number; deleted records are read too, so every
    // vector has m_recordCount cells.
    m_cells.assign(m_columns.size(), {});
    m_deleted.resize(size_t(m_recordCount));
    QByteArray buffer;
    for (int rec = 0; rec < m_recordCount; ++rec)
        m_deleted[size_t(rec)] = m_table->isDeleted(rec);
    for (size_t col = 0; col < m_columns.size(); ++col) {
        auto& cells = m_cells[col];
        cells.reserve(size_t(m_recordCount));
        for (int rec = 0; rec < m_recordCount; ++rec)
            cells.emplace_back(readCell(rec, int(col), buffer));
    }
}

bool TableSource::isDeleted(int recNo) const
{
    // The size test comes before the cache check, so a large file is never loaded whole;
    // m_recordCount does not change, so every call makes the same choice.
    if (m_recordCount > kCachedRecords)
        return m_table->isDeleted(recNo);
    if (!m_cached)
        fillCache();
    return m_deleted[size_t(recNo)];
}

SqlCell TableSource::cell(int recNo, int col, QByteArray& buffer) const
{
    if (m_recordCount > kCachedRecords)
        return readCell(recNo, col, buffer);
    if (!m_cached)
        fillCache();
    // Cached cells are marked stable, unlike those from readCell, whose text and blob bytes sit in
    // the caller's buffer.
    SqlCell c = m_cells[size_t(col)][size_t(recNo)].cell();
    c.stable = true;
    return c;
}

SqlCell TableSource::readCell(int recNo, int col, QByteArray& buffer) const
{
    const Column& column = m_columns[size_t(col)];
    const QVariant v = m_table->value(recNo, column.field);
    // An invalid or null value becomes SQL NULL whatever the column's class.
    if (!v.isValid() || v.isNull())
        return SqlCell();
    switch (column.cls) {
    case SqlColumnClass::Integer:
        // Booleans are mapped to 1 and 0 explicitly before the general toLongLong.
        if (v.typeId() == QMetaType::Bool)
            return SqlCell::integer(v.toBool() ? 1 : 0);
        return SqlCell::integer(v.toLongLong());
    case SqlColumnClass::Real:
        return SqlCell::real(v.toDouble());
    case SqlColumnClass::Date: {
        const QDate d = v.toDate();
        // For example, 2000-01-01 gives 2451545; an invalid date gives NULL.
        return d.isValid() ? SqlCell::integer(d.toJulianDay()) : SqlCell();
    }
    case SqlColumnClass::Text:
        switch (v.typeId()) {
        case QMetaType::QTime: {
            const QTime t = v.toTime();
            // Milliseconds appear only when nonzero: 09:05:00, but 09:05:00.250.
            return textCell(
                t.toString(t.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss")),
                buffer);
        }
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            // The year-first format makes text comparison follow time order for four-digit years.
            return textCell(dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                                         : QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                            buffer);
        }
        default:
            return textCell(v.toString(), buffer);
        }
    case SqlColumnClass::Blob: {
        // The blob's bytes are held in the caller's buffer, like text.
        buffer = v.toByteArray();
        SqlCell c;
        c.type = SqlCell::Blob;
        c.data = buffer.constData();
        c.size = int(buffer.size());
        return c;
    }
    }
    return SqlCell();
}

std::shared_ptr<TableSource> makeTableSource(std::shared_ptr<TableFile> table)
{
    // The first matching dynamic_cast decides the subclass; a file of none of these types gets the
    // base TableSource, which reads values through value().
    if (const auto* dbf = dynamic_cast<const DbfFile*>(table.get()))
        return std::make_shared<DbfTableSource>(std::move(table), *dbf);
    if (const auto* memory = dynamic_cast<const MemoryTable*>(table.get()))
        return std::make_shared<MemoryTableSource>(std::move(table), *memory);
    if (const auto* totals = dynamic_cast<const SquidTotalsTable*>(table.get()))
        return std::make_shared<SquidTotalsSource>(std::move(table), *totals);
    return std::make_shared<TableSource>(std::move(table));
}
