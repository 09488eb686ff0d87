/*
 * Tests TrafficCharts, the chart tab widget, over a fixed report and per-day series supplied
 * through setSources as lambdas that count their calls. Counted shows how often each source is
 * read, which checks that rows are read only once the widget shows and per-day data only when its
 * chart is drawn. The tests inspect the built QChart (series, bar sets, axes, title), pixels
 * grabbed from ChartView, texts in the scene, the barClicked signal and saved PNG and SVG files.
 * Regional formats come from a TestEnvironment member; one test sets its own formats for a locale.
 */
#include "charts/ChartBuilder.h"
#include "charts/TrafficCharts.h"
#include "data/DatabaseError.h"
#include "support/TestEnvironment.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QHorizontalStackedBarSeries>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>
#include <map>

// The charts tab's widget over a report of its own.
class TestTrafficCharts : public QObject
{
    Q_OBJECT

    // Twelve people on three sites; person i has (i + 1) Mbytes in and
    // i Kbytes out on site i % 3, and a second row of 1 Kbyte in on a.ru.
    static ReportTable report()
    {
        ReportTable table;
        table.period = {QDate(2026, 10, 1), QDate(2026, 10, 3)};
        table.columns = reportColumns();
        const QStringList sites{"a.ru", "b.ru", "c.ru"};
        // Person i's first row has (i + 1) * 1048576 bytes in and i * 1024 out, so person 11 leads
        // with 12 Mbytes in and 11 Kbytes out.
        for (int i = 0; i < 12; ++i) {
            // Pads i to two digits, giving the names 00 to 11.
            const QString name = QStringLiteral("Сотрудник %1").arg(i, 2, 10, QLatin1Char('0'));
            const double in = (i + 1) * 1048576.0, out = i * 1024.0;
            table.rows.push_back({sites[i % 3], name, in, out, in + out, 10.0, 1});
            table.rows.push_back({"a.ru", name, 1024.0, 0.0, 1024.0, 1.0, 1});
        }
        return table;
    }

    static DailyTraffic days()
    {
        DailyTraffic daily;
        daily.period = {QDate(2026, 10, 1), QDate(2026, 10, 3)};
        // Totals in bytes for the three days of the period: 30, 0 and 12 Mbytes. The second
        // person's line is 2, 0 and 1 Mbytes, which the daily chart shows as 2048, 0 and 1024
        // Kbytes.
        daily.total = {30 * 1048576.0, 0, 12 * 1048576.0};
        daily.people = {"Сотрудник 00", "Сотрудник 01"};
        daily.perPerson = {{1048576.0, 0, 0}, {2 * 1048576.0, 0, 1048576.0}};
        return daily;
    }

    // Counts the calls to each source. The table is an optional so a test can reset it to stand
    // for a report that was never built.
    struct Counted
    {
        int rows = 0;
        int daily = 0;
        std::optional<ReportTable> table = report();
    };

    // The lambdas hold counted by reference. Each test declares its Counted before its
    // TrafficCharts, so the counts outlive the widget that calls them.
    static void attach(TrafficCharts& charts, Counted& counted)
    {
        charts.setSources(
            [&counted] {
                ++counted.rows;
                // Returns a copy of the optional on each call, so changes made to counted.table
                // before a read are what the widget sees.
                return counted.table;
            },
            [&counted] {
                ++counted.daily;
                return days();
            });
    }

    // The widget over the counted sources, on a chart kind, shown at a size
    // that leaves the bars room; false when it never shows.
    static bool shown(TrafficCharts& charts, Counted& counted, TrafficChartKind kind)
    {
        // The sources are attached before the kind and the show, so the first drawing already has
        // data to read.
        attach(charts, counted);
        charts.setCurrentKind(kind);
        charts.resize(800, 500);
        charts.show();
        // Returns false when the window is not exposed within the wait's timeout.
        return QTest::qWaitForWindowExposed(&charts);
    }

    // Copies a bar set's values into a vector so QCOMPARE can show both sides on failure.
    static std::vector<double> values(const QBarSet* set)
    {
        std::vector<double> out;
        for (int i = 0; i < set->count(); ++i)
            out.push_back(set->at(i));
        return out;
    }

    // Pixels of the view's plot area painted in a colour.
    static int pixelsOf(TrafficCharts& charts, const QColor& colour)
    {
        // Maps the plot area from chart coordinates through the scene into view pixels and takes
        // the bounding box. Only exact colour matches count, so antialiased edges are missed and
        // each threshold the tests use is a lower bound.
        QChart* chart = charts.currentChart();
        const QRect plot =
            charts.ChartView->mapFromScene(chart->mapToScene(chart->plotArea())).boundingRect();
        const QImage image = charts.ChartView->grab().toImage();
        int count = 0;
        // Pixels outside the grabbed image are skipped, since the mapped box may reach past the
        // view.
        for (int y = plot.top(); y <= plot.bottom(); ++y)
            for (int x = plot.left(); x <= plot.right(); ++x)
                if (image.rect().contains(x, y) && QColor(image.pixel(x, y)) == colour)
                    ++count;
        return count;
    }

    // The texts the chart's scene draws (titles, axis labels, legend).
    static QStringList drawnTexts(TrafficCharts& charts)
    {
        // Only QGraphicsTextItem matches; the bar values are QGraphicsSimpleTextItem, which does
        // not derive from it, so they are left out.
        QStringList drawn;
        for (QGraphicsItem* item : charts.ChartView->scene()->items())
            if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible())
                drawn << text->toPlainText();
        return drawn;
    }

    // The contrast of two colours by their relative luminance (1 to 21).
    static double contrast(const QColor& a, const QColor& b)
    {
        // Channels are linearised and weighted into a relative luminance. The ratio (lighter +
        // 0.05) / (darker + 0.05) gives 1 for equal colours and (1 + 0.05) / (0 + 0.05) = 21 for
        // white against black.
        auto luminance = [](const QColor& c) {
            auto linear = [](double v) {
                return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) +
                   0.0722 * linear(c.blueF());
        };
        const double x = luminance(a), y = luminance(b);
        return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
    }

    // The values written on a chart's bars, by their text.
    static std::map<QString, QGraphicsSimpleTextItem*> barValues(QChart* chart)
    {
        // Keyed by text, so two equal values collapse into one entry; only direct children of the
        // chart are looked at.
        std::map<QString, QGraphicsSimpleTextItem*> out;
        for (QGraphicsItem* item : chart->childItems())
            if (auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(item);
                text && text->isVisible())
                out[text->text()] = text;
        return out;
    }

    TestEnvironment m_environment;

private slots:
    void nothingIsReadWhileHidden()
    {
        // Before the first show, neither change notice reads any source.
        Counted counted;
        TrafficCharts charts;
        attach(charts, counted);
        charts.rowsChanged();
        charts.reportChanged();
        QCOMPARE(counted.rows, 0);

        charts.resize(800, 500);
        charts.show();
        QVERIFY(QTest::qWaitForWindowExposed(&charts));
        // The first show reads the rows once; the initial kind is not the per-day chart, so its
        // series is not read.
        QCOMPARE(counted.rows, 1);
        QCOMPARE(counted.daily, 0);
        // The per-day series is read when its chart is first drawn, and kept
        // while only the rows change.
        charts.setCurrentKind(TrafficChartKind::Daily);
        // Switching away and back to the per-day chart reuses the series read the first time.
        charts.setCurrentKind(TrafficChartKind::Sites);
        charts.setCurrentKind(TrafficChartKind::Daily);
        QCOMPARE(counted.daily, 1);
        charts.rowsChanged();
        QCOMPARE(counted.rows, 2);
        QCOMPARE(counted.daily, 1);
        charts.reportChanged();
        // A new report re-reads the per-day series at once, because its chart is the current one.
        QCOMPARE(counted.daily, 2);
    }

    // The kind travels as an int. The sites row asks for 10 bars, but only three sites exist, so
    // the chart and its title must show 3.
    void barsHoldTheLargestOfTheRows_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("field");
        QTest::newRow("people, 10") << int(TrafficChartKind::People) << 10 << "NAME";
        QTest::newRow("people, 5") << int(TrafficChartKind::People) << 5 << "NAME";
        QTest::newRow("sites, 10 asked, 3 there") << int(TrafficChartKind::Sites) << 10 << "SITE";
    }
    void barsHoldTheLargestOfTheRows()
    {
        QFETCH(int, kind);
        QFETCH(int, count);
        QFETCH(QString, field);
        Counted counted;
        TrafficCharts charts;
        QVERIFY(shown(charts, counted, TrafficChartKind(kind)));
        // The count is typed into its box.
        charts.TopCount->setFocus();
        // The count is typed and confirmed with Return, so the value goes through the box's own
        // editing path as a user's would.
        charts.TopCount->selectAll();
        QTest::keyClicks(charts.TopCount, QString::number(count));
        QTest::keyClick(charts.TopCount, Qt::Key_Return);
        QCOMPARE(charts.TopCount->value(), count);

        // The expected bars come from topTraffic over the same table and field, largest first.
        const std::vector<TrafficBar> bars = topTraffic(*counted.table, field, count);
        QChart* chart = charts.currentChart();
        QVERIFY(chart);
        QCOMPARE(chart->series().size(), 1);
        auto* series = qobject_cast<QHorizontalStackedBarSeries*>(chart->series().first());
        QVERIFY(series);
        // One stacked series with two sets, incoming first and outgoing second.
        QCOMPARE(series->count(), 2);
        QCOMPARE(series->barSets()[0]->label(), QStringLiteral("Входящий"));
        QCOMPARE(series->barSets()[1]->label(), QStringLiteral("Исходящий"));
        // The largest bar on top: categories run from the bottom up.
        auto* axis = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Vertical).value(0));
        QVERIFY(axis);
        // The unit is chosen from the largest bar's total; with up to 12 Mbytes on top it must be
        // Mbytes.
        const ChartUnit unit = chartUnitFor(bars.front().total());
        QCOMPARE(unit.name, QStringLiteral("Мбайт"));
        std::vector<double> in, out;
        QStringList labels;
        // Walked from the smallest bar up, because category 0 is drawn at the bottom. Values are
        // rounded to one decimal of the unit, matching the chart's values.
        for (auto bar = bars.rbegin(); bar != bars.rend(); ++bar) {
            in.push_back(std::round(bar->bytesIn / unit.bytes * 10) / 10);
            out.push_back(std::round(bar->bytesOut / unit.bytes * 10) / 10);
            labels << bar->label;
        }
        QCOMPARE(axis->categories(), labels);
        QCOMPARE(values(series->barSets()[0]), in);
        QCOMPARE(values(series->barSets()[1]), out);
        // The title holds the period's start and the bar count actually shown, not the count asked
        // for.
        QVERIFY(chart->title().contains(QStringLiteral("01.10.2026")));
        QVERIFY2(chart->title().contains(QStringLiteral("(первые %1)").arg(bars.size())),
                 qPrintable(chart->title()));
        // More than 500 pixels of the incoming colour show that the bars were painted and not only
        // built.
        QVERIFY(pixelsOf(charts, series->barSets()[0]->color()) > 500);
    }

    // The values on the bars are written as the report grid writes sizes
    // under the regional settings; each lies inside its part of the bar,
    // or, where it does not fit there, after the bar in the text colour:
    // none crosses the edge of a bar. Checked on the grabbed picture.
    void barValuesFollowTheLocaleAndStayOffTheEdges_data()
    {
        // In every locale the expected texts put a space between thousands and use the locale's
        // decimal separator. When neither part of a bar holds its value, both values go after the
        // bar, joined by " / ".
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("inside"); // top bar's incoming, middle bar's two parts
        QTest::addColumn<QStringList>("after");  // top bar's outgoing, bottom bar's two
        QTest::newRow("ru_RU") << "ru_RU" << QStringList{"7 666,9", "2 048,0", "4 096,0"}
                               << QStringList{"364,5", "10,0 / 5,0"};
        QTest::newRow("en_US") << "en_US" << QStringList{"7 666.9", "2 048.0", "4 096.0"}
                               << QStringList{"364.5", "10.0 / 5.0"};
        QTest::newRow("de_DE") << "de_DE" << QStringList{"7 666,9", "2 048,0", "4 096,0"}
                               << QStringList{"364,5", "10,0 / 5,0"};
    }
    void barValuesFollowTheLocaleAndStayOffTheEdges()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, inside);
        QFETCH(QStringList, after);
        TestEnvironment environment;
        // ru_RU uses russianFormatSettings(), the others formats derived from QLocale; this local
        // environment applies only for this test.
        environment.setFormatSettings(locale == "ru_RU" ? russianFormatSettings()
                                                        : formatSettingsOf(QLocale(locale)));
        // In Kbytes: 7666.9 in and 364.5 out; 2048 and 4096; 10 and 5.
        Counted counted;
        // Replaces the report's rows with three rows of one site. The bars, from the bottom, are
        // Третий, Второй and Первый, in Kbytes.
        counted.table->rows = {
            {"a.ru", "Первый", 7850906.0, 373248.0, 8224154.0, 1.0, 1},
            {"a.ru", "Второй", 2097152.0, 4194304.0, 6291456.0, 1.0, 1},
            {"a.ru", "Третий", 10240.0, 5120.0, 15360.0, 1.0, 1},
        };
        TrafficCharts charts;
        QVERIFY(shown(charts, counted, TrafficChartKind::People));
        QChart* chart = charts.currentChart();
        QVERIFY(chart);
        auto* series = qobject_cast<QHorizontalStackedBarSeries*>(chart->series().first());
        const QColor colours[] = {series->barSets()[0]->color(), series->barSets()[1]->color()};
        // The horizontal axis's label colour is the text colour that values placed after a bar
        // must use.
        const QColor text = chart->axes(Qt::Horizontal).first()->labelsBrush().color();
        std::map<QString, QGraphicsSimpleTextItem*> values;
        // QTRY_COMPARE polls because the values may be placed after the first show; the assignment
        // keeps the latest map for the checks below.
        QTRY_COMPARE((values = barValues(chart)).size(), size_t(5));
        QStringList texts;
        // The map iterates in text order, so the expected list is sorted before comparing.
        for (const auto& [written, item] : values)
            texts << written;
        QStringList expected = inside + after;
        expected.sort();
        QCOMPARE(texts, expected);

        // Bars bottom up: the smallest, the middle one, the largest.
        auto rectOf = [&](double from, double to, int bar) {
            // Bar i is centred on category i, half the bar width each side. The two corners are
            // mapped into chart position, and the rectangle is normalized because y grows downward
            // on screen.
            const double half = series->barWidth() / 2;
            return QRectF(chart->mapToPosition(QPointF(from, bar + half), series),
                          chart->mapToPosition(QPointF(to, bar - half), series))
                .normalized();
        };
        auto part = [&](int bar, int set) {
            const double in = series->barSets()[0]->at(bar), out = series->barSets()[1]->at(bar);
            // The incoming part spans 0 to in; the outgoing part spans in to in + out.
            return set == 0 ? rectOf(0, in, bar) : rectOf(in, in + out, bar);
        };
        struct Placed
        {
            QString text;
            int bar;
            int set; // the part it is inside; -1: after the bar
        };
        // On the top bar 7 666,9 fits in the incoming part, while the narrow outgoing part pushes
        // 364,5 after the bar. The middle bar holds both of its values. The bottom bar is too
        // short for either, so "10 / 5" follows it.
        const Placed placed[] = {{inside[0], 2, 0},
                                 {inside[1], 1, 0},
                                 {inside[2], 1, 1},
                                 {after[0], 2, -1},
                                 {after[1], 0, -1}};
        // One grab serves every value's pixel checks.
        const QImage image = charts.ChartView->grab().toImage();
        for (const Placed& p : placed) {
            QGraphicsSimpleTextItem* item = values.at(p.text);
            // The box is in chart coordinates, because the value items are children of the chart,
            // and is then mapped into view pixels.
            const QRectF box = item->mapRectToParent(item->boundingRect());
            const QRect pixels =
                charts.ChartView->mapFromScene(chart->mapToScene(box)).boundingRect();
            // The whole box must lie in the picture before its pixels are read.
            QVERIFY2(image.rect().contains(pixels), qPrintable(p.text));
            int ink = 0;
            for (int y = pixels.top(); y <= pixels.bottom(); ++y)
                for (int x = pixels.left(); x <= pixels.right(); ++x) {
                    const QColor pixel(image.pixel(x, y));
                    // Nothing of a bar of another colour shows under a value.
                    if (p.set < 0) {
                        // After a bar, no bar colour may show under the text, and ink is counted
                        // as pixels contrasting with white by more than 3.
                        QVERIFY2(pixel != colours[0] && pixel != colours[1], qPrintable(p.text));
                        ink += contrast(pixel, Qt::white) > 3;
                    } else {
                        // Inside a part, the other part's colour must not show, and ink is counted
                        // against the part's own colour.
                        QVERIFY2(pixel != colours[1 - p.set], qPrintable(p.text));
                        ink += contrast(pixel, colours[p.set]) > 3;
                    }
                }
            // More than 10 pixels of ink show that text was drawn, not only an empty box.
            QVERIFY2(ink > 10,
                     qPrintable(QStringLiteral("%1: %2 pixels of ink").arg(p.text).arg(ink)));
            if (p.set < 0) {
                // A value after a bar must start past the bar's right end, sit vertically within
                // the bar, stay inside the plot area and use the axis text colour.
                const QRectF bar = rectOf(
                    0, series->barSets()[0]->at(p.bar) + series->barSets()[1]->at(p.bar), p.bar);
                QVERIFY2(box.left() > bar.right(), qPrintable(p.text));
                QVERIFY2(box.center().y() > bar.top() && box.center().y() < bar.bottom(),
                         qPrintable(p.text));
                QVERIFY2(box.right() <= chart->plotArea().right(), qPrintable(p.text));
                QCOMPARE(item->brush().color(), text);
            } else {
                // A value inside a part must fit wholly in that part, and its colour must contrast
                // with the part's by at least 3.
                QVERIFY2(part(p.bar, p.set).contains(box), qPrintable(p.text));
                QVERIFY2(contrast(item->brush().color(), colours[p.set]) >= 3, qPrintable(p.text));
            }
        }
    }

    void dailySeriesFollowThePersonAndTheLook()
    {
        Counted counted;
        TrafficCharts charts;
        QVERIFY(shown(charts, counted, TrafficChartKind::Daily));
        QCOMPARE(charts.Person->currentText(), QStringLiteral("все"));
        // The person box holds the all-people entry and the two people of days().
        QCOMPARE(charts.Person->count(), 3);

        // Gathers every series as its name and y values. It returns an empty list if any series is
        // not a line or a point's x is not its index, so the compare fails with a readable
        // difference.
        auto lines = [&] {
            std::vector<std::pair<QString, std::vector<double>>> out;
            for (QAbstractSeries* s : charts.currentChart()->series()) {
                auto* line = qobject_cast<QLineSeries*>(s);
                if (!line)
                    return decltype(out)();
                std::vector<double> ys;
                for (int i = 0; i < line->count(); ++i) {
                    if (line->at(i).x() != i)
                        return decltype(out)();
                    ys.push_back(line->at(i).y());
                }
                out.push_back({line->name(), ys});
            }
            return out;
        };
        using Lines = std::vector<std::pair<QString, std::vector<double>>>;
        // The total line is drawn in Mbytes: 30, 0 and 12.
        QCOMPARE(lines(), (Lines{{"Всего", {30, 0, 12}}}));
        QVERIFY(pixelsOf(charts,
                         qobject_cast<QLineSeries*>(charts.currentChart()->series()[0])->color()) >
                100);

        charts.Person->setFocus();
        // Two Down keys from the first entry select the second person.
        QTest::keyClick(charts.Person, Qt::Key_Down);
        QTest::keyClick(charts.Person, Qt::Key_Down);
        QCOMPARE(charts.Person->currentText(), QStringLiteral("Сотрудник 01"));
        QCOMPARE(lines(), (Lines{{"Сотрудник 01", {2048, 0, 1024}}})); // in Kbytes

        charts.DailyStyle->setFocus();
        // One Down key on the style box turns the lines into columns: one bar set labelled with
        // the person.
        QTest::keyClick(charts.DailyStyle, Qt::Key_Down);
        auto* columns = qobject_cast<QBarSeries*>(charts.currentChart()->series().value(0));
        QVERIFY(columns);
        QCOMPARE(columns->count(), 1);
        QCOMPARE(columns->barSets()[0]->label(), QStringLiteral("Сотрудник 01"));
        QCOMPARE(values(columns->barSets()[0]), (std::vector<double>{2048, 0, 1024}));
        QVERIFY(pixelsOf(charts, columns->barSets()[0]->color()) > 200);

        // A new report keeps the person while it has them.
        charts.reportChanged();
        // reportChanged re-reads the per-day data (the second read), and the selected person stays
        // because the new data still lists them.
        QCOMPARE(charts.Person->currentText(), QStringLiteral("Сотрудник 01"));
        QCOMPARE(counted.daily, 2);
    }

    void withoutRowsTheTabSaysSoInOneLine_data()
    {
        // Without a built report the table is reset to nothing. With a report but no rows, the
        // message names the period, or the filter when one hides every row.
        QTest::addColumn<bool>("built");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("message");
        QTest::newRow("no report") << false << ""
                                   << "Отчёт не сформирован: нажмите «Сформировать» на вкладке "
                                      "«Отчёт по трафику»";
        QTest::newRow("no traffic") << true << ""
                                    << "За период 01.10.2026 - 03.10.2026 трафика нет";
        QTest::newRow("all filtered")
            << true << "BytesAll>1024"
            << "Нет строк отчёта: все строки скрыты фильтром (BytesAll>1024)";
    }
    void withoutRowsTheTabSaysSoInOneLine()
    {
        QFETCH(bool, built);
        QFETCH(QString, filter);
        QFETCH(QString, message);
        Counted counted;
        counted.table->rows.clear();
        counted.table->filter = filter;
        if (!built)
            counted.table.reset();
        TrafficCharts charts;
        attach(charts, counted);
        charts.show();
        QVERIFY(QTest::qWaitForWindowExposed(&charts));
        // Every kind shows the same message with no chart, and saving is disabled.
        for (TrafficChartKind kind :
             {TrafficChartKind::People, TrafficChartKind::Sites, TrafficChartKind::Daily}) {
            charts.setCurrentKind(kind);
            QCOMPARE(charts.message(), message);
            QVERIFY(!charts.currentChart());
            QVERIFY(charts.Message->isVisible());
            QVERIFY(!charts.SaveButton->isEnabled());
            QVERIFY(!charts.hasCharts());
        }
        // The per-day series is never read while there are no rows, not even on its own kind.
        QCOMPARE(counted.daily, 0);
    }

    void aClickOnABarNamesIt()
    {
        Counted counted;
        TrafficCharts charts;
        QVERIFY(shown(charts, counted, TrafficChartKind::Sites));
        QSignalSpy clicked(&charts, &TrafficCharts::barClicked);
        QChart* chart = charts.currentChart();
        auto* series = qobject_cast<QHorizontalStackedBarSeries*>(chart->series().first());
        auto* axis = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Vertical).value(0));
        for (int index = 0; index < axis->count(); ++index) {
            // Aims at the middle of each bar's incoming part: half its value on x, the category
            // index on y, mapped to viewport pixels.
            const QPointF middle(series->barSets()[0]->at(index) / 2, index);
            const QPoint at = charts.ChartView->mapFromScene(
                chart->mapToScene(chart->mapToPosition(middle, series)));
            QTest::mouseClick(charts.ChartView->viewport(), Qt::LeftButton, {}, at);
            QCOMPARE(clicked.size(), index + 1);
            // The signal carries the field and the clicked category's label.
            QCOMPARE(clicked.last().at(0).toString(), QStringLiteral("SITE"));
            QCOMPARE(clicked.last().at(1).toString(), axis->at(index));
        }
        // A click beside the bars names nothing.
        const QRectF plot = chart->plotArea();
        // A point two pixels inside the plot's top-right corner lies beside the bars, so no signal
        // may follow.
        QTest::mouseClick(charts.ChartView->viewport(), Qt::LeftButton, {},
                          charts.ChartView->mapFromScene(
                              chart->mapToScene(QPointF(plot.right() - 2, plot.top() + 2))));
        QCOMPARE(clicked.size(), axis->count());
    }

    void savesTheCurrentChartAsPngOrSvg()
    {
        QTemporaryDir dir;
        Counted counted;
        TrafficCharts charts;
        QVERIFY(shown(charts, counted, TrafficChartKind::People));
        const QColor in =
            qobject_cast<QHorizontalStackedBarSeries*>(charts.currentChart()->series()[0])
                ->barSets()[0]
                ->color();

        charts.saveImage(dir.filePath("people.png"), TrafficCharts::ImageFormat::Png);
        const QImage png(dir.filePath("people.png"));
        // The PNG takes the view's size but is never smaller than 640 by 400.
        QCOMPARE(png.size(), charts.ChartView->size().expandedTo(QSize(640, 400)));
        int coloured = 0;
        for (int y = 0; y < png.height(); ++y)
            for (int x = 0; x < png.width(); ++x)
                coloured += QColor(png.pixel(x, y)) == in;
        QVERIFY(coloured > 500);

        charts.setCurrentKind(TrafficChartKind::Daily);
        charts.saveImage(dir.filePath("days.svg"), TrafficCharts::ImageFormat::Svg);
        QSvgRenderer svg(dir.filePath("days.svg"));
        QVERIFY(svg.isValid());
        QFile file(dir.filePath("days.svg"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("<svg"));
        // A path or polyline shows that the per-day chart's lines were written as shapes.
        QVERIFY(text.contains("<path") || text.contains("<polyline"));

        // A file that cannot be written is an error and leaves nothing.
        const QString nowhere = dir.filePath("missing/folder/chart.png");
        // An unwritable path raises EDatabaseError and must leave no file behind.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 charts.saveImage(nowhere, TrafficCharts::ImageFormat::Png));
        QVERIFY(!QFile::exists(nowhere));
    }

    // Names from the log and the staff list are drawn as typed, never read
    // as markup, on the tab, in a click's answer and in a saved SVG.
    void namesShowAsPlainText()
    {
        // The names hold a closing tag, bold markup, an ampersand and an escape control character;
        // the site names carry a tag too.
        const QStringList names{"</title>", "<b>Жирный</b>", "A & B", QString("esc\x1b[1m")};
        Counted counted;
        counted.table->rows.clear();
        // Bar i gets (i + 1) * 10 Kbytes, so bar index i is names[i] and the smallest bar is at
        // the bottom.
        for (int i = 0; i < names.size(); ++i)
            counted.table->rows.push_back({"http://s" + QString::number(i) + ".ru/<i>", names[i],
                                           (i + 1) * 10240.0, 0.0, (i + 1) * 10240.0, 1.0, 1});
        TrafficCharts charts;
        QVERIFY(shown(charts, counted, TrafficChartKind::People));
        QChart* chart = charts.currentChart();
        QVERIFY(chart);
        QStringList drawn = drawnTexts(charts);
        // The escape character is drawn as the replacement character, the rest of the name as
        // typed.
        const QString esc = QString("esc") + QChar::ReplacementCharacter + "[1m";
        for (const QString& shownName :
             {QString("</title>"), QString("<b>Жирный</b>"), QString("A & B"), esc})
            QVERIFY2(drawn.contains(shownName), qPrintable(drawn.join(" | ")));

        // A click on a bar names the person as stored.
        QSignalSpy clicked(&charts, &TrafficCharts::barClicked);
        auto* series = qobject_cast<QHorizontalStackedBarSeries*>(chart->series().first());
        for (int index = 0; index < names.size(); ++index) {
            const QPointF middle(series->barSets()[0]->at(index) / 2, index);
            QTest::mouseClick(charts.ChartView->viewport(), Qt::LeftButton, {},
                              charts.ChartView->mapFromScene(
                                  chart->mapToScene(chart->mapToPosition(middle, series))));
        }
        QCOMPARE(clicked.size(), names.size());
        // The smallest bar is at the bottom (index 0).
        for (int index = 0; index < names.size(); ++index)
            QCOMPARE(clicked[index].at(1).toString(), names[index]);

        // A saved SVG is well-formed XML (the labels are drawn as shapes).
        QTemporaryDir dir;
        charts.saveImage(dir.filePath("people.svg"), TrafficCharts::ImageFormat::Svg);
        QFile file(dir.filePath("people.svg"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Reads the whole file as XML; a name written as markup would break the parse.
        QXmlStreamReader xml(&file);
        while (!xml.atEnd())
            xml.readNext();
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));

        // The per-day chart of a person so named: title and legend as typed.
        charts.setSources([&counted] { return counted.table; },
                          [] {
                              // Sources without counting, whose per-day list holds a person named
                              // like a closing tag.
                              DailyTraffic daily = days();
                              daily.people = {"</title>", "Сотрудник 01"};
                              return daily;
                          });
        charts.setCurrentKind(TrafficChartKind::Daily);
        charts.Person->setCurrentIndex(charts.Person->findText("</title>"));
        QCOMPARE(charts.Person->currentText(), QStringLiteral("</title>"));
        drawn = drawnTexts(charts);
        QVERIFY2(drawn.contains("</title>"), qPrintable(drawn.join(" | ")));
        // Some drawn text, the title or the legend, must end with the name after ": ", showing it
        // unchanged.
        QVERIFY2(std::any_of(drawn.begin(), drawn.end(),
                             [](const QString& t) { return t.endsWith(": </title>"); }),
                 qPrintable(drawn.join(" | ")));
    }
};

QTEST_MAIN(TestTrafficCharts)
#include "tst_trafficcharts.moc"
