#pragma once

#include "report/ReportCharts.h"

#include <QString>
#include <optional>

class QChart;

// The unit a chart's byte values are drawn in: Kbytes, or Mbytes once the
// largest value reaches 10 Mbytes.
struct ChartUnit
{
    double bytes = 1024; // bytes per unit
    QString name;        // "Кбайт" or "Мбайт"
};
ChartUnit chartUnitFor(double largestBytes);

// A chart of the largest traffic: one horizontal bar per entry, the
// incoming and outgoing parts stacked ("Входящий", "Исходящий") with their
// values in the unit written on them (regional digit groups and decimal
// separator, one decimal), the largest bar on top. A value that does not fit
// inside its part of the bar is written after the bar, in the text colour;
// the values are the chart's QGraphicsSimpleTextItem children. The chart is
// new and the caller's. Every text (title, names) shows as plain text, never
// as markup.
QChart* buildTopChart(const std::vector<TrafficBar>& bars, const QString& title);
// The name (site or person) of bar `index` of a top chart, counted from the
// bottom as its series count; none for no such bar.
std::optional<QString> topChartBarName(const QChart& chart, int index);

// The traffic per day: one point (or column) per day of the period with
// the dates below: the total ("Всего"), or, when `person` is one of the
// staff members with traffic, that person's.
QChart* buildDailyChart(const DailyTraffic& daily, const QString& person, bool columns,
                        const QString& title);
