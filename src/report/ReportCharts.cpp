/*
 * Turns report data into chart series. topTraffic folds the rows of a finished ReportTable into
 * one bar per distinct value of a text column, summing bytes in and out, then sorts the bars and
 * trims them to a count. runDailyTraffic runs its own grouped query over the same records and
 * spreads each row's bytes over per-day vectors, one per staff member and one in total.
 * DailyTraffic::series then picks one of those vectors.
 */
#include "report/ReportCharts.h"

#include "data/DatabaseError.h"
#include "data/sql/Query.h"
#include "report/LogSource.h"

#include <QHash>
#include <algorithm>

namespace {

// Matches the field name without regard to case, and the first match wins. A missing field throws
// instead of returning -1, so callers index rows without checking.
int columnOf(const ReportTable& table, const QString& field)
{
    for (size_t i = 0; i < table.columns.size(); ++i)
        if (table.columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return int(i);
    throw EDatabaseError(QStringLiteral("В отчёте нет поля %1").arg(field));
}

} // namespace

std::vector<TrafficBar> topTraffic(const ReportTable& table, const QString& field, int count)
{
    const int key = columnOf(table, field);
    const int in = columnOf(table, QStringLiteral("BYTESIN"));
    const int out = columnOf(table, QStringLiteral("BYTESOUT"));
    std::vector<TrafficBar> bars;
    // Maps each label to its bar's position in `bars`, so rows with the same label add into one
    // bar, and bars keep the order their labels first appear in until sorted.
    QHash<QString, size_t> index;
    for (const auto& row : table.rows) {
        const QString label = row[size_t(key)].toString();
        auto found = index.constFind(label);
        if (found == index.constEnd()) {
            found = index.insert(label, bars.size());
            bars.push_back({label, 0, 0});
        }
        TrafficBar& bar = bars[*found];
        bar.bytesIn += row[size_t(in)].toDouble();
        bar.bytesOut += row[size_t(out)].toDouble();
    }
    // Largest total first, and equal totals by label, so the result does not depend on row order.
    // Totals 5, 9 and 5 labelled b, a and c sort as a (9), b (5), c (5).
    std::sort(bars.begin(), bars.end(), [](const TrafficBar& a, const TrafficBar& b) {
        if (a.total() != b.total())
            return a.total() > b.total();
        return a.label < b.label;
    });
    // A negative count keeps every bar.
    if (count >= 0 && bars.size() > size_t(count))
        bars.resize(size_t(count));
    return bars;
}

const std::vector<double>& DailyTraffic::series(const QString& person) const
{
    // An empty name always selects the total, even when `people` lists an empty name.
    const qsizetype at = person.isEmpty() ? -1 : people.indexOf(person);
    return at < 0 ? total : perPerson[size_t(at)];
}

QString reportDailySql(const QString& logDirectory, const ReportPeriod& period, StaffMatch match)
{
    return QStringLiteral("select Name, a.\"Date\" as Day, sum(BytesIN+BytesOut) as BytesAll ") +
           reportSource(logDirectory, period, match) +
           QStringLiteral(" group by Name, a.\"Date\" order by Name");
}

DailyTraffic runDailyTraffic(const QString& logDirectory, const QString& workDirectory,
                             const ReportPeriod& period, const TableOpener& opener)
{
    TQuery query;
    query.setObjectName(QStringLiteral("DailyTraffic"));
    query.SetDatabaseName(workDirectory);
    query.SetTableOpener(opener ? opener : LogSource::reportOpener(period));
    query.AddSQL(reportDailySql(logDirectory, period, staffMatchIn(workDirectory)));
    query.Open();

    DailyTraffic daily;
    daily.period = period;
    // The days of the period, both ends counted: June 1 to June 10 gives 9 + 1 = 10. An invalid
    // date or an end before the start gives 0, and then every row falls outside.
    const qint64 days = period.from.isValid() && period.to.isValid()
                            ? std::max<qint64>(0, period.from.daysTo(period.to) + 1)
                            : 0;
    daily.total.assign(size_t(days), 0.0);
    const TField* name = query.FieldByName(QStringLiteral("Name"));
    const TField* day = query.FieldByName(QStringLiteral("Day"));
    const TField* bytes = query.FieldByName(QStringLiteral("BytesAll"));
    for (int position = 0; position < query.ViewCount(); ++position) {
        const qint64 at = period.from.daysTo(query.ViewValue(position, day).toDate());
        // Rows whose day lies outside the period are dropped.
        if (at < 0 || at >= days)
            continue;
        const QString person = query.ViewValue(position, name).toString();
        // Relies on the SQL's "order by Name": a person's rows come together, so a new series
        // starts only when the name changes. Rows not grouped by name would give one person
        // several series.
        if (daily.people.isEmpty() || daily.people.last() != person) {
            daily.people << person;
            daily.perPerson.emplace_back(size_t(days), 0.0);
        }
        const double value = query.ViewValue(position, bytes).toDouble();
        daily.perPerson.back()[size_t(at)] += value;
        daily.total[size_t(at)] += value;
    }
    return daily;
}
