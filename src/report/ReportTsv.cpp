#include "report/ReportTsv.h"

#include "data/DatabaseError.h"

#include <QDir>
#include <QSaveFile>
#include <QStringList>
#include <cmath>

namespace {

QString tsvText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        default:
            out += c;
        }
    }
    return out;
}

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
        names << tsvText(column.field);
    QString text = names.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (const auto& row : table.rows) {
        QStringList cells;
        for (size_t i = 0; i < table.columns.size() && i < row.size(); ++i) {
            const QVariant& value = row[i];
            if (!value.isValid() || value.isNull())
                cells << QString();
            else if (table.columns[i].kind == ReportColumnKind::Text)
                cells << tsvText(value.toString());
            else
                cells << tsvNumber(value.toDouble());
        }
        text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

void writeReportTsv(const ReportTable& table, const QString& path)
{
    const QByteArray bytes = reportTsv(table);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EDatabaseError(formatMessage("Не удалось записать файл %s: %s",
                                           QDir::toNativeSeparators(path), file.errorString()));
}
