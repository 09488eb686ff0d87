// The charts tab: its sources, saving a chart, selecting a bar's rows.
#include "app/Unit1.h"
#include "app/WindowDialogs.h"
#include "charts/TrafficCharts.h"
#include "data/DataSource.h"
#include "data/Query.h"
#include "grid/_Grid.h"
#include "report/ReportCharts.h"
#include "support/Environment.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

void TForm1::createChartsTab()
{
    TabSheet4 = new QWidget(PageControl1);
    TabSheet4->setObjectName(QStringLiteral("TabSheet4"));
    auto* layout = new QVBoxLayout(TabSheet4);
    layout->setContentsMargins(0, 0, 0, 0);
    Charts = new TrafficCharts(TabSheet4);
    Charts->setObjectName(QStringLiteral("Charts"));
    layout->addWidget(Charts);
    // The first source builds the report's rows from Query2. The second runs a daily traffic query
    // over the report's log folder, Query2's database and the report period.
    Charts->setSources([this] { return chartRows(); },
                       [this] {
                           return runDailyTraffic(m_reportLogDirectory, Query2->DatabaseName(),
                                                  m_reportPeriod, m_reportTables.opener());
                       });
    connect(Charts->SaveButton, &QPushButton::clicked, this,
            [this] { guarded(this, [this] { ChartsSaveClick(); }); });
    connect(Charts, &TrafficCharts::barClicked, this,
            [this](const QString& field, const QString& value) {
                guarded(this, [&] { selectReportRows(field, value); });
            });
}

std::optional<ReportTable> TForm1::chartRows() const
{
    // With no open query there are no rows, and the charts get nullopt rather than an empty table.
    if (!Query2->Active())
        return std::nullopt;
    ReportTable table;
    table.period = m_reportPeriod;
    table.thresholds = reportThresholds();
    table.filter = Query2->Filter();
    table.columns = reportColumns();
    // Rows are read with the same column list stored in the table, so every row matches
    // table.columns.
    table.rows = readReportRows(*Query2, table.columns);
    return table;
}

void TForm1::reportRowsChanged()
{
    updateReportSummary();
    // The summary is updated even when the charts tab has not been made.
    if (Charts)
        Charts->rowsChanged();
}

void TForm1::ChartsSaveClick()
{
    // There is nothing to save until a chart exists.
    if (!Charts->hasCharts())
        return;
    const QString png = QStringLiteral("Рисунок PNG (*.png)");
    const QString svg = QStringLiteral("Рисунок SVG (*.svg)");
    QString filter = png;
    // The proposed name, in the current folder, carries the period's first and last days in
    // yyyy-MM-dd form.
    const QString proposed = QDir::current().filePath(
        QStringLiteral("Диаграмма %1_%2.png")
            .arg(m_reportPeriod.from.toString(QStringLiteral("yyyy-MM-dd")),
                 m_reportPeriod.to.toString(QStringLiteral("yyyy-MM-dd"))));
    QString path = Environment::current().part<WindowDialogs>().saveFileName(
        this, QStringLiteral("Сохранить диаграмму"), proposed, png + QStringLiteral(";;") + svg,
        &filter);
    if (path.isEmpty())
        return;
    // The chosen type decides the format; the name takes its extension.
    const QString suffix = QFileInfo(path).suffix().toLower();
    // A chosen SVG or PNG filter decides the format; only when neither is reported does the name's
    // suffix decide. For example, the SVG filter with the name "a.png" chops ".png" and gives
    // "a.svg", while the PNG filter with "a.chart" keeps its suffix and gives "a.chart.png".
    const bool asSvg = filter == svg || (filter != png && suffix == QLatin1String("svg"));
    const QString wanted = asSvg ? QStringLiteral("svg") : QStringLiteral("png");
    if (suffix != wanted) {
        if (suffix == QLatin1String("svg") || suffix == QLatin1String("png"))
            path.chop(suffix.size() + 1);
        path += QLatin1Char('.') + wanted;
    }
    Charts->saveImage(path);
}

void TForm1::selectReportRows(const QString& field, const QString& value)
{
    if (!Query2->Active())
        return;
    const TField* key = Query2->FieldByName(field);
    std::vector<int> positions;
    // Positions are indexes into Query2's view, and each row's value for the field is compared as
    // text.
    for (int position = 0; position < Query2->ViewCount(); ++position)
        if (Query2->ViewValue(position, key).toString() == value)
            positions.push_back(position);
    if (positions.empty())
        return;
    // SetRecNo counts from 1, so a first match at position 0 is record 1.
    Query2->SetRecNo(positions.front() + 1);
    AdDBGrid2->SelectRows(positions);
    // This switches to TabSheet2 and focuses AdDBGrid2, so the selected rows are in view.
    PageControl1->setCurrentWidget(TabSheet2);
    AdDBGrid2->setFocus();
    // The message stays for 5000 ms and gives the count of selected rows and the bar's value.
    StatusBar1->showMessage(
        QStringLiteral("Выделено строк: %1 (%2)").arg(positions.size()).arg(value), 5000);
}
