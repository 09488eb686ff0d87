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
    QString text = names.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (const auto& row : table.rows) {
        QStringList cells;
        for (size_t i = 0; i < table.columns.size() && i < row.size(); ++i) {
            const QVariant& value = row[i];
            if (!value.isValid() || value.isNull())
                cells << QString();
            else if (table.columns[i].kind == ReportColumnKind::Text)
                cells << OutputText::tsvEscaped(value.toString());
            else
                cells << tsvNumber(value.toDouble());
        }
        text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

void writeReportTsv(const ReportTable& table, const QString& path)
{
    writeReportFile(path, reportTsv(table));
}
