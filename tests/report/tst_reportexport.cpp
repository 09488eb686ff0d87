#include "data/DatabaseError.h"
#include "report/ReportExport.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

// A report of three rows whose texts need quoting in CSV and escaping in
// HTML, read back from the written files.
class TestReportExport : public QObject
{
    Q_OBJECT

    static ReportTable sample()
    {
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
        QList<QStringList> rows;
        QStringList row;
        QString cell;
        bool quoted = false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (quoted) {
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
        if (!row.isEmpty() || !cell.isEmpty())
            rows << (row << cell);
        return rows;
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
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QList<QStringList> rows = parseCsv(QString::fromUtf8(bytes.mid(3)));
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0], QStringList({"Пользователь", "Сайт; адрес", "Общий трафик", "Время(сек.)",
                                       "Файлов"}));
        // Exact values, the regional decimal separator, no digit groups.
        QCOMPARE(rows[1], QStringList({"Иванов Иван", "a.ru", "1234567", "300", "3"}));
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
        QCOMPARE(paragraphs,
                 QStringList({"Пороги: трафик более 1000 Кбайт",
                              "Итого (трафик в байтах): Общий трафик 1 236 616; Время(сек.) 312,5; "
                              "Файлов 4"}));
        QCOMPARE(head, QList<QStringList>({{"Пользователь", "Сайт; адрес", "Общий трафик",
                                            "Время(сек.)", "Файлов"}}));
        QCOMPARE(body, QList<QStringList>({{"Иванов Иван", "a.ru", "1 234 567", "300", "3"},
                                           {"Петров \"Пётр\"", "b.ru;c", "2 049", "12,5", "1"},
                                           {"<Сидоров & Ко>", "", "0", "0", "0"}}));
        // The exact values the page sorts by.
        QCOMPARE(values[1], QStringList({"", "", "2048.5", "12.5", "1"}));
        QCOMPARE(foot, QList<QStringList>({{"Итого", "", "1 236 616", "312,5", "4"}}));
    }

    void htmlSizesInTheChosenUnit_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("first");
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
        QCOMPARE(QFileInfo(old).size(), qint64(reportCsv(sample()).size()));
        QCOMPARE(QDir(m_dir.filePath("replace")).entryList(QDir::Files), QStringList({"old.csv"}));
    }
};

QTEST_GUILESS_MAIN(TestReportExport)
#include "tst_reportexport.moc"
