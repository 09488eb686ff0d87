#include "report/ReportTsv.h"

#include "report/ReportExport.h"
#include "support/OutputText.h"

#include <QStringList>
#include <cmath>

namespace {

QString tsvNumber(double value)
{
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(value, 'f', 0);
    return QString::number(value, 'g', 17);
}

} // namespace

QByteArray reportTsv(const ReportTable& table)
{
    QStringList names;
    for (const ReportColumn& column : table.columns)
        names << OutputText::tsvEscaped(column.field);
    // Built as UTF-8 row by row: a large report's text is not held twice.
    QByteArray text = names.join(QLatin1Char('\t')).toUtf8() + '\n';
    for (const auto& row : table.rows) {
        for (size_t i = 0; i < table.columns.size() && i < row.size(); ++i) {
            if (i > 0)
                text += '\t';
            const QVariant& value = row[i];
            if (!value.isValid() || value.isNull())
                continue;
            if (table.columns[i].kind == ReportColumnKind::Text)
                text += OutputText::tsvEscaped(value.toString()).toUtf8();
            else
                text += tsvNumber(value.toDouble()).toLatin1();
        }
        text += '\n';
    }
    return text;
}

void writeReportTsv(const ReportTable& table, const QString& path)
{
    writeReportFile(path, reportTsv(table));
}
