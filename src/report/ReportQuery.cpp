/*
 * Builds the SQL text of the traffic report, plus the filter and heading texts of its thresholds.
 * reportSource supplies the FROM and WHERE part shared with other groupings, and reportSql wraps
 * it in the grouped select. defineReportFields declares fields named after the select's columns,
 * so the filter from thresholdFilter can refer to BytesAll and TimeAll.
 */
#include "report/ReportQuery.h"

#include "data/sql/Query.h"
#include "data/sql/SqlTokenizer.h"
#include "report/LogSource.h"
#include "support/FormatSettings.h"

#include <QStringList>

namespace {

// The period's condition on the log's DATE, both days included.
QString periodCondition(const ReportPeriod& period)
{
    // Both bounds are quoted in the short date format in force, the same format periodText shows.
    return QStringLiteral("a.\"Date\">='") + formatSettings().formatDate(period.from) +
           QStringLiteral("' and a.\"Date\"<='") + formatSettings().formatDate(period.to) +
           QStringLiteral("'");
}

} // namespace

QString reportSource(const QString& logDirectory, const ReportPeriod& period, StaffMatch match)
{
    // The table's path is quoted as one SQL name, since it may hold separators, dots or spaces.
    const QString log = quoteSqlName(LogSource::tablePath(logDirectory));
    // These are inner joins: a record whose address is missing from ip.db, or whose user code is
    // missing from users.db, drops out of the report.
    if (match == StaffMatch::ByAddress)
        return QStringLiteral("from ip.db b, ") + log +
               QStringLiteral(" a, users.db c where a.IP_Number=b.IP and b.UserCode=c.Code and ") +
               periodCondition(period);
    // Every record keeps its row through both outer joins: d is its login's
    // entries, b its address's entries when its login has none. The staff
    // member is then named by whichever of them was found.
    return QStringLiteral("from ") + log +
           QStringLiteral(" a left join login.db d on d.Login=a.UserName"
                          " left join ip.db b on d.Code is null and b.IP=a.IP_Number,"
                          " users.db c where c.Code=coalesce(d.UserCode, b.UserCode) and ") +
           periodCondition(period);
}

QString reportSql(const QString& logDirectory, const ReportPeriod& period, const QString& orderBy,
                  StaffMatch match)
{
    // TimeAll sums Duration, and Times counts the records of each site and staff member.
    return QStringLiteral(
               "select Site, Name, sum(BytesIN) as BytesIN, sum(BytesOut) as BytesOut, "
               "sum(BytesIN+BytesOut) as BytesAll, sum(Duration) as TimeAll, count(*) as "
               "Times ") +
           reportSource(logDirectory, period, match) +
           QStringLiteral(" group by Site, Name order by ") + orderBy;
}

QString thresholdFilter(const ReportThresholds& thresholds)
{
    QStringList parts;
    // Kbytes times 1024 gives bytes, so 1000 Kbytes becomes BytesAll>1024000.
    if (thresholds.trafficOn)
        parts << QStringLiteral("BytesAll>") + QString::number(thresholds.kilobytes * 1024);
    if (thresholds.timeOn)
        parts << QStringLiteral("TimeAll>") + QString::number(thresholds.seconds);
    return parts.join(QStringLiteral(" and "));
}

QString thresholdText(const ReportThresholds& thresholds)
{
    QStringList parts;
    if (thresholds.trafficOn)
        parts << QStringLiteral("трафик более %1 Кбайт").arg(thresholds.kilobytes);
    if (thresholds.timeOn)
        parts << QStringLiteral("время более %1 сек.").arg(thresholds.seconds);
    // With both thresholds off, the filter is empty and the heading says нет.
    return parts.isEmpty() ? QStringLiteral("нет") : parts.join(QStringLiteral(", "));
}

void defineReportFields(TQuery& query)
{
    query.SetFiltered(true);
    query.AddField(QStringLiteral("SITE"), ftString, 40)->SetDisplayWidth(58);
    query.AddField(QStringLiteral("NAME"), ftString, 50)->SetDisplayWidth(37);
    query.AddField(QStringLiteral("BYTESIN"), ftFloat)->SetDisplayWidth(15);
    query.AddField(QStringLiteral("BYTESOUT"), ftFloat)->SetDisplayWidth(15);
    query.AddField(QStringLiteral("BYTESALL"), ftFloat)->SetDisplayWidth(15);
    query.AddField(QStringLiteral("TimeAll"), ftFloat)
        ->SetDisplayLabel(QStringLiteral("Время(сек.)"));
    query.AddField(QStringLiteral("Times"), ftInteger);
}
