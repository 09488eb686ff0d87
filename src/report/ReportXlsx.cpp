/*
 * Makes an XLSX workbook of a report with libxlsxwriter. fill writes the heading lines, the column
 * titles, each row and a totals row, then sets column widths, the auto-filter, frozen panes and
 * document properties, keeping only the first write error through Errors. workbookBytes has
 * libxlsxwriter write to a temporary file and reads the bytes back. reportXlsx and writeReportXlsx
 * turn a failure into EDatabaseError, and the latter passes the bytes to writeReportFile.
 */
#include "report/ReportXlsx.h"

#include "data/DatabaseError.h"
#include "report/ReportExport.h"
#include "report/ReportFormat.h"
#include "support/OutputText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <optional>
#include <xlsxwriter.h>

namespace {

// The most characters a cell holds.
constexpr qsizetype kCellCharacters = 32767;
// Column widths, in characters of the default font.
constexpr int kNarrowest = 8;
// A column's width is its longest text measured in characters, at least kNarrowest and at most
// kWidest, plus 2. A 15-character title gives 17, and a 100-character value gives 62.
constexpr int kWidest = 60;

// A text as a cell holds it: cut to a cell's size, characters XML forbids
// replaced, a formula-like text quoted with its apostrophe.
QByteArray cellText(const QString& text)
{
    // The text is cut to 32766 characters before the other steps, one below the cell limit, which
    // leaves room for the apostrophe spreadsheetText may put in front.
    return OutputText::spreadsheetText(OutputText::xmlSafe(text.left(kCellCharacters - 1)))
        .toUtf8();
}

// Formats are created by workbook_add_format and belong to the workbook, which frees them when it
// closes.
struct Formats
{
    lxw_format* heading = nullptr;
    lxw_format* title = nullptr;
    // whole and fraction are picked per value by writeNumber; the total formats add bold and a top
    // border.
    lxw_format* whole = nullptr;    // digit groups, no fraction
    lxw_format* fraction = nullptr; // digit groups, one decimal
    lxw_format* totalText = nullptr;
    lxw_format* totalWhole = nullptr;
    lxw_format* totalFraction = nullptr;
};

Formats makeFormats(lxw_workbook* book)
{
    Formats f;
    f.heading = workbook_add_format(book);
    format_set_bold(f.heading);
    f.title = workbook_add_format(book);
    format_set_bold(f.title);
    format_set_bg_color(f.title, 0xE8E8E8);
    format_set_bottom(f.title, LXW_BORDER_THIN);
    format_set_text_wrap(f.title);
    format_set_align(f.title, LXW_ALIGN_CENTER);
    f.whole = workbook_add_format(book);
    format_set_num_format(f.whole, "#,##0");
    f.fraction = workbook_add_format(book);
    format_set_num_format(f.fraction, "#,##0.0");
    f.totalText = workbook_add_format(book);
    format_set_bold(f.totalText);
    format_set_top(f.totalText, LXW_BORDER_THIN);
    f.totalWhole = workbook_add_format(book);
    format_set_bold(f.totalWhole);
    format_set_top(f.totalWhole, LXW_BORDER_THIN);
    format_set_num_format(f.totalWhole, "#,##0");
    f.totalFraction = workbook_add_format(book);
    format_set_bold(f.totalFraction);
    format_set_top(f.totalFraction, LXW_BORDER_THIN);
    format_set_num_format(f.totalFraction, "#,##0.0");
    return f;
}

// The first error of a run of writes.
class Errors
{
public:
    void operator()(lxw_error error)
    {
        // Later errors are ignored, so the reason names what failed first.
        if (error != LXW_NO_ERROR && m_first == LXW_NO_ERROR)
            m_first = error;
    }
    std::optional<QString> reason() const
    {
        if (m_first == LXW_NO_ERROR)
            return std::nullopt;
        return QString::fromUtf8(lxw_strerror(m_first));
    }

private:
    lxw_error m_first = LXW_NO_ERROR;
};

void writeNumber(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, double value,
                 lxw_format* whole, lxw_format* fraction, Errors& errors)
{
    // A whole value like 1024 takes "#,##0" and shows 1,024; 0.5 takes "#,##0.0".
    errors(worksheet_write_number(sheet, row, col, value,
                                  value == std::floor(value) ? whole : fraction));
}

// Fills the workbook; the first failure's reason, if any.
std::optional<QString> fill(lxw_workbook* book, const ReportTable& table)
{
    Errors errors;
    const Formats f = makeFormats(book);
    lxw_worksheet* sheet = workbook_add_worksheet(book, QByteArray("Трафик").constData());
    // Returned before any write; the caller still closes the workbook.
    if (!sheet)
        return QStringLiteral("не удалось добавить лист");

    const QStringList heading = reportHeading(table);
    // Heading lines fill rows from 0 down, with only the first one bold.
    for (qsizetype i = 0; i < heading.size(); ++i)
        errors(worksheet_write_string(sheet, lxw_row_t(i), 0, cellText(heading[i]).constData(),
                                      i == 0 ? f.heading : nullptr));

    const auto columns = lxw_col_t(table.columns.size());
    // One row is left empty after the heading: 3 heading lines use rows 0 to 2, row 3 is empty and
    // the titles go in row 4.
    const auto titleRow = lxw_row_t(heading.size() + 1);
    std::vector<qsizetype> widths(table.columns.size(), kNarrowest);
    for (lxw_col_t c = 0; c < columns; ++c) {
        const ReportColumn& column = table.columns[c];
        errors(worksheet_write_string(sheet, titleRow, c, cellText(column.title).constData(),
                                      f.title));
        // Width counts the title's characters, at least kNarrowest.
        widths[c] = std::max(widths[c], column.title.size());
    }

    lxw_row_t row = titleRow;
    for (const auto& values : table.rows) {
        ++row;
        for (lxw_col_t c = 0; c < columns; ++c) {
            const ReportColumn& column = table.columns[c];
            // Row::operator[] returns by value; the const reference extends that temporary. A
            // column past the row's width reads as null and is skipped.
            const QVariant& value = values[c];
            if (!value.isValid() || value.isNull())
                continue;
            if (column.kind == ReportColumnKind::Text) {
                const QByteArray text = cellText(value.toString());
                errors(worksheet_write_string(sheet, row, c, text.constData(), nullptr));
            } else {
                writeNumber(sheet, row, c, value.toDouble(), f.whole, f.fraction, errors);
            }
            // The width follows the value as reportCellText shows it in bytes, not the
            // spreadsheet's grouped format.
            widths[c] = std::max(widths[c], reportCellText(column, value, SizeUnit::Bytes).size());
        }
    }

    // The totals row, outside the filtered range.
    const lxw_row_t totals = row + 1;
    bool labelled = false;
    for (lxw_col_t c = 0; c < columns; ++c) {
        const ReportColumn& column = table.columns[c];
        if (column.kind != ReportColumnKind::Text) {
            // table.total adds the rows in the same order, so the total matches the column's
            // values.
            const double total = table.total(int(c)).toDouble();
            writeNumber(sheet, totals, c, total, f.totalWhole, f.totalFraction, errors);
            widths[c] = std::max(widths[c], reportCellText(column, total, SizeUnit::Bytes).size());
        } else if (!labelled) {
            errors(worksheet_write_string(sheet, totals, c, "Итого", f.totalText));
            labelled = true;
        } else {
            errors(worksheet_write_blank(sheet, totals, c, f.totalText));
        }
    }

    for (lxw_col_t c = 0; c < columns; ++c)
        errors(worksheet_set_column(sheet, c, c,
                                    double(std::min<qsizetype>(widths[c], kWidest) + 2), nullptr));
    // With no columns, columns - 1 on the unsigned column type would wrap, so the filter is
    // skipped.
    if (columns > 0)
        errors(worksheet_autofilter(sheet, titleRow, 0, row, columns - 1));
    // Rows up to and including the titles stay in view while scrolling.
    worksheet_freeze_panes(sheet, titleRow + 1, 0);

    QByteArray title = cellText(heading.first());
    lxw_doc_properties properties = {};
    // title points into a local buffer that lives until fill returns, after the call that takes
    // it.
    properties.title = title.data();
    errors(workbook_set_properties(book, &properties));
    return errors.reason();
}

// The workbook's bytes, or the reason it could not be made. libxlsxwriter
// writes to a file of its own naming: a temporary file, read back and
// removed.
std::optional<QByteArray> workbookBytes(const ReportTable& table, QString* reason)
{
    // QTemporaryFile replaces XXXXXX to make a unique name and removes the file when it goes out
    // of scope.
    QTemporaryFile file(QDir::temp().filePath(QStringLiteral("trafficacct-XXXXXX.xlsx")));
    if (!file.open()) {
        *reason = file.errorString();
        return std::nullopt;
    }
    // Closing frees the name for libxlsxwriter to write, while the object keeps it and still
    // removes the file.
    file.close();
    const QByteArray name = QFile::encodeName(file.fileName());
    lxw_workbook* book = workbook_new(name.constData());
    if (!book) {
        *reason = QStringLiteral("не хватает памяти");
        return std::nullopt;
    }
    const std::optional<QString> failed = fill(book, table);
    // Closing writes the file, and frees the workbook whatever happened.
    const lxw_error closed = workbook_close(book);
    // A failure inside fill is reported before a close error.
    if (failed) {
        *reason = *failed;
        return std::nullopt;
    }
    if (closed != LXW_NO_ERROR) {
        *reason = QString::fromUtf8(lxw_strerror(closed));
        return std::nullopt;
    }
    QFile written(file.fileName());
    if (!written.open(QIODevice::ReadOnly)) {
        *reason = written.errorString();
        return std::nullopt;
    }
    QByteArray bytes = written.readAll();
    // readAll gives no error itself, so the device's error state is checked.
    if (written.error() != QFileDevice::NoError) {
        *reason = written.errorString();
        return std::nullopt;
    }
    return bytes;
}

} // namespace

QByteArray reportXlsx(const ReportTable& table)
{
    QString reason;
    const std::optional<QByteArray> bytes = workbookBytes(table, &reason);
    // The reason from workbookBytes is put in the message.
    if (!bytes)
        throw EDatabaseError(formatMessage("Не удалось составить книгу Excel: %s", reason));
    return *bytes;
}

void writeReportXlsx(const ReportTable& table, const QString& path)
{
    QString reason;
    const std::optional<QByteArray> bytes = workbookBytes(table, &reason);
    if (!bytes)
        throw EDatabaseError(formatMessage("Не удалось записать файл %s: %s",
                                           QDir::toNativeSeparators(path), reason));
    // Only a workbook that was fully made reaches writeReportFile.
    writeReportFile(path, *bytes);
}
