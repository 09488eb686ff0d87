#include "app/ChartsTab.h"

#include "app/ReportTab.h"
#include "app/SaveFileTypes.h"
#include "charts/TrafficCharts.h"
#include "controls/ErrorReport.h"
#include "controls/FormStorage.h"

#include <QComboBox>
#include <QDir>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

ChartsTab::ChartsTab(ReportTab& report, QWidget* parent) : QWidget(parent), m_report(report)
{
    setObjectName(QStringLiteral("TabSheet4"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Charts = new TrafficCharts(this);
    Charts->setObjectName(QStringLiteral("Charts"));
    layout->addWidget(Charts);
    Charts->setSources([this] { return m_report.chartRows(); },
                       [this] { return m_report.dailyTraffic(); });
    connect(&report, &ReportTab::reportChanged, Charts, &TrafficCharts::reportChanged);
    connect(&report, &ReportTab::rowsChanged, Charts, &TrafficCharts::rowsChanged);
    connect(Charts->SaveButton, &QPushButton::clicked, this,
            [this] { guarded(this, [this] { ChartsSaveClick(); }); });
    connect(Charts, &TrafficCharts::barClicked, this, &ChartsTab::barChosen);
}

void ChartsTab::ChartsSaveClick()
{
    if (!Charts->hasCharts())
        return;
    const ReportPeriod period = m_report.reportPeriod();
    const QString proposed =
        QDir::current().filePath(QStringLiteral("Диаграмма %1_%2.png")
                                     .arg(period.from.toString(QStringLiteral("yyyy-MM-dd")),
                                          period.to.toString(QStringLiteral("yyyy-MM-dd"))));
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

std::vector<ReportFigure> ChartsTab::printedFigures()
{
    // The preview draws the figures inside Qt's own calls, where nothing
    // may be thrown.
    std::vector<ReportFigure> figures;
    Charts->prepare();
    if (!Charts->hasCharts())
        return figures;
    QPointer<TrafficCharts> charts(Charts);
    for (TrafficChartKind kind :
         {TrafficChartKind::People, TrafficChartKind::Sites, TrafficChartKind::Daily})
        figures.push_back([charts, kind](QPainter& painter, const QRectF& target) {
            try {
                if (charts)
                    charts->renderChart(kind, painter, target);
            } catch (const std::exception& e) {
                painter.drawText(target, Qt::AlignCenter | Qt::TextWordWrap, errorMessage(e));
            }
        });
    return figures;
}

void ChartsTab::storeSettings(TFormStorage& storage)
{
    storage.addStoredProperty(
        QStringLiteral("Charts.View"),
        [charts = QPointer<TrafficCharts>(Charts)]() -> std::optional<QString> {
            if (!charts)
                return std::nullopt;
            return QStringLiteral("%1,%2,%3")
                .arg(charts->ChartKind->currentIndex())
                .arg(charts->TopCount->value())
                .arg(charts->DailyStyle->currentIndex());
        },
        [this](const QString& text) {
            const QStringList parts = text.split(QLatin1Char(','));
            if (parts.size() != 3)
                return;
            const int kind = parts[0].toInt();
            if (kind >= 0 && kind < Charts->ChartKind->count())
                Charts->ChartKind->setCurrentIndex(kind);
            bool ok = false;
            const int count = parts[1].toInt(&ok);
            if (ok)
                Charts->TopCount->setValue(count); // clamped to 5..50
            const int style = parts[2].toInt();
            if (style >= 0 && style < Charts->DailyStyle->count())
                Charts->DailyStyle->setCurrentIndex(style);
        });
}
