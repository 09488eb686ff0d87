#include "controls/MessageReceivers.h"
#include "data/DataSource.h"
#include "data/DatabaseError.h"
#include "data/Table.h"
#include "data/dbase/DbfFile.h"
#include "data/paradox/ParadoxFile.h"
#include "data/sql/Query.h"
#include "grid/AdDBGrid.h"
#include "grid/GridCommandReceivers.h"
#include "support/FormatSettings.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <functional>

// The log layout, a few records, opened as the log query is.
class TestAdDBGrid : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    static constexpr int kManyRecords = 60;

    struct Fixture
    {
        TTable staff; // what lookup fields of the query read from
        TQuery query;
        TDataSource source;
        TAdDBGrid grid;
    };

    // A grid sorting by title buttons over a query of dir, one column per
    // field name; declare runs while the query is still closed.
    static std::unique_ptr<Fixture>
    makeGridOver(const QString& dir, const QStringList& sql, const QStringList& fields,
                 const std::function<void(Fixture&)>& declare = nullptr)
    {
        auto f = std::make_unique<Fixture>();
        f->query.setObjectName("Query1");
        f->query.SetDatabaseName(dir);
        f->query.SetSQL(sql);
        f->query.SetRequestLive(true);
        f->source.SetDataSet(&f->query);
        f->grid.SetDataSource(&f->source);
        for (const QString& name : fields)
            f->grid.Columns()->Add()->SetFieldName(name);
        f->grid.SetTitleButtons(true);
        f->grid.SetTitleBtnStyle(tbFix);
        f->grid.resize(600, 300);
        if (declare)
            declare(*f);
        f->query.Open();
        return f;
    }

    std::unique_ptr<Fixture>
    makeGrid(const QString& sql = "select * from history.dbf where (Type=4 or Type=5 or Type=14)")
    {
        auto f = makeGridOver(m_dir.path(), {sql}, {"ID", "TYPE", "IP_NUMBER", "DESC"});
        f->grid.Columns()->Items(0)->Title()->SetCaption(QStringLiteral("N п/п"));
        f->grid.Columns()->Items(2)->Title()->SetCaption(QStringLiteral("IP-адрес"));
        return f;
    }

    // Text pixels: dark ink on the light grounds of cells, titles and footers.
    static bool isInk(QRgb pixel) { return qGray(pixel) < 128; }

    // The smallest rectangle holding every ink pixel of an area; null when none.
    static QRect inkBox(const QImage& image, const QRect& area)
    {
        QRect box;
        const QRect r = area & image.rect();
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                if (isInk(image.pixel(x, y)))
                    box |= QRect(x, y, 1, 1);
            }
        }
        return box;
    }

    static QImage grabGrid(TAdDBGrid& grid) { return grid.viewport()->grab().toImage(); }

    // Visits keyed by staff code, and the staff list (Paradox) that names them.
    void writeStaffFixture()
    {
        auto users = ParadoxFile::create(m_dir.filePath("users.db"),
                                         {{"Code", '+', 4, 0}, {"Name", 'A', 50, 0}});
        for (const char* name : {"Иванов", "Петрова", "Сидоров"})
            users->appendRecord({QVariant(), QString::fromUtf8(name)});
        auto v = DbfFile::create(m_dir.filePath("visits.dbf"),
                                 {{"ID", 'N', 4, 0}, {"USERCODE", 'N', 4, 0}});
        v->appendRecord({1, 3});
        v->appendRecord({2, 1});
        v->appendRecord({3, 2});
        v->appendRecord({4, 1});
    }

    // The report's three tables in a folder of their own: a log of one day,
    // the staff list and the IP-address map.
    void writeReportFixture()
    {
        if (!QDir(m_dir.path()).mkdir("report"))
            QFAIL("cannot create the report folder");
        const QString dir = reportDir();
        auto users =
            ParadoxFile::create(dir + "/users.db", {{"Code", '+', 4, 0}, {"Name", 'A', 50, 0}});
        users->appendRecord({QVariant(), QStringLiteral("Иванов")});
        users->appendRecord({QVariant(), QStringLiteral("Петрова")});
        auto ip = ParadoxFile::create(
            dir + "/ip.db", {{"Code", '+', 4, 0}, {"IP", 'A', 15, 0}, {"UserCode", 'I', 4, 0}});
        ip->appendRecord({QVariant(), "10.0.0.10", 1});
        ip->appendRecord({QVariant(), "10.0.0.11", 2});
        auto log = DbfFile::create(dir + "/history.dbf", {{"IP_NUMBER", 'C', 15, 0},
                                                          {"DURATION", 'B', 8, 0},
                                                          {"BYTESIN", 'B', 8, 0},
                                                          {"BYTESOUT", 'B', 8, 0},
                                                          {"DATE", 'D', 8, 0},
                                                          {"SITE", 'C', 40, 0}});
        const QDate day(1999, 6, 29);
        log->appendRecord({"10.0.0.10", 50.0, 100.0, 10.0, day, "a.ru"});
        log->appendRecord({"10.0.0.11", 5.0, 200.0, 20.0, day, "a.ru"});
        log->appendRecord({"10.0.0.10", 30.0, 300.0, 30.0, day, "b.ru"});
        log->appendRecord({"10.0.0.11", 100.0, 400.0, 40.0, day, "c.ru"});
        log->appendRecord({"10.0.0.10", 10.0, 500.0, 50.0, day, "a.ru"});
        log->appendRecord({"10.0.0.10", 70.0, 600.0, 60.0, day.addDays(1), "a.ru"});
    }

    QString reportDir() const { return m_dir.filePath("report"); }

    // Site, name and total time of every report row, in the order shown.
    static QStringList reportRows(TDataSet& ds)
    {
        QStringList out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out << ds.FieldByName("SITE")->AsString() + "/" + ds.FieldByName("NAME")->AsString() +
                       "/" + ds.FieldByName("TIMEALL")->AsString();
        return out;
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
        QVERIFY2(!r.isEmpty(), "the title is scrolled out of view");
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, r.center());
    }

private:
    // Russian format settings and a fixed clock while the test object lives.
    TestEnvironment m_env;

private slots:
    void initTestCase()
    {
        auto t = DbfFile::create(m_dir.filePath("history.dbf"), {{"ID", 'B', 8, 0},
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
        // More records than a grid shows at once.
        auto m = DbfFile::create(m_dir.filePath("many.dbf"),
                                 {{"ID", 'B', 8, 0}, {"IP_NUMBER", 'C', 15, 0}});
        for (int i = 1; i <= kManyRecords; ++i)
            m->appendRecord({double(i), QStringLiteral("10.0.%1.%2").arg(i % 7).arg(i)});
        // The same wide number in every record, for cells too narrow for it.
        auto n = DbfFile::create(m_dir.filePath("numbers.dbf"),
                                 {{"NAME", 'C', 10, 0}, {"NUM", 'N', 10, 0}});
        for (int i = 0; i < 3; ++i)
            n->appendRecord({QStringLiteral("n%1").arg(i), 123456789});
        writeStaffFixture();
        writeReportFixture();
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
        {
            MessageReceivers receivers;
            receivers.onMessage = [&](const QString& text) { messages << text; };
            TestEnvironment env;
            env.setPart<UserMessages>(&receivers);
            g.SetFooterOrderNum(value);
        }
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
        QCOMPARE(
            f->query.SQL(),
            QStringList({"SELECT * FROM HISTORY.DBF WHERE (TYPE=4 OR TYPE=5 OR TYPE=14)", "  "}));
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
        ScopedMenuPopup popup([&](QMenu*, const QPoint&) {
            ++shown;
            return choose;
        });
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

    // A query reopened with another text, as the report is built again,
    // shows its new order and length at once, without a resize: the titles
    // of the new order are drawn down and the others up, and the vertical
    // bar covers the new records. A title click after that re-sorts from
    // the new order and brings the bar back to the first record.
    void reopenedQueryShowsItsOrderAndLengthAtOnce()
    {
        auto f = makeGridOver(m_dir.path(), {"select * from small.dbf where ID<3 order by ID"},
                              {"ID", "IP_NUMBER"});
        TAdDBGrid& g = f->grid;
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        QScrollBar* bar = g.verticalScrollBar();
        // The lightness of a title's top edge as painted: sunken (down) is
        // darker than raised (up).
        auto edge = [&](int dataCol) {
            const QRect r = g.CellRect(dataCol + g.IndicatorOffset(), 0);
            return grabGrid(g).pixelColor(r.left() + 3, r.top()).lightness();
        };
        QCoreApplication::sendPostedEvents();
        QVERIFY(!bar->isVisible());
        QVERIFY(g.TitleDown(0) && !g.TitleDown(1));
        QVERIFY(edge(0) < edge(1));

        // Another order, the same records.
        f->query.Close();
        f->query.SetSQL({"select * from small.dbf where ID<3 order by IP_NUMBER"});
        f->query.Open();
        QVERIFY(!g.TitleDown(0) && g.TitleDown(1));
        QVERIFY(edge(1) < edge(0));

        // The same order, many more records.
        f->query.Close();
        f->query.SetSQL({"select * from many.dbf order by IP_NUMBER"});
        f->query.Open();
        QCoreApplication::sendPostedEvents(); // the scroll area's own follow-up calls
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->maximum(), kManyRecords - g.VisibleRowCount());
        QVERIFY(!g.TitleDown(0) && g.TitleDown(1));

        f->query.Last();
        QCOMPARE(bar->value(), bar->maximum());
        clickTitle(g, 0);
        QCOMPARE(f->query.SQL().join("|"),
                 QStringLiteral("SELECT * FROM MANY.DBF ORDER BY IP_NUMBER,ID"));
        QVERIFY(g.TitleDown(0) && g.TitleDown(1));
        QCOMPARE(bar->value(), 0);
        QCOMPARE(bar->maximum(), kManyRecords - g.VisibleRowCount());
    }

    void multiCaptionWrapsCaptionsAndHeightensTheTitleRow()
    {
        auto f = makeGrid();
        TAdDBGrid& g = f->grid;
        const QFontMetrics fm(g.TitlesFont().font());
        const QString first = QStringLiteral("Входящий"), second = QStringLiteral("трафик");
        const QString caption = first + ' ' + second;
        const int widest = std::max(fm.horizontalAdvance(first), fm.horizontalAdvance(second));
        TColumn* column = g.Columns()->Items(3);
        column->Title()->SetCaption(caption);
        column->Title()->SetAlignment(taCenter);
        column->SetWidth(widest + 8); // each word fits, the two together do not
        QVERIFY(fm.horizontalAdvance(caption) > column->Width());
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        const int col = 3 + g.IndicatorOffset();
        const int singleHeight = g.CellRect(col, 0).height();
        const int singleRowTop = g.CellRect(col, 1).top();

        // The text lines of the caption inside the title button (below its
        // top edge and margin).
        auto lineInk = [&](const QImage& image, int line) {
            const QRect title = g.CellRect(col, 0);
            const QRect band(title.left() + 1, title.top() + 2 + line * fm.height(),
                             title.width() - 2, fm.height());
            return inkBox(image, band & title.adjusted(1, 1, -1, -1));
        };

        g.SetMultiCaption(true);
        const QRect wrapped = g.CellRect(col, 0);
        QVERIFY(wrapped.height() > singleHeight);
        QVERIFY(wrapped.height() >= 2 * fm.height() + 3);
        QVERIFY(g.CellRect(col, 1).top() > singleRowTop);
        QImage image = grabGrid(g);
        const QRect line1 = lineInk(image, 0), line2 = lineInk(image, 1);
        QVERIFY(!line1.isNull());
        QVERIFY2(!line2.isNull(), "the second word goes to a second line");
        // One word a line: each line's ink is about as wide as its word.
        QVERIFY(qAbs(line1.width() - fm.horizontalAdvance(first)) <= 3);
        QVERIFY(qAbs(line2.width() - fm.horizontalAdvance(second)) <= 3);

        // Dragging the column wide enough for the whole caption fits the
        // title row to one line again.
        const QPoint border(wrapped.right() + 1, wrapped.center().y());
        const QPoint wider = border + QPoint(fm.horizontalAdvance(caption), 0);
        QTest::mousePress(g.viewport(), Qt::LeftButton, {}, border);
        QTest::mouseMove(g.viewport(), wider);
        QTest::mouseRelease(g.viewport(), Qt::LeftButton, {}, wider);
        QVERIFY(column->Width() > fm.horizontalAdvance(caption));
        QVERIFY(g.CellRect(col, 0).height() < wrapped.height());
        image = grabGrid(g);
        QVERIFY(!lineInk(image, 0).isNull());
        QVERIFY(lineInk(image, 1).isNull());

        // Off again: the title font is the captions font again.
        g.SetMultiCaption(false);
        QCOMPARE(g.CellRect(col, 0).height(), singleHeight);
        QCOMPARE(g.CellRect(col, 1).top(), singleRowTop);
    }

    void multiCaptionWithoutCaptionsZeroesTheTitleHeight()
    {
        TAdDBGrid g;
        g.Columns()->Add();
        g.Columns()->Add()->Title()->SetCaption(QString());
        QVERIFY(g.TitleFont().Height() != 0);
        g.SetMultiCaption(true);
        QCOMPARE(g.TitleFont().Height(), 0);
    }

    // A caption without blanks that is too wide for its place is drawn from
    // the left whatever its alignment: it looks exactly as the same caption
    // aligned left. It is cut at the right, or ends in "..." with the ellipsis
    // on. Titles and footer lines draw their text alike.
    void captionsWithoutBlanksStartAtTheLeft_data()
    {
        QTest::addColumn<bool>("footer");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<bool>("ellipsis");
        QTest::addColumn<bool>("fits");
        QTest::newRow("title centred, cut") << false << int(taCenter) << false << false;
        QTest::newRow("title right, cut") << false << int(taRightJustify) << false << false;
        QTest::newRow("title centred, shortened") << false << int(taCenter) << true << false;
        QTest::newRow("title right, shortened") << false << int(taRightJustify) << true << false;
        QTest::newRow("title centred, fits") << false << int(taCenter) << true << true;
        QTest::newRow("footer centred, cut") << true << int(taCenter) << false << false;
        QTest::newRow("footer centred, shortened") << true << int(taCenter) << true << false;
        QTest::newRow("footer right, cut") << true << int(taRightJustify) << false << false;
        QTest::newRow("footer centred, fits") << true << int(taCenter) << true << true;
    }
    void captionsWithoutBlanksStartAtTheLeft()
    {
        QFETCH(bool, footer);
        QFETCH(int, alignment);
        QFETCH(bool, ellipsis);
        QFETCH(bool, fits);
        auto f = makeGrid();
        TAdDBGrid& g = f->grid;
        g.SetDrawingEllipse(ellipsis);
        const QString word = QStringLiteral("ЗАГОЛОВОКБЕЗПРОБЕЛОВ");
        const QString caption = fits ? QStringLiteral("ИТОГ") : footer ? word.repeated(6) : word;
        // The line under test and, beside or below it, the same caption aligned left.
        TFont font = g.TitleFont();
        if (footer) {
            for (TAlignment a : {TAlignment(alignment), taLeftJustify}) {
                TAdSFooter* line = g.Footers()->Add();
                line->SetAlignment(a);
                line->SetCaption(caption);
            }
            font = g.Footers()->GetFooter(0)->Font();
        } else {
            for (int i : {0, 1}) {
                TColumn* c = g.Columns()->Items(i);
                c->SetWidth(90);
                c->Title()->SetCaption(caption);
                c->Title()->SetAlignment(i == 0 ? TAlignment(alignment) : taLeftJustify);
            }
        }
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        QRect subject, reference;
        int margin = 0;
        if (footer) {
            QRect bottom;
            g.GetBottomRect(bottom);
            subject = QRect(bottom.left(), bottom.top(), bottom.width(), 19);
            reference = subject.translated(0, 19);
            margin = 2;
        } else {
            // Inside the button's edge.
            subject = g.CellRect(g.IndicatorOffset(), 0).adjusted(1, 1, -1, -1);
            reference = g.CellRect(1 + g.IndicatorOffset(), 0).adjusted(1, 1, -1, -1);
            margin = 1;
        }
        const QFontMetrics fm(font.font());
        QVERIFY(fm.horizontalAdvance(caption) > subject.width() || fits);

        const QImage image = grabGrid(g);
        const QRect ink = inkBox(image, subject);
        QVERIFY(!ink.isNull());
        const int textLeft = subject.left() + margin;
        if (fits) {
            QVERIFY(ink.left() > textLeft + 5);
            QVERIFY(image.copy(subject) != image.copy(reference));
            return;
        }
        QVERIFY2(ink.left() - textLeft <= 2, "the caption starts at the left margin");
        QCOMPARE(image.copy(subject), image.copy(reference));
        // The end of the text: "..." has ink only on the baseline, cut
        // letters reach up to the capitals' height.
        const int baseline = subject.top() + margin + fm.ascent();
        const int e = fm.horizontalAdvance(QStringLiteral("..."));
        const QRect aboveDots(ink.right() - e + 2, subject.top(), e - 2,
                              baseline - 3 - subject.top());
        QCOMPARE(inkBox(image, aboveDots).isNull(), ellipsis);
        QVERIFY(!inkBox(image, QRect(ink.right() - e + 2, baseline - 3, e - 2, 4)).isNull());
    }

    // "..." marks a data cell whose text is wider than the cell, unless the
    // cell is at most as wide as "..." less 2 pixels. It goes over the right
    // end of a text aligned left, and over the left end of a number aligned
    // right, which keeps its last digits whole: never its middle alone.
    void ellipsisOverCellsTooNarrowForTheirNumber_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<bool>("fromText"); // width from the number's, else from "..."
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("marked");
        for (TAlignment a : {taRightJustify, taLeftJustify}) {
            const char* side = a == taRightJustify ? "right" : "left";
            QTest::addRow("%s, as wide as the number", side) << int(a) << true << 0 << false;
            QTest::addRow("%s, a pixel narrower than the number", side)
                << int(a) << true << -1 << true;
            QTest::addRow("%s, half the number", side) << int(a) << true << -30 << true;
            QTest::addRow("%s, as wide as '...' less 1", side) << int(a) << false << -1 << true;
            QTest::addRow("%s, as wide as '...' less 2", side) << int(a) << false << -2 << false;
            QTest::addRow("%s, as wide as '...' less 4", side) << int(a) << false << -4 << false;
        }
    }
    void ellipsisOverCellsTooNarrowForTheirNumber()
    {
        QFETCH(int, alignment);
        QFETCH(bool, fromText);
        QFETCH(int, offset);
        QFETCH(bool, marked);
        const bool right = alignment == taRightJustify;
        auto f = makeGridOver(m_dir.path(), {"select * from numbers.dbf"}, {"NAME", "NUM"});
        TAdDBGrid& g = f->grid;
        TColumn* number = g.Columns()->Items(1);
        number->SetAlignment(TAlignment(alignment));
        const QString text = f->query.FieldByName("NUM")->DisplayText();
        QCOMPARE(text, QStringLiteral("123456789"));
        const QFontMetrics fm(number->Font().font());
        const int e = fm.horizontalAdvance(QStringLiteral("..."));
        number->SetWidth((fromText ? fm.horizontalAdvance(text) : e) + offset);
        g.Columns()->Items(0)->SetWidth(60);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));

        // The second record's cell: never the current one.
        const QRect cell = g.CellRect(1 + g.IndicatorOffset(), 2);
        QVERIFY(!cell.isEmpty());
        const int cellRight = cell.left() + cell.width();
        const int baseline = cell.top() + 2 + fm.ascent();
        // At the left of a cell wide enough for it, else at the right.
        const int markLeft = right ? std::min(cell.left(), cellRight - e - 2) : cellRight - e - 2;
        const QRect mark(markLeft, cell.top(), e + 2, cell.height());
        const QRect aboveDots(mark.left(), cell.top(), mark.width(), baseline - 3 - cell.top());
        const QImage on = grabGrid(g);
        g.SetDrawingEllipse(false);
        const QImage off = grabGrid(g);

        if (!marked) {
            const QRect row(cell.left() - 4, cell.top(), cell.width() + 8, cell.height());
            QCOMPARE(on.copy(row), off.copy(row));
            return;
        }
        // The digits under the mark are wiped; the dots sit on the baseline.
        QVERIFY(!inkBox(off, aboveDots).isNull());
        const QColor ground = toQColor(number->Color(), g.palette());
        for (int y = aboveDots.top(); y <= aboveDots.bottom(); ++y) {
            for (int x = aboveDots.left(); x <= aboveDots.right(); ++x)
                QCOMPARE(on.pixelColor(x, y), ground);
        }
        QVERIFY(!inkBox(on, QRect(mark.left() + 1, baseline - 3, e, 4)).isNull());

        // Beside the mark the text is as drawn without it, up to whole
        // characters: a number aligned right keeps its last digit, a text
        // aligned left its first character.
        const int digit = fm.horizontalAdvance(text.right(1));
        if (cell.width() < e + 2 + digit + 4)
            return;
        const QRect kept = right ? QRect(cellRight - 2 - digit, cell.top(), digit, cell.height())
                                 : QRect(cell.left() + 2, cell.top(), digit, cell.height());
        QVERIFY(!inkBox(on, kept).isNull());
        QCOMPARE(on.copy(kept), off.copy(kept));
        // Between the mark and the kept end no character is cut through: a
        // column of the cell holds either the whole ink of the unmarked text
        // or none.
        if (right) {
            for (int x = mark.right() + 1; x < kept.left(); ++x) {
                const QRect column(x, cell.top(), 1, cell.height());
                if (!inkBox(on, column).isNull())
                    QCOMPARE(on.copy(column), off.copy(column));
            }
        }
    }

    // A centred text too wide for its cell is drawn from the left, as a
    // title is, with "..." over its right end: its first character shows.
    void centredTextTooWideStartsAtTheLeft()
    {
        auto f = makeGridOver(m_dir.path(), {"select * from numbers.dbf"}, {"NAME", "NUM"});
        TAdDBGrid& g = f->grid;
        TColumn* number = g.Columns()->Items(1);
        const QString text = f->query.FieldByName("NUM")->DisplayText();
        const QFontMetrics fm(number->Font().font());
        number->SetWidth(fm.horizontalAdvance(text) - 20);
        g.Columns()->Items(0)->SetWidth(60);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        const QRect cell = g.CellRect(1 + g.IndicatorOffset(), 2);
        const int first = fm.horizontalAdvance(text.left(1));
        const QRect start(cell.left() + 2, cell.top(), first, cell.height());

        number->SetAlignment(taLeftJustify);
        const QImage left = grabGrid(g);
        number->SetAlignment(taCenter);
        const QImage centred = grabGrid(g);
        QVERIFY(!inkBox(left, start).isNull());
        QCOMPARE(centred.copy(cell), left.copy(cell));
    }

    // A value that cannot be read shows as an empty cell; the "..." check
    // over it must not stop the painting of the cells after it.
    void unreadableCellLeavesTheRestPainted()
    {
        auto f = makeGridOver(m_dir.path(), {"select * from history.dbf"}, {"ID", "CALC", "TYPE"},
                              [](Fixture& fx) {
                                  fx.query.AddField("CALC", ftString, 20, fkCalculated);
                                  fx.query.OnCalcFields = [](TDataSet* ds) {
                                      if (ds->FieldByName("ID")->AsInteger() == 3)
                                          throw EDatabaseError(QStringLiteral("не вычисляется"));
                                      ds->FieldByName("CALC")->SetAsString(QStringLiteral("WWW"));
                                  };
                              });
        TAdDBGrid& g = f->grid;
        QCOMPARE(column(f->query, "ID"), QStringList({"1", "2", "3", "4", "5"}));
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        const QImage image = grabGrid(g);
        // Rows 1 to 5 hold the records with ID 1 to 5.
        auto cellInk = [&](int dataCol, int row) {
            const QRect cell = g.CellRect(dataCol + g.IndicatorOffset(), row);
            return inkBox(image, cell.adjusted(1, 1, -1, -1));
        };
        QVERIFY(!cellInk(1, 1).isNull());
        QVERIFY(cellInk(1, 3).isNull());
        QVERIFY2(!cellInk(2, 3).isNull(), "the cell right of the unreadable one is painted");
        QVERIFY2(!cellInk(0, 5).isNull(), "the rows below the unreadable cell are painted");
    }

    void cornerButtonDrawnPressedWhileHeld_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("left button") << int(Qt::LeftButton);
        QTest::newRow("right button") << int(Qt::RightButton);
    }
    void cornerButtonDrawnPressedWhileHeld()
    {
        QFETCH(int, button);
        const auto mouse = Qt::MouseButton(button);
        auto f = makeGrid();
        TAdDBGrid& g = f->grid;
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        ScopedMenuPopup popup([](QMenu*, const QPoint&) -> QAction* { return nullptr; });
        const QRect corner = g.CellRect(0, 0);
        // The outer edge lines: top-left and bottom-right.
        auto edges = [&] {
            const QImage image = grabGrid(g);
            return std::make_pair(image.pixelColor(corner.topLeft()),
                                  image.pixelColor(corner.bottomRight()));
        };
        const auto raised = edges();

        QTest::mousePress(g.viewport(), mouse, {}, corner.center());
        const auto pressed = edges();
        QVERIFY(pressed.first.lightness() < raised.first.lightness());
        QVERIFY(pressed.second.lightness() > raised.second.lightness());

        // A refused release leaves it pressed; an allowed one raises it.
        g.OnCornerBtnEnabled = [](QObject*, bool& allow) { allow = false; };
        QTest::mouseRelease(g.viewport(), mouse, {}, corner.center());
        QVERIFY(edges() == pressed);
        g.OnCornerBtnEnabled = nullptr;
        QTest::mousePress(g.viewport(), mouse, {}, corner.center());
        QTest::mouseRelease(g.viewport(), mouse, {}, corner.center());
        QVERIFY(edges() == raised);
    }

    void lookupColumnSortsByItsKeyField()
    {
        auto f = makeGridOver(
            m_dir.path(), {"select * from visits.dbf"}, {"ID", "STAFF"}, [this](Fixture& fx) {
                fx.staff.SetDatabaseName(m_dir.path());
                fx.staff.SetTableName("users.db");
                fx.staff.Open();
                TField* staff = fx.query.AddField("STAFF", ftString, 50, fkLookup);
                staff->SetLookupDataSet(&fx.staff);
                staff->SetKeyFields("USERCODE");
                staff->SetLookupKeyFields("Code");
                staff->SetLookupResultField("Name");
                staff->SetDisplayLabel(QStringLiteral("Сотрудник"));
            });
        TAdDBGrid& g = f->grid;
        g.Columns()->Items(1)->Title()->SetCaption(QStringLiteral("Кто"));
        g.Footers()->Add();
        g.SetFooterOrderNum(0);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        QVERIFY(!g.TitleDown(1));

        clickTitle(g, 1);
        QCOMPARE(f->query.SQL(), QStringList({"SELECT * FROM VISITS.DBF", " ORDER BY USERCODE"}));
        QCOMPARE(column(f->query, "STAFF"),
                 QStringList({"Иванов", "Иванов", "Петрова", "Сидоров"}));
        QVERIFY(g.TitleDown(1));
        QVERIFY(!g.TitleDown(0));
        // Named by the lookup field's label: no column shows USERCODE itself.
        QCOMPARE(g.Footers()->GetFooter(0)->Caption(),
                 QStringLiteral(" Упорядочено по: Сотрудник"));

        clickTitle(g, 1);
        QCOMPARE(f->query.SQL(), QStringList({"SELECT * FROM VISITS.DBF", " "}));
        QVERIFY(!g.TitleDown(1));
        QCOMPARE(g.Footers()->GetFooter(0)->Caption(), QString());
        QCOMPARE(column(f->query, "ID"), QStringList({"1", "2", "3", "4"}));
    }

    void reportTimeTitleRemovesTheReportOrder()
    {
        const QString logPath = reportDir() + "/history.dbf";
        const QString sql =
            QStringLiteral("select Site, Name, sum(BytesIN) as BytesIN, sum(BytesOut) as BytesOut, "
                           "sum(BytesIN+BytesOut) as BytesAll, sum(Duration) as TimeAll, count(*) "
                           "as Times from ip.db b, \"") +
            logPath +
            QStringLiteral("\" a, users.db c where a.IP_Number=b.IP and b.UserCode=c.Code and "
                           "a.\"Date\">='29.06.1999' and a.\"Date\"<='29.06.1999' group by Site, "
                           "Name order by TimeAll");
        auto f =
            makeGridOver(reportDir(), {sql},
                         {"SITE", "NAME", "BYTESIN", "BYTESOUT", "BYTESALL", "TimeAll", "Times"});
        TAdDBGrid& g = f->grid;
        const QStringList titles = {
            "Web-адрес",    "Пользователь", "Входящий трафик", "Исходящий трафик",
            "Общий трафик", "Время(сек.)",  "Файлов"};
        const int widths[] = {271, 89, 96, 96, 80, 65, 46};
        for (int i = 0; i < g.Columns()->Count(); ++i) {
            TColumn* c = g.Columns()->Items(i);
            c->Title()->SetCaption(titles[i]);
            c->Title()->SetAlignment(i == 6 ? taLeftJustify : taCenter);
            c->SetWidth(widths[i]);
        }
        g.resize(900, 300);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        const QStringList ordered = {"a.ru/Петрова/5", "b.ru/Иванов/30", "a.ru/Иванов/60",
                                     "c.ru/Петрова/100"};
        QCOMPARE(reportRows(f->query), ordered);
        QVERIFY(g.TitleDown(5));

        clickTitle(g, 5);
        const QString unordered =
            QStringLiteral("SELECT SITE, NAME, SUM(BYTESIN) AS BYTESIN, SUM(BYTESOUT) AS BYTESOUT, "
                           "SUM(BYTESIN+BYTESOUT) AS BYTESALL, SUM(DURATION) AS TIMEALL, COUNT(*) "
                           "AS TIMES FROM IP.DB B, \"") +
            logPath.toUpper() +
            QStringLiteral("\" A, USERS.DB C WHERE A.IP_NUMBER=B.IP AND B.USERCODE=C.CODE AND "
                           "A.\"DATE\">='29.06.1999' AND A.\"DATE\"<='29.06.1999' GROUP BY SITE, "
                           "NAME ");
        QCOMPARE(f->query.SQL(), QStringList({unordered}));
        QVERIFY(f->query.Active());
        QCOMPARE(f->query.RecNo(), 1);
        QVERIFY(!g.TitleDown(5));
        QStringList rows = reportRows(f->query);
        rows.sort();
        QStringList expected = ordered;
        expected.sort();
        QCOMPARE(rows, expected);

        // A second click orders it by the time again, in a clause of its own.
        clickTitle(g, 5);
        QCOMPARE(f->query.SQL(), QStringList({unordered, " ORDER BY TIMEALL"}));
        QCOMPARE(reportRows(f->query), ordered);
        QVERIFY(g.TitleDown(5));
    }

    // Neither a calculated column nor a closed dataset re-sorts: the text
    // stays, the record stays, no title stays down.
    void titleClicksThatCannotSort_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::newRow("calculated column") << false;
        QTest::newRow("closed dataset") << true;
    }
    void titleClicksThatCannotSort()
    {
        QFETCH(bool, closed);
        const QStringList fields = {"ID", "TYPE", "IP_NUMBER", "DESC"};
        auto f = makeGridOver(m_dir.path(),
                              {"select * from history.dbf where (Type=4 or Type=5 or Type=14)"},
                              fields + QStringList{"CALC"}, [&](Fixture& fx) {
                                  // Declared fields exist while the query is closed, too.
                                  for (const QString& name : fields)
                                      fx.query.AddField(name, ftString);
                                  fx.query.AddField("CALC", ftString, 20, fkCalculated);
                                  fx.query.OnCalcFields = [](TDataSet* ds) {
                                      ds->FieldByName("CALC")->SetAsString(
                                          ds->FieldByName("IP_NUMBER")->AsString() + "!");
                                  };
                              });
        TAdDBGrid& g = f->grid;
        g.Columns()->Items(3)->SetWidth(100); // CALC in view
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        const QStringList before = f->query.SQL();
        int clicks = 0;
        g.OnTitleBtnClick = [&](TDBGrid*, int, TField*) { ++clicks; };

        if (closed) {
            f->query.Close();
            clickTitle(g, 2);
            QCOMPARE(clicks, 0);
            // Asked directly, the grid does not sort a closed dataset either.
            g.SortByField(f->query.FindField("IP_NUMBER"));
            QVERIFY(!f->query.Active());
        } else {
            QCOMPARE(column(f->query, "CALC").first(), QStringLiteral("10.0.0.2!"));
            f->query.First();
            f->query.MoveBy(2);
            clickTitle(g, 4);
            QCOMPARE(clicks, 1); // the base notification alone
            QCOMPARE(f->query.RecNo(), 3);
            QCOMPARE(column(f->query, "ID"), QStringList({"1", "2", "3", "5"}));
            // The click only flips the drawn state; the next repaint shows the real order.
            QVERIFY(g.TitleDown(4));
            g.Repaint();
        }
        QCOMPARE(f->query.SQL(), before);
        for (int i = 0; i < g.Columns()->Count(); ++i)
            QVERIFY(!g.TitleDown(i));
    }

    // Footer lines and search settings made for a grid (to hand over with
    // SetFooters, say) may outlive it: their changes then repaint nothing.
    void footerLinesAndSearchSettingsOutliveTheirGrid_data()
    {
        QTest::addColumn<QString>("change");
        for (const char* change :
             {"line caption", "line colour", "line height", "line added", "lines cleared",
              "search colour", "search height", "search hidden"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }
    void footerLinesAndSearchSettingsOutliveTheirGrid()
    {
        QFETCH(QString, change);
        auto* grid = new TAdDBGrid;
        grid->resize(300, 200);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid));
        TAdGridFooters lines(grid);
        TAdSFooter* line = lines.Add();
        TIncSearch search(grid);
        QCOMPARE(lines.Grid(), grid);
        QCOMPARE(search.Grid(), grid);
        delete grid;
        if (change == QLatin1String("line caption"))
            line->SetCaption(QStringLiteral("Итого"));
        else if (change == QLatin1String("line colour"))
            line->SetColor(clRed);
        else if (change == QLatin1String("line height"))
            line->SetHeight(30);
        else if (change == QLatin1String("line added"))
            lines.Add()->SetCaption(QStringLiteral("Ещё"));
        else if (change == QLatin1String("lines cleared"))
            lines.Clear();
        else if (change == QLatin1String("search colour"))
            search.SetColor(clRed);
        else if (change == QLatin1String("search height"))
            search.SetHeight(25);
        else
            search.SetVisible(false);
        QVERIFY(!lines.Grid() && !search.Grid());
        if (change != QLatin1String("lines cleared"))
            QVERIFY(!line->Grid());
        QCOMPARE(lines.TotalHeight(), change == QLatin1String("lines cleared") ? 0
                                      : change == QLatin1String("line height") ? 30
                                      : change == QLatin1String("line added")  ? 38
                                                                               : 19);
    }
};

QTEST_MAIN(TestAdDBGrid)
#include "tst_adgrid.moc"
