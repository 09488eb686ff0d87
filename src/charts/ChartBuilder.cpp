#include "charts/ChartBuilder.h"

#include "report/ReportFormat.h"
#include "support/OutputText.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QFontMetricsF>
#include <QGraphicsSimpleTextItem>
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

// The values of a top chart's bars, in the unit with one decimal and the
// regional digit groups and separator, as the report grid shows sizes. A
// value is written inside its part of the bar, in the colour that reads
// best on it, where it fits there with a margin; else after the bar's end,
// in the chart's text colour, so that no value crosses the edge of a bar.
// Placed again whenever the plot area changes; the value axis is widened
// when a value after the longest bar would run past the plot area.
class BarValueLabels : public QObject
{
public:
    BarValueLabels(QChart* chart, QHorizontalStackedBarSeries* series, QValueAxis* axis)
        : QObject(chart), m_chart(chart), m_series(series), m_axis(axis)
    {
        connect(chart, &QChart::plotAreaChanged, this, [this] { place(); });
        place();
    }

private:
    static constexpr qreal kMargin = 3; // between a value and a bar's edge

    // The colour of text on a background: black or white, whichever stands
    // out more (by relative luminance).
    static QColor textOn(const QColor& background)
    {
        auto linear = [](qreal c) {
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        const qreal luminance = 0.2126 * linear(background.redF()) +
                                0.7152 * linear(background.greenF()) +
                                0.0722 * linear(background.blueF());
        return (luminance + 0.05) / 0.05 >= 1.05 / (luminance + 0.05) ? Qt::black : Qt::white;
    }

    QGraphicsSimpleTextItem* label(size_t index)
    {
        while (m_labels.size() <= index) {
            auto* item = new QGraphicsSimpleTextItem(m_chart);
            // Above the bars; clicks go through to the bar below.
            item->setZValue(1000);
            item->setAcceptedMouseButtons(Qt::NoButton);
            m_labels.push_back(item);
        }
        return m_labels[index];
    }

    void place()
    {
        if (m_placing)
            return;
        m_placing = true;
        // A widened axis moves the bars: placed again, a few times at most.
        for (int pass = 0; pass < 3 && placeOnce(); ++pass) {
        }
        m_placing = false;
    }

    // Hides the labels from `first` on; false, for placeOnce().
    bool hideFrom(size_t first)
    {
        for (size_t i = first; i < m_labels.size(); ++i)
            m_labels[i]->hide();
        return false;
    }

    // Places the labels; true when the axis had to be widened.
    bool placeOnce()
    {
        const QList<QBarSet*> sets = m_series->barSets();
        const QRectF plot = m_chart->plotArea();
        size_t used = 0;
        if (plot.isEmpty() || sets.isEmpty())
            return hideFrom(0);
        const QFont font = m_axis->labelsFont();
        const QFontMetricsF metrics(font);
        const QColor textColour = m_axis->labelsBrush().color();
        const qreal half = m_series->barWidth() / 2;
        auto at = [&](qreal value, qreal category) {
            return m_chart->mapToPosition(QPointF(value, category), m_series);
        };
        // Bars too close for a line of text each are drawn without values.
        const int bars = sets.front()->count();
        if (metrics.height() > std::fabs(at(0, 1).y() - at(0, 0).y()))
            return hideFrom(0);
        qreal widest = m_axis->max(); // the axis maximum the labels after the bars need
        for (int bar = 0; bar < bars; ++bar) {
            const qreal top = std::min(at(0, bar + half).y(), at(0, bar - half).y());
            const qreal bottom = std::max(at(0, bar + half).y(), at(0, bar - half).y());
            const qreal middle = (top + bottom) / 2;
            qreal start = 0;
            QStringList after;
            qreal end = at(0, bar).x();
            for (QBarSet* set : sets) {
                const qreal value = set->at(bar);
                const qreal left = at(start, bar).x();
                const qreal right = at(start + value, bar).x();
                start += value;
                end = right;
                if (value <= 0)
                    continue;
                const QString text = groupedNumber(value, 1);
                const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
                if (size.width() + 2 * kMargin > right - left || size.height() > bottom - top) {
                    after << text;
                    continue;
                }
                QGraphicsSimpleTextItem* item = label(used++);
                item->setText(text);
                item->setFont(font);
                item->setBrush(textOn(set->color()));
                item->setPos((left + right - size.width()) / 2, middle - size.height() / 2);
                item->show();
            }
            if (after.isEmpty())
                continue;
            const QString text = after.join(QStringLiteral(" / "));
            const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
            QGraphicsSimpleTextItem* item = label(used++);
            item->setText(text);
            item->setFont(font);
            item->setBrush(textColour);
            item->setPos(end + kMargin, middle - size.height() / 2);
            item->show();
            // The axis maximum that leaves room for the text after the bar.
            const qreal room = plot.width() - kMargin - size.width();
            if (room > 0)
                widest = std::max(widest, start * plot.width() / room);
        }
        hideFrom(used);
        if (widest <= m_axis->max() * (1 + 1e-9))
            return false;
        m_axis->setRange(0, widest);
        m_axis->applyNiceNumbers();
        return true;
    }

    QChart* m_chart;
    QHorizontalStackedBarSeries* m_series;
    QValueAxis* m_axis;
    std::vector<QGraphicsSimpleTextItem*> m_labels; // owned by the chart
    bool m_placing = false;
};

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
    auto* series = new QHorizontalStackedBarSeries;
    series->append(in);
    series->append(out);
    chart->addSeries(series);

    auto* names = new QBarCategoryAxis;
    names->append(categories);
    names->setProperty(kBarNames, barNames);
    chart->addAxis(names, Qt::AlignLeft);
    series->attachAxis(names);
    QValueAxis* values = valueAxis(unit, inUnit(largest, unit));
    chart->addAxis(values, Qt::AlignBottom);
    series->attachAxis(values);
    new BarValueLabels(chart, series, values);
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
