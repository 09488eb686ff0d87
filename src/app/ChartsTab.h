#pragma once

#include "app/ReportPrinting.h"

#include <QWidget>
#include <vector>

class ReportTab;
class TFormStorage;
class TrafficCharts;

// The tab "Диаграммы" (TabSheet4): the charts of the report the report tab
// shows, drawn from its rows and from the files it read.
class ChartsTab : public QWidget
{
    Q_OBJECT

public:
    explicit ChartsTab(ReportTab& report, QWidget* parent = nullptr);

    // "Сохранить как картинку...": the current chart as PNG or SVG.
    void ChartsSaveClick();
    // The three charts for a printed report, one page each; none without a
    // report. What they are drawn from is read here, where a failure is
    // thrown; the figures themselves draw a failure's text instead.
    std::vector<ReportFigure> printedFigures();
    // Registers the chart chosen, the number of bars and the per-day
    // chart's look with the window's settings.
    void storeSettings(TFormStorage& storage);

    TrafficCharts* Charts = nullptr;

signals:
    // A bar was clicked: the report rows whose `field` holds `value`.
    void barChosen(const QString& field, const QString& value);

private:
    ReportTab& m_report;
};
