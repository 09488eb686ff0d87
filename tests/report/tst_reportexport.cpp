/*
 * Writes one sample report as CSV, HTML and XLSX and reads each back to check its cells, headings,
 * totals and number formats. CSV is split by parseCsv, HTML by Qt's XML reader and workbooks by
 * readXlsx, so the checks do not rest on the writers' own code. Further tests cover texts a
 * spreadsheet would run as formulas, characters XML forbids, size units, and what happens to
 * files, folders, pipes and devices under the target name when writing succeeds or fails. Each
 * test sets up a TestEnvironment before writing, and files go into m_dir, one temporary folder
 * shared by all tests.
 */
#include "XlsxReader.h"
#include "data/DatabaseError.h"
#include "report/ReportExport.h"
#include "report/ReportXlsx.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// A report of three rows whose texts need quoting in CSV and escaping in
// HTML, read back from the written files.
class TestReportExport : public QObject
{
    Q_OBJECT

    static ReportTable sample()
    {
        // Row 2's texts hold a quote and a ";", and row 3's hold "<" and "&" plus a null site, so
        // quoting and escaping are exercised. The numbers mix whole and fractional values. The
        // filter is the one the thresholds give, so reports of this table show no separate filter
        // line.
        ReportTable table;
        table.period = {QDate(2024, 6, 1), QDate(2024, 6, 30)};
        table.thresholds = {true, 1000, false, 300};
        table.filter = thresholdFilter(table.thresholds);
        // The grid's order: the name first, the site's title changed.
        table.columns = {{"NAME", "Пользователь", ReportColumnKind::Text},
                         {"SITE", "Сайт; адрес", ReportColumnKind::Text},
                         {"BYTESALL", "Общий трафик", ReportColumnKind::Bytes},
                         {"TimeAll", "Время(сек.)", ReportColumnKind::Seconds},
                         {"Times", "Файлов", ReportColumnKind::Count}};
        table.rows = {{"Иванов Иван", "a.ru", 1234567.0, 300.0, 3},
                      {"Петров \"Пётр\"", "b.ru;c", 2048.5, 12.5, 1},
                      {"<Сидоров & Ко>", QVariant(), 0.0, 0.0, 0}};
        return table;
    }

    // Splits CSV text into rows of cells (quoted cells may hold ";", '"'
    // doubled, and line breaks).
    static QList<QStringList> parseCsv(const QString& text)
    {
        // A row ends only at an unquoted CR LF; a lone CR or LF stays in the cell, as do line
        // breaks inside quotes. For example, x;"y;""z""" followed by CR LF gives the cells x and
        // y;"z".
        QList<QStringList> rows;
        QStringList row;
        QString cell;
        bool quoted = false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (quoted) {
                // A doubled quote inside quotes is one literal quote. A single quote closes the
                // quoted part, and any characters after it are added to the same cell.
                if (c == '"' && i + 1 < text.size() && text.at(i + 1) == '"') {
                    cell += '"';
                    ++i;
                } else if (c == '"') {
                    quoted = false;
                } else {
                    cell += c;
                }
            } else if (c == '"') {
                quoted = true;
            } else if (c == ';') {
                row << cell;
                cell.clear();
            } else if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n') {
                row << cell;
                cell.clear();
                rows << row;
                row.clear();
                ++i;
            } else {
                cell += c;
            }
        }
        // The last row is added even without a final CR LF. After a final CR LF both row and cell
        // are empty, so no empty row follows.
        if (!row.isEmpty() || !cell.isEmpty())
            rows << (row << cell);
        return rows;
    }

    // Every cell of a sheet as "A1 text" or "B5 12.5 #,##0.0", bold ones
    // marked, in row order.
    static QStringList cellList(const XlsxSheet& sheet)
    {
        // sheet.cells is ordered by (row, column), so the list runs row by row, left to right.
        // Comparing whole lists also catches extra or missing cells.
        QStringList out;
        for (const auto& [at, cell] : sheet.cells)
            out << cellLine(at.first, at.second, cell);
        return out;
    }
    static QString cellLine(int row, int column, const XlsxCell& cell)
    {
        // Numbers print with 17 significant digits so that doubles compare exactly. Texts sit
        // inside « » so empty or blank texts stay visible in a failed comparison, and text cells
        // omit the format.
        return xlsxCellName(row, column) + " " +
               (cell.number ? QString::number(cell.value, 'g', 17) + " " + cell.format
                            : "«" + cell.text + "»") +
               (cell.bold ? " bold" : "");
    }
    static QString text(int row, int column, const QString& text, bool bold = false)
    {
        // Expected lines go through the same cellLine, so an expected cell and a read one print
        // alike only when every printed field agrees.
        XlsxCell cell;
        cell.text = text;
        cell.bold = bold;
        return cellLine(row, column, cell);
    }
    static QString number(int row, int column, double value, const QString& format,
                          bool bold = false)
    {
        XlsxCell cell;
        cell.number = true;
        cell.value = value;
        cell.format = format;
        cell.bold = bold;
        return cellLine(row, column, cell);
    }

    // The workbook of a table, written to a file and read back.
    XlsxSheet xlsxOf(const ReportTable& table, const QString& name = "report.xlsx")
    {
        // Each call overwrites the file of that name in m_dir. writeReportXlsx throws
        // EDatabaseError when it cannot write, as tests below check.
        const QString path = m_dir.filePath(name);
        writeReportXlsx(table, path);
        return readXlsx(path);
    }

    QTemporaryDir m_dir;

private slots:
    void csvReadsBackAsTheRows()
    {
        TestEnvironment environment;
        const QString path = m_dir.filePath("report.csv");
        writeReportCsv(sample(), path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The file starts with the UTF-8 byte order mark EF BB BF, which is cut off before
        // parsing.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QList<QStringList> rows = parseCsv(QString::fromUtf8(bytes.mid(3)));
        // One row of titles, then the three data rows; the ";" in a title and the quote in row 2
        // survive only if the writer quoted those cells.
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0], QStringList({"Пользователь", "Сайт; адрес", "Общий трафик", "Время(сек.)",
                                       "Файлов"}));
        // Exact values, the regional decimal separator, no digit groups.
        QCOMPARE(rows[1], QStringList({"Иванов Иван", "a.ru", "1234567", "300", "3"}));
        // 2048.5 and 12.5 appear with a comma, and 1234567 has no group separators.
        QCOMPARE(rows[2], QStringList({"Петров \"Пётр\"", "b.ru;c", "2048,5", "12,5", "1"}));
        QCOMPARE(rows[3], QStringList({"<Сидоров & Ко>", "", "0", "0", "0"}));
    }

    void htmlReadsBackAsTheRows()
    {
        TestEnvironment environment;
        const QString path = m_dir.filePath("report.html");
        writeReportHtml(sample(), path, SizeUnit::Bytes);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Reading the page with an XML reader also checks that it is well-formed XML.
        QXmlStreamReader xml(&file);
        QList<QStringList> body, head, foot, values;
        QStringList paragraphs;
        QString section;
        QString title;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            const QString name = xml.name().toString();
            // The table section opened last decides where each <tr> and each cell goes; a row met
            // before any section goes to foot.
            if (name == "thead" || name == "tbody" || name == "tfoot")
                section = name;
            else if (name == "title")
                title = xml.readElementText();
            else if (name == "p")
                paragraphs << xml.readElementText();
            else if (name == "tr")
                (section == "thead" ? head : section == "tbody" ? body : foot) << QStringList();
            else if (name == "td" || name == "th") {
                auto& rows = section == "thead" ? head : section == "tbody" ? body : foot;
                // values collects each body cell's data-value, one list per body row. A list is
                // added whenever values has fewer rows than body, so values[i] matches body[i].
                if (section == "tbody") {
                    if (values.size() < body.size())
                        values << QStringList();
                    values.last() << xml.attributes().value("data-value").toString();
                }
                rows.last() << xml.readElementText();
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(title, QStringLiteral("Отчёт по трафику за 01.06.2024 - 30.06.2024"));
        // Traffic sums to 1234567 + 2048.5 + 0 = 1236615.5 bytes, shown rounded as 1 236 616 with
        // spaces between digit groups. Times sum to 300 + 12.5 = 312.5, and files to 4.
        QCOMPARE(paragraphs,
                 QStringList({"Пороги: трафик более 1000 Кбайт",
                              "Итого (трафик в байтах): Общий трафик 1 236 616; Время(сек.) 312,5; "
                              "Файлов 4"}));
        QCOMPARE(head, QList<QStringList>({{"Пользователь", "Сайт; адрес", "Общий трафик",
                                            "Время(сек.)", "Файлов"}}));
        // 2048.5 bytes show rounded as "2 049", while its data-value keeps 2048.5 with a dot. Text
        // cells carry an empty data-value.
        QCOMPARE(body, QList<QStringList>({{"Иванов Иван", "a.ru", "1 234 567", "300", "3"},
                                           {"Петров \"Пётр\"", "b.ru;c", "2 049", "12,5", "1"},
                                           {"<Сидоров & Ко>", "", "0", "0", "0"}}));
        // The exact values the page sorts by.
        QCOMPARE(values[1], QStringList({"", "", "2048.5", "12.5", "1"}));
        // The totals row leaves the site cell empty.
        QCOMPARE(foot, QList<QStringList>({{"Итого", "", "1 236 616", "312,5", "4"}}));
    }

    // Every cell of the workbook: the heading, the titles, the rows with
    // numbers as numbers, the totals summed here; the titles frozen and
    // filtered.
    void xlsxReadsBackAsTheRows()
    {
        TestEnvironment environment;
        const ReportTable table = sample();
        const XlsxSheet sheet = xlsxOf(table);
        QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
        QCOMPARE(sheet.name, QStringLiteral("Трафик"));
        // In the expected cells, a value with a fraction takes "#,##0.0" and a whole value takes
        // "#,##0", cell by cell. In row 5, 2048.5 and 12.5 take one decimal, while the count 1
        // does not.
        const QString whole = "#,##0", fraction = "#,##0.0";
        // Row 0 is the bold title, row 1 the thresholds, row 2 is empty, row 3 holds the bold
        // titles, rows 4 to 6 the data and row 7 the bold totals.
        QStringList want{text(0, 0, "Отчёт по трафику за 01.06.2024 - 30.06.2024", true),
                         text(1, 0, "Пороги: трафик более 1000 Кбайт")};
        const QStringList titles{"Пользователь", "Сайт; адрес", "Общий трафик", "Время(сек.)",
                                 "Файлов"};
        for (int c = 0; c < titles.size(); ++c)
            want << text(3, c, titles[c], true);
        want << text(4, 0, "Иванов Иван") << text(4, 1, "a.ru") << number(4, 2, 1234567, whole)
             << number(4, 3, 300, whole) << number(4, 4, 3, whole);
        want << text(5, 0, "Петров \"Пётр\"") << text(5, 1, "b.ru;c")
             << number(5, 2, 2048.5, fraction) << number(5, 3, 12.5, fraction)
             << number(5, 4, 1, whole);
        // An empty site is no cell.
        want << text(6, 0, "<Сидоров & Ко>") << number(6, 2, 0, whole) << number(6, 3, 0, whole)
             << number(6, 4, 0, whole);
        // The totals row has no site cell, and its traffic of 1236615.5 keeps one decimal.
        want << text(7, 0, "Итого", true) << number(7, 2, 1234567 + 2048.5, fraction, true)
             << number(7, 3, 312.5, fraction, true) << number(7, 4, 4, whole, true);
        QCOMPARE(cellList(sheet), want);
        // The heading and titles stay in view; the filter covers the titles
        // and the rows, not the totals.
        QCOMPARE(sheet.frozenRows, 4);
        // Four frozen rows keep rows 0 to 3 in view. A4:E7 spans the title row (index 3) to the
        // last data row (index 6) over five columns, leaving the totals at A8 out.
        QCOMPARE(sheet.frozenColumns, 0);
        QCOMPARE(sheet.autoFilter, QStringLiteral("A4:E7"));

        // A filter of its own is a third heading line; a report without
        // rows keeps its titles and a totals row of zeros.
        ReportTable empty = table;
        empty.rows.clear();
        // The extra filter makes a three-line heading, so the blank row moves to 3, the titles to
        // 4 and the totals to 5; the auto-filter A5:E5 then covers the title row alone.
        empty.filter = "Times>1";
        const XlsxSheet none = xlsxOf(empty, "empty.xlsx");
        QVERIFY2(none.error.isEmpty(), qPrintable(none.error));
        want = QStringList{text(0, 0, "Отчёт по трафику за 01.06.2024 - 30.06.2024", true),
                           text(1, 0, "Пороги: трафик более 1000 Кбайт"),
                           text(2, 0, "Фильтр: Times>1")};
        for (int c = 0; c < titles.size(); ++c)
            want << text(4, c, titles[c], true);
        want << text(5, 0, "Итого", true) << number(5, 2, 0, whole, true)
             << number(5, 3, 0, whole, true) << number(5, 4, 0, whole, true);
        QCOMPARE(cellList(none), want);
        QCOMPARE(none.frozenRows, 5);
        QCOMPARE(none.autoFilter, QStringLiteral("A5:E5"));
    }

    // A text cell holds a text that a spreadsheet would run as a formula
    // with the apostrophe that CSV gives it; numbers stay numbers.
    void formulaTextsReachTheXlsxAsText_data() { formulaTextsReachTheCsvAsText_data(); }
    void formulaTextsReachTheXlsxAsText()
    {
        QFETCH(QString, text);
        QFETCH(bool, guarded);
        TestEnvironment environment;
        ReportTable table = sample();
        // Both text columns get the same text, and the three numbers are 1, 2 and 3.
        table.rows = {{text, text, 1.0, 2.0, 3}};
        const XlsxSheet sheet = xlsxOf(table);
        QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
        const QString expected = guarded ? "'" + text : text;
        for (int c = 0; c < 2; ++c) {
            // Row 4 is the first data row: two heading lines, a blank row, then the titles at row
            // 3.
            const XlsxCell* cell = sheet.at(4, c);
            // An empty text may be written as no cell or as an empty one, and both pass.
            if (text.isEmpty()) {
                QVERIFY(!cell || cell->text.isEmpty());
                continue;
            }
            QVERIFY(cell && !cell->number);
            QCOMPARE(cell->text, expected);
        }
        for (int c = 2; c < 5; ++c) {
            QVERIFY(sheet.at(4, c) && sheet.at(4, c)->number);
            // Columns 2, 3 and 4 hold 1, 2 and 3, so the value is c - 1.
            QCOMPARE(sheet.at(4, c)->value, double(c - 1));
        }
    }

    // Characters XML forbids in a log's text are replaced; the rest stays.
    void xlsxWithControlCharactersReadsBack_data()
    {
        htmlWithControlCharactersStaysWellFormed_data();
    }
    void xlsxWithControlCharactersReadsBack()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        TestEnvironment environment;
        ReportTable table = sample();
        table.rows = {{text, "a.ru", 1.0, 2.0, 3}};
        // This filter differs from the thresholds' one, so it becomes the third heading line and
        // shifts the titles to row 4 and the data to row 5.
        table.filter = "NAME='" + text + "'";
        const XlsxSheet sheet = xlsxOf(table);
        QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
        // Three heading lines (the filter is the third), an empty row, the titles.
        QVERIFY(sheet.at(5, 0));
        QCOMPARE(sheet.at(5, 0)->text, shown);
        QVERIFY(sheet.at(2, 0));
        QCOMPARE(sheet.at(2, 0)->text, "Фильтр: NAME='" + shown + "'");
    }

    // The workbook is made aside and put under the name in one step: a
    // failure names the file; nothing is left behind, neither beside the
    // file nor in the temporary folder.
    void xlsxIsWrittenAllOrNothing()
    {
        TestEnvironment environment;
        const QString temp = m_dir.filePath("tmp");
        QVERIFY(QDir().mkpath(temp));
        const QByteArray oldTemp = qgetenv("TMPDIR");
        // Temporary files of the writer are sent into temp through TMPDIR. The scope guard puts
        // the old value back even when a check returns early.
        qputenv("TMPDIR", temp.toLocal8Bit());
        auto restore = qScopeGuard([&] { qputenv("TMPDIR", oldTemp); });

        QVERIFY(QDir().mkpath(m_dir.filePath("replace-xlsx")));
        const QString old = m_dir.filePath("replace-xlsx/old.xlsx");
        QFile f(old);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A 100000-byte file stands under the name first. The workbook is smaller, so a smaller
        // size afterwards shows the old bytes were not kept, and the folder listing shows nothing
        // left beside it.
        f.write(QByteArray(100000, 'x'));
        f.close();
        writeReportXlsx(sample(), old);
        QCOMPARE(QDir(m_dir.filePath("replace-xlsx")).entryList(QDir::Files),
                 QStringList({"old.xlsx"}));
        QVERIFY(QFileInfo(old).size() < 100000);
        QVERIFY2(readXlsx(old).error.isEmpty(), qPrintable(readXlsx(old).error));
        // The redirected temporary folder must be empty afterwards, so nothing the writer made
        // aside outlives the call.
        QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

        const QString missing = m_dir.filePath("no/such/folder/report.xlsx");
        try {
            // The folder chain does not exist, so writing must throw. The message starts with the
            // path in native separators followed by ": " and the reason.
            writeReportXlsx(sample(), missing);
            QFAIL("no error");
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.message().startsWith("Не удалось записать файл " +
                                            QDir::toNativeSeparators(missing) + ": "),
                     qPrintable(e.message()));
        }
        QVERIFY(!QFileInfo::exists(missing));
    }

    void htmlSizesInTheChosenUnit_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("first");
        // The first row's 1234567 bytes: divided by 1024 they give 1205.63, shown as 1 205,6;
        // divided by 1048576 they give 1.177, shown as 1,18. data-value stays in bytes in all
        // three cases.
        QTest::newRow("bytes") << int(SizeUnit::Bytes) << QStringLiteral("1 234 567");
        QTest::newRow("kbytes") << int(SizeUnit::Kbytes) << QStringLiteral("1 205,6");
        QTest::newRow("mbytes") << int(SizeUnit::Mbytes) << QStringLiteral("1,18");
    }
    void htmlSizesInTheChosenUnit()
    {
        QFETCH(int, unit);
        QFETCH(QString, first);
        TestEnvironment environment;
        const QString html = reportHtml(sample(), SizeUnit(unit));
        QVERIFY2(html.contains("data-value=\"1234567\">" + first + "</td>"), qPrintable(html));
    }

    void filterBeyondTheThresholdsIsNamed()
    {
        TestEnvironment environment;
        ReportTable table = sample();
        // sample's filter is the one its thresholds give, so the heading holds only the title and
        // the thresholds line.
        QCOMPARE(reportHeading(table).size(), 2);
        table.filter = "Times>1";
        QCOMPARE(reportHeading(table).last(), QStringLiteral("Фильтр: Times>1"));
    }

    // A file that cannot be written is said, and what stood under the name stays.
    void failedWriteLeavesTheTargetAsItWas()
    {
        TestEnvironment environment;
        const QString missing = m_dir.filePath("no/such/folder/report.csv");
        try {
            writeReportCsv(sample(), missing);
            QFAIL("no error");
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.message().startsWith("Не удалось записать файл") &&
                         e.message().contains(QDir::toNativeSeparators(missing)),
                     qPrintable(e.message()));
        }
        QVERIFY(!QFileInfo::exists(missing));

        // A folder under the chosen name is not replaced by a file.
        const QString folder = m_dir.filePath("taken.html");
        // A folder named like an HTML file, with content inside, must make the write throw and
        // must keep its content.
        QVERIFY(QDir().mkpath(folder + "/inside"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 writeReportHtml(sample(), folder, SizeUnit::Bytes));
        QVERIFY(QFileInfo(folder + "/inside").isDir());

        // A longer old file is replaced as a whole.
        QVERIFY(QDir().mkpath(m_dir.filePath("replace")));
        const QString old = m_dir.filePath("replace/old.csv");
        QFile f(old);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100000, 'x'));
        f.close();
        writeReportCsv(sample(), old);
        // The old 100000-byte file is replaced whole: the new size equals the report's bytes, no
        // tail of x's is left, and no other file stays in the folder.
        QCOMPARE(QFileInfo(old).size(), qint64(reportCsv(sample()).size()));
        QCOMPARE(QDir(m_dir.filePath("replace")).entryList(QDir::Files), QStringList({"old.csv"}));
    }

    // Texts from the log and the staff list that a spreadsheet would run as
    // formulas reach the CSV as text: quoted, with a leading apostrophe.
    void formulaTextsReachTheCsvAsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("guarded");
        // The first seven texts start with =, +, -, @, a tab or a carriage return and must gain an
        // apostrophe. Texts starting with anything else stay as they are, even with = inside.
        QTest::newRow("equals") << "=HYPERLINK(\"http://x\";\"y\")" << true;
        QTest::newRow("plus") << "+1+cmd|' /C calc'!A0" << true;
        QTest::newRow("minus") << "-2+3" << true;
        QTest::newRow("at") << "@SUM(1,2)" << true;
        QTest::newRow("tab first") << "\t=1+1" << true;
        QTest::newRow("carriage return first") << "\r=1+1" << true;
        QTest::newRow("dde") << "=cmd|'/c calc'!A1" << true;
        QTest::newRow("site") << "http://a.ru" << false;
        QTest::newRow("equals inside") << "a=b" << false;
        QTest::newRow("empty") << "" << false;
    }
    void formulaTextsReachTheCsvAsText()
    {
        QFETCH(QString, text);
        QFETCH(bool, guarded);
        TestEnvironment environment;
        ReportTable table = sample();
        table.rows = {{text, text, 1.0, 2.0, 3}};
        const QByteArray csv = reportCsv(table);
        // mid(3) drops the byte order mark. The carriage-return case still gives 2 rows, because
        // parseCsv splits only at CR LF outside quotes.
        const QList<QStringList> rows = parseCsv(QString::fromUtf8(csv.mid(3)));
        QCOMPARE(rows.size(), 2);
        const QString expected = guarded ? "'" + text : text;
        // For guarded texts, the second cell must follow the first cell's ";" as a quote, then the
        // apostrophe, then the text's first character.
        QCOMPARE(rows[1].mid(0, 2), QStringList({expected, expected}));
        // The guarded cell is quoted, so that the apostrophe stays part of it.
        if (guarded)
            QVERIFY(csv.contains(";\"'" + text.left(1).toUtf8()));
        // Numbers stay numbers.
        QCOMPARE(rows[1].mid(2), QStringList({"1", "2", "3"}));
    }

    // Characters that XML forbids in a log's text are replaced: the page
    // stays well-formed, markup stays text.
    void htmlWithControlCharactersStaysWellFormed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // Each case pairs a text with how it must read back. The escape character, NUL, BEL, a
        // lone high surrogate and U+FFFE each become one U+FFFD, while markup, a tab and a valid
        // surrogate pair come through unchanged.
        const QString r(QChar::ReplacementCharacter);
        QTest::newRow("escape sequence") << "\x1b[31mred" << r + "[31mred";
        QTest::newRow("nul and bell") << QString("a") + QChar(0) + QChar(7) + "b"
                                      << "a" + r + r + "b";
        QTest::newRow("lone surrogate") << QString("x") + QChar(0xD800) + "y"
                                        << "x" + r + "y";
        QTest::newRow("not a character") << QString("x") + QChar(0xFFFE) << "x" + r;
        QTest::newRow("markup") << "</td><script>alert(1)</script>"
                                << "</td><script>alert(1)</script>";
        QTest::newRow("tab kept") << "a\tb"
                                  << "a\tb";
        QTest::newRow("pair kept")
            << QString::fromUcs4(U"\U0001F600 ok") << QString::fromUcs4(U"\U0001F600 ok");
    }
    void htmlWithControlCharactersStaysWellFormed()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        TestEnvironment environment;
        ReportTable table = sample();
        table.rows = {{text, "a.ru", 1.0, 2.0, 3}};
        table.filter = "NAME='" + text + "'";
        // The page must parse as XML, and markup in the name must arrive as text, or the cell's
        // text would differ.
        QXmlStreamReader xml(reportHtml(table, SizeUnit::Bytes));
        QStringList cells;
        QString filterLine;
        while (!xml.atEnd()) {
            xml.readNext();
            // The test expects the first <td> to be the data row's name. If none was read,
            // cells.value(0) gives an empty string, which fails the comparison.
            if (xml.isStartElement() && xml.name() == QLatin1String("td"))
                cells << xml.readElementText();
            else if (xml.isStartElement() && xml.name() == QLatin1String("p")) {
                const QString p = xml.readElementText();
                if (p.startsWith("Фильтр: "))
                    filterLine = p;
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(cells.value(0), shown);
        QCOMPARE(filterLine, "Фильтр: NAME='" + shown + "'");
    }

    // A device or a named pipe under the chosen name is written to, never
    // replaced by a file; a regular file is still replaced at once.
    void devicesAndPipesAreWrittenToDirectly()
    {
        TestEnvironment environment;
        const ReportTable table = sample();
        // The CSV bytes of the report, against which each pipe's content is compared.
        const QByteArray expected = reportCsv(table);

        const QString fifo = m_dir.filePath("pipe");
        // A named pipe plus a symbolic link to it; each must be written through, not replaced.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString link = m_dir.filePath("link-to-pipe");
        QVERIFY(QFile::link(fifo, link));
        for (const QString& target : {fifo, link}) {
            // The reading end is opened first, without waiting, so that the
            // writer's open does not wait; the report fits the pipe's buffer.
            const int in = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
            QVERIFY(in >= 0);
            writeReportCsv(table, target);
            QByteArray received;
            char buffer[4096];
            // Reads until read returns 0 (the writer has closed and the pipe is empty) or -1
            // (nothing waiting). By then the writer has finished, so all its bytes are buffered.
            for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;)
                received.append(buffer, n);
            ::close(in);
            QCOMPARE(received, expected);
            struct stat st;
            // The pipe is still a pipe and the link still a link, so the writer opened the
            // existing target instead of putting a new file in its place.
            QCOMPARE(::stat(QFile::encodeName(fifo).constData(), &st), 0);
            QVERIFY(S_ISFIFO(st.st_mode));
            QVERIFY(QFileInfo(link).isSymLink());
        }

        // A workbook too: its bytes reach the pipe.
        {
            // The workbook's bytes from the pipe are saved to a regular file and read back, and
            // must give the same cells as a workbook written straight to a file.
            const int in = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
            QVERIFY(in >= 0);
            writeReportXlsx(table, fifo);
            QByteArray received;
            char buffer[4096];
            for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;)
                received.append(buffer, n);
            ::close(in);
            QFile copy(m_dir.filePath("received.xlsx"));
            QVERIFY(copy.open(QIODevice::WriteOnly));
            copy.write(received);
            copy.close();
            const XlsxSheet sheet = readXlsx(copy.fileName());
            QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
            QCOMPARE(cellList(sheet), cellList(xlsxOf(table)));
            struct stat st;
            QCOMPARE(::stat(QFile::encodeName(fifo).constData(), &st), 0);
            QVERIFY(S_ISFIFO(st.st_mode));
        }

        // Character devices need root to be made; the test makes its own.
        if (::geteuid() != 0)
            QSKIP("character devices are made by root only");
        const QString null = m_dir.filePath("null");
        const QString full = m_dir.filePath("full");
        // The nodes named null and full are made with the device numbers given here. The test
        // expects the first to take a write and stay empty, and the second to refuse with ENOSPC.
        if (::mknod(QFile::encodeName(null).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
            ::mknod(QFile::encodeName(full).constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
            QSKIP("this system refuses to make device nodes here");
        QFile probe(null);
        // If the system makes the nodes but will not open them, the test skips.
        if (!probe.open(QIODevice::WriteOnly))
            QSKIP("this system refuses to open device nodes made here");
        probe.close();

        writeReportHtml(table, null, SizeUnit::Bytes);
        // The node is still not a regular file and its size is 0, so nothing replaced the device.
        QVERIFY(!QFileInfo(null).isFile()); // still the device
        QCOMPARE(QFileInfo(null).size(), qint64(0));
        try {
            // writeReportFile takes ready bytes. Its error must name the file and carry the
            // system's text for ENOSPC.
            writeReportFile(full, expected);
            QFAIL("a full device took the report");
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(full)) &&
                         e.message().contains(QString::fromLocal8Bit(strerror(ENOSPC))),
                     qPrintable(e.message()));
        }
        QVERIFY(!QFileInfo(full).isFile());
    }
};

QTEST_GUILESS_MAIN(TestReportExport)
#include "tst_reportexport.moc"
