#pragma once

#include "../controls/KeyInput.h"
#include "../controls/ReportedErrors.h"
#include "DialogReceivers.h"
#include "SampleLog.h"
#include "app/MainWindow.h"
#include "app/ReportTab.h"
#include "app/StaffTab.h"
#include "app/WindowSettings.h"
#include "charts/TrafficCharts.h"
#include "controls/DBCtrlGrid.h"
#include "controls/DBEdit.h"
#include "controls/DBGrid.h"
#include "controls/DBLookupComboBox.h"
#include "controls/DBNavigator.h"
#include "controls/DateTimePicker.h"
#include "controls/ErrorReport.h"
#include "controls/SpinEdit.h"
#include "data/DatabaseError.h"
#include "data/FileAccess.h"
#include "data/FileReplacement.h"
#include "data/Table.h"
#include "data/dbase/DbfFile.h"
#include "data/paradox/StaffTables.h"
#include "data/sql/Query.h"
#include "filterdialog/FilterDialog.h"
#include "grid/AdDBGrid.h"
#include "grid/GridCommandReceivers.h"
#include "grid/LocatorEdit.h"
#include "gridsetup/GridSetupForm.h"
#include "report/ReportFormat.h"
#include "settings/SettingsFile.h"
#include "support/FormatSettings.h"
#include "support/TestEnvironment.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHorizontalStackedBarSeries>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QXmlStreamReader>
#include <QtTest>
#include <atomic>
#include <map>
#include <random>
#include <thread>

// Counts the paint events a widget gets.
class PaintCounter : public QObject
{
public:
    PaintCounter(QWidget* widget, int& count) : m_count(count) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_count;
        return false;
    }

private:
    int& m_count;
};

// The main window over a small log, staff list and IP map in a folder of
// its own, with its settings in a folder of their own.
class MainWindowFixture
{
protected:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ReportedErrors> m_reports;

    QString m_logName = QStringLiteral("log"); // the log folder's name in the test folder
    QString logDir() const { return m_dir->filePath(m_logName) + "/"; }
    QString iniPath() const
    {
        return m_dir->filePath("config/") + SettingsFile::programBaseName() + ".ini";
    }

    // A record of the proxy's log; an empty SITE is unprocessed.
    struct LogRow
    {
        QString desc;
        int type = 5;
        QString ip;
        double start = 0;
        QString site;
        double duration = 10;
        double bytesIn = 1000;
        double bytesOut = 100;
        QString user = QStringLiteral("user"); // USERNAME, the login
    };

    void writeLog(const std::vector<LogRow>& rows)
    {
        QDir().mkpath(logDir());
        auto t = DbfFile::create(logDir() + "history.dbf", historyLayout());
        int id = 0;
        for (const LogRow& r : rows)
            t->appendRecord({double(++id), "PC", r.user, "USER", r.ip, "WWW", r.type, r.desc,
                             r.start, r.duration, r.bytesIn, r.bytesOut, QVariant(), QVariant(),
                             r.site.isEmpty() ? QVariant() : QVariant(r.site)});
    }

    void writeSetting(const QString& name, const QString& value)
    {
        SettingsFile(true, SettingsFile::defaultName(true)).writeString("TForm1", name, value);
    }

    // Types text where the keyboard focus is, as a user would: the first
    // character may open an editor that takes the rest.
    static void typeAtFocus(const QString& text)
    {
        for (const QChar c : text)
            typeText(QApplication::focusWidget(), QString(c));
    }

    static void showActive(QWidget& w)
    {
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
    }

    // The records of a table file as "field|field|..." lines.
    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static QStringList fileRows(const QString& path)
    {
        auto t = openTableFile(path, true);
        QStringList out;
        for (int r = 0; r < t->recordCount(); ++r) {
            if (t->isDeleted(r))
                continue;
            QStringList values;
            for (size_t f = 0; f < t->fields().size(); ++f)
                values << t->value(r, int(f)).toString();
            out << values.join('|');
        }
        return out;
    }

    // users.db with the given members (code, name), ip.db with the given
    // entries (IP, owner's code) and login.db with the given logins (login,
    // owner's code), in this order.
    void writeStaff(const std::vector<std::pair<int, QString>>& members,
                    const std::vector<std::pair<QString, int>>& entries = {},
                    const std::vector<std::pair<QString, int>>& logins = {})
    {
        ensureStaffTables(m_dir->path());
        auto users = openTableFile("users.db", false);
        for (const auto& [code, name] : members)
            users->appendRecord({code, name});
        auto ip = openTableFile("ip.db", false);
        for (const auto& [address, owner] : entries)
            ip->appendRecord({QVariant(), address, owner});
        auto loginMap = openTableFile("login.db", false);
        for (const auto& [login, owner] : logins)
            loginMap->appendRecord({QVariant(), login, owner});
    }

    // The main window on its staff tab, active, over an empty log.
    std::unique_ptr<TForm1> openStaffTab()
    {
        writeLog({});
        writeSetting("LogDirectory", logDir());
        auto form = std::make_unique<TForm1>();
        form->PageControl1->setCurrentWidget(form->TabSheet3);
        showActive(*form);
        return form;
    }

    // The staff grid's in-place editor sits on the row of the current record.
    static bool editorOnCurrentRow(TForm1& form)
    {
        const TDBGrid* grid = form.DBGrid1;
        const auto* editor = grid->findChild<QLineEdit*>("InplaceEditor");
        const int row = form.Table2->CurrentPosition() - grid->TopRow() + grid->TitleOffset();
        return editor && editor->isVisible() &&
               editor->geometry() == grid->CellRect(grid->Col(), row);
    }

    // The report of a period computed from the files in a plain loop: the
    // log joined with the IP map (or, for a login the login map has, with
    // the login map) and the staff list, records of the period grouped by
    // server and person, as sorted "SITE|NAME|in|out|all|time|times".
    QStringList expectedReport(const QDate& d1, const QDate& d2)
    {
        struct Sums
        {
            double in = 0, out = 0, time = 0;
            int times = 0;
        };
        std::map<std::pair<QString, QString>, Sums> expected;
        auto log = DbfFile::open(logDir() + "history.dbf", true);
        auto ipMap = openTableFile(m_dir->filePath("ip.db"), true);
        std::unique_ptr<TableFile> loginMap;
        if (QFileInfo::exists(m_dir->filePath("login.db")))
            loginMap = openTableFile(m_dir->filePath("login.db"), true);
        auto users = openTableFile(m_dir->filePath("users.db"), true);
        auto f = [&](const char* name) { return log->fieldIndex(name); };
        const auto hasKey = [](const TableFile* map, const QString& key) {
            for (int m = 0; map && m < map->recordCount(); ++m) {
                if (map->value(m, 1).toString() == key)
                    return true;
            }
            return false;
        };
        for (int r = 0; r < log->recordCount(); ++r) {
            const QDate date = log->value(r, f("DATE")).toDate();
            if (!date.isValid() || date < d1 || date > d2)
                continue;
            const QString login = log->value(r, f("USERNAME")).toString();
            const bool byLogin = !login.isEmpty() && hasKey(loginMap.get(), login);
            const TableFile* map = byLogin ? loginMap.get() : ipMap.get();
            const QString key = byLogin ? login : log->value(r, f("IP_NUMBER")).toString();
            for (int m = 0; m < map->recordCount(); ++m) {
                if (map->value(m, 1).toString() != key || map->value(m, 2).isNull())
                    continue;
                for (int u = 0; u < users->recordCount(); ++u) {
                    if (users->value(u, 0).toInt() != map->value(m, 2).toInt())
                        continue;
                    Sums& s = expected[{log->value(r, f("SITE")).toString(),
                                        users->value(u, 1).toString()}];
                    s.in += log->value(r, f("BYTESIN")).toDouble();
                    s.out += log->value(r, f("BYTESOUT")).toDouble();
                    s.time += log->value(r, f("DURATION")).toDouble();
                    ++s.times;
                }
            }
        }
        QStringList want;
        for (const auto& [key, s] : expected)
            want << QStringList{key.first,
                                key.second,
                                QString::number(s.in),
                                QString::number(s.out),
                                QString::number(s.in + s.out),
                                QString::number(s.time),
                                QString::number(s.times)}
                        .join('|');
        want.sort();
        return want;
    }

    // The rows of the open report in the same form, sorted.
    static QStringList reportRows(TForm1& form)
    {
        QStringList got;
        if (!form.Query2->Active())
            return got;
        for (form.Query2->First(); !form.Query2->Eof(); form.Query2->Next()) {
            auto v = [&](const char* name) { return form.Query2->FieldByName(name)->AsFloat(); };
            got << QStringList{form.Query2->FieldByName("SITE")->AsString(),
                               form.Query2->FieldByName("NAME")->AsString(),
                               QString::number(v("BytesIN")),
                               QString::number(v("BytesOut")),
                               QString::number(v("BytesAll")),
                               QString::number(v("TimeAll")),
                               QString::number(v("Times"))}
                       .join('|');
        }
        got.sort();
        return got;
    }

    // Two people on three addresses, two sites, records at noon on the
    // given days, processed by the window (dates and servers written).
    void writeProcessedLog(const std::vector<QDate>& days)
    {
        std::vector<LogRow> rows;
        int n = 0;
        for (const QDate& day : days) {
            const double noon = (QDate(1970, 1, 1).daysTo(day) + 0.5) * 86400;
            for (int k = 0; k < 3; ++k) {
                LogRow r;
                r.desc = QStringLiteral("http://%1.ru/p%2").arg(k % 2 ? "a" : "b").arg(++n);
                r.ip = QStringLiteral("10.0.0.%1").arg(1 + k);
                r.start = noon + k * 60;
                r.duration = 10 + n;
                r.bytesIn = 1000 * n;
                r.bytesOut = 7 * n;
                rows.push_back(r);
            }
        }
        writeLog(rows);
        writeSetting("LogDirectory", logDir());
        writeStaff({{1, QStringLiteral("Иванов Иван")}, {2, QStringLiteral("Петров Пётр")}},
                   {{"10.0.0.1", 1}, {"10.0.0.2", 2}, {"10.0.0.3", 1}});
        TForm1 form;
        form.Button3Click();
        QVERIFY(m_reports->texts.isEmpty());
    }

    // Each test begins in a new folder of its own and ends back in the
    // temporary folder.
    void setUp()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        qputenv("XDG_CONFIG_HOME", m_dir->filePath("config").toUtf8());
        QDir::setCurrent(m_dir->path());
        // A test environment (Russian format settings, a fixed clock) that
        // keeps the error texts.
        m_reports = std::make_unique<ReportedErrors>();
        m_logName = QStringLiteral("log");
    }
    void tearDown()
    {
        m_reports.reset();
        QDir::setCurrent(QDir::tempPath());
        m_dir.reset();
    }
    // A log of n type-5 records, record i with ID i + 1; none processed.
    void writeNumberedLog(int n)
    {
        std::vector<LogRow> rows;
        for (int i = 0; i < n; ++i)
            rows.push_back({QString("http://h%1.ru/p").arg(i), 5, "10.0.0.1", 20000 * 86400.0, ""});
        writeLog(rows);
    }

    // The shown rows' sums of a numeric field of the report.
    static double shownSum(TForm1& form, const char* field)
    {
        double sum = 0;
        for (form.Query2->First(); !form.Query2->Eof(); form.Query2->Next())
            sum += form.Query2->FieldByName(field)->AsFloat();
        return sum;
    }

    // The grid's rows, after its filter and in its order, columns in its
    // order, as text cells: text fields as they are, numbers exact.
    static QList<QStringList> gridRows(TForm1& form)
    {
        QList<QStringList> rows;
        QStringList titles;
        std::vector<TColumn*> columns;
        for (int i = 0; i < form.AdDBGrid2->Columns()->Count(); ++i)
            if (form.AdDBGrid2->Columns()->Items(i)->Visible()) {
                columns.push_back(form.AdDBGrid2->Columns()->Items(i));
                titles << columns.back()->Title()->Caption();
            }
        rows << titles;
        for (form.Query2->First(); !form.Query2->Eof(); form.Query2->Next()) {
            QStringList cells;
            for (TColumn* c : columns) {
                const TField* f = c->Field();
                cells << (f->DataType() == ftString ? f->AsString()
                                                    : QString::number(f->AsFloat(), 'f', 0));
            }
            rows << cells;
        }
        return rows;
    }

    void writeSample()
    {
        SampleLogOptions options;
        options.records = 3000;
        writeSampleLog(logDir(), m_dir->path(), options);
        QVERIFY(writeSampleSettings(m_dir->path(), iniPath()));
    }

    // The report of the sample, its grid re-sorted, a column moved, another
    // hidden and a title changed.
    void prepareShapedReport(TForm1& form)
    {
        showActive(form);
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        form.AdDBGrid2->Columns()->Move(1, 0);                  // NAME first
        form.AdDBGrid2->Columns()->Items(3)->SetVisible(false); // BYTESOUT
        form.AdDBGrid2->Columns()->Items(2)->Title()->SetCaption("Получено");
        form.AdDBGrid2->SortByField(form.Query2->FieldByName("NAME"));
        QVERIFY2(form.Query2->SQL().join(' ').endsWith("NAME"),
                 qPrintable(form.Query2->SQL().join(' ') + " / " + m_reports->texts.join(" / ")));
    }

    static int pdfPages(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        QRegularExpressionMatchIterator page =
            QRegularExpression("/Type\\s*/Page(?!s)").globalMatch(QString::fromLatin1(f.readAll()));
        int pages = 0;
        for (; page.hasNext(); page.next())
            ++pages;
        return pages;
    }

    // The chart's bars as "label in+out", top bar first, in the chart's unit.
    static QStringList chartBars(TForm1& form)
    {
        QStringList out;
        QChart* chart = form.Charts->currentChart();
        if (!chart)
            return out;
        auto* series = qobject_cast<QHorizontalStackedBarSeries*>(chart->series().value(0));
        auto* axis = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Vertical).value(0));
        if (!series || !axis)
            return out;
        for (int i = axis->count() - 1; i >= 0; --i)
            out << QStringLiteral("%1 %2+%3")
                       .arg(axis->at(i))
                       .arg(series->barSets()[0]->at(i))
                       .arg(series->barSets()[1]->at(i));
        return out;
    }

    // The same from the grid's rows in a plain loop: sums by the field, the
    // largest `count` in Kbytes (the sample's totals stay under 10 Mbytes).
    static QStringList gridBars(TForm1& form, const QString& field, int count)
    {
        std::map<QString, std::pair<double, double>> sums;
        for (form.Query2->First(); !form.Query2->Eof(); form.Query2->Next()) {
            auto& sum = sums[form.Query2->FieldByName(field)->AsString()];
            sum.first += form.Query2->FieldByName("BYTESIN")->AsFloat();
            sum.second += form.Query2->FieldByName("BYTESOUT")->AsFloat();
        }
        std::vector<std::pair<QString, std::pair<double, double>>> sorted(sums.begin(), sums.end());
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            return a.second.first + a.second.second > b.second.first + b.second.second;
        });
        QStringList out;
        for (int i = 0; i < count && i < int(sorted.size()); ++i) {
            const auto& [label, sum] = sorted[size_t(i)];
            if (sum.first + sum.second >= 10.0 * 1024 * 1024)
                return {"a total of 10 Mbytes or more"};
            out << QStringLiteral("%1 %2+%3")
                       .arg(label)
                       .arg(std::round(sum.first / 1024 * 10) / 10)
                       .arg(std::round(sum.second / 1024 * 10) / 10);
        }
        return out;
    }

    static QString layoutOf(const TDBGrid* grid)
    {
        QStringList parts;
        for (int i = 0; i < grid->Columns()->Count(); ++i) {
            const TColumn* c = grid->Columns()->Items(i);
            parts << QString("%1:%2:%3").arg(c->FieldName()).arg(c->Width()).arg(c->Visible());
        }
        return parts.join(',');
    }
};
