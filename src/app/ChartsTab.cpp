// The charts tab: its sources, saving a chart, selecting a bar's rows.
#include "app/MainWindow.h"
#include "app/SaveFileTypes.h"
#include "charts/TrafficCharts.h"
#include "data/DataSource.h"
#include "data/sql/Query.h"
#include "grid/AdDBGrid.h"
#include "report/ReportCharts.h"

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
    if (!Query2->Active())
        return std::nullopt;
    return reportTableOf(reportColumns());
}

void TForm1::reportRowsChanged()
{
    updateReportSummary();
    if (Charts)
        Charts->rowsChanged();
}

void TForm1::ChartsSaveClick()
{
    if (!Charts->hasCharts())
        return;
    const QString proposed = QDir::current().filePath(
        QStringLiteral("Диаграмма %1_%2.png")
            .arg(m_reportPeriod.from.toString(QStringLiteral("yyyy-MM-dd")),
                 m_reportPeriod.to.toString(QStringLiteral("yyyy-MM-dd"))));
    int type = 0;
    const QString path =
        askSaveFileName(this, QStringLiteral("Сохранить диаграмму"), proposed,
                        {{QStringLiteral("Рисунок PNG (*.png)"), {QStringLiteral("png")}},
                         {QStringLiteral("Рисунок SVG (*.svg)"), {QStringLiteral("svg")}}},
                        &type);
    if (path.isEmpty())
        return;
    Charts->saveImage(path, type == 1 ? TrafficCharts::ImageFormat::Svg
                                      : TrafficCharts::ImageFormat::Png);
}

void TForm1::selectReportRows(const QString& field, const QString& value)
{
    if (!Query2->Active())
        return;
    const TField* key = Query2->FieldByName(field);
    std::vector<int> positions;
    for (int position = 0; position < Query2->ViewCount(); ++position)
        if (Query2->ViewValue(position, key).toString() == value)
            positions.push_back(position);
    if (positions.empty())
        return;
    Query2->SetRecNo(positions.front() + 1);
    AdDBGrid2->SelectRows(positions);
    // The first of them at the top: as many of them in view as can be.
    AdDBGrid2->SetTopRow(positions.front());
    PageControl1->setCurrentWidget(TabSheet2);
    AdDBGrid2->setFocus();
    StatusBar1->showMessage(
        QStringLiteral("Выделено строк: %1 (%2)").arg(positions.size()).arg(value), 5000);
}
