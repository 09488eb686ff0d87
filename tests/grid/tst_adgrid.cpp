#include "controls/ShowMessage.h"
#include "data/DataSource.h"
#include "data/Query.h"
#include "data/Table.h"
#include "data/dbase/DbfFile.h"
#include "grid/_Grid.h"
#include "support/FormatSettings.h"

#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

// The log layout, a few records, opened as the log query is.
class TestAdDBGrid : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    struct Fixture
    {
        TQuery query;
        TDataSource source;
        TAdDBGrid grid;
    };

    std::unique_ptr<Fixture> makeGrid(const QString& sql =
                                          "select * from history.dbf where (Type=4 or Type=5 or Type=14)")
    {
        auto f = std::make_unique<Fixture>();
        f->query.setObjectName("Query1");
        f->query.SetDatabaseName(m_dir.path());
        f->query.SetSQL({sql});
        f->query.SetRequestLive(true);
        f->source.SetDataSet(&f->query);
        f->grid.SetDataSource(&f->source);
        for (const char* name : {"ID", "TYPE", "IP_NUMBER", "DESC"}) {
            TColumn* c = f->grid.Columns()->Add();
            c->SetFieldName(name);
        }
        f->grid.Columns()->Items(0)->Title()->SetCaption(QStringLiteral("N п/п"));
        f->grid.Columns()->Items(2)->Title()->SetCaption(QStringLiteral("IP-адрес"));
        f->grid.SetTitleButtons(true);
        f->grid.SetTitleBtnStyle(tbFix);
        f->grid.resize(600, 300);
        f->query.Open();
        return f;
    }

    static QStringList column(TDataSet& ds, const char* field)
    {
        QStringList out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out << ds.FieldByName(field)->AsString();
        return out;
    }

    // Clicks the title of a data column.
    static void clickTitle(TAdDBGrid& grid, int dataCol)
    {
        const QRect r = grid.CellRect(dataCol + grid.IndicatorOffset(), 0);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, r.center());
    }

private slots:
    void initTestCase()
    {
        setFormatSettings(russianFormatSettings());
        auto t = DbfFile::create(m_dir.filePath("history.dbf"),
                                 {{"ID", 'B', 8, 0},
                                  {"IP_NUMBER", 'C', 15, 0},
                                  {"TYPE", 'N', 4, 0},
                                  {"DESC", 'C', 100, 0}});
        t->appendRecord({1.0, "10.0.0.2", 5, "http://b/x"});
        t->appendRecord({2.0, "10.0.0.1", 4, "a b c d"});
        t->appendRecord({3.0, "10.0.0.2", 14, "s t u"});
        t->appendRecord({4.0, "10.0.0.1", 9, "other"});
        t->appendRecord({5.0, "10.0.0.3", 5, "http://c/y"});
        // A table without a DESC column, where "ORDER BY DESC" names nothing.
        auto s = DbfFile::create(m_dir.filePath("small.dbf"),
                                 {{"ID", 'B', 8, 0}, {"IP_NUMBER", 'C', 15, 0}});
        for (int i = 1; i <= 5; ++i)
            s->appendRecord({double(i), QStringLiteral("10.0.0.%1").arg(6 - i)});
    }

    void rowsAreaKeepsTwoRowsAndBottomAreaFollows()
    {
        auto f = makeGrid();
        TAdDBGrid& g = f->grid;
        g.show();
        QRect bottom;
        g.GetBottomRect(bottom);
        QCOMPARE(g.GetClientRect().height(), g.viewport()->height() - 19);
        QCOMPARE(bottom.top(), g.GetClientRect().bottom() + 1);
        QCOMPARE(bottom.height(), 19 + 1);

        TAdSFooter* line = g.Footers()->Add();
        QCOMPARE(g.GetClientRect().height(), g.viewport()->height() - 38);
        line->SetVisible(false);
        QCOMPARE(g.GetClientRect().height(), g.viewport()->height() - 19);
        line->SetVisible(true);
        line->SetHeight(1000);
        QCOMPARE(g.GetClientRect().height(), 2 * g.DefaultRowHeight());

        g.IncSearch()->SetVisible(false);
        g.Footers()->Clear();
        g.GetBottomRect(bottom);
        QCOMPARE(bottom.height(), 1);
        QCOMPARE(g.GetClientRect(), g.viewport()->rect());
    }

    void footerOrderNumValidation_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("-1 always") << 1 << -1 << true;
        QTest::newRow("0 with one line") << 1 << 0 << true;
        QTest::newRow("1 with one line") << 1 << 1 << false;
        QTest::newRow("0 while empty") << 0 << 0 << true;
        QTest::newRow("255 while empty") << 0 << 255 << true;
        QTest::newRow("300 while empty") << 0 << 300 << false;
        QTest::newRow("-2") << 0 << -2 << false;
    }
    void footerOrderNumValidation()
    {
        QFETCH(int, lines);
        QFETCH(int, value);
        QFETCH(bool, accepted);
        TAdDBGrid g;
        for (int i = 0; i < lines; ++i)
            g.Footers()->Add();
        QStringList messages;
        const MessageReceiver previous =
            setMessageReceiver([&](const QString& text) { messages << text; });
        g.SetFooterOrderNum(value);
        setMessageReceiver(previous);
        QCOMPARE(g.FooterOrderNum(), accepted ? value : -1);
        QCOMPARE(messages.size(), accepted ? 0 : 1);
        if (!accepted)
            QCOMPARE(messages.first(),
                     QStringLiteral("\" %1\" : неверное значение для свойства.\r\n"
                                    "    \"-1\"  - строка сообщения отсутствует,\r\n"
                                    "    иначе - индекс строки подвала.")
                         .arg(value));
    }

    void titleSortingRewritesTheQuery()
    {
        auto f = makeGrid();
        TAdDBGrid& g = f->grid;
        g.Footers()->Add();
        g.SetFooterOrderNum(0);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        f->query.MoveBy(2);

        clickTitle(g, 2); // IP_NUMBER
        QCOMPARE(f->query.SQL(),
                 QStringList({"SELECT * FROM HISTORY.DBF WHERE (TYPE=4 OR TYPE=5 OR TYPE=14)",
                              " ORDER BY IP_NUMBER"}));
        QCOMPARE(f->query.RecNo(), 1);
        QCOMPARE(column(f->query, "IP_NUMBER"),
                 QStringList({"10.0.0.1", "10.0.0.2", "10.0.0.2", "10.0.0.3"}));
        QVERIFY(g.TitleDown(2));
        QVERIFY(!g.TitleDown(0));
        QCOMPARE(g.Footers()->GetFooter(0)->Caption(), QStringLiteral(" Упорядочено по: IP-адрес"));

        clickTitle(g, 0); // ID
        QCOMPARE(f->query.SQL().value(1), QStringLiteral(" ORDER BY IP_NUMBER,ID"));
        QCOMPARE(column(f->query, "ID"), QStringList({"2", "1", "3", "5"}));
        QVERIFY(g.TitleDown(0) && g.TitleDown(2));
        QCOMPARE(g.Footers()->GetFooter(0)->Caption(),
                 QStringLiteral(" Упорядочено по: IP-адрес, N п/п"));

        clickTitle(g, 2);
        QCOMPARE(f->query.SQL().value(1), QStringLiteral("  ORDER BY ID"));
        QVERIFY(!g.TitleDown(2) && g.TitleDown(0));
        QCOMPARE(g.Footers()->GetFooter(0)->Caption(), QStringLiteral(" Упорядочено по: N п/п"));

        clickTitle(g, 0);
        QCOMPARE(f->query.SQL(),
                 QStringList({"SELECT * FROM HISTORY.DBF WHERE (TYPE=4 OR TYPE=5 OR TYPE=14)",
                              "  "}));
        QVERIFY(!g.TitleDown(0));
        QCOMPARE(g.Footers()->GetFooter(0)->Caption(), QString());
        QCOMPARE(column(f->query, "ID"), QStringList({"1", "2", "3", "5"}));
    }

    void failingRewriteIsRestoredSilently()
    {
        auto f = makeGrid("select * from small.dbf order by ID desc");
        TAdDBGrid& g = f->grid;
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        clickTitle(g, 2);
        QCOMPARE(f->query.SQL().join("|"),
                 QStringLiteral("SELECT * FROM SMALL.DBF ORDER BY ID DESC,IP_NUMBER"));
        clickTitle(g, 0); // leaves "ORDER BY DESC,IP_NUMBER", which the engine refuses
        QCOMPARE(f->query.SQL().join("|"),
                 QStringLiteral("SELECT * FROM SMALL.DBF ORDER BY ID DESC,IP_NUMBER"));
        QVERIFY(f->query.Active());
        QCOMPARE(column(f->query, "ID").first(), QStringLiteral("5"));
    }

    void clicksThatChangeNoOrder()
    {
        auto f = makeGrid();
        TAdDBGrid& g = f->grid;
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        const QStringList before = f->query.SQL();
        int clicks = 0;
        g.OnTitleBtnClick = [&](TDBGrid*, int, TField*) { ++clicks; };

        f->query.Edit(); // while editing
        clickTitle(g, 2);
        QCOMPARE(f->query.SQL(), before);
        f->query.Cancel();

        bool allow = false; // a refusing handler
        g.OnTitleBtnEnabled = [&](QObject*, TField*, bool& a) { a = allow; };
        clickTitle(g, 2);
        QCOMPARE(f->query.SQL(), before);
        QVERIFY(!g.TitleDown(2));
        QCOMPARE(clicks, 2); // the click event fired both times all the same
        g.OnTitleBtnEnabled = nullptr;

        g.SetTitleBtnStyle(tbDefault);
        clickTitle(g, 2);
        QCOMPARE(f->query.SQL(), before);
        QCOMPARE(clicks, 3);
    }

    void orderTextNamesColumnsAndLookupLabels()
    {
        auto f = makeGrid();
        TAdDBGrid& g = f->grid;
        f->query.Close();
        f->query.SetSQL({"select * from history.dbf", " order by ID,TYPE"});
        f->query.Open();
        g.Columns()->Delete(1); // TYPE now names no column

        QString text;
        g.GetOrderText(text);
        QCOMPARE(text, QStringLiteral(" Упорядочено по: N п/п, "));
        // "ORDER BY" at the end of one line: the name loses its first character.
        f->query.Close();
        f->query.SetSQL({"select * from history.dbf order by", "IP_NUMBER"});
        f->query.Open();
        g.GetOrderText(text);
        QCOMPARE(text, QString());
    }

    void cornerButtonOpensTheMenu()
    {
        auto f = makeGrid();
        TAdDBGrid& g = f->grid;
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        QStringList captions;
        for (QAction* a : g.Menu()->actions())
            captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(captions, QStringList({"Настройка", "-", "Восстановить", "По умолчанию",
                                        "Заголовки", "-", "Фильтр"}));

        int shown = 0, clicked = 0;
        QAction* choose = nullptr;
        TAdDBGrid::MenuPopupHook() = [&](QMenu*, const QPoint&) {
            ++shown;
            return choose;
        };
        g.OnCornerBtnClick = [&](QObject*) { ++clicked; };
        const QPoint corner = g.CellRect(0, 0).center();

        QTest::mousePress(g.viewport(), Qt::RightButton, {}, corner);
        QVERIFY(g.CornerDown());
        QTest::mouseRelease(g.viewport(), Qt::RightButton, {}, corner);
        QVERIFY(!g.CornerDown());
        QCOMPARE(shown, 1);
        QCOMPARE(clicked, 1);

        g.OnCornerBtnEnabled = [](QObject*, bool& allow) { allow = false; };
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, corner);
        QCOMPARE(shown, 1);
        QVERIFY(g.CornerDown());
        g.OnCornerBtnEnabled = nullptr;

        // "Заголовки" brings back the field labels.
        g.Columns()->Items(1)->Title()->SetCaption("changed");
        choose = g.Menu()->actions().at(4);
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, corner);
        QCOMPARE(g.Columns()->Items(1)->Title()->Caption(), QStringLiteral("TYPE"));
        QCOMPARE(g.Columns()->Items(0)->Title()->Caption(), QStringLiteral("ID"));
        TAdDBGrid::MenuPopupHook() = nullptr;

        // Without an indicator column there is no corner button.
        g.SetOptions(g.Options() & ~dgIndicator);
        QVERIFY(!g.HasCornerButton());
    }

    void titlesPaintDownAndUp()
    {
        auto f = makeGrid();
        TAdDBGrid& g = f->grid;
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        const QRect r = g.CellRect(2 + g.IndicatorOffset(), 0);
        auto edgePixel = [&] {
            const QImage img = g.viewport()->grab().toImage();
            return img.pixelColor(r.left() + 3, r.top()); // the top edge line
        };
        const QColor up = edgePixel();
        clickTitle(g, 2);
        QVERIFY(g.TitleDown(2));
        const QColor down = edgePixel();
        QVERIFY2(up != down, "a title drawn down must look different from one drawn up");
        // Down is darker above (sunken), up is lighter (raised).
        QVERIFY(down.lightness() < up.lightness());
    }
};

QTEST_MAIN(TestAdDBGrid)
#include "tst_adgrid.moc"
