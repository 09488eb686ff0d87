/*
 * Reads the first worksheet of an XLSX workbook into an XlsxSheet, so tests can check a written
 * report cell by cell. readXlsx pulls four parts one after another through member, which pipes
 * each part out of the zip with unzip -p: the shared strings, the styles, the workbook (for the
 * sheet's name), then sheet1.xml. The shared-string list and the style table are built first
 * because cells in the sheet refer to them by index. Any failure stops reading and leaves its
 * reason in XlsxSheet::error; whatever was read before it is kept.
 */
#pragma once

// Reads back the first sheet of an XLSX workbook for the tests: the file is
// a zip of XML parts, taken apart with unzip (Debian's unzip) and read with
// Qt's XML reader, independently of the library that wrote it.

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QXmlStreamReader>
#include <map>
#include <utility>
#include <vector>

// One read cell: a text cell leaves value at 0, and a number cell leaves text empty.
struct XlsxCell
{
    bool number = false; // a number (else a text)
    double value = 0;    // the number
    QString text;        // the text
    QString format;      // the number format's code ("General" when none)
    bool bold = false;
};

struct XlsxSheet
{
    QString error; // what could not be read; empty when all was read
    QString name;  // the first sheet's name
    // Cells by (row, column), both from 0.
    std::map<std::pair<int, int>, XlsxCell> cells;
    int frozenRows = 0;    // rows kept in view above the scrolled part
    int frozenColumns = 0; // columns kept in view left of it
    QString autoFilter;    // the auto-filter's range ("A4:F20"), "" for none

    // Returns null where the sheet held no value, blank formatted cells included, since readXlsx
    // skips those; the pointer stays valid only while cells is unchanged.
    const XlsxCell* at(int row, int column) const
    {
        const auto it = cells.find({row, column});
        return it == cells.end() ? nullptr : &it->second;
    }
    // The map orders keys by row first, so its last key has the largest row. A sheet whose lowest
    // cell is at row 7 gives 8, and rows above it without any cells still count.
    int rowCount() const { return cells.empty() ? 0 : cells.rbegin()->first.first + 1; }
};

namespace xlsxreader {

// Returns one member of the zip as bytes, read from unzip's standard output. A failed start, a run
// past 30 seconds, a crash or a nonzero exit code sets *error to the command, Qt's error string
// and unzip's standard error, and yields an empty array. On success *error is left as it was.
inline QByteArray member(const QString& path, const QString& name, QString* error)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, name});
    if (!unzip.waitForFinished(30000) || unzip.exitStatus() != QProcess::NormalExit ||
        unzip.exitCode() != 0) {
        *error = QStringLiteral("unzip -p %1 %2: %3 %4")
                     .arg(path, name, unzip.errorString(),
                          QString::fromLocal8Bit(unzip.readAllStandardError()));
        return {};
    }
    return unzip.readAllStandardOutput();
}

// "C12" as (11, 2).
inline std::pair<int, int> cellPosition(const QString& reference)
{
    // Letters are read as base-26 digits running from 1 to 26, so "AB3" gives 1*26+2 = 28, then
    // row 3-1 = 2 and column 28-1 = 27. Letters are expected in upper case, since 'A' is what gets
    // subtracted.
    int column = 0, i = 0;
    while (i < reference.size() && reference.at(i).isLetter())
        column = column * 26 + (reference.at(i++).unicode() - 'A' + 1);
    return {reference.mid(i).toInt() - 1, column - 1};
}

// A text as a spreadsheet reads it: "_x000D_" is a carriage return (the
// form a writer gives characters that XML would change).
inline QString unescaped(const QString& text)
{
    // Each _xHHHH_ becomes the one UTF-16 unit with that hex code, so "a_x0009_b" reads as a, tab,
    // b. Text between matches is copied unchanged, and the tail after the last match is appended
    // on return.
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype last = 0;
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        out += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

// The text of an element holding <t> parts (a shared string, an inline string).
inline QString textsWithin(QXmlStreamReader& xml, const QString& end)
{
    // Every <t> at any depth inside the element adds to the text. Reading stops at the end tag
    // named by end, so the caller's reader resumes after the element. Escapes are undone only once
    // the parts are joined.
    QString text;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"t")
            text += xml.readElementText();
        else if (xml.isEndElement() && xml.name() == end)
            break;
    }
    return unescaped(text);
}

} // namespace xlsxreader

// A cell's name: (3, 0) is "A4".
inline QString xlsxCellName(int row, int column)
{
    // This is the inverse of cellPosition's column step: c counts from 1, each pass takes (c-1)%26
    // as the next letter to the left and moves on to (c-1)/26. Column 27 gives c=28 and the letter
    // B, then c=1 and the letter A, so "AB".
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

// Parts are read in dependency order and the function returns at the first problem, so a caller
// must check error before trusting cells, name or the frozen counts.
inline XlsxSheet readXlsx(const QString& path)
{
    using namespace xlsxreader;
    XlsxSheet sheet;
    QString& error = sheet.error;
    // Checked first so that a missing file is named plainly rather than through unzip's failure
    // output.
    if (!QFile::exists(path)) {
        error = QStringLiteral("no file ") + path;
        return sheet;
    }

    // Shared strings.
    QStringList shared;
    {
        const QByteArray bytes = member(path, QStringLiteral("xl/sharedStrings.xml"), &error);
        // A workbook with no text cells may lack this part, so unzip's failure is dropped. shared
        // then stays empty, and any cell that does refer to a shared string fails the index check
        // further down.
        error.clear(); // a workbook without texts has none
        QXmlStreamReader xml(bytes);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"si")
                shared << textsWithin(xml, QStringLiteral("si"));
        }
    }

    // Styles: number formats and bold fonts of the cell formats.
    std::vector<std::pair<QString, bool>> styles;
    {
        const QByteArray bytes = member(path, QStringLiteral("xl/styles.xml"), &error);
        if (!error.isEmpty())
            return sheet;
        // These are built-in formats a writer may use without declaring them. numFmt entries read
        // below add to or override them, and any other id reads as "?".
        QMap<int, QString> formats{{0, "General"}, {1, "0"},        {2, "0.00"},
                                   {3, "#,##0"},   {4, "#,##0.00"}, {49, "@"}};
        std::vector<bool> boldFonts;
        QXmlStreamReader xml(bytes);
        // Records which list the reader is in, because fonts and cell formats are counted by
        // position. cellStyleXfs is recorded so that its <xf> entries are not taken for cell
        // formats.
        QString section;
        while (!xml.atEnd()) {
            xml.readNext();
            // A section ends at its closing tag, so <font> or <xf> elements met later elsewhere
            // are not counted.
            if (xml.isEndElement() && (xml.name() == u"fonts" || xml.name() == u"cellXfs"))
                section.clear();
            if (!xml.isStartElement())
                continue;
            // A <b> applies to the font opened most recently. A missing val reads as an empty
            // string, which is not "0", so a bare <b/> means bold.
            const auto name = xml.name();
            if (name == u"fonts" || name == u"cellXfs" || name == u"cellStyleXfs")
                section = name.toString();
            else if (name == u"numFmt")
                formats[xml.attributes().value("numFmtId").toInt()] =
                    xml.attributes().value("formatCode").toString();
            else if (name == u"font" && section == u"fonts")
                boldFonts.push_back(false);
            else if (name == u"b" && section == u"fonts" && !boldFonts.empty())
                boldFonts.back() = xml.attributes().value("val") != u"0";
            else if (name == u"xf" && section == u"cellXfs") {
                // A missing fontId reads as 0, the first font. The i-th <xf> of cellXfs becomes
                // styles[i], which is the index a cell's s attribute names.
                const int font = xml.attributes().value("fontId").toInt();
                styles.emplace_back(
                    formats.value(xml.attributes().value("numFmtId").toInt(), QStringLiteral("?")),
                    font >= 0 && font < int(boldFonts.size()) && boldFonts[size_t(font)]);
            }
        }
        // A malformed styles part would leave the table short and cell styles mismatched, so
        // reading stops here.
        if (xml.hasError()) {
            error = QStringLiteral("styles.xml: ") + xml.errorString();
            return sheet;
        }
    }

    {
        const QByteArray bytes = member(path, QStringLiteral("xl/workbook.xml"), &error);
        if (!error.isEmpty())
            return sheet;
        QXmlStreamReader xml(bytes);
        // Stops at the first <sheet> that has a name, which is the first sheet in workbook order;
        // an empty name attribute keeps the search going.
        while (!xml.atEnd() && sheet.name.isEmpty()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"sheet")
                sheet.name = xml.attributes().value("name").toString();
        }
    }

    // The part path is fixed rather than taken from the workbook's relationships.
    const QByteArray bytes = member(path, QStringLiteral("xl/worksheets/sheet1.xml"), &error);
    if (!error.isEmpty())
        return sheet;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == u"pane") {
            if (xml.attributes().value("state") == u"frozen") {
                // Read as a double and truncated, so both "4" and "4.0" give 4. A pane without
                // state="frozen" leaves both counts at 0.
                sheet.frozenRows = int(xml.attributes().value("ySplit").toDouble());
                sheet.frozenColumns = int(xml.attributes().value("xSplit").toDouble());
            }
        } else if (name == u"autoFilter") {
            sheet.autoFilter = xml.attributes().value("ref").toString();
        } else if (name == u"c") {
            const auto attributes = xml.attributes();
            // A missing r attribute parses to (-1, -1).
            const std::pair<int, int> position = cellPosition(attributes.value("r").toString());
            const QString type = attributes.value("t").toString();
            // A missing s attribute reads as 0, the first cell format, so the General fallback
            // below applies only to an index past the table's end.
            const int style = attributes.value("s").toInt();
            XlsxCell cell;
            if (style >= 0 && style < int(styles.size())) {
                cell.format = styles[size_t(style)].first;
                cell.bold = styles[size_t(style)].second;
            } else {
                cell.format = QStringLiteral("General");
            }
            // A cell counts as filled if it holds <v> or <is>. The inner loop consumes everything
            // up to </c>, so the outer loop never sees the cell's children.
            bool hasValue = false;
            QString value;
            QString inline_;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == u"v") {
                    value = xml.readElementText();
                    hasValue = true;
                } else if (xml.isStartElement() && xml.name() == u"is") {
                    inline_ = textsWithin(xml, QStringLiteral("is"));
                    hasValue = true;
                } else if (xml.isEndElement() && xml.name() == u"c") {
                    break;
                }
            }
            if (!hasValue)
                continue; // a blank cell with a format only
            // t decides where the value lives: s is an index into shared, inlineStr is the text
            // read from <is>, str is the <v> text itself, and no t or n means a number. Any other
            // type stops reading with its name in error.
            if (type == u"s") {
                const int index = value.toInt();
                if (index < 0 || index >= shared.size()) {
                    error = QStringLiteral("shared string %1 of %2").arg(index).arg(shared.size());
                    return sheet;
                }
                cell.text = shared.at(index);
            } else if (type == u"inlineStr") {
                cell.text = inline_;
            } else if (type == u"str") {
                cell.text = value;
            } else if (type.isEmpty() || type == u"n") {
                bool ok = false;
                cell.number = true;
                // An empty <v> also fails here and stops the read.
                cell.value = value.toDouble(&ok);
                if (!ok) {
                    error = QStringLiteral("not a number: ") + value;
                    return sheet;
                }
            } else {
                error = QStringLiteral("cell type ") + type;
                return sheet;
            }
            // A later cell with the same reference replaces the earlier one.
            sheet.cells[position] = cell;
        }
    }
    // A parse error ends the loop above through atEnd, so it is reported here, with the cells read
    // so far kept.
    if (xml.hasError())
        error = QStringLiteral("sheet1.xml: ") + xml.errorString();
    return sheet;
}
