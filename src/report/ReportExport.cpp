/*
 * Writes a report table as CSV bytes or as an XHTML page, and saves either to a file. reportCsv
 * quotes text cells with csvCell, writes numbers exactly with exactNumber and leaves null values
 * empty. page builds the heading with reportHeading and the totals line with totalsText, runs each
 * cell through reportCellText in the chosen unit, and appends a sorting script. Every save goes
 * through writeReportFile, which turns a failed write into EDatabaseError.
 */
#include "report/ReportExport.h"

#include "data/DatabaseError.h"
#include "support/FormatSettings.h"
#include "support/OutputFile.h"
#include "support/OutputText.h"

#include <QDir>
#include <cmath>

namespace {

// A text cell. One that a spreadsheet would run as a formula is written
// quoted, with the apostrophe that makes the spreadsheet read it as text.
QString csvCell(const QString& text)
{
    // Plain text with no separator, quote or line break stays as it is; anything else, and any
    // formula-like text, is quoted. For example, a;b becomes "a;b".
    const bool formula = OutputText::looksLikeFormula(text);
    if (!formula && !text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    // The apostrophe step runs first, so the quote doubling below also covers whatever text it
    // returns.
    QString quoted = OutputText::spreadsheetText(text);
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A number as a spreadsheet reads it: whole numbers without a fraction,
// others with the regional decimal separator.
QString exactNumber(double value)
{
    // Whole values below 1e15 in magnitude print with no fraction and no exponent, so 1234567.0
    // gives 1234567. Other values use up to 15 significant digits, so 0.5 gives 0,5 with a comma
    // separator.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(value, 'f', 0);
    QString text = QString::number(value, 'g', 15);
    // QString::number always writes '.', so it is swapped for the regional separator. The 'g' form
    // may also yield an exponent, such as 1e+15.
    text.replace(QLatin1Char('.'), formatSettings().decimalSeparator);
    return text;
}

QString csvValue(const ReportColumn& column, const QVariant& value)
{
    // A missing or null value becomes an empty cell, not 0.
    if (!value.isValid() || value.isNull())
        return QString();
    // Byte, second and count columns are written as raw numbers, never scaled to a display unit.
    if (column.kind == ReportColumnKind::Text)
        return csvCell(value.toString());
    return exactNumber(value.toDouble());
}

// Text as page content: markup escaped, characters XML forbids replaced.
QString escaped(const QString& text)
{
    // Forbidden characters are replaced first, and the markup escaping then applies to the result.
    return OutputText::xmlSafe(text).toHtmlEscaped();
}

// The page, with the script that sorts its table.
QString page(const ReportTable& table, SizeUnit unit)
{
    // reportHeading always returns at least two lines, so first() always has a title to read.
    const QStringList heading = reportHeading(table);
    QString html;
    html += QStringLiteral("<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
                           "lang=\"ru\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>") +
            escaped(heading.first()) + QStringLiteral("</title>\n");
    html += QStringLiteral("<style>\nbody { font-family: sans-serif; font-size: 10pt; }\n"
                           "table { border-collapse: collapse; }\n"
                           "th, td { border: 1px solid #999; padding: 2px 6px; }\n"
                           "th { background: #e8e8e8; }\n"
                           "td.number { text-align: right; white-space: nowrap; }\n"
                           "tr.totals td { font-weight: bold; }\n");
    html += QStringLiteral("th { cursor: pointer; }\n");
    html += QStringLiteral("</style>\n</head>\n<body>\n<h1>") + escaped(heading.first()) +
            QStringLiteral("</h1>\n");
    // The lines after the title become paragraphs: the thresholds, plus the filter when one is in
    // force.
    for (qsizetype i = 1; i < heading.size(); ++i)
        html += QStringLiteral("<p>") + escaped(heading.at(i)) + QStringLiteral("</p>\n");
    html += QStringLiteral("<p class=\"totals\">") + escaped(totalsText(table, unit)) +
            QStringLiteral("</p>\n");

    html += QStringLiteral("<table id=\"report\" cellspacing=\"0\" cellpadding=\"3\" "
                           "border=\"1\">\n<thead>\n<tr>");
    for (const ReportColumn& column : table.columns)
        html += QStringLiteral("<th>") + escaped(column.title) + QStringLiteral("</th>");
    html += QStringLiteral("</tr>\n</thead>\n<tbody>\n");
    for (const auto& row : table.rows) {
        html += QStringLiteral("<tr>");
        for (size_t c = 0; c < table.columns.size(); ++c) {
            const ReportColumn& column = table.columns[c];
            // A numeric cell shows its text in the chosen unit but carries its raw value in
            // data-value, which is what the script sorts by. The value has 17 significant digits,
            // so a double survives the round trip even when the shown text is rounded, for example
            // to Mbytes.
            const QString text = escaped(reportCellText(column, row[c], unit));
            if (column.kind == ReportColumnKind::Text)
                html += QStringLiteral("<td>") + text + QStringLiteral("</td>");
            else
                html += QStringLiteral("<td class=\"number\" align=\"right\" data-value=\"") +
                        QString::number(row[c].toDouble(), 'g', 17) + QStringLiteral("\">") + text +
                        QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</tbody>\n<tfoot>\n<tr class=\"totals\">");
    for (size_t c = 0; c < table.columns.size(); ++c) {
        const ReportColumn& column = table.columns[c];
        // Only the first column, when it is text, is labelled Итого. Other text columns stay
        // empty, and numeric columns show the column's total.
        if (column.kind == ReportColumnKind::Text)
            html += QStringLiteral("<td>") + (c == 0 ? QStringLiteral("Итого") : QString()) +
                    QStringLiteral("</td>");
        else
            html += QStringLiteral("<td class=\"number\" align=\"right\">") +
                    escaped(reportCellText(column, table.total(int(c)), unit)) +
                    QStringLiteral("</td>");
    }
    // The table is closed before the script, so the script's selectors find its header and body
    // when it runs.
    html += QStringLiteral("</tr>\n</tfoot>\n</table>\n");
    // Written without "<" and "&" so that the page stays well-formed XML.
    html += QStringLiteral(
        "<script>\n"
        "document.querySelectorAll('#report thead th').forEach(function (th, column) {\n"
        "  th.addEventListener('click', function () {\n"
        "    var body = document.querySelector('#report tbody');\n"
        "    var rows = Array.from(body.rows);\n"
        "    var up = th.getAttribute('data-order') !== 'up';\n"
        "    document.querySelectorAll('#report thead th').forEach(function (other) {\n"
        "      other.removeAttribute('data-order'); });\n"
        "    th.setAttribute('data-order', up ? 'up' : 'down');\n"
        "    rows.sort(function (a, b) {\n"
        "      var x = a.cells[column], y = b.cells[column];\n"
        "      var d = x.hasAttribute('data-value')\n"
        "        ? Number(x.getAttribute('data-value')) - "
        "Number(y.getAttribute('data-value'))\n"
        "        : x.textContent.localeCompare(y.textContent, 'ru');\n"
        "      return up ? d : -d;\n"
        "    });\n"
        "    rows.forEach(function (row) { body.appendChild(row); });\n"
        "  });\n"
        "});\n"
        "</script>\n");
    html += QStringLiteral("</body>\n</html>\n");
    return html;
}

} // namespace

QStringList reportHeading(const ReportTable& table)
{
    // The title and thresholds lines are always present, and the page takes the first one as its
    // title.
    QStringList lines{QStringLiteral("Отчёт по трафику за ") + periodText(table.period),
                      QStringLiteral("Пороги: ") + thresholdText(table.thresholds)};
    // The filter line appears only when the table's filter differs from the text thresholdFilter
    // builds, such as a filter typed by hand. An empty filter with no threshold on adds no line.
    if (table.filter != thresholdFilter(table.thresholds))
        lines << QStringLiteral("Фильтр: ") + table.filter;
    return lines;
}

QByteArray reportCsv(const ReportTable& table)
{
    QString text;
    QStringList cells;
    for (const ReportColumn& column : table.columns)
        cells << csvCell(column.title);
    // The title line comes first, and every line, the last included, ends in CR LF.
    text += cells.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    for (const auto& row : table.rows) {
        cells.clear();
        // Each row is read by column position, one value per column.
        for (size_t c = 0; c < table.columns.size(); ++c)
            cells << csvValue(table.columns[c], row[c]);
        text += cells.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    }
    // The three bytes are the UTF-8 byte-order mark, placed before the text.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

void writeReportCsv(const ReportTable& table, const QString& path)
{
    writeReportFile(path, reportCsv(table));
}

QString reportHtml(const ReportTable& table, SizeUnit unit)
{
    return page(table, unit);
}

void writeReportHtml(const ReportTable& table, const QString& path, SizeUnit unit)
{
    // The page is written as UTF-8, matching its meta charset.
    writeReportFile(path, reportHtml(table, unit).toUtf8());
}

void writeReportFile(const QString& path, const QByteArray& bytes)
{
    QString reason;
    // The message carries the reason writeOutputFile reports and the path in native separators.
    if (!writeOutputFile(path, bytes, &reason))
        throw EDatabaseError(formatMessage("Не удалось записать файл %s: %s",
                                           QDir::toNativeSeparators(path), reason));
}
