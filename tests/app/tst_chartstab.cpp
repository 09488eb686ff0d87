/*
 * Tests the main window's charts tab against the traffic report grid. Before any report the tab
 * shows only a prompt. After "Сформировать" the people and site bars must equal sums over the
 * grid's shown rows, and the per-day line must add up to the report total. A threshold set on the
 * report tab narrows the bars, and clicking a site bar selects that site's rows in the grid. A
 * failed read is reported before any print preview opens, and a chart is written as PNG or SVG
 * depending on the filter chosen in the save dialog. Each test writes the sample, builds one
 * TForm1 and ends by requiring no error reports.
 */
#include "MainWindowFixture.h"

// The charts tab: the charts follow the report grid, a bar selects its rows,
// a chart is saved.
class TestChartsTab : public QObject, protected MainWindowFixture
{
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void chartsFollowTheRowsTheGridShows()
    {
        writeSample();
        TForm1 form;
        showActive(form);
        // The charts tab is the third page, after the log and report tabs.
        QCOMPARE(form.PageControl1->indexOf(form.TabSheet4), 2);
        QCOMPARE(form.PageControl1->tabText(2), QStringLiteral("Диаграммы"));
        form.PageControl1->setCurrentWidget(form.TabSheet4);
        // Before a report exists the tab builds nothing and names the button and tab the user
        // needs instead.
        QCOMPARE(form.Charts->message(), QStringLiteral("Отчёт не сформирован: нажмите "
                                                        "«Сформировать» на вкладке «Отчёт по "
                                                        "трафику»"));
        // The report's status line belongs to the report tab and is hidden while the charts tab is
        // current.
        QVERIFY(!form.ReportStatus->isVisible());

        form.PageControl1->setCurrentWidget(form.TabSheet2);
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        form.PageControl1->setCurrentWidget(form.TabSheet4);
        // Ten bars are expected from the grid's rows, the count the chart shows by default.
        const QStringList people = gridBars(form, "NAME", 10);
        QCOMPARE(people.size(), 10);
        QCOMPARE(chartBars(form), people);
        // Switching the kind rebuilds the chart from the same rows, grouped by SITE instead of
        // NAME.
        form.Charts->setCurrentKind(TrafficChartKind::Sites);
        QCOMPARE(chartBars(form), gridBars(form, "SITE", 10));

        // The per-day total adds up to the report's total traffic.
        const double reportTotal = shownSum(form, "BYTESALL");
        form.Charts->setCurrentKind(TrafficChartKind::Daily);
        auto* line = qobject_cast<QLineSeries*>(form.Charts->currentChart()->series().value(0));
        QVERIFY(line);
        // One point per day of the sample's period, both ends included.
        QCOMPARE(line->count(), int(sampleFirstDay().daysTo(sampleLastDay()) + 1));
        double days = 0;
        for (int i = 0; i < line->count(); ++i)
            days += line->at(i).y();
        // Allows 0.05 Kbytes of rounding per day plus 0.01, so 10 days may differ by at most 0.51
        // Kbytes from the report total.
        QVERIFY2(std::abs(days - reportTotal / 1024) < line->count() * 0.05 + 0.01,
                 qPrintable(QString("%1 Kbytes over the days, %2 in the report")
                                .arg(days)
                                .arg(reportTotal / 1024)));

        // A threshold typed on the report tab: the bars are the rows left.
        form.PageControl1->setCurrentWidget(form.TabSheet2);
        const int all = form.Query2->RecordCount();
        // 40 Kbytes on BYTESALL; clicking the check box at (5, 8), on its indicator, switches it
        // on and builds the filter from that value.
        form.SpinEdit1->SetValue(40);
        QTest::mouseClick(form.CheckBox2, Qt::LeftButton, {}, QPoint(5, 8));
        QVERIFY(form.Query2->RecordCount() > 0 && form.Query2->RecordCount() < all);
        form.PageControl1->setCurrentWidget(form.TabSheet4);
        form.Charts->setCurrentKind(TrafficChartKind::Sites);
        // TopCount limits the chart to five bars, which the grid side matches with a count of 5.
        form.Charts->TopCount->setValue(5);
        QCOMPARE(chartBars(form), gridBars(form, "SITE", 5));
        form.Charts->setCurrentKind(TrafficChartKind::People);
        QCOMPARE(chartBars(form), gridBars(form, "NAME", 5));
        // The filtered top five differ from the first five of the unfiltered people, so the chart
        // really followed the threshold.
        QVERIFY(chartBars(form) != people.mid(0, 5));
        QVERIFY(m_reports->texts.isEmpty());
    }

    void aSiteBarSelectsItsRowsInTheGrid()
    {
        writeSample();
        TForm1 form;
        showActive(form);
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        form.PageControl1->setCurrentWidget(form.TabSheet4);
        form.Charts->setCurrentKind(TrafficChartKind::Sites);
        QChart* chart = form.Charts->currentChart();
        QVERIFY(chart);
        auto* series = qobject_cast<QHorizontalStackedBarSeries*>(chart->series().value(0));
        auto* axis = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Vertical).value(0));
        // The top bar of a horizontal chart is its last category.
        const int top = axis->count() - 1;
        const QString site = axis->at(top);
        // A point halfway along the top bar's incoming part, mapped from chart values to scene and
        // then to view coordinates, so the click lands on that bar.
        const QPoint at = form.Charts->ChartView->mapFromScene(chart->mapToScene(
            chart->mapToPosition(QPointF(series->barSets()[0]->at(top) / 2, top), series)));
        QTest::mouseClick(form.Charts->ChartView->viewport(), Qt::LeftButton, {}, at);

        // Clicking a bar switches to the report tab to show the rows it stands for.
        QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet2);
        std::vector<int> positions;
        const TField* field = form.Query2->FieldByName("SITE");
        // The site's positions in the grid's view, collected in ascending order.
        for (int p = 0; p < form.Query2->ViewCount(); ++p)
            if (form.Query2->ViewValue(p, field).toString() == site)
                positions.push_back(p);
        QVERIFY(positions.size() > 1);
        QCOMPARE(form.AdDBGrid2->SelectedRows(), positions);
        // RecNo counts from 1, so the current record is the first selected row.
        QCOMPARE(form.Query2->RecNo(), positions.front() + 1);
        const int lastTop = form.Query2->ViewCount() - form.AdDBGrid2->VisibleRowCount();
        // The first selected row is scrolled to the top but clamped to the last full page: 100
        // rows, 20 visible and a first match at 90 give top row 80.
        QCOMPARE(form.AdDBGrid2->TopRow(), std::max(0, std::min(positions.front(), lastTop)));
        QCOMPARE(form.StatusBar1->currentMessage(),
                 QString("Выделено строк: %1 (%2)").arg(positions.size()).arg(site));

        // The chosen rows on screen are painted as selected, the others not.
        QTest::qWait(50);
        const QImage image = form.AdDBGrid2->viewport()->grab().toImage();
        // The highlight of an active or inactive window (the grab may see either).
        const QPalette palette = form.AdDBGrid2->palette();
        const QColor highlights[] = {palette.color(QPalette::Active, QPalette::Highlight),
                                     palette.color(QPalette::Inactive, QPalette::Highlight)};
        int marked = 0, others = 0;
        for (int p = 0; p < form.AdDBGrid2->VisibleRowCount(); ++p) {
            const int position = form.AdDBGrid2->TopRow() + p;
            // Column 2 of grid row p + 1, the title row being row 0.
            const QRect cell = form.AdDBGrid2->CellRect(2, p + 1);
            // binary_search needs positions sorted, which the ascending loop above ensures.
            const bool chosen = std::binary_search(positions.begin(), positions.end(), position);
            // Left of the text, which is drawn in the highlight's text colour.
            const QColor pixel(image.pixel(cell.left() + 1, cell.center().y()));
            const bool painted = pixel == highlights[0] || pixel == highlights[1];
            QCOMPARE(painted, chosen);
            (chosen ? marked : others) += 1;
        }
        // Both kinds of row were on screen, so the paint check was not vacuous.
        QVERIFY(marked > 0 && others > 0);

        // A click on a row lets them go.
        QTest::mouseClick(form.AdDBGrid2->viewport(), Qt::LeftButton, {},
                          form.AdDBGrid2->CellRect(1, 2).center());
        QVERIFY(form.AdDBGrid2->SelectedRows().empty());
        QVERIFY(m_reports->texts.isEmpty());
    }

    // The per-day series is read when the preview is asked for: a failure
    // is said there, and no preview opens.
    void aChartThatCannotBeReadIsSaidBeforeThePreview()
    {
        writeSample();
        TForm1 form;
        showActive(form);
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QVERIFY(form.Query2->RecordCount() > 0);
        // The staff list disappears after the report, so the per-day series cannot be read when
        // the print asks for it.
        QVERIFY(QFile::rename(m_dir->filePath("users.db"), m_dir->filePath("users.bak")));
        ScopedDialogs scoped;
        QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        // No preview opened, and exactly one report names the missing file.
        QCOMPARE(scoped.dialogs.calls, 0);
        QCOMPARE(m_reports->texts.size(), 1);
        QVERIFY2(m_reports->texts.first().contains("users.db"),
                 qPrintable(m_reports->texts.first()));
        // The tab says it in its line.
        form.PageControl1->setCurrentWidget(form.TabSheet4);
        form.Charts->setCurrentKind(TrafficChartKind::Daily);
        QVERIFY2(form.Charts->message().startsWith("Диаграмма не построена: "),
                 qPrintable(form.Charts->message()));
        // The charts tab shows the failure in its own line without adding a second report.
        QCOMPARE(m_reports->texts.size(), 1);
    }

    void chartIsSavedAsPngOrSvg_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        // Type 0 picks the PNG filter and type 1 the SVG one. A missing extension is added, a .png
        // is replaced to match SVG, and any other extension is kept as typed.
        QTest::newRow("png, no extension") << 0 << "chart"
                                           << "chart.png";
        QTest::newRow("svg over the proposed .png") << 1 << "chart.png"
                                                    << "chart.svg";
        QTest::newRow("svg") << 1 << "chart.SVG"
                             << "chart.SVG";
        QTest::newRow("svg, another extension kept") << 1 << "chart.pic"
                                                     << "chart.pic";
    }

    void chartIsSavedAsPngOrSvg()
    {
        QFETCH(int, type);
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        writeSample();
        TForm1 form;
        showActive(form);
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        form.PageControl1->setCurrentWidget(form.TabSheet4);
        ScopedDialogs scoped;
        QString proposed;
        scoped.dialogs.onSaveFileName = [&](const QString& name, const QString& filters,
                                            QString* filter) {
            proposed = name;
            *filter = filters.section(";;", type, type);
            return m_dir->filePath(chosen);
        };
        QTest::mouseClick(form.Charts->SaveButton, Qt::LeftButton);
        // The name proposed in the dialog always ends in .png and names the sample's first and
        // last days in ISO form.
        QCOMPARE(QFileInfo(proposed).fileName(), QString("Диаграмма %1_%2.png")
                                                     .arg(sampleFirstDay().toString("yyyy-MM-dd"),
                                                          sampleLastDay().toString("yyyy-MM-dd")));
        QCOMPARE(QDir(m_dir->path()).entryList({"chart*"}, QDir::Files), QStringList({written}));
        QFile f(m_dir->filePath(written));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray head = f.read(512);
        // A written file starts with the PNG signature, or holds an <svg element within its first
        // 512 bytes.
        QVERIFY(type == 0 ? head.startsWith("\x89PNG") : head.contains("<svg"));
        QVERIFY(m_reports->texts.isEmpty());
    }
};

QTEST_MAIN(TestChartsTab)
#include "tst_chartstab.moc"
