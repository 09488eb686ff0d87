#include "data/Table.h"

#include "data/DatabaseError.h"
#include "data/PathResolver.h"

#include <QDir>
#include <algorithm>

int compareValues(const QVariant& a, const QVariant& b)
{
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    switch (a.metaType().id()) {
    case QMetaType::QString:
        return a.toString().compare(b.toString(), Qt::CaseInsensitive);
    case QMetaType::QDate:
        return a.toDate() < b.toDate() ? -1 : (b.toDate() < a.toDate() ? 1 : 0);
    case QMetaType::QTime:
        return a.toTime() < b.toTime() ? -1 : (b.toTime() < a.toTime() ? 1 : 0);
    case QMetaType::QDateTime:
        return a.toDateTime() < b.toDateTime() ? -1 : (b.toDateTime() < a.toDateTime() ? 1 : 0);
    default: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    }
}

TTable::TTable(QObject* parent) : TDataSet(parent) {}

void TTable::checkInactive(const char* what) const
{
    if (Active())
        raise(formatMessage("%s: нельзя изменить %s открытой таблицы", Name(),
                            QString::fromUtf8(what)));
}

void TTable::SetDatabaseName(const QString& dir)
{
    checkInactive("каталог");
    m_databaseName = dir;
}

void TTable::SetTableName(const QString& name)
{
    checkInactive("имя");
    m_tableName = name;
}

void TTable::SetReadOnly(bool readOnly)
{
    checkInactive("режим");
    m_readOnly = readOnly;
}

void TTable::SetIndexFieldNames(const QString& names)
{
    if (!Active()) {
        m_indexFieldNames = names;
        return;
    }
    CheckBrowseMode();
    for (const QString& n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        TField* f = FieldByName(n.trimmed());
        if (f->FieldKind() != fkData)
            raise(formatMessage("%s: поле '%s' не может быть ключом порядка", Name(), n));
    }
    m_indexFieldNames = names;
    Refresh();
}

QString TTable::filePath() const
{
    // A missing file keeps its name as written, for the error that names it.
    const QString resolved = resolvePath(m_databaseName, m_tableName);
    return resolved.isEmpty() ? QDir(m_databaseName).filePath(m_tableName) : resolved;
}

void TTable::loadRecords(std::shared_ptr<TableFile>& table, std::vector<int>& rows)
{
    if (!table)
        table = openTableFile(filePath(), m_readOnly);
    else
        table->refresh();
    const int n = table->recordCount();
    rows.clear();
    rows.reserve(size_t(n));
    for (int r = 0; r < n; ++r) {
        if (!table->isDeleted(r))
            rows.push_back(r);
    }
}

void TTable::orderRows(std::vector<int>& rows) const
{
    const QStringList names = m_indexFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (names.isEmpty() || !Table())
        return;
    std::vector<int> columns;
    for (const QString& n : names) {
        const int c = Table()->fieldIndex(n.trimmed());
        if (c >= 0)
            columns.push_back(c);
    }
    if (columns.empty())
        return;
    TableFile* t = Table();
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        for (int c : columns) {
            const int r = compareValues(t->value(a, c), t->value(b, c));
            if (r != 0)
                return r < 0;
        }
        return false;
    });
}
