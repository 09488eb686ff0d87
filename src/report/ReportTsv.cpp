#include "report/ReportTsv.h"

#include "report/ReportExport.h"
#include "support/OutputText.h"

#include <QStringList>
#include <charconv>
#include <cmath>
#include <string_view>

namespace {

void appendNumber(QByteArray& out, double value)
{
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        // As QString::number(value, 'f', 0) gives it ("0" for -0 too).
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, qint64(value)).ptr;
        out.append(digits, qsizetype(end - digits));
        return;
    }
    out += QString::number(value, 'g', 17).toLatin1();
}

// Whether UTF-8 `bytes` hold nothing tsvEscaped would change: no control
// character (below 0x20, 0x7F, U+0080..U+009F, which UTF-8 begins with
// 0xC2) and no backslash.
bool plainText(std::string_view bytes)
{
    for (const char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == 0xC2 || c == '\\')
            return false;
    }
    return true;
}

} // namespace

QByteArray reportTsv(const ReportTable& table)
{
    QStringList names;
    for (const ReportColumn& column : table.columns)
        names << OutputText::tsvEscaped(column.field);
    // Built as UTF-8 row by row: a large report's text is not held twice.
    QByteArray text = names.join(QLatin1Char('\t')).toUtf8() + '\n';
    text.reserve(text.size() + qsizetype(table.rows.size()) * 96);
    for (const auto& row : table.rows) {
        for (size_t i = 0; i < table.columns.size() && i < row.size(); ++i) {
            if (i > 0)
                text += '\t';
            std::string_view bytes;
            if (table.columns[i].kind == ReportColumnKind::Text && row.textBytes(i, &bytes) &&
                plainText(bytes)) {
                text.append(bytes.data(), qsizetype(bytes.size()));
                continue;
            }
            const QVariant value = row[i];
            if (!value.isValid() || value.isNull())
                continue;
            if (table.columns[i].kind == ReportColumnKind::Text)
                text += OutputText::tsvEscaped(value.toString()).toUtf8();
            else
                appendNumber(text, value.toDouble());
        }
        text += '\n';
    }
    return text;
}

void writeReportTsv(const ReportTable& table, const QString& path)
{
    writeReportFile(path, reportTsv(table));
}
