#include "charts/ChartBuilder.h"

#include "support/OutputText.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QHorizontalStackedBarSeries>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

// The names the top chart's bars stand for, as given (the axis holds them
// escaped), kept on the category axis.
constexpr char kBarNames[] = "barNames";

// Qt Charts draws titles, axis labels and legend entries as rich text: a
// name from the log or the staff list is escaped so that it shows as
// typed, and characters that an SVG file cannot hold are replaced.
QString plain(const QString& text)
{
    return OutputText::xmlSafe(text).toHtmlEscaped();
}

// A value in the unit, to one decimal: what the labels show.
double inUnit(double bytes, const ChartUnit& unit)
{
    return std::round(bytes / unit.bytes * 10) / 10;
}

QChart* newChart(const QString& title)
{
    auto* chart = new QChart;
    chart->setTitle(plain(title));
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

QValueAxis* valueAxis(const ChartUnit& unit, double largest)
{
    auto* axis = new QValueAxis;
    axis->setTitleText(unit.name);
    axis->setLabelFormat(QStringLiteral("%.0f"));
    axis->setRange(0, largest > 0 ? largest * 1.05 : 1);
    axis->applyNiceNumbers();
    return axis;
}

} // namespace

ChartUnit chartUnitFor(double largestBytes)
{
    if (largestBytes >= 10.0 * 1024 * 1024)
        return {1024.0 * 1024, QStringLiteral("Мбайт")};
    return {1024.0, QStringLiteral("Кбайт")};
}

QChart* buildTopChart(const std::vector<TrafficBar>& bars, const QString& title)
{
    QChart* chart = newChart(title);
    double largest = 0;
    for (const TrafficBar& bar : bars)
        largest = std::max(largest, bar.total());
    const ChartUnit unit = chartUnitFor(largest);

    auto* in = new QBarSet(QStringLiteral("Входящий"));
    auto* out = new QBarSet(QStringLiteral("Исходящий"));
    QStringList categories;
    QStringList barNames;
    // Categories run from the bottom up: the largest bar goes last.
    for (auto bar = bars.rbegin(); bar != bars.rend(); ++bar) {
        *in << inUnit(bar->bytesIn, unit);
        *out << inUnit(bar->bytesOut, unit);
        categories << plain(bar->label);
        barNames << bar->label;
    }
    // The outgoing part is often narrower than its value: dark text stays
    // readable where it runs past the bar.
    out->setLabelColor(Qt::black);
    auto* series = new QHorizontalStackedBarSeries;
    series->append(in);
    series->append(out);
    series->setLabelsVisible(true);
    series->setLabelsPrecision(12);
    chart->addSeries(series);

    auto* names = new QBarCategoryAxis;
    names->append(categories);
    names->setProperty(kBarNames, barNames);
    chart->addAxis(names, Qt::AlignLeft);
    series->attachAxis(names);
    QValueAxis* values = valueAxis(unit, inUnit(largest, unit));
    chart->addAxis(values, Qt::AlignBottom);
    series->attachAxis(values);
    return chart;
}

std::optional<QString> topChartBarName(const QChart& chart, int index)
{
    const QList<QAbstractAxis*> axes = chart.axes(Qt::Vertical);
    const QStringList names =
        axes.isEmpty() ? QStringList() : axes.front()->property(kBarNames).toStringList();
    if (index < 0 || index >= names.size())
        return std::nullopt;
    return names.at(index);
}

QChart* buildDailyChart(const DailyTraffic& daily, const QString& person, bool columns,
                        const QString& title)
{
    QChart* chart = newChart(title);
    // One staff member's traffic would be lost beside the total: the chart
    // shows one or the other.
    const bool one = !person.isEmpty() && daily.people.contains(person);
    const std::vector<std::pair<QString, const std::vector<double>*>> shown{
        {one ? person : QStringLiteral("Всего"), &daily.series(one ? person : QString())}};
    double largest = 0;
    for (double value : *shown.front().second)
        largest = std::max(largest, value);
    const ChartUnit unit = chartUnitFor(largest);

    // Day i is at x = i; at most about 10 dates are written under them.
    auto* dayAxis = new QCategoryAxis;
    dayAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    dayAxis->setTruncateLabels(false);
    const int step = std::max(1, (daily.days() + 9) / 10);
    for (int i = 0; i < daily.days(); i += step)
        dayAxis->append(daily.period.from.addDays(i).toString(QStringLiteral("dd.MM")), i);
    dayAxis->setRange(-0.5, std::max(0, daily.days() - 1) + 0.5);
    dayAxis->setGridLineVisible(false);
    chart->addAxis(dayAxis, Qt::AlignBottom);
    QValueAxis* bytesAxis = valueAxis(unit, inUnit(largest, unit));
    chart->addAxis(bytesAxis, Qt::AlignLeft);

    if (columns) {
        auto* series = new QBarSeries;
        series->setBarWidth(0.8);
        for (const auto& [name, values] : shown) {
            auto* set = new QBarSet(plain(name));
            for (double value : *values)
                *set << inUnit(value, unit);
            series->append(set);
        }
        chart->addSeries(series);
        series->attachAxis(dayAxis);
        series->attachAxis(bytesAxis);
    } else {
        for (const auto& [name, series] : shown) {
            auto* line = new QLineSeries;
            line->setName(plain(name));
            line->setPointsVisible(daily.days() <= 62);
            for (size_t i = 0; i < series->size(); ++i)
                line->append(double(i), inUnit((*series)[i], unit));
            chart->addSeries(line);
            line->attachAxis(dayAxis);
            line->attachAxis(bytesAxis);
        }
    }
    return chart;
}
