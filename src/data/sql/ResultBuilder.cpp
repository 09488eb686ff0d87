/*
 * Turns a stepped SQLite statement into a MemoryTable and picks a field type for each column. A
 * column that traces back to a registered "lsq_N" table takes that table field's definition.
 * Otherwise a select-list aggregate decides the type, and failing that the type is inferred from
 * the values. When every type is known beforehand, cells are appended directly. Otherwise the rows
 * are buffered as QVariants, typed, and then converted with valueForField. Result names are
 * SQLite's, made unique without regard to case.
 */
#include "data/sql/ResultBuilder.h"

#include "data/DatabaseError.h"
#include "data/FieldType.h"
#include "data/sql/SqlConnection.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

std::optional<TableFieldDef> resultOriginField(sqlite3_stmt* stmt, int col,
                                               const TableRegistry& registry)
{
    // Both calls give NULL for a column that is an expression rather than a table column. Only
    // tables named "lsq_" plus a registry index are mapped: "lsq_2" with origin "size" looks up
    // the column named size in registry.sources[2].
    const char* table = sqlite3_column_table_name(stmt, col);
    const char* origin = sqlite3_column_origin_name(stmt, col);
    if (!table || !origin || std::strncmp(table, "lsq_", 4) != 0)
        return std::nullopt;
    bool ok = false;
    // A suffix that is not a number, such as "lsq_x", fails toInt and the column gets no origin
    // field.
    const int index = QByteArray(table + 4).toInt(&ok);
    if (!ok || index < 0 || index >= int(registry.sources.size()))
        return std::nullopt;
    const TableSource& source = *registry.sources[size_t(index)];
    const int column = source.columnNamed(QString::fromUtf8(origin));
    if (column < 0)
        return std::nullopt;
    // columnNamed gives a position among the source's columns, and that column's field member
    // indexes the table's fields.
    return source.table()->fields()[size_t(source.columns()[size_t(column)].field)];
}

namespace {

// The type a select-list term gives by its function, when it has one.
std::optional<TableFieldDef> functionField(const SqlStatement& st,
                                           const std::vector<SqlTableBinding>& bindings,
                                           const SqlSelectItem& item)
{
    // The term needs at least a name, "(" and one more token; "count(*)" passes.
    if (item.last < item.first + 2 || st.at(item.first).kind != SqlToken::Word ||
        st.at(item.first + 1).kind != SqlToken::LParen)
        return std::nullopt;
    const QString name = st.at(item.first).value.toLower();
    TableFieldDef def;
    if (name == QLatin1String("count")) {
        def.type = ftInteger;
        return def;
    }
    // These three are typed ftFloat whatever their argument is.
    if (name == QLatin1String("sum") || name == QLatin1String("total") ||
        name == QLatin1String("avg")) {
        def.type = ftFloat;
        return def;
    }
    if (name == QLatin1String("min") || name == QLatin1String("max")) {
        // min and max take the argument's field type only when the argument is a single column
        // reference followed directly by ")". So "min(size)" qualifies, but "min(size+1)" does
        // not, because the token after the reference is not RParen.
        int last = -1;
        const TableFieldDef* f = resolveColumnRef(st, bindings, item.first + 2, &last);
        if (f && last + 1 < st.end && st.at(last + 1).kind == SqlToken::RParen)
            return *f;
    }
    return std::nullopt;
}

} // namespace

SqlCell resultCell(sqlite3_stmt* stmt, int col)
{
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER:
        return SqlCell::integer(sqlite3_column_int64(stmt, col));
    case SQLITE_FLOAT:
        return SqlCell::real(sqlite3_column_double(stmt, col));
    case SQLITE_TEXT: {
        // The text is fetched before its byte count, so the count is that of the UTF-8 form.
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
        return SqlCell::text(text, sqlite3_column_bytes(stmt, col));
    }
    case SQLITE_BLOB: {
        // The blob cell points into SQLite's buffer, which stays valid only until the statement is
        // stepped again, so it must be used before that.
        SqlCell c;
        c.type = SqlCell::Blob;
        c.data = static_cast<const char*>(sqlite3_column_blob(stmt, col));
        c.size = sqlite3_column_bytes(stmt, col);
        return c;
    }
    default:
        return SqlCell();
    }
}

QVariant sqlResultValue(sqlite3_stmt* stmt, int col)
{
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, col)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, col));
    case SQLITE_TEXT:
        return QVariant(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, col)),
                              sqlite3_column_bytes(stmt, col)));
    case SQLITE_BLOB: {
        const char* p = static_cast<const char*>(sqlite3_column_blob(stmt, col));
        return QVariant(QByteArray(p, sqlite3_column_bytes(stmt, col)));
    }
    default:
        return QVariant();
    }
}

namespace {

bool isText(const QVariant& v)
{
    return v.typeId() == QMetaType::QString;
}

qint64 wholeNumber(const QVariant& v)
{
    // Doubles are truncated toward zero, so 2.9 gives 2.
    if (v.typeId() == QMetaType::Double)
        return qint64(v.toDouble());
    return v.toLongLong();
}

QString textOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

} // namespace

QVariant valueForField(const QVariant& raw, TFieldType type)
{
    if (!raw.isValid())
        return QVariant();
    switch (fieldTypeTraits(type).valueClass) {
    case FieldValueClass::Date:
        // Text is read as an ISO date, and any number is read as a Julian day number.
        if (isText(raw))
            return QDate::fromString(raw.toString(), Qt::ISODate);
        return QDate::fromJulianDay(wholeNumber(raw));
    case FieldValueClass::Time: {
        const QString s = raw.toString();
        // The format with milliseconds is used only when the text contains a '.'.
        return QTime::fromString(s, s.contains(QLatin1Char('.')) ? QStringLiteral("HH:mm:ss.zzz")
                                                                 : QStringLiteral("HH:mm:ss"));
    }
    case FieldValueClass::DateTime:
        return QDateTime::fromString(raw.toString(), Qt::ISODateWithMs);
    case FieldValueClass::Boolean:
        return QVariant(wholeNumber(raw) != 0);
    case FieldValueClass::Integer:
        // int() keeps only the low bits of a value outside the 32-bit range.
        return QVariant(int(wholeNumber(raw)));
    case FieldValueClass::LargeInteger:
        return QVariant(wholeNumber(raw));
    case FieldValueClass::Float:
        return QVariant(raw.toDouble());
    case FieldValueClass::Text:
        return QVariant(textOf(raw));
    case FieldValueClass::Bytes:
        break;
    }
    // Blobs are kept unchanged, and any other value is stored as the UTF-8 of its text form.
    if (raw.typeId() == QMetaType::QByteArray)
        return raw;
    return QVariant(textOf(raw).toUtf8());
}

QVariant sqlCellValue(const SqlCell& cell)
{
    switch (cell.type) {
    case SqlCell::Integer:
        return QVariant(cell.i);
    case SqlCell::Real:
        return QVariant(cell.r);
    case SqlCell::Text:
        return QVariant(QString::fromUtf8(cell.data, cell.size));
    case SqlCell::Blob:
        return QVariant(QByteArray(cell.data, cell.size));
    case SqlCell::Null:
        break;
    }
    return QVariant();
}

void appendResultValue(MemoryTable& table, const SqlCell& cell, TFieldType type)
{
    const FieldValueClass cls = fieldTypeTraits(type).valueClass;
    // The common matching cases skip QVariant. An integer or real cell fits a Float field through
    // number(). Any other case uses the same conversion as the buffered path.
    if (cell.type == SqlCell::Null)
        table.appendNull();
    else if (cls == FieldValueClass::Text && cell.type == SqlCell::Text)
        table.appendText(cell.data, cell.size);
    else if (cls == FieldValueClass::Float && cell.isNumeric())
        table.appendDouble(cell.number());
    else if (cls == FieldValueClass::LargeInteger && cell.type == SqlCell::Integer)
        table.appendLongLong(cell.i);
    else
        table.appendValue(valueForField(sqlCellValue(cell), type));
}

TableFieldDef inferResultField(const std::vector<std::vector<QVariant>>& rows, size_t col)
{
    // Precedence is blob over text over real over integer. The length starts at 1, so a text
    // column of empty strings still gets size 1.
    bool real = false;
    bool text = false;
    bool blob = false;
    bool large = false;
    int longest = 1;
    for (const auto& row : rows) {
        const QVariant& v = row[col];
        switch (v.typeId()) {
        case QMetaType::LongLong: {
            const qint64 n = v.toLongLong();
            // One integer outside int's range, such as 3000000000, makes the column ftLargeint.
            large =
                large || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max();
            // Digit and sign counts matter only when some value is text: a column mixing 12345 and
            // "ab" becomes ftString of size 5.
            longest = std::max(longest, int(QString::number(n).size()));
            break;
        }
        case QMetaType::Double:
            real = true;
            longest = std::max(longest, int(textOf(v).size()));
            break;
        case QMetaType::QString:
            text = true;
            longest = std::max(longest, int(v.toString().size()));
            break;
        case QMetaType::QByteArray:
            blob = true;
            break;
        default:
            break;
        }
    }
    TableFieldDef def;
    if (blob)
        def.type = ftBlob;
    else if (text) {
        def.type = ftString;
        def.size = longest;
    } else if (real)
        def.type = ftFloat;
    else
        def.type = large ? ftLargeint : ftInteger;
    return def;
}

std::shared_ptr<MemoryTable> buildResultTable(sqlite3* db, sqlite3_stmt* stmt,
                                              const SqlStatement& st,
                                              const std::vector<SqlTableBinding>& bindings,
                                              const TableRegistry& registry)
{
    const int columns = sqlite3_column_count(stmt);
    std::vector<std::optional<TableFieldDef>> known(static_cast<size_t>(columns));
    // Items line up with columns only when the counts match and there is no star, since "*"
    // expands into several columns.
    const bool itemsAligned = int(st.selectItems.size()) == columns && st.starToken < 0;
    for (int c = 0; c < columns; ++c) {
        known[size_t(c)] = resultOriginField(stmt, c, registry);
        if (!known[size_t(c)] && itemsAligned)
            known[size_t(c)] = functionField(st, bindings, st.selectItems[size_t(c)]);
    }

    // Names: SQLite's, made unique without regard to case.
    std::vector<TableFieldDef> fields(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        QString name = QString::fromUtf8(sqlite3_column_name(stmt, c));
        const QString base = name;
        // Each clash tries the next suffix on the original name. Names "a", "A", "a" become "a",
        // "A_1", "a_2", because "a_1" clashes with "A_1" without regard to case.
        for (int n = 1;; ++n) {
            bool clash = false;
            for (int j = 0; j < c; ++j)
                clash = clash || fields[size_t(j)].name.compare(name, Qt::CaseInsensitive) == 0;
            if (!clash)
                break;
            name = base + QLatin1Char('_') + QString::number(n);
        }
        fields[size_t(c)].name = name;
    }
    // The unique name is kept, and the native type and width that a copied source field would
    // carry are cleared.
    auto typed = [&](int c, TableFieldDef def) {
        def.name = fields[size_t(c)].name;
        def.nativeType = 0;
        def.nativeWidth = 0;
        fields[size_t(c)] = def;
    };

    int rc;
    // Every column's type known beforehand (a report): the rows go straight
    // into the table, never held as QVariants.
    if (std::all_of(known.begin(), known.end(), [](const auto& k) { return k.has_value(); })) {
        for (int c = 0; c < columns; ++c)
            typed(c, *known[size_t(c)]);
        auto table = std::make_shared<MemoryTable>(fields);
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c)
                appendResultValue(*table, resultCell(stmt, c), fields[size_t(c)].type);
            table->endRow();
        }
        // Stepping stops at any code other than SQLITE_ROW, and only SQLITE_DONE means every row
        // was read.
        if (rc != SQLITE_DONE)
            throwSqlError(db);
        table->compact();
        return table;
    }

    std::vector<std::vector<QVariant>> rows;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        std::vector<QVariant> row(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c)
            row[size_t(c)] = sqlResultValue(stmt, c);
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE)
        throwSqlError(db);
    // Types are chosen only after every row is read, because inference needs all of a column's
    // values.
    for (int c = 0; c < columns; ++c)
        typed(c, known[size_t(c)] ? *known[size_t(c)] : inferResultField(rows, size_t(c)));

    auto table = std::make_shared<MemoryTable>(fields);
    table->reserveRows(rows.size());
    for (auto& row : rows) {
        for (int c = 0; c < columns; ++c)
            row[size_t(c)] = valueForField(row[size_t(c)], fields[size_t(c)].type);
        table->appendRow(std::move(row));
    }
    table->compact();
    return table;
}
