// The command-line report and the report's SQL against a plain loop.
//
// Generates a log of 1,000,000 records (the first argument changes it) of
// the sample's office-like traffic in a RAM-backed folder (/dev/shm when
// there is one, else TMPDIR), then times over the sample's whole period:
// trafficreport run as a program and writing its TSV file; the report's SQL
// text run through the local SQL layer in this process, on every core and
// on one thread; and the floor, a
// plain single-threaded loop over the mapped log (ReportFloor.h). Prints
// "trafficreport: <seconds> s, floor <seconds> s, ratio <x>" and the same
// for "report SQL", medians of five, then the program's peak memory beyond
// the mapped log per report row and per record, and the peak heap of the
// same report and TSV file made in this process (runReport, writeReportTsv)
// per report row and per record. Exits non-zero when the program's or the
// SQL's rows differ from the floor's.
#include "BenchSupport.h"
#include "ReportFloor.h"
#include "SampleLog.h"
#include "data/sql/LocalSql.h"
#include "report/ReportQuery.h"
#include "report/ReportTable.h"
#include "report/ReportTsv.h"
#include "support/Environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace {

QString ramFolder()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isDir() && shm.isWritable())
        return shm.absoluteFilePath();
    return QDir::tempPath();
}

QString cell(const QVariant& value, bool text)
{
    return text ? value.toString() : QString::number(value.toDouble(), 'g', 17);
}

// The SQL result's rows as "SITE|NAME|...|Times", sorted.
QStringList sqlRows(const LocalSqlResult& result)
{
    QStringList rows;
    for (int row : result.rows) {
        QStringList cells;
        for (int c = 0; c < 7; ++c)
            cells << cell(result.table->value(row, c), c < 2);
        rows << cells.join(QLatin1Char('|'));
    }
    rows.sort();
    return rows;
}

// The program's TSV rows in the same form; its first line names the columns.
QStringList tsvRows(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (lines.size() < 2)
        return {};
    lines.removeFirst();
    lines.removeLast();
    QStringList rows;
    for (const QString& line : lines) {
        QStringList cells = line.split(QLatin1Char('\t'));
        for (int c = 2; c < cells.size(); ++c)
            cells[c] = cell(cells[c].toDouble(), false);
        rows << cells.join(QLatin1Char('|'));
    }
    rows.sort();
    return rows;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SystemEnvironment environment;
    ScopedEnvironment installed(environment);
    const int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int runs = 5;
    QTemporaryDir dir(ramFolder() + QStringLiteral("/bench_trafficreport-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString logDir = dir.filePath(QStringLiteral("log")) + QLatin1Char('/');
    const QString workDir = dir.filePath(QStringLiteral("work"));
    std::printf("generating %d records in %s...\n", records, qPrintable(dir.path()));
    std::fflush(stdout);
    SampleLogOptions options;
    options.records = records;
    writeSampleLog(logDir, workDir, options);

    const ReportPeriod period{sampleFirstDay(), sampleLastDay()};
    const QString output = dir.filePath(QStringLiteral("report.tsv"));
    const QStringList arguments = {
        QStringLiteral("--log-dir"),     logDir,
        QStringLiteral("--work-dir"),    workDir,
        QStringLiteral("--from"),        period.from.toString(Qt::ISODate),
        QStringLiteral("--to"),          period.to.toString(Qt::ISODate),
        QStringLiteral("--min-kbytes"),  QStringLiteral("off"),
        QStringLiteral("--min-seconds"), QStringLiteral("off"),
        QStringLiteral("--output"),      output};
    QProcessEnvironment childEnvironment = QProcessEnvironment::systemEnvironment();
    childEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());

    std::vector<double> command, sql, single, floor;
    QStringList sqlResult, singleResult, floorRows;
    bool ran = true;
    qint64 commandPeak = 0; // the largest peak resident size of the program's runs
    for (int i = 0; i < runs + 1; ++i) {
        // The first run of each warms the page cache and is not counted.
        const double c = bench::seconds([&] {
            QProcess process;
            process.setProcessEnvironment(childEnvironment);
            process.start(QStringLiteral(TRAFFICREPORT_PATH), arguments);
            // Its peak is read while it runs (see runningPeakBytes).
            while (process.state() != QProcess::NotRunning && !process.waitForFinished(5))
                commandPeak = std::max(commandPeak, bench::runningPeakBytes(process.processId()));
            if (process.error() == QProcess::FailedToStart ||
                process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
                std::fprintf(stderr, "trafficreport failed: %s\n",
                             process.readAllStandardError().constData());
                ran = false;
            }
        });
        const double q = bench::seconds(
            [&] { sqlResult = sqlRows(runLocalSql(workDir, reportSql(logDir, period), false)); });
        const double one = bench::seconds([&] {
            LocalSqlWork work;
            work.threads = 1;
            singleResult = sqlRows(
                runLocalSql(workDir, reportSql(logDir, period), false, TableOpener(), work));
        });
        const double f = bench::seconds([&] {
            floorRows = bench::plainReport(logDir + QStringLiteral("history.dbf"), workDir, period);
        });
        if (!ran)
            return 1;
        if (i > 0) {
            command.push_back(c);
            sql.push_back(q);
            single.push_back(one);
            floor.push_back(f);
        }
    }
    const QStringList commandRows = tsvRows(output);
    bench::report("trafficreport", bench::median(command), bench::median(floor));
    bench::report("report SQL", bench::median(sql), bench::median(floor));
    bench::report("report SQL, one thread", bench::median(single), bench::median(floor));
    const qint64 logBytes = QFileInfo(logDir + QStringLiteral("history.dbf")).size();
    const qint64 beyond = commandPeak - logBytes;
    std::printf("trafficreport peak beyond the log: %.1f MiB, %lld report rows: %.0f bytes per "
                "row, %.1f bytes per record\n",
                double(beyond) / 1048576.0, static_cast<long long>(floorRows.size()),
                floorRows.isEmpty() ? 0.0 : double(beyond) / double(floorRows.size()),
                double(beyond) / double(records));

    // The heap the command line's work takes, made here where it can be watched.
    ReportRequest request;
    request.logDirectory = logDir;
    request.workDirectory = workDir;
    request.period = period;
    const QString heapOutput = dir.filePath(QStringLiteral("heap.tsv"));
    const qint64 heap = bench::peakHeapDuring([&] {
        const ReportTable table = runReport(request);
        writeReportTsv(table, heapOutput);
    });
    std::printf("trafficreport heap at its peak: %.1f MiB, %.0f bytes per report row, %.1f bytes "
                "per record (budget %.1f MiB: 150 bytes a row and 16 a record)\n",
                double(heap) / 1048576.0,
                floorRows.isEmpty() ? 0.0 : double(heap) / double(floorRows.size()),
                double(heap) / double(records),
                (150.0 * double(floorRows.size()) + 16.0 * double(records)) / 1048576.0);
    const QStringList heapRows = tsvRows(heapOutput);

    int failures = 0;
    for (const auto& [name, rows] :
         {std::pair<const char*, const QStringList&>{"trafficreport", commandRows},
          std::pair<const char*, const QStringList&>{"runReport", heapRows},
          std::pair<const char*, const QStringList&>{"report SQL", sqlResult},
          std::pair<const char*, const QStringList&>{"report SQL, one thread", singleResult}}) {
        if (rows.isEmpty() || rows != floorRows) {
            std::printf("MISMATCH %s: %lld rows, the floor %lld rows\n", name,
                        static_cast<long long>(rows.size()),
                        static_cast<long long>(floorRows.size()));
            for (qsizetype r = 0; r < std::min(rows.size(), floorRows.size()); ++r)
                if (rows[r] != floorRows[r]) {
                    std::printf("  first difference: %s / %s\n", qPrintable(rows[r]),
                                qPrintable(floorRows[r]));
                    break;
                }
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
