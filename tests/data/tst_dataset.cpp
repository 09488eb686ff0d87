#include "data/DataSet.h"
#include "data/DataSource.h"
#include "data/DatabaseError.h"
#include "data/FileReplacement.h"
#include "data/Table.h"
#include "data/dbase/DbfFile.h"
#include "data/paradox/StaffTables.h"
#include "support/FormatSettings.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <map>

namespace {

// Records every notice a control would get.
class RecordingLink : public TDataLink
{
public:
    QStringList events;

protected:
    void ActiveChanged() override { events << QStringLiteral("active"); }
    void DataSetChanged() override { events << QStringLiteral("changed"); }
    void DataSetScrolled(int d) override { events << QStringLiteral("scrolled %1").arg(d); }
    void RecordChanged(TField* f) override
    {
        events << QStringLiteral("record %1").arg(f ? f->FieldName() : QStringLiteral("-"));
    }
    void EditingChanged() override { events << QStringLiteral("editing"); }
};

// A control holding an edit that is not in the record yet: it writes the
// text into its field when the dataset asks for pending edits.
class PendingEditLink : public TDataLink
{
public:
    QString pending;

protected:
    void UpdateData() override
    {
        if (!pending.isEmpty())
            DataSet()->FieldByName(QStringLiteral("NAME"))->SetAsString(pending);
        pending.clear();
    }
};

struct Row
{
    const char* name;
    int qty;
    double price;
    QDate day;
};

const Row kRows[] = {
    {"apple", 5, 1.25, QDate(2024, 1, 10)},
    {"Banana", 12, 0.5, QDate(2024, 1, 11)},
    {"cherry", 0, 7.0, QDate(2024, 2, 1)},
    {"apricot", 7, 2.75, QDate(2024, 2, 1)},
    {"  ", 3, 0.0, QDate()},
    {"Береза", 1, 100.0, QDate(2024, 3, 5)},
};

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

Q_DECLARE_METATYPE(FileReplacement::Step)

class TestDataSet : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString makeTable(const QString& name = QStringLiteral("goods.dbf"))
    {
        const QString path = m_dir.filePath(name);
        auto t = DbfFile::create(
            path,
            {{"NAME", 'C', 20, 0}, {"QTY", 'N', 6, 0}, {"PRICE", 'N', 10, 2}, {"DAY", 'D', 8, 0}});
        for (const Row& r : kRows)
            t->appendRecord({QString::fromUtf8(r.name), r.qty, r.price,
                             r.day.isValid() ? QVariant(r.day) : QVariant()});
        return path;
    }

    std::unique_ptr<TTable> openTable(const QString& name = QStringLiteral("goods.dbf"))
    {
        makeTable(name);
        auto t = std::make_unique<TTable>();
        t->setObjectName(QStringLiteral("Goods"));
        t->SetDatabaseName(m_dir.path());
        t->SetTableName(name);
        t->Open();
        return t;
    }

    // The goods table filtered to QTY>4 (apple, Banana, apricot), with a
    // control watching it.
    struct WatchedGoods
    {
        std::unique_ptr<TTable> table;
        TDataSource source;
        RecordingLink link;
    };
    void watchFiltered(WatchedGoods& watched)
    {
        watched.table = openTable();
        watched.source.SetDataSet(watched.table.get());
        watched.link.SetDataSource(&watched.source);
        watched.table->SetFiltered(true);
        watched.table->SetFilter("QTY>4");
    }

    static QStringList names(TDataSet& ds)
    {
        QStringList out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out << ds.FieldByName(QStringLiteral("NAME"))->AsString();
        return out;
    }

private:
    // Russian format settings and a fixed clock while the test object lives.
    TestEnvironment m_env;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void closedDatasetRefusesOperations()
    {
        TTable t;
        t.setObjectName(QStringLiteral("Table2"));
        const QString closed =
            QStringLiteral("Не могу выполнить эту операцию для закрытого набора данных (dataset)");
        for (auto op : std::vector<std::function<void()>>{[&] { t.First(); }, [&] { t.Next(); },
                                                          [&] { t.Edit(); }, [&] { t.Refresh(); },
                                                          [&] { t.RecordCount(); }}) {
            try {
                op();
                QFAIL("no error on a closed dataset");
            } catch (const EDatabaseError& e) {
                QCOMPARE(e.message(), closed);
            }
        }
    }

    // OnGetText changes the shown text only: the value, AsString, the filter
    // and Locate read the value as stored.
    void onGetTextChangesOnlyTheShownText()
    {
        auto t = openTable();
        TField* price = t->FieldByName("PRICE");
        price->OnGetText = [](const QVariant& v) {
            return QStringLiteral("~%1").arg(v.toDouble());
        };
        t->First();
        QCOMPARE(price->DisplayText(), QStringLiteral("~1.25"));
        QCOMPARE(price->AsString(), QStringLiteral("1,25"));
        QCOMPARE(price->AsFloat(), 1.25);
        t->SetFiltered(true);
        t->SetFilter("PRICE>2");
        QCOMPARE(t->RecordCount(), 3);
        QVERIFY(t->Locate("PRICE", 7.0, {}));
        QCOMPARE(price->DisplayText(), QStringLiteral("~7"));
        // A null value shows empty, not through the hook.
        t->SetFilter(QString());
        QVERIFY(t->Locate("QTY", 3, {}));
        QVERIFY(!t->FieldByName("DAY")->Value().isValid());
        t->FieldByName("DAY")->OnGetText = [](const QVariant&) { return QStringLiteral("x"); };
        QCOMPARE(t->FieldByName("DAY")->DisplayText(), QString());
    }

    void fieldsAndTypes()
    {
        auto t = openTable();
        QCOMPARE(t->FieldNames(), QStringList({"NAME", "QTY", "PRICE", "DAY"}));
        QCOMPARE(t->FieldByName("qty")->DataType(), ftInteger);
        QCOMPARE(t->FieldByName("Price")->DataType(), ftFloat);
        QCOMPARE(t->FieldByName("NAME")->Size(), 20);
        try {
            t->FieldByName("Nope");
            QFAIL("no error for a missing field");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.message(), QStringLiteral("Goods: Поле 'Nope' не найдено"));
        }
        QCOMPARE(t->RecordCount(), 6);
        t->First();
        QCOMPARE(t->FieldByName("PRICE")->AsString(), QStringLiteral("1,25"));
        QCOMPARE(t->FieldByName("DAY")->DisplayText(), QStringLiteral("10.01.2024"));
        QCOMPARE(t->FieldByName("DAY")->AsDateTime(), QDateTime(QDate(2024, 1, 10), QTime(0, 0)));
    }

    void cursorFlags()
    {
        auto t = openTable();
        QVERIFY(t->Bof());
        QVERIFY(!t->Eof());
        t->Prior();
        QVERIFY(t->Bof());
        QCOMPARE(t->RecNo(), 1);
        t->Last();
        QVERIFY(t->Eof());
        QCOMPARE(t->RecNo(), 6);
        t->Next();
        QVERIFY(t->Eof());
        QCOMPARE(t->RecNo(), 6);
        QCOMPARE(t->MoveBy(-2), -2);
        QVERIFY(!t->Eof() && !t->Bof());
        QCOMPARE(t->MoveBy(-10), -3);
        QVERIFY(t->Bof());
        QCOMPARE(names(*t).size(), 6);
    }

    void filters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("blank name") << "NAME=''" << QStringList{""};
        QTest::newRow("number") << "QTY>4" << QStringList{"apple", "Banana", "apricot"};
        QTest::newRow("and") << "QTY>4 and PRICE<2" << QStringList{"apple", "Banana"};
        QTest::newRow("or with blanks")
            << " NAME = 'apple'  or  NAME <> 'x' "
            << QStringList{"apple", "Banana", "cherry", "apricot", "", "Береза"};
        QTest::newRow("date") << "DAY='01.02.2024'" << QStringList{"cherry", "apricot"};
        QTest::newRow("case-sensitive") << "NAME='APPLE'" << QStringList{};
        QTest::newRow("prefix") << "NAME='ap*'" << QStringList{"apple", "apricot"};
        QTest::newRow("cyrillic") << "NAME='Береза'" << QStringList{"Береза"};
    }
    void filters()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        auto t = openTable();
        t->SetFiltered(true);
        t->SetFilter(filter);
        QCOMPARE(names(*t), expected);
        QCOMPARE(t->RecordCount(), int(expected.size()));
        t->SetFiltered(false);
        QCOMPARE(t->RecordCount(), 6);
    }

    void refusedFilterKeepsThePrevious_data()
    {
        QTest::addColumn<QString>("bad");
        QTest::newRow("leading and") << "and QTY>1";
        QTest::newRow("no value") << "NAME = ";
        QTest::newRow("apostrophe inside") << "NAME='it's'";
        QTest::newRow("unknown field") << "WEIGHT>1";
    }
    void refusedFilterKeepsThePrevious()
    {
        QFETCH(QString, bad);
        auto t = openTable();
        t->SetFiltered(true);
        t->SetFilter("QTY>4");
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->SetFilter(bad));
        QCOMPARE(t->Filter(), QStringLiteral("QTY>4"));
        QCOMPARE(t->RecordCount(), 3);
    }

    void filterSetWhileClosedAppliesAtOpen()
    {
        makeTable();
        TTable t;
        t.SetDatabaseName(m_dir.path());
        t.SetTableName("GOODS.DBF"); // found without regard to letter case
        t.SetFiltered(true);
        t.SetFilter("QTY=0");
        t.Open();
        QCOMPARE(names(t), QStringList{"cherry"});
    }

    // A dataset with declared data fields knows its fields while closed: a
    // filter that cannot apply to them is found when it is checked, with
    // the message the open dataset gives.
    void closedDatasetChecksAFilterAgainstItsDeclaredFields_data()
    {
        QTest::addColumn<QString>("bad");
        QTest::newRow("unknown field") << "WEIGHT>1";
        QTest::newRow("letters for a number") << "QTY>'abc'";
        QTest::newRow("not a date") << "DAY='31.02.2024'";
        QTest::newRow("leading and") << "and QTY>1";
    }
    void closedDatasetChecksAFilterAgainstItsDeclaredFields()
    {
        QFETCH(QString, bad);
        makeTable();
        auto declared = [this](TTable& t) {
            t.setObjectName(QStringLiteral("Goods"));
            t.SetDatabaseName(m_dir.path());
            t.SetTableName("goods.dbf");
            t.AddField("NAME", ftString, 20);
            t.AddField("QTY", ftInteger);
            t.AddField("DAY", ftDate);
            t.SetFiltered(true);
        };
        TTable open;
        declared(open);
        open.Open();
        QString openMessage;
        try {
            open.SetFilter(bad);
            QFAIL("the open dataset takes the filter");
        } catch (const EDatabaseError& e) {
            openMessage = e.message();
        }

        TTable closed;
        declared(closed);
        closed.CheckFilter("QTY>4 and DAY='01.02.2024'");
        try {
            closed.CheckFilter(bad);
            QFAIL("the closed dataset passes a filter it cannot apply");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.message(), openMessage);
        }
        // Without declared data fields the fields are not known until open.
        TTable unknown;
        unknown.SetDatabaseName(m_dir.path());
        unknown.SetTableName("goods.dbf");
        unknown.CheckFilter(bad);
    }

    // A record written so that it no longer passes the filter leaves the
    // view at once; the cursor stands on the record after it.
    void writtenRecordThatFailsTheFilterLeavesTheView()
    {
        WatchedGoods watched;
        watchFiltered(watched);
        auto& t = watched.table;
        RecordingLink& link = watched.link;
        QCOMPARE(names(*t), QStringList({"apple", "Banana", "apricot"}));
        t->First();
        t->Next();
        link.events.clear();
        t->Edit();
        t->FieldByName("QTY")->SetAsInteger(1);
        t->Post();
        QCOMPARE(t->RecordCount(), 2);
        QCOMPARE(t->FieldByName("NAME")->AsString(), QStringLiteral("apricot"));
        QVERIFY(link.events.contains("changed"));
        // A change that keeps it in the filter keeps it in place.
        t->First();
        t->Edit();
        t->FieldByName("QTY")->SetAsInteger(50);
        t->Post();
        QCOMPARE(t->RecordCount(), 2);
        QCOMPARE(t->FieldByName("NAME")->AsString(), QStringLiteral("apple"));
        // The last record leaving: the cursor goes to the one before.
        t->Last();
        t->Edit();
        t->FieldByName("QTY")->SetAsInteger(0);
        t->Post();
        QCOMPARE(names(*t), QStringList{"apple"});
    }

    // A pass over the view under DisableControls visits every record, also
    // those its own writes take out of the filter; they leave the view when
    // the controls are enabled again.
    void passUnderDisabledControlsVisitsEveryRecord()
    {
        WatchedGoods watched;
        watchFiltered(watched);
        auto& t = watched.table;
        RecordingLink& link = watched.link;
        t->DisableControls();
        QStringList visited;
        for (t->First(); !t->Eof(); t->Next()) {
            visited << t->FieldByName("NAME")->AsString();
            t->Edit();
            t->FieldByName("QTY")->SetAsInteger(visited.size() == 2 ? 40 : 0);
            t->Post();
        }
        QCOMPARE(visited, QStringList({"apple", "Banana", "apricot"}));
        QCOMPARE(t->RecordCount(), 3);
        link.events.clear();
        t->EnableControls();
        QVERIFY(link.events.contains("changed"));
        QCOMPARE(names(*t), QStringList{"Banana"});
        t->SetFiltered(false);
        QCOMPARE(t->RecordCount(), 6);
    }

    // Writing a record by its handle: the cursor stays, values are converted
    // as SetValue converts them, a record leaving the filter leaves the view
    // once the controls are back, a value that does not fit writes nothing,
    // and a record cut from the file is reported, not written.
    void writeRowWritesByHandleWithoutMovingTheCursor()
    {
        WatchedGoods watched;
        watchFiltered(watched);
        auto& t = watched.table;
        RecordingLink& link = watched.link;
        bool beforePostRan = false;
        t->BeforePost = [&](TDataSet*) { beforePostRan = true; };
        const std::vector<int> rows = t->ViewRows();
        QCOMPARE(rows, std::vector<int>({0, 1, 3}));
        t->Last();
        TField* name = t->FieldByName("NAME");
        TField* qty = t->FieldByName("QTY");
        TField* day = t->FieldByName("DAY");

        t->DisableControls();
        QVERIFY(t->WriteRow(rows[1], {{qty, QStringLiteral("2")}, {day, "15.04.2024"}}));
        QVERIFY(t->WriteRow(rows[0], {{name, QStringLiteral("айва")}}));
        QCOMPARE(t->RecordCount(), 3); // the view follows when the controls are back
        QCOMPARE(name->AsString(), QStringLiteral("apricot"));
        link.events.clear();
        t->EnableControls();
        QCOMPARE(name->AsString(), QStringLiteral("apricot"));
        QVERIFY(link.events.contains("changed"));
        QCOMPARE(names(*t), QStringList({"айва", "apricot"}));
        QVERIFY(!beforePostRan);
        QCOMPARE(t->State(), dsBrowse);

        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 t->WriteRow(rows[2], {{name, "pear"}, {qty, 10000000}}));
        auto file = DbfFile::open(m_dir.filePath("goods.dbf"), true);
        QCOMPARE(file->value(0, 0).toString(), QStringLiteral("айва"));
        QCOMPARE(file->value(1, 1).toInt(), 2);
        QCOMPARE(file->value(1, 3).toDate(), QDate(2024, 4, 15));
        QCOMPARE(file->value(3, 0).toString(), QStringLiteral("apricot"));
        QCOMPARE(file->value(3, 1).toInt(), 7);

        // No write in edit mode; none past the end of the file.
        t->First();
        t->Edit();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->WriteRow(rows[0], {{qty, 1}}));
        t->Cancel();
        QVERIFY(!t->WriteRow(1000, {{qty, 1}}));
    }

    void locate_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QVariant>("values");
        QTest::addColumn<int>("options");
        QTest::addColumn<QString>("found"); // empty: not found, cursor stays
        QTest::newRow("exact") << "NAME" << QVariant("cherry") << 0 << "cherry";
        QTest::newRow("case differs") << "NAME" << QVariant("CHERRY") << 0 << "";
        QTest::newRow("case-insensitive")
            << "NAME" << QVariant("CHERRY") << int(loCaseInsensitive) << "cherry";
        QTest::newRow("partial") << "NAME" << QVariant("apr") << int(loPartialKey) << "apricot";
        QTest::newRow("partial, first in order")
            << "NAME" << QVariant("a") << int(loPartialKey) << "apple";
        QTest::newRow("partial, any case")
            << "NAME" << QVariant("BA") << int(loPartialKey | loCaseInsensitive) << "Banana";
        QTest::newRow("number from text") << "QTY" << QVariant("7") << 0 << "apricot";
        QTest::newRow("float") << "PRICE" << QVariant(0.5) << 0 << "Banana";
        QTest::newRow("date from text") << "DAY" << QVariant("05.03.2024") << 0 << "Береза";
        QTest::newRow("two fields")
            << "DAY;QTY" << QVariant(QVariantList{QDate(2024, 2, 1), 7}) << 0 << "apricot";
        QTest::newRow("no match") << "QTY" << QVariant(99) << 0 << "";
    }
    void locate()
    {
        QFETCH(QString, fields);
        QFETCH(QVariant, values);
        QFETCH(int, options);
        QFETCH(QString, found);
        auto t = openTable();
        t->MoveBy(1); // start on Banana
        const bool ok = t->Locate(fields, values, options);
        QCOMPARE(ok, !found.isEmpty());
        QCOMPARE(t->FieldByName("NAME")->AsString(),
                 found.isEmpty() ? QStringLiteral("Banana") : found);
    }

    void locateWithUnconvertibleValueThrows()
    {
        auto t = openTable();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->Locate("QTY", QVariant("abc"), 0));
    }

    void bookmarks()
    {
        auto t = openTable();
        t->MoveBy(3);
        TBookmark b = t->GetBookmark();
        t->First();
        QVERIFY(t->BookmarkValid(b));
        t->GotoBookmark(b);
        QCOMPARE(t->FieldByName("NAME")->AsString(), QStringLiteral("apricot"));
        // A filter that hides the record makes the bookmark unknown.
        t->SetFiltered(true);
        t->SetFilter("QTY>10");
        QVERIFY(!t->BookmarkValid(b));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->GotoBookmark(b));
        t->SetFiltered(false);
        QVERIFY(t->BookmarkValid(b));
        // Closing forgets every bookmark.
        t->Close();
        t->Open();
        QVERIFY(!t->BookmarkValid(b));
        t->FreeBookmark(b);
        QVERIFY(b.isNull());
    }

    void editPostsThroughToTheFile()
    {
        auto t = openTable();
        t->MoveBy(2);
        t->Edit();
        QCOMPARE(t->State(), dsEdit);
        t->FieldByName("NAME")->SetAsString("черешня");
        t->FieldByName("QTY")->SetAsInteger(42);
        t->Post();
        QCOMPARE(t->State(), dsBrowse);
        auto file = DbfFile::open(m_dir.filePath("goods.dbf"), true);
        QCOMPARE(file->value(2, 0).toString(), QStringLiteral("черешня"));
        QCOMPARE(file->value(2, 1).toInt(), 42);
        QCOMPARE(file->value(1, 0).toString(), QStringLiteral("Banana"));
    }

    void cancelDiscardsAndInsertAppends()
    {
        auto t = openTable();
        t->Edit();
        t->FieldByName("NAME")->SetAsString("changed");
        t->Cancel();
        QCOMPARE(t->FieldByName("NAME")->AsString(), QStringLiteral("apple"));
        t->Append();
        QCOMPARE(t->State(), dsInsert);
        t->FieldByName("NAME")->SetAsString("fig");
        t->FieldByName("DAY")->SetAsString("29.06.1999");
        t->Post();
        QCOMPARE(t->RecordCount(), 7);
        QCOMPARE(t->FieldByName("NAME")->AsString(), QStringLiteral("fig"));
        QCOMPARE(t->FieldByName("DAY")->AsDateTime().date(), QDate(1999, 6, 29));
        t->Delete();
        QCOMPARE(t->RecordCount(), 6);
        t->Refresh();
        QCOMPARE(t->RecordCount(), 6);
    }

    // Leaving a new record posts it when a field was set and drops it when
    // nothing was, as a data grid drops a new row left untouched.
    void leavingANewRecord_data()
    {
        QTest::addColumn<QString>("leave");
        QTest::addColumn<bool>("changed");
        for (const char* leave : {"Next", "Prior", "First", "Last", "SetRecNo", "Locate", "Refresh",
                                  "Insert", "Append", "CheckBrowseMode"}) {
            QTest::addRow("%s, untouched", leave) << QString::fromLatin1(leave) << false;
            QTest::addRow("%s, changed", leave) << QString::fromLatin1(leave) << true;
        }
    }
    void leavingANewRecord()
    {
        QFETCH(QString, leave);
        QFETCH(bool, changed);
        auto t = openTable();
        t->MoveBy(2);
        t->Insert();
        QVERIFY(!t->Modified());
        if (changed)
            t->FieldByName("NAME")->SetAsString("fig");
        QCOMPARE(t->Modified(), changed);

        const std::map<QString, std::function<void()>> moves{
            {"Next", [&] { t->Next(); }},
            {"Prior", [&] { t->Prior(); }},
            {"First", [&] { t->First(); }},
            {"Last", [&] { t->Last(); }},
            {"SetRecNo", [&] { t->SetRecNo(1); }},
            {"Locate", [&] { t->Locate("NAME", "Banana", 0); }},
            {"Refresh", [&] { t->Refresh(); }},
            {"Insert", [&] { t->Insert(); }},
            {"Append", [&] { t->Append(); }},
            {"CheckBrowseMode", [&] { t->CheckBrowseMode(); }},
        };
        moves.at(leave)();
        const bool inserting = leave == "Insert" || leave == "Append";
        QCOMPARE(t->State(), inserting ? dsInsert : dsBrowse);
        QVERIFY(!t->Modified());
        QCOMPARE(t->RecordCount(), changed ? 7 : 6);
        const QStringList shown = names(*t);
        auto file = DbfFile::open(m_dir.filePath("goods.dbf"), true);
        QCOMPARE(file->recordCount(), changed ? 7 : 6);
        if (changed)
            QCOMPARE(file->value(6, 0).toString(), QStringLiteral("fig"));
        QCOMPARE(shown.contains("fig"), changed);
    }

    // An edit a control still holds is written before the record is left,
    // and so counts as a change.
    void pendingControlEditIsPostedOnLeaving()
    {
        auto t = openTable();
        TDataSource source;
        source.SetDataSet(t.get());
        PendingEditLink link;
        link.SetDataSource(&source);
        t->Append();
        link.pending = QStringLiteral("fig");
        t->First();
        QCOMPARE(t->State(), dsBrowse);
        QCOMPARE(t->RecordCount(), 7);
        t->Last();
        QCOMPARE(t->FieldByName("NAME")->AsString(), QStringLiteral("fig"));
    }

    // Program code that posts a new record on purpose stores it, blank or not.
    void explicitPostStoresAnUntouchedRecord()
    {
        auto t = openTable();
        t->Append();
        t->Post();
        QCOMPARE(t->State(), dsBrowse);
        QCOMPARE(t->RecordCount(), 7);
        auto file = DbfFile::open(m_dir.filePath("goods.dbf"), true);
        QCOMPARE(file->recordCount(), 7);
    }

    void settingValuesOutsideEditFails()
    {
        auto t = openTable();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->FieldByName("QTY")->SetAsInteger(1));
        t->Edit();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->FieldByName("QTY")->SetAsString("x1"));
        t->Cancel();
    }

    void failedPostLeavesTheRecordAndStaysInEdit()
    {
        auto t = openTable();
        t->Edit();
        t->FieldByName("NAME")->SetAsString("pear");
        t->FieldByName("QTY")->SetAsInteger(10000000); // more digits than the field holds
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->Post());
        QCOMPARE(t->State(), dsEdit);
        t->Cancel();
        auto file = DbfFile::open(m_dir.filePath("goods.dbf"), true);
        QCOMPARE(file->value(0, 0).toString(), QStringLiteral("apple"));
        QCOMPARE(file->value(0, 1).toInt(), 5);
    }

    void failedStaffTableWriteKeepsTheRecords_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<FileReplacement::Step>("step");
        const std::pair<const char*, FileReplacement::Step> steps[] = {
            {"create", FileReplacement::Step::Create},
            {"copy", FileReplacement::Step::Copy},
            {"write", FileReplacement::Step::Write},
            {"commit", FileReplacement::Step::Commit}};
        for (const char* operation : {"edit", "insert", "delete"}) {
            for (const auto& [name, step] : steps)
                QTest::newRow(QByteArray(operation).append(", ").append(name).constData())
                    << QString::fromLatin1(operation) << step;
        }
    }
    void failedStaffTableWriteKeepsTheRecords()
    {
        // A write of the staff table fails at a step of replacing the file:
        // the error comes out of the dataset, the file keeps every byte, and
        // the dataset, once its edit is cancelled, shows the records it had.
        QFETCH(QString, operation);
        QFETCH(FileReplacement::Step, step);
        QTemporaryDir dir;
        ensureStaffTables(dir.path());
        const QString path = dir.filePath(QStringLiteral("users.db"));
        const QStringList staff = {QStringLiteral("Иванов Иван"), QStringLiteral("Петров Пётр"),
                                   QStringLiteral("Сидоров Сидор")};
        {
            auto users = openTableFile(path, false);
            for (const QString& name : staff)
                users->appendRecord({QVariant(), name});
        }
        const QByteArray before = fileBytes(path);
        TTable t;
        t.setObjectName(QStringLiteral("Table2"));
        t.SetDatabaseName(dir.path());
        t.SetTableName(QStringLiteral("users.db"));
        t.SetIndexFieldNames(QStringLiteral("Code"));
        t.Open();
        t.MoveBy(1);

        const auto change = [&] {
            if (operation == QLatin1String("delete")) {
                t.Delete();
                return;
            }
            if (operation == QLatin1String("edit"))
                t.Edit();
            else
                t.Insert();
            t.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Кузнецов Олег"));
            t.Post();
        };
        const TDataSetState state = operation == QLatin1String("edit")     ? dsEdit
                                    : operation == QLatin1String("insert") ? dsInsert
                                                                           : dsBrowse;
        {
            ScopedFileFault fault([&](FileReplacement::Step s) {
                return s == step ? QStringLiteral("нет места на диске") : QString();
            });
            try {
                change();
                QFAIL("the failed write raised no error");
            } catch (const EDatabaseError& e) {
                QVERIFY2(e.message().startsWith(path), qPrintable(e.message()));
                QVERIFY2(e.message().contains(QStringLiteral("нет места на диске")),
                         qPrintable(e.message()));
            }
        }
        QVERIFY(fileBytes(path) == before);
        QCOMPARE(t.State(), state);
        t.Cancel();
        QCOMPARE(t.RecordCount(), 3);
        QCOMPARE(t.FieldByName(QStringLiteral("Name"))->AsString(), staff[1]);
        QCOMPARE(names(t), staff);
        t.Refresh();
        QCOMPARE(names(t), staff);

        // Without the fault the same change goes through.
        t.First();
        t.MoveBy(1);
        change();
        QVERIFY(fileBytes(path) != before);
        QVERIFY(names(t) != staff);
        QCOMPARE(t.RecordCount(), operation == QLatin1String("insert")   ? 4
                                  : operation == QLatin1String("delete") ? 2
                                                                         : 3);
    }

    void readOnlyTableRefusesEdits()
    {
        makeTable();
        TTable t;
        t.SetDatabaseName(m_dir.path());
        t.SetTableName("goods.dbf");
        t.SetReadOnly(true);
        t.Open();
        QVERIFY(!t.CanModify());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t.Edit());
    }

    void calculatedAndLookupFields()
    {
        makeTable();
        // A lookup table: names by quantity.
        auto lookupPath = m_dir.filePath("names.dbf");
        auto lf = DbfFile::create(lookupPath, {{"CODE", 'N', 4, 0}, {"LABEL", 'C', 10, 0}});
        lf->appendRecord({7, "seven"});
        lf->appendRecord({5, "five"});
        lf.reset();

        TTable names;
        names.SetDatabaseName(m_dir.path());
        names.SetTableName("names.dbf");
        names.Open();

        TTable t;
        t.SetDatabaseName(m_dir.path());
        t.SetTableName("goods.dbf");
        TField* total = t.AddField("TOTAL", ftFloat, 0, fkCalculated);
        TField* label = t.AddField("QtyName", ftString, 10, fkLookup);
        label->SetLookupDataSet(&names);
        label->SetKeyFields("QTY");
        label->SetLookupKeyFields("CODE");
        label->SetLookupResultField("LABEL");
        int calls = 0;
        t.OnCalcFields = [&](TDataSet* ds) {
            ++calls;
            QCOMPARE(ds->State(), dsCalcFields);
            ds->FieldByName("TOTAL")->SetAsFloat(ds->FieldByName("QTY")->AsFloat() *
                                                 ds->FieldByName("PRICE")->AsFloat());
        };
        t.Open();
        QCOMPARE(t.FieldNames(), QStringList({"NAME", "QTY", "PRICE", "DAY", "TOTAL", "QtyName"}));
        QCOMPARE(total->AsFloat(), 6.25);
        QCOMPARE(label->AsString(), QStringLiteral("five"));
        QCOMPARE(t.State(), dsBrowse);
        t.Next();
        QCOMPARE(total->AsFloat(), 6.0);
        QVERIFY(label->IsNull());
        // Reading by position computes the values of that record only.
        QCOMPARE(t.ViewValue(3, total).toDouble(), 7 * 2.75);
        QCOMPARE(t.ViewValue(3, label).toString(), QStringLiteral("seven"));
        QCOMPARE(t.FieldByName("NAME")->AsString(), QStringLiteral("Banana"));
        QVERIFY(calls > 0);
        // A calculated field is never written.
        t.Edit();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, total->SetAsFloat(1));
        t.Cancel();
    }

    // A calculated field with a function of its own is computed alone when
    // its record's calculated fields are not at hand, converted as SetValue
    // converts; the others still come from OnCalcFields.
    void calculatedFieldComputedAlone()
    {
        makeTable();
        TTable t;
        t.SetDatabaseName(m_dir.path());
        t.SetTableName("goods.dbf");
        TField* total = t.AddField("TOTAL", ftFloat, 0, fkCalculated);
        TField* due = t.AddField("DUE", ftDate, 0, fkCalculated);
        TField* tag = t.AddField("TAG", ftString, 20, fkCalculated);
        int calls = 0;
        t.OnCalcFields = [&](TDataSet* ds) {
            ++calls;
            ds->FieldByName("TOTAL")->SetAsFloat(ds->FieldByName("QTY")->AsFloat() *
                                                 ds->FieldByName("PRICE")->AsFloat());
            ds->FieldByName("DUE")->SetValue(
                ds->FieldByName("DAY")->AsDateTime().date().addDays(1));
            ds->FieldByName("TAG")->SetAsString(ds->FieldByName("NAME")->AsString().toUpper());
        };
        int alone = 0;
        total->setCalcFunction([&](const TDataSet* ds) {
            ++alone;
            return QVariant(ds->FieldByName("QTY")->AsFloat() *
                            ds->FieldByName("PRICE")->AsFloat());
        });
        // Text, as a handler might set it: read in the short date format.
        due->setCalcFunction([](const TDataSet* ds) {
            return QVariant(
                ds->FieldByName("DAY")->AsDateTime().date().addDays(1).toString("dd.MM.yyyy"));
        });
        t.Open();
        t.MoveBy(1); // on Banana
        calls = 0;
        QCOMPARE(t.ViewValue(3, total).toDouble(), 7 * 2.75);
        QCOMPARE(alone, 1);
        const QVariant day = t.ViewValue(3, due);
        QCOMPARE(day.metaType().id(), int(QMetaType::QDate));
        QCOMPARE(day.toDate(), QDate(2024, 2, 2));
        QCOMPARE(calls, 0);
        // A field without one needs the whole record.
        QCOMPARE(t.ViewValue(3, tag).toString(), QStringLiteral("APRICOT"));
        QCOMPARE(calls, 1);
        // The current record's values, once computed, are read as they are.
        QCOMPARE(tag->AsString(), QStringLiteral("BANANA"));
        alone = 0;
        QCOMPARE(total->AsFloat(), 6.0);
        QCOMPARE(alone, 0);
        // A function that fails leaves the field reads on the current record.
        due->setCalcFunction([](const TDataSet*) -> QVariant { throw EDatabaseError("failed"); });
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t.ViewValue(0, due));
        QCOMPARE(t.FieldByName("NAME")->AsString(), QStringLiteral("Banana"));
        t.Next(); // cherry, not computed yet
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, due->Value());
        t.Next();
        QCOMPARE(t.FieldByName("NAME")->AsString(), QStringLiteral("apricot"));
    }

    // A range on a calculated field reads its value once per record.
    void filterRangeComputesACalculatedFieldOncePerRecord()
    {
        makeTable();
        TTable t;
        t.SetDatabaseName(m_dir.path());
        t.SetTableName("goods.dbf");
        TField* total = t.AddField("TOTAL", ftFloat, 0, fkCalculated);
        t.OnCalcFields = [](TDataSet* ds) {
            ds->FieldByName("TOTAL")->SetAsFloat(ds->FieldByName("QTY")->AsFloat() *
                                                 ds->FieldByName("PRICE")->AsFloat());
        };
        int alone = 0;
        total->setCalcFunction([&](const TDataSet* ds) {
            ++alone;
            return QVariant(ds->FieldByName("QTY")->AsFloat() *
                            ds->FieldByName("PRICE")->AsFloat());
        });
        t.Open();
        alone = 0;
        t.SetFilter("TOTAL >= 5 and TOTAL <= 10");
        t.SetFiltered(true);
        // apple 6.25, Banana 6, the others 0, 19.25, 0 and 100.
        QCOMPARE(names(t), QStringList({"apple", "Banana"}));
        QCOMPARE(alone, 6);
    }

    // Locate over a range of positions finds the first match inside it.
    void locateWithinPositions_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("found"); // empty: not found, cursor stays
        // Names beginning with "a": apple (0), apricot (3).
        QTest::newRow("whole view") << 0 << 6 << "apple";
        QTest::newRow("after the first") << 1 << 6 << "apricot";
        QTest::newRow("the match is the last inside") << 1 << 4 << "apricot";
        QTest::newRow("the match is just outside") << 1 << 3 << "";
        QTest::newRow("after every match") << 4 << 6 << "";
        QTest::newRow("clamped to the view") << -5 << 100 << "apple";
        QTest::newRow("empty range") << 3 << 3 << "";
    }
    void locateWithinPositions()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, found);
        auto t = openTable();
        t->MoveBy(1); // start on Banana
        const bool ok = t->Locate("NAME", "A", loPartialKey | loCaseInsensitive, from, to);
        QCOMPARE(ok, !found.isEmpty());
        QCOMPARE(t->FieldByName("NAME")->AsString(),
                 found.isEmpty() ? QStringLiteral("Banana") : found);
    }

    void indexFieldNamesOrderTheView()
    {
        makeTable();
        TTable t;
        t.SetDatabaseName(m_dir.path());
        t.SetTableName("goods.dbf");
        t.SetIndexFieldNames("QTY");
        t.Open();
        QCOMPARE(names(t), QStringList({"cherry", "Береза", "", "apple", "apricot", "Banana"}));
        t.SetIndexFieldNames("DAY;NAME");
        QCOMPARE(names(t).first(), QString());
    }

    void dataLinksFollowAndControlsCanBeSuspended()
    {
        auto t = openTable();
        TDataSource source;
        source.SetDataSet(t.get());
        RecordingLink link;
        link.SetDataSource(&source);
        link.events.clear();
        t->Next();
        t->Edit();
        t->FieldByName("QTY")->SetAsInteger(3);
        t->Post();
        QCOMPARE(link.events,
                 QStringList({"scrolled 1", "editing", "record QTY", "editing", "record -"}));
        link.events.clear();
        t->DisableControls();
        t->DisableControls();
        t->First();
        t->Last();
        t->EnableControls();
        QVERIFY(link.events.isEmpty());
        t->EnableControls();
        QCOMPARE(link.events, QStringList({"changed"}));
        link.events.clear();
        t->Close();
        QCOMPARE(link.events, QStringList({"active"}));
        QVERIFY(!link.Active());
    }

    void refreshSeesAppendedRecordsAndKeepsPosition()
    {
        auto t = openTable();
        t->MoveBy(2);
        {
            auto other = DbfFile::open(m_dir.filePath("goods.dbf"), false);
            other->appendRecord({"late", 1, 1.0, QVariant()});
        }
        QCOMPARE(t->RecordCount(), 6);
        t->Refresh();
        QCOMPARE(t->RecordCount(), 7);
        QCOMPARE(t->FieldByName("NAME")->AsString(), QStringLiteral("cherry"));
        t->Last();
        QCOMPARE(t->FieldByName("NAME")->AsString(), QStringLiteral("late"));
    }
};

QTEST_GUILESS_MAIN(TestDataSet)
#include "tst_dataset.moc"
