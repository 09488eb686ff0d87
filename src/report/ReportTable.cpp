/*
 * Builds the traffic report: its columns and their kinds, rows copied from a dataset's filtered
 * view, column sums, and runReport. runReport sets up a TQuery with the work folder, fields, SQL,
 * threshold filter and a table opener wrapped by a LogSizeWatch. When progress is wanted, it also
 * sets a runner that runs the SQL on a worker thread while the calling thread polls counts every
 * 100 ms. After the query opens, a log that shrank during the read is reported before any database
 * error the read raised.
 */
#include "report/ReportTable.h"

#include "data/DatabaseError.h"
#include "data/sql/Query.h"
#include "report/LogSizeWatch.h"
#include "report/LogSource.h"
#include "support/WorkProgress.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

ReportColumnKind reportColumnKind(const QString& field)
{
    // Names are compared upper-cased, so "TimeAll" from the design becomes "TIMEALL" and gives
    // Seconds, and "Times" gives Count.
    const QString name = field.toUpper();
    if (name == QLatin1String("BYTESIN") || name == QLatin1String("BYTESOUT") ||
        name == QLatin1String("BYTESALL"))
        return ReportColumnKind::Bytes;
    if (name == QLatin1String("TIMEALL"))
        return ReportColumnKind::Seconds;
    if (name == QLatin1String("TIMES"))
        return ReportColumnKind::Count;
    return ReportColumnKind::Text;
}

std::vector<ReportColumn> reportColumns()
{
    // Each pair is a field name and its shown title; titles are decoded as UTF-8 and kinds come
    // from reportColumnKind.
    const std::pair<const char*, const char*> design[] = {{"SITE", "Web-адрес"},
                                                          {"NAME", "Пользователь"},
                                                          {"BYTESIN", "Входящий трафик"},
                                                          {"BYTESOUT", "Исходящий трафик"},
                                                          {"BYTESALL", "Общий трафик"},
                                                          {"TimeAll", "Время(сек.)"},
                                                          {"Times", "Файлов"}};
    std::vector<ReportColumn> columns;
    for (const auto& [field, title] : design) {
        const QString name = QString::fromLatin1(field);
        columns.push_back({name, QString::fromUtf8(title), reportColumnKind(name)});
    }
    return columns;
}

QVariant ReportTable::total(int column) const
{
    // columns.at throws std::out_of_range for an index outside the columns; a text column gives
    // null, not 0.
    if (columns.at(size_t(column)).kind == ReportColumnKind::Text)
        return QVariant();
    double sum = 0;
    // Sums in row order with Row::at, which throws if the column is past the row width; rows
    // holding 1.5 and 2 give 3.5, and a null cell adds 0.
    for (const auto& row : rows)
        sum += row.at(size_t(column)).toDouble();
    return sum;
}

ReportRows readReportRows(const TDataSet& dataSet, const std::vector<ReportColumn>& columns)
{
    ReportRows rows;
    // A closed dataset gives an empty ReportRows with no width fixed.
    if (!dataSet.Active())
        return rows;
    std::vector<const TField*> fields;
    // Fields are looked up once per column, before any row is read.
    for (const ReportColumn& column : columns)
        fields.push_back(dataSet.FieldByName(column.field));
    // One buffer is reused for every row; push_back copies its values into the table, so
    // overwriting it next round is fine.
    std::vector<QVariant> row(fields.size());
    // Reserving before the first push_back is remembered and applied when the first row creates
    // the table.
    rows.reserve(size_t(dataSet.ViewCount()));
    for (int position = 0; position < dataSet.ViewCount(); ++position) {
        for (size_t c = 0; c < fields.size(); ++c)
            row[c] = dataSet.ViewValue(position, fields[c]);
        rows.push_back(row);
    }
    // All rows are in, so the reserved room can be given back.
    rows.compact();
    return rows;
}

std::vector<QVariant> reportColumnTotals(const TDataSet& dataSet,
                                         const std::vector<ReportColumn>& columns)
{
    std::vector<const TField*> fields;
    for (const ReportColumn& column : columns)
        fields.push_back(column.kind == ReportColumnKind::Text ? nullptr
                                                               : dataSet.FieldByName(column.field));
    std::vector<double> sums(columns.size(), 0.0);
    // A closed dataset still gives 0.0 for each numeric column; for columns SITE and BYTESIN that
    // is {null, 0.0}.
    if (dataSet.Active()) {
        for (int position = 0; position < dataSet.ViewCount(); ++position) {
            for (size_t c = 0; c < fields.size(); ++c) {
                if (fields[c])
                    sums[c] += dataSet.ViewValue(position, fields[c]).toDouble();
            }
        }
    }
    std::vector<QVariant> totals(columns.size());
    for (size_t c = 0; c < fields.size(); ++c) {
        if (fields[c])
            totals[c] = sums[c];
    }
    return totals;
}

namespace {

// Runs a statement on a thread of its own, telling `progress` how far it got
// every tenth of a second until it ends.
LocalSqlResult runWatched(const QString& directory, const QString& sql, bool live,
                          const TableOpener& opener,
                          const std::function<void(qint64, qint64)>& progress)
{
    // counted is advanced by runLocalSql through work.progress and read from this thread; result,
    // failure and done are filled in by the worker.
    WorkProgress counted;
    LocalSqlWork work;
    work.progress = &counted;
    LocalSqlResult result;
    std::exception_ptr failure;
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    // The lambda captures locals by reference; join below keeps them alive until the worker ends.
    std::thread worker([&] {
        try {
            result = runLocalSql(directory, sql, live, opener, work);
        } catch (...) {
            failure = std::current_exception();
        }
        // done is set under the lock before notify, so the waiting predicate cannot miss it.
        const std::lock_guard<std::mutex> hold(lock);
        done = true;
        ended.notify_one();
    });
    {
        std::unique_lock<std::mutex> hold(lock);
        // wait_for releases the lock while it waits and returns false on each 100 ms timeout with
        // done still false; each timeout reports the counts on the calling thread.
        while (!ended.wait_for(hold, std::chrono::milliseconds(100), [&] { return done; }))
            progress(counted.done(), counted.total());
    }
    // Joined before the result or failure is touched, so neither is read while the worker may
    // still write.
    worker.join();
    // A worker's exception is rethrown here on the calling thread, and the final progress call is
    // skipped.
    if (failure)
        std::rethrow_exception(failure);
    // A last call after success, so the caller sees the counts at the end.
    progress(counted.done(), counted.total());
    return result;
}

} // namespace

ReportTable runReport(const ReportRequest& request)
{
    TQuery query;
    query.setObjectName(QStringLiteral("Report"));
    query.SetDatabaseName(request.workDirectory);
    defineReportFields(query);
    // A folder gets a trailing '/': "logs" becomes "logs/", "logs\" and "" stay, and a path to an
    // existing file stays.
    QString logDirectory = request.logDirectory;
    // A folder ends in a separator; a log named by its file (a Squid log
    // read alone) stays as it is.
    if (!logDirectory.isEmpty() && !logDirectory.endsWith(QLatin1Char('/')) &&
        !logDirectory.endsWith(QLatin1Char('\\')) && !QFileInfo(logDirectory).isFile())
        logDirectory += QLatin1Char('/');
    // staffMatchIn reads the work folder's login table, so the SQL can depend on its content.
    query.AddSQL(reportSql(logDirectory, request.period, request.orderBy,
                           staffMatchIn(request.workDirectory)));
    query.SetFilter(thresholdFilter(request.thresholds));
    LogSizeWatch watch;
    // request.opener wins when set; otherwise the period's opener is used. Either way LogSizeWatch
    // wraps it to notice a log that shrinks.
    query.SetTableOpener(
        watch.opener(request.opener ? request.opener : LogSource::reportOpener(request.period)));
    if (request.progress) {
        // request is captured by reference; the runner is only used by query.Open inside this
        // call.
        query.SetRunner([&request](const QString& directory, const QString& sql, bool live,
                                   const TableOpener& opener) {
            return runWatched(directory, sql, live, opener, request.progress);
        });
    }

    ReportTable table;
    table.period = request.period;
    table.thresholds = request.thresholds;
    table.columns = reportColumns();
    // A log cut under the query may also fail a read: the cut is what is said.
    std::exception_ptr failure;
    // Only EDatabaseError is held back; any other exception leaves at once.
    try {
        query.Open();
        table.filter = query.Filter();
        table.rows = readReportRows(query, table.columns);
    } catch (const EDatabaseError&) {
        failure = std::current_exception();
    }
    // Checked after success as well as failure, and a shrunk file takes precedence over a held
    // error.
    const QString shrunk = watch.shrunkFile();
    if (!shrunk.isEmpty())
        throw EDatabaseError(QStringLiteral("Отчёт не построен. ") + logChangedText(shrunk));
    if (failure)
        std::rethrow_exception(failure);
    return table;
}
