// The command-line report against the SQL report it runs.
//
// Generates a log of 1,000,000 records (the first argument changes it) in a
// RAM-backed folder (/dev/shm when there is one, else TMPDIR), then times
// trafficreport over the sample's whole period, run as a program and writing
// its TSV file, against the same report's SQL text run through the local
// SQL layer in this process. Prints
// "trafficreport: <seconds> s, floor <seconds> s, ratio <x>", medians of five,
// and exits non-zero when the program's rows differ from the SQL report's.
#include "BenchSupport.h"
#include "SampleLog.h"
#include "data/sql/LocalSql.h"
#include "report/ReportQuery.h"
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

// The SQL result's rows as "SITE|NAME|...|Times".
QStringList sqlRows(const LocalSqlResult& result)
{
    QStringList rows;
    for (int row : result.rows) {
        QStringList cells;
        for (int c = 0; c < 7; ++c)
            cells << cell(result.table->value(row, c), c < 2);
        rows << cells.join(QLatin1Char('|'));
    }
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

    std::vector<double> command, floor;
    QStringList commandRows, floorRows;
    bool ran = true;
    for (int i = 0; i < runs + 1; ++i) {
        // The first run of each warms the page cache and is not counted.
        const double c = bench::seconds([&] {
            QProcess process;
            process.setProcessEnvironment(childEnvironment);
            process.start(QStringLiteral(TRAFFICREPORT_PATH), arguments);
            if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
                process.exitCode() != 0) {
                std::fprintf(stderr, "trafficreport failed: %s\n",
                             process.readAllStandardError().constData());
                ran = false;
            }
        });
        const double f = bench::seconds(
            [&] { floorRows = sqlRows(runLocalSql(workDir, reportSql(logDir, period), false)); });
        if (!ran)
            return 1;
        if (i > 0) {
            command.push_back(c);
            floor.push_back(f);
        }
    }
    commandRows = tsvRows(output);
    bench::report("trafficreport", bench::median(command), bench::median(floor));
    if (commandRows.isEmpty() || commandRows != floorRows) {
        std::printf("MISMATCH trafficreport: %lld rows, the SQL report %lld rows\n",
                    static_cast<long long>(commandRows.size()),
                    static_cast<long long>(floorRows.size()));
        return 1;
    }
    return 0;
}
