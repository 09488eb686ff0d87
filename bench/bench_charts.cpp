// The charts tab drawn for a report, against the report itself.
//
// Generates the sample log (1,000,000 records over a month by default; the
// first argument changes it) and opens the main window on it (offscreen,
// shown). Times a click on "Сформировать" over the sample's period until
// the grid shows the rows (the floor), then switching to the charts tab and
// drawing its three charts: the staff, the sites and the traffic per day.
// Prints "charts: <report + charts> s, floor <report> s, ratio <x>" and the
// two parts ("charts_bars", "charts_daily") against the same floor, medians
// of three. Exits non-zero when the bars differ from sums over the grid's
// rows made in a plain loop, or a day's traffic from a plain loop over the
// log, the IP map and the staff list.
#include "MainWindowBench.h"
#include "app/MainWindow.h"
#include "charts/ChartBuilder.h"
#include "charts/TrafficCharts.h"
#include "data/Field.h"
#include "data/TableFile.h"
#include "data/sql/Query.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QHash>
#include <QHorizontalStackedBarSeries>
#include <QLineSeries>
#include <QSet>
#include <QTabWidget>
#include <algorithm>
#include <cmath>
#include <map>

namespace {

// The drawn bars, top first, as "label in+out" in the chart's unit.
QStringList drawnBars(const TrafficCharts& charts)
{
    QStringList out;
    QChart* chart = charts.currentChart();
    auto* series =
        chart ? qobject_cast<QHorizontalStackedBarSeries*>(chart->series().value(0)) : nullptr;
    auto* axis =
        chart ? qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Vertical).value(0)) : nullptr;
    if (!series || !axis)
        return out;
    for (int i = axis->count() - 1; i >= 0; --i)
        out << QStringLiteral("%1 %2+%3")
                   .arg(axis->at(i))
                   .arg(series->barSets()[0]->at(i))
                   .arg(series->barSets()[1]->at(i));
    return out;
}

// The same bars from the report's rows in a plain loop.
QStringList loopBars(TQuery& report, const char* field, int count)
{
    std::map<QString, std::pair<double, double>> sums;
    const TField* key = report.FieldByName(QString::fromLatin1(field));
    const TField* in = report.FieldByName(QStringLiteral("BYTESIN"));
    const TField* out = report.FieldByName(QStringLiteral("BYTESOUT"));
    for (int p = 0; p < report.ViewCount(); ++p) {
        auto& sum = sums[report.ViewValue(p, key).toString()];
        sum.first += report.ViewValue(p, in).toDouble();
        sum.second += report.ViewValue(p, out).toDouble();
    }
    std::vector<std::pair<QString, std::pair<double, double>>> sorted(sums.begin(), sums.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a.second.first + a.second.second > b.second.first + b.second.second;
    });
    if (sorted.size() > size_t(count))
        sorted.resize(size_t(count));
    const ChartUnit unit = chartUnitFor(
        sorted.empty() ? 0 : sorted.front().second.first + sorted.front().second.second);
    QStringList bars;
    for (const auto& [label, sum] : sorted)
        bars << QStringLiteral("%1 %2+%3")
                    .arg(label)
                    .arg(std::round(sum.first / unit.bytes * 10) / 10)
                    .arg(std::round(sum.second / unit.bytes * 10) / 10);
    return bars;
}

// The traffic of each day of the period in a plain loop over the files:
// records dated in the period whose address the map gives to a staff
// member (once per such entry), both byte fields set.
std::vector<double> loopDays(const QString& logPath, const ReportPeriod& period)
{
    const auto log = openTableFile(logPath, true);
    const auto ipMap = openTableFile(QStringLiteral("ip.db"), true);
    const auto users = openTableFile(QStringLiteral("users.db"), true);
    QSet<int> codes;
    for (int r = 0; r < users->recordCount(); ++r)
        codes.insert(users->value(r, users->fieldIndex(QStringLiteral("Code"))).toInt());
    QHash<QString, int> owners;
    for (int r = 0; r < ipMap->recordCount(); ++r)
        if (codes.contains(ipMap->value(r, ipMap->fieldIndex(QStringLiteral("UserCode"))).toInt()))
            ++owners[ipMap->value(r, ipMap->fieldIndex(QStringLiteral("IP"))).toString()];
    const int date = log->fieldIndex(QStringLiteral("DATE"));
    const int ip = log->fieldIndex(QStringLiteral("IP_NUMBER"));
    const int in = log->fieldIndex(QStringLiteral("BYTESIN"));
    const int out = log->fieldIndex(QStringLiteral("BYTESOUT"));
    std::vector<double> days(size_t(period.from.daysTo(period.to) + 1), 0.0);
    for (int r = 0; r < log->recordCount(); ++r) {
        if (log->isDeleted(r))
            continue;
        const QDate when = log->value(r, date).toDate();
        const qint64 day = when.isValid() ? period.from.daysTo(when) : -1;
        const int times = owners.value(log->value(r, ip).toString());
        const QVariant a = log->value(r, in), b = log->value(r, out);
        if (day < 0 || day >= qint64(days.size()) || times == 0 || a.isNull() || b.isNull())
            continue;
        days[size_t(day)] += times * (a.toDouble() + b.toDouble());
    }
    return days;
}

} // namespace

int main(int argc, char** argv)
{
    bench::MainWindowBench run(argc, argv, SampleLogOptions());
    if (!run.valid())
        return 1;
    const int runs = 3;

    std::vector<double> report, bars, daily;
    for (int i = 0; i < runs; ++i) {
        TForm1 form;
        form.resize(1000, 700);
        bench::chooseSamplePeriod(form);
        form.show();
        QApplication::processEvents();
        // The chart kind comes back from the settings at the first show.
        form.Charts->setCurrentKind(TrafficChartKind::People);
        report.push_back(bench::clickReport(form));
        QStringList people, sites;
        bars.push_back(bench::seconds([&] {
            form.PageControl1->setCurrentWidget(form.TabSheet4);
            QApplication::processEvents();
            people = drawnBars(*form.Charts);
            form.Charts->setCurrentKind(TrafficChartKind::Sites);
            QApplication::processEvents();
            sites = drawnBars(*form.Charts);
        }));
        daily.push_back(bench::seconds([&] {
            const bench::Profiled profiled;
            form.Charts->setCurrentKind(TrafficChartKind::Daily);
            QApplication::processEvents();
        }));
        if (i > 0)
            continue;
        // The answers, checked once.
        auto* line = qobject_cast<QLineSeries*>(form.Charts->currentChart()->series().value(0));
        double total = 0, days = 0;
        const TField* all = form.Query2->FieldByName(QStringLiteral("BYTESALL"));
        for (int p = 0; p < form.Query2->ViewCount(); ++p)
            total += form.Query2->ViewValue(p, all).toDouble();
        for (int d = 0; line && d < line->count(); ++d)
            days += line->at(d).y();
        std::printf("report rows: %d, days: %d\n", form.Query2->ViewCount(),
                    line ? line->count() : 0);
        bench::check("charts_people", people == loopBars(*form.Query2, "NAME", 10),
                     people.join(QStringLiteral("; ")));
        bench::check("charts_sites", sites == loopBars(*form.Query2, "SITE", 10),
                     sites.join(QStringLiteral("; ")));
        // The days are drawn in the axis's unit, each to 0.1 of it.
        const QString axisUnit =
            form.Charts->currentChart()->axes(Qt::Vertical).value(0)->titleText();
        const double perUnit = axisUnit == QStringLiteral("Мбайт") ? 1048576.0 : 1024.0;
        const std::vector<double> want = loopDays(run.logDir + QStringLiteral("history.dbf"),
                                                  {sampleFirstDay(), sampleLastDay()});
        QStringList drawn, looped;
        for (int d = 0; line && d < line->count(); ++d)
            drawn << QString::number(line->at(d).y());
        for (double bytes : want)
            looped << QString::number(std::round(bytes / perUnit * 10) / 10);
        bench::check("charts_daily", drawn == looped,
                     QStringLiteral("drawn %1, looped %2").arg(drawn.join(' '), looped.join(' ')));
        bench::check("charts_daily_total", std::abs(days - total / perUnit) <= 0.05 * want.size(),
                     QStringLiteral("%1 %2 over the days, %3 in the report")
                         .arg(days)
                         .arg(axisUnit)
                         .arg(total / perUnit));
    }
    const double floor = bench::median(report);
    bench::report("charts", floor + bench::median(bars) + bench::median(daily), floor);
    bench::report("charts_bars", floor + bench::median(bars), floor);
    bench::report("charts_daily", floor + bench::median(daily), floor);
    return bench::exitCode();
}
