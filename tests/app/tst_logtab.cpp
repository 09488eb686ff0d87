#include "MainWindowFixture.h"
#include "app/LogPass.h"
#include "controls/LongWork.h"

// The log tab: the derived values, the post-processing pass, the views of
// the log, and the log changed by the proxy or another program.
class TestLogTab : public QObject, protected MainWindowFixture
{
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // The log tab shows records of types 4, 5 and 14 with their local date,
    // time of day and server address.
    void logShowsDerivedDateTimeAndServer()
    {
        const double day = 86400;
        const QString longHost = QStringLiteral("http://") + QString(40, QLatin1Char('h')) + "/x";
        const struct
        {
            LogRow row;
            QString date, time, site;
        } cases[] = {
            {{"a b c d e", 4, "10.0.0.1", 0, ""}, "01.01.1970", "04:00:00", "Map://d"},
            {{"a b c", 4, "10.0.0.1", day - 14400, ""}, "02.01.1970", "00:00:00", "Map://"},
            {{"  one two  three four", 14, "10.0.0.1", day - 14401, ""},
             "01.01.1970",
             "23:59:59",
             "Socks://three"},
            {{"x://y/z", 5, "10.0.0.1", 20000 * day - 14400, ""},
             QDate(1970, 1, 1).addDays(20000).toString("dd.MM.yyyy"),
             "00:00:00",
             "x://y"},
            {{"http://y", 5, "10.0.0.1", 0, ""}, "01.01.1970", "04:00:00", ""},
            {{longHost, 5, "10.0.0.1", 0, ""}, "01.01.1970", "04:00:00", longHost.left(40)},
            {{"skipped", 9, "10.0.0.1", 0, ""}, "", "", ""},
        };
        std::vector<LogRow> rows;
        for (const auto& c : cases)
            rows.push_back(c.row);
        writeLog(rows);
        writeSetting("LogDirectory", logDir());
        TForm1 form;
        form.PageControl1->setCurrentIndex(0);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.Query1->RecordCount(), int(std::size(cases)) - 1); // no type 9
        form.Query1->First();
        for (const auto& c : cases) {
            if (c.row.type == 9)
                continue;
            QCOMPARE(form.Query1->FieldByName("CalcDate")->Value().toDate().toString("dd.MM.yyyy"),
                     c.date);
            QCOMPARE(form.Query1->FieldByName("CalcTime")->Value().toTime().toString("HH:mm:ss"),
                     c.time);
            QCOMPARE(form.Query1->FieldByName("CalcSite")->AsString(), c.site);
            form.Query1->Next();
        }
        QVERIFY(m_reports->texts.isEmpty());
    }

    void postProcessingFillsUnprocessedRecords()
    {
        const double day = 86400;
        writeLog({{"a b c d e", 4, "10.0.0.1", 20000 * day, ""},
                  {"x://y/z", 5, "10.0.0.1", 20000 * day + 3600, "done"},
                  {"abc", 5, "10.0.0.2", 20001 * day - 14400 - 1, "   "},
                  {"  one two  three four", 14, "10.0.0.2", 20001 * day, ""},
                  {"ignored", 9, "10.0.0.2", 0, ""}});
        writeSetting("LogDirectory", logDir());
        TForm1 form;
        QVERIFY(form.Query1->Active());
        QCOMPARE(form.Query1->RecordCount(), 4);
        form.Query1->MoveBy(2);
        QVERIFY(form.Label4->isHidden());
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        QVERIFY(m_reports->texts.isEmpty());
        QVERIFY(!form.Label4->isHidden());
        QCOMPARE(form.Query1->RecNo(), 3); // back on the record it started from

        auto file = DbfFile::open(logDir() + "history.dbf", true);
        const int site = file->fieldIndex("SITE"), date = file->fieldIndex("DATE"),
                  time = file->fieldIndex("TIME");
        QCOMPARE(file->value(0, site).toString(), QStringLiteral("Map://d"));
        QCOMPARE(file->value(0, date).toDate(), QDate(1970, 1, 1).addDays(20000));
        QCOMPARE(file->value(0, time).toString(), QStringLiteral("4:00:00"));
        QCOMPARE(file->value(1, site).toString(), QStringLiteral("done")); // untouched
        QVERIFY(file->value(1, date).isNull());
        // An address that cannot be derived: date and time written, SITE stays empty.
        QCOMPARE(file->value(2, site).toString(), QString());
        QCOMPARE(file->value(2, date).toDate(), QDate(1970, 1, 1).addDays(20000));
        QCOMPARE(file->value(2, time).toString(), QStringLiteral("23:59:59"));
        QCOMPARE(file->value(3, site).toString(), QStringLiteral("Socks://three"));
        QVERIFY(file->value(4, date).isNull()); // type 9 is not in the log query
        // The last date written and how many records were.
        QCOMPARE(form.Label4->text(),
                 QDate(1970, 1, 1).addDays(20001).toString("dd.MM.yyyy") + " (записано: 3)");
    }

    // A record whose address cannot be derived is done once its DATE and
    // TIME hold the derived values: a second pass writes nothing and says
    // so, and the unprocessed-only view no longer shows it.
    void recordsWithoutAnAddressAreDoneAfterOnePass()
    {
        const double day = 86400;
        writeLog({{"www.example.com:443", 5, "10.0.0.1", 20000 * day, ""},
                  {"http://host-without-path", 5, "10.0.0.1", 20000 * day + 60, ""},
                  {"http://a.ru/1", 5, "10.0.0.2", 20000 * day + 120, "http://a.ru"}});
        writeSetting("LogDirectory", logDir());
        const QString path = logDir() + "history.dbf";
        TForm1 form;
        form.PageControl1->setCurrentIndex(0);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.CheckBox1->setChecked(true);
        QCOMPARE(form.Query1->RecordCount(), 2);
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        QVERIFY(m_reports->texts.isEmpty());
        QCOMPARE(form.Label4->text(),
                 QDate(1970, 1, 1).addDays(20000).toString("dd.MM.yyyy") + " (записано: 2)");
        QCOMPARE(form.Query1->RecordCount(), 0);
        {
            auto file = DbfFile::open(path, true);
            for (int r = 0; r < 2; ++r) {
                QCOMPARE(file->value(r, file->fieldIndex("SITE")).toString(), QString());
                QCOMPARE(file->value(r, file->fieldIndex("DATE")).toDate(),
                         QDate(1970, 1, 1).addDays(20000));
            }
        }

        // Over the whole log: nothing left to write, and the file is not touched.
        form.CheckBox1->setChecked(false);
        QCOMPARE(form.Query1->RecordCount(), 3);
        const QByteArray before = readAll(path);
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        QVERIFY(m_reports->texts.isEmpty());
        QCOMPARE(readAll(path), before);
        QCOMPARE(form.Label4->text(), QStringLiteral("нет необработанных записей"));
        // The longer text pushes the check box aside instead of running under it.
        QVERIFY(!form.Label4->isHidden());
        QVERIFY(form.Label4->geometry().right() < form.CheckBox1->geometry().left());
        QCOMPARE(form.Label4->width(), form.Label4->sizeHint().width());

        // The unprocessed-only view stays empty after a refresh too.
        form.CheckBox1->setChecked(true);
        form.Button2Click();
        QCOMPARE(form.Query1->RecordCount(), 0);
    }

    void passOverAnEmptyViewSaysThereIsNothingToDo()
    {
        writeLog({{"http://a.ru/1", 5, "10.0.0.2", 0, "http://a.ru"}});
        writeSetting("LogDirectory", logDir());
        TForm1 form;
        form.CheckBox1->setChecked(true);
        QCOMPARE(form.Query1->RecordCount(), 0);
        form.Button3Click();
        QVERIFY(!form.Label4->isHidden());
        QCOMPARE(form.Label4->text(), QStringLiteral("нет необработанных записей"));
    }

    // "Обновить" reads the raw table anew as well: a log replaced by a
    // shorter copy shows in both grids.
    // A pass stopped part way (Esc) has written the records it reached and
    // left every other record as it was; the next pass completes them, and
    // the log then equals, byte for byte, one whole pass's.
    void stoppedPassLeavesTheRestForTheNextPass()
    {
        const int n = 20000;
        writeNumberedLog(n);
        writeSetting("LogDirectory", logDir());
        const QString path = logDir() + "history.dbf";
        const QString wholeDir = m_dir->filePath("whole") + '/';
        QVERIFY(QDir().mkpath(wholeDir));
        QVERIFY(QFile::copy(path, wholeDir + "history.dbf"));
        QCOMPARE(LogPass::processLog(wholeDir).written, n);
        auto records = [](const QString& file) {
            auto dbf = DbfFile::open(file, true);
            std::vector<QByteArray> out;
            for (int i = 0; i < dbf->recordCount(); ++i)
                out.emplace_back(dbf->recordData(i), dbf->recordLength());
            return out;
        };
        const std::vector<QByteArray> untouched = records(path);

        TForm1 form;
        showActive(form);
        // Esc at the pass's first pause for the window's events.
        QTimer::singleShot(0, form.AdDBGrid1,
                           [&] { QTest::keyClick(form.AdDBGrid1, Qt::Key_Escape); });
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        QVERIFY(m_reports->texts.isEmpty());
        QVERIFY(!form.LongWork1->running());
        const std::vector<QByteArray> stopped = records(path);
        const std::vector<QByteArray> whole = records(wholeDir + "history.dbf");
        QCOMPARE(int(stopped.size()), n);
        int reached = 0;
        while (reached < n && stopped[size_t(reached)] == whole[size_t(reached)])
            ++reached;
        QVERIFY2(reached > 0 && reached < n, qPrintable(QString::number(reached)));
        for (int i = reached; i < n; ++i)
            QVERIFY2(stopped[size_t(i)] == untouched[size_t(i)], qPrintable(QString::number(i)));
        // The label and the status line say it was stopped, and how far it got.
        QVERIFY2(form.Label4->text().endsWith(QString("(прервано, записано: %1)").arg(reached)),
                 qPrintable(form.Label4->text()));
        QCOMPARE(form.StatusBar1->currentMessage(), QStringLiteral("Обработка журнала: прервано"));

        QTest::mouseClick(form.Button3, Qt::LeftButton);
        QVERIFY(m_reports->texts.isEmpty());
        form.Query1->Close();
        QFile done(path), expected(wholeDir + "history.dbf");
        QVERIFY(done.open(QIODevice::ReadOnly) && expected.open(QIODevice::ReadOnly));
        QVERIFY(done.readAll() == expected.readAll());
    }

    void refreshReadsTheRawTableAnew()
    {
        writeLog({{"a", 1, "10.0.0.1", 0, ""},
                  {"http://b.ru/1", 5, "10.0.0.1", 0, ""},
                  {"c", 1, "10.0.0.1", 0, ""},
                  {"http://d.ru/1", 5, "10.0.0.1", 0, ""}});
        writeSetting("LogDirectory", logDir());
        TForm1 form;
        form.CheckBox4->setChecked(true);
        QCOMPARE(form.Query3->RecordCount(), 4);
        QCOMPARE(form.Query1->RecordCount(), 2);

        // The shorter copy is written beside the log and renamed over it.
        const QString path = logDir() + "history.dbf";
        {
            auto copy = DbfFile::create(logDir() + "copy.dbf", historyLayout());
            copy->appendRecord({1.0, "PC", "user", "USER", "10.0.0.1", "WWW", 5, "http://e.ru/1",
                                0.0, 0.0, 0.0, 0.0, QVariant(), QVariant(), QVariant()});
        }
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(logDir() + "copy.dbf", path));
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        QCOMPARE(form.Query1->RecordCount(), 1);
        QCOMPARE(form.Query3->RecordCount(), 1);
        QCOMPARE(form.Query3->FieldByName("DESC")->AsString(), QStringLiteral("http://e.ru/1"));
    }

    void unprocessedOnlyView()
    {
        writeLog({{"x://y/z", 5, "10.0.0.1", 0, "done"}, {"x://y/z", 5, "10.0.0.1", 0, ""}});
        writeSetting("LogDirectory", logDir());
        TForm1 form;
        form.CheckBox1->setChecked(true);
        QCOMPARE(form.Query1->Filter(), QStringLiteral("Site=''"));
        QCOMPARE(form.Query1->RecordCount(), 1);
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        // The processed record no longer passes the filter: it leaves at once.
        QCOMPARE(form.Query1->RecordCount(), 0);
        form.Button2Click();
        QCOMPARE(form.Query1->RecordCount(), 0);
        form.CheckBox1->setChecked(false);
        QCOMPARE(form.Query1->RecordCount(), 2);
    }

    void rawTableCheckBoxOpensAndClosesTheRawQuery()
    {
        writeLog({{"a", 1, "10.0.0.1", 0, ""}, {"b", 5, "10.0.0.1", 0, ""}});
        writeSetting("LogDirectory", logDir());
        TForm1 form;
        for (int i = 0; i < 2; ++i) {
            form.CheckBox4->setChecked(true);
            QVERIFY(form.Query3->Active());
            QCOMPARE(form.Query3->RecordCount(), 2);
            form.CheckBox4->setChecked(false);
            QVERIFY(!form.Query3->Active());
        }
    }

    void cyrillicLetterOpensTheSearchInTheLogGrid()
    {
        writeLog({{"http://a.ru/x", 5, "10.0.0.1", 0.0, ""}});
        writeSetting("LogDirectory", logDir());
        TForm1 form;
        form.PageControl1->setCurrentIndex(0);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.AdDBGrid1->setFocus();
        QKeyEvent press(QEvent::KeyPress, 0x6e1, Qt::NoModifier, QStringLiteral("А"));
        QApplication::sendEvent(form.AdDBGrid1, &press);
        QVERIFY(form.AdDBGrid1->SearchShown());
        QVERIFY(form.AdDBGrid2->FIncEdit == nullptr); // the report grid is not concerned
    }

    // A window made without main() has working grid commands: "Настройка"
    // docks the setup toolbar above the grid, "Фильтр" opens the filter
    // dialog on the grid's dataset.
    void gridCommandsOpenTheirDialogs_data()
    {
        QTest::addColumn<int>("grid");
        QTest::addColumn<QString>("command");
        QTest::newRow("log grid, setup") << 1 << "Настройка";
        QTest::newRow("report grid, setup") << 2 << "Настройка";
        QTest::newRow("log grid, filter") << 1 << "Фильтр";
    }

    void gridCommandsOpenTheirDialogs()
    {
        QFETCH(int, grid);
        QFETCH(QString, command);
        writeLog({{"http://a.ru/x", 5, "10.0.0.1", 0.0, ""}});
        writeSetting("LogDirectory", logDir());
        TForm1 form;
        form.PageControl1->setCurrentIndex(grid == 1 ? 0 : 1);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        TAdDBGrid* g = grid == 1 ? form.AdDBGrid1 : form.AdDBGrid2;
        QAction* chosen = nullptr;
        for (QAction* a : g->Menu()->actions()) {
            if (a->text() == command)
                chosen = a;
        }
        QVERIFY(chosen);
        ScopedMenuPopup popup([&](QMenu*, const QPoint&) { return chosen; });
        const QPoint corner = g->CellRect(0, 0).center();
        if (command == QStringLiteral("Настройка")) {
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, corner);
            QVERIFY(g->FSetupForm);
            QVERIFY(g->FSetupBar);
            QTRY_VERIFY(g->FSetupBar->isVisible());
        } else {
            TDataSet* opened = nullptr;
            QTimer::singleShot(0, &form, [&] {
                if (auto* dialog = qobject_cast<TFormFltr*>(QApplication::activeModalWidget())) {
                    opened = dialog->FDataSet;
                    dialog->reject();
                }
            });
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, corner);
            QCOMPARE(opened, g->DataSet());
        }
        QVERIFY(m_reports->texts.isEmpty());
    }

    // The pass changes only SITE, DATE and TIME of the records it writes
    // (and the header's date of last change), also while the proxy appends
    // records to the file.
    void passChangesOnlyTheDerivedFieldsWhileTheProxyAppends()
    {
        const double day = 86400;
        writeLog({{"http://a.ru/1", 5, "10.0.0.1", 20000 * day, ""},
                  {"other", 9, "10.0.0.1", 20000 * day, ""},
                  {"x://y/z", 5, "10.0.0.2", 20000 * day, "done"},
                  {"http://b.ru/2", 5, "10.0.0.2", 20002 * day, ""},
                  {"Mapped to host", 4, "10.0.0.3", 20003 * day, ""}});
        writeSetting("LogDirectory", logDir());
        const QString path = logDir() + "history.dbf";
        QVERIFY(QFile::copy(path, m_dir->filePath("before.dbf")));
        TForm1 form;
        form.PageControl1->setCurrentIndex(0);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The proxy appends two records when the progress label first shows
        // a date, in the middle of the pass.
        struct ProxyAppends : QObject
        {
            QString path;
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Paint && ++paints == 1) {
                    auto proxy = DbfFile::open(path, false);
                    for (int i = 0; i < 2; ++i)
                        proxy->appendRecord({100.0 + i, "PC", "user", "USER", "10.0.0.9", "WWW", 5,
                                             "http://new.ru/", 0.0, 1.0, 2.0, 3.0, QVariant(),
                                             QVariant(), QVariant()});
                }
                return false;
            }
        } proxy;
        proxy.path = path;
        form.Label4->installEventFilter(&proxy);
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        form.Label4->removeEventFilter(&proxy);
        QVERIFY(proxy.paints > 0);
        QVERIFY(m_reports->texts.isEmpty());

        auto before = DbfFile::open(m_dir->filePath("before.dbf"), true);
        auto after = DbfFile::open(path, true);
        QCOMPARE(after->recordCount(), 7);
        QCOMPARE(after->headerLength(), before->headerLength());
        QFile a(path), b(m_dir->filePath("before.dbf"));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        const QByteArray oldBytes = b.readAll(), newBytes = a.readAll();
        // The header: the record count is the proxy's, the rest as before but
        // the date of last change.
        QCOMPARE(newBytes.mid(0, 1), oldBytes.mid(0, 1));
        QCOMPARE(newBytes.mid(8, before->headerLength() - 8),
                 oldBytes.mid(8, before->headerLength() - 8));
        // The written records differ only inside SITE, DATE and TIME.
        QList<QPair<int, int>> derived;
        for (const char* name : {"SITE", "DATE", "TIME"}) {
            const int f = before->fieldIndex(name);
            derived.append({before->fieldOffset(f), before->fieldWidth(f)});
        }
        const QList<int> written{0, 3, 4};
        for (int r = 0; r < before->recordCount(); ++r) {
            const QByteArray o(before->recordData(r), before->recordLength());
            QByteArray n(after->recordData(r), after->recordLength());
            if (written.contains(r)) {
                QVERIFY2(o != n, qPrintable(QString("record %1 not written").arg(r)));
                for (const auto& [offset, width] : derived)
                    n.replace(offset, width, o.mid(offset, width));
            }
            QVERIFY2(o == n,
                     qPrintable(QString("record %1 changed outside its derived fields").arg(r)));
        }
        // The proxy's records stay as the proxy wrote them, unprocessed.
        const int site = after->fieldIndex("SITE"), id = after->fieldIndex("ID");
        for (int r = 5; r < 7; ++r) {
            QCOMPARE(after->value(r, id).toInt(), 100 + r - 5);
            QCOMPARE(after->value(r, site).toString(), QString());
            QVERIFY(after->value(r, after->fieldIndex("DATE")).isNull());
        }
        QCOMPARE(after->value(3, site).toString(), QStringLiteral("http://b.ru"));
        // The file ends where its last record does (plus the end mark).
        QVERIFY(newBytes.size() - (after->headerLength() + 7 * after->recordLength()) <= 1);
    }

    // Another program cuts the open log to half: Ctrl+End in the log grid
    // shows the last record left, the program says so once, and "Обновить"
    // reads the file as it is now.
    void logCutToHalfUnderTheOpenWindow()
    {
        writeNumberedLog(600);
        writeSetting("LogDirectory", logDir());
        const QString path = logDir() + "history.dbf";
        TForm1 form;
        form.PageControl1->setCurrentIndex(0);
        showActive(form);
        QCOMPARE(form.Query1->RecordCount(), 600);
        {
            auto probe = DbfFile::open(path, true);
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.resize(probe->headerLength() + 300 * qint64(probe->recordLength()) + 5));
        }
        form.AdDBGrid1->setFocus();
        QTest::keyClick(form.AdDBGrid1, Qt::Key_End, Qt::ControlModifier);
        // The message comes through the event loop: a busy machine may need a while.
        QTRY_COMPARE(m_reports->texts.size(), 1);
        QCOMPARE(form.Query1->RecordCount(), 300);
        QCOMPARE(form.Query1->FieldByName("ID")->Value().toInt(), 300);
        QVERIFY2(m_reports->texts[0].contains("изменил размер"), qPrintable(m_reports->texts[0]));
        form.AdDBGrid1->grab(); // paints the rows left without another message
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        QTest::qWait(50);
        QCOMPARE(form.Query1->RecordCount(), 300);
        QCOMPARE(m_reports->texts.size(), 1);
        // The proxy goes on writing: "Обновить" shows its new records.
        {
            auto proxy = DbfFile::open(path, false);
            proxy->refresh();
            proxy->appendRecord({1000.0, "PC", "user", "USER", "10.0.0.1", "WWW", 5,
                                 "http://new.ru/", 0.0, 1.0, 2.0, 3.0, QVariant(), QVariant(),
                                 QVariant()});
        }
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        QCOMPARE(form.Query1->RecordCount(), 301);
    }

    // The log is cut while the pass writes it: the pass ends at the new end,
    // writes nothing past it and the file keeps the length it was cut to.
    void passStopsWhereTheCutLogEnds()
    {
        writeNumberedLog(400);
        writeSetting("LogDirectory", logDir());
        const QString path = logDir() + "history.dbf";
        qint64 cut = 0;
        {
            auto probe = DbfFile::open(path, true);
            cut = probe->headerLength() + 150 * qint64(probe->recordLength());
        }
        TForm1 form;
        form.PageControl1->setCurrentIndex(0);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        struct Cutter : QObject
        {
            QString path;
            qint64 size = 0;
            bool done = false;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Paint && !done) {
                    done = true;
                    QFile f(path);
                    if (f.open(QIODevice::ReadWrite))
                        f.resize(size);
                }
                return false;
            }
        } cutter;
        cutter.path = path;
        cutter.size = cut;
        form.Label4->installEventFilter(&cutter);
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        form.Label4->removeEventFilter(&cutter);
        QTest::qWait(50);
        QVERIFY(cutter.done);
        QCOMPARE(QFileInfo(path).size(), cut);
        QCOMPARE(form.Query1->RecordCount(), 150);
        QCOMPARE(m_reports->texts.size(), 1);
        QVERIFY2(m_reports->texts[0].contains("изменил размер"), qPrintable(m_reports->texts[0]));
        auto after = DbfFile::open(path, true);
        QCOMPARE(after->recordCount(), 150);
        const int site = after->fieldIndex("SITE");
        for (int r = 0; r < 150; ++r)
            QCOMPARE(after->value(r, site).toString(), QString("http://h%1.ru").arg(r));
    }

    // A log that cannot be opened for writing (a read-only share) is shown
    // and reported on; the pass says the log is read-only and writes nothing.
    void readOnlyLogIsShownAndThePassRefuses()
    {
        const double day = 86400;
        writeLog({{"http://a.ru/1", 5, "10.0.0.1", 20000 * day, "a.ru"},
                  {"http://b.ru/2", 5, "10.0.0.2", 20000 * day, ""}});
        {
            auto t = DbfFile::open(logDir() + "history.dbf", false);
            t->writeRecord(0, {{t->fieldIndex("DATE"), QDate(1970, 1, 1).addDays(20000)}});
        }
        {
            ensureStaffTables(m_dir->path());
            auto users = openTableFile("users.db", false);
            users->appendRecord({QVariant(), QStringLiteral("Иванов Иван")});
            auto ip = openTableFile("ip.db", false);
            ip->appendRecord({QVariant(), "10.0.0.1", 1});
        }
        writeSetting("LogDirectory", logDir());
        const QString path = logDir() + "history.dbf";
        QFile before(path);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        before.close();
        struct ReadOnlyLog : FileOpening
        {
            QString refusal(const QString& file, QIODevice::OpenMode mode) const override
            {
                return file.endsWith("history.dbf") && (mode & QIODevice::WriteOnly)
                           ? QStringLiteral("Файловая система доступна только для чтения")
                           : QString();
            }
        } readOnly;
        TestEnvironment env;
        env.setPart<FileOpening>(&readOnly);

        TForm1 form;
        QVERIFY(m_reports->texts.isEmpty());
        QVERIFY(form.Query1->Active());
        QCOMPARE(form.Query1->RecordCount(), 2);
        form.DateTimePicker1->SetDate(QDate(1970, 1, 1).addDays(20000));
        form.DateTimePicker2->SetDate(QDate(1970, 1, 1).addDays(20000));
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QVERIFY(form.Query2->Active());
        QCOMPARE(form.Query2->RecordCount(), 1);
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        QCOMPARE(m_reports->texts.size(), 1);
        QVERIFY2(m_reports->texts[0].contains("только для чтения"),
                 qPrintable(m_reports->texts[0]));
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), bytes);
    }

    // The proxy appends records the way it does (the record in two writes,
    // then the header's count) while the log grid reads, the report runs and
    // the pass writes. No appended byte is changed by us, no record is shown
    // before it is whole, and "Обновить" then shows every new record.
    void proxyAppendsWhileTheWindowWorks()
    {
        const int initial = 200, appended = 60;
        writeNumberedLog(initial);
        writeSetting("LogDirectory", logDir());
        const QString path = logDir() + "history.dbf";
        // The records the proxy will write: processed already, so that the
        // pass has no reason to touch them.
        QByteArray records;
        int header = 0, length = 0;
        {
            auto scratch = DbfFile::create(m_dir->filePath("proxy.dbf"), historyLayout());
            for (int i = 0; i < appended; ++i)
                scratch->appendRecord({double(initial + 1 + i), "PC", "user", "USER", "10.0.0.1",
                                       "WWW", 5, QString("http://p%1.ru/x").arg(initial + 1 + i),
                                       20000 * 86400.0, 1.0, 2.0, 3.0,
                                       QDate(1970, 1, 1).addDays(20000), "4:00:00", "proxy.ru"});
            for (int i = 0; i < appended; ++i)
                records.append(scratch->recordData(i), scratch->recordLength());
            header = scratch->headerLength();
            length = scratch->recordLength();
        }
        TForm1 form;
        form.PageControl1->setCurrentIndex(0);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QDate day = QDate(1970, 1, 1).addDays(20000);
        form.DateTimePicker1->SetDate(day);
        form.DateTimePicker2->SetDate(day);

        std::atomic<bool> done{false};
        std::thread proxy([&] {
            QFile f(path);
            if (!f.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
                return;
            for (int i = 0; i < appended; ++i) {
                const qint64 at = header + qint64(initial + i) * length;
                const QByteArray rec = records.mid(i * length, length);
                f.seek(at);
                f.write(rec.left(length / 2));
                QThread::usleep(300);
                f.seek(at + length / 2);
                f.write(rec.mid(length / 2) + char(0x1A));
                QThread::usleep(300);
                const quint32 count = quint32(initial + i + 1);
                char le[4] = {char(count), char(count >> 8), char(count >> 16), char(count >> 24)};
                f.seek(4);
                f.write(le, 4);
                QThread::usleep(200);
            }
            done = true;
        });
        int rounds = 0;
        while (!done.load() || rounds < 3) {
            ++rounds;
            QTest::mouseClick(form.Button2, Qt::LeftButton);
            TField* id = form.Query1->FieldByName("ID");
            TField* desc = form.Query1->FieldByName("DESC");
            TField* site = form.Query1->FieldByName("SITE");
            for (int pos = 0; pos < form.Query1->ViewCount(); ++pos) {
                const int n = form.Query1->ViewValue(pos, id).toInt();
                if (n <= initial)
                    continue;
                QCOMPARE(form.Query1->ViewValue(pos, desc).toString(),
                         QString("http://p%1.ru/x").arg(n));
                QCOMPARE(form.Query1->ViewValue(pos, site).toString(), QStringLiteral("proxy.ru"));
            }
            form.AdDBGrid1->grab();
            QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
            QTest::mouseClick(form.Button3, Qt::LeftButton);
        }
        proxy.join();
        QVERIFY(m_reports->texts.isEmpty());
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        QCOMPARE(form.Query1->RecordCount(), initial + appended);

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QCOMPARE(bytes.mid(header + initial * length, appended * length), records);
        auto log = DbfFile::open(path, true);
        QCOMPARE(log->recordCount(), initial + appended);
        for (int r = 0; r < initial; ++r)
            QCOMPARE(log->value(r, log->fieldIndex("SITE")).toString(),
                     QString("http://h%1.ru").arg(r));
    }
};

QTEST_MAIN(TestLogTab)
#include "tst_logtab.moc"
