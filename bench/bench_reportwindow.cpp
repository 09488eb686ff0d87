// The traffic report end to end in the main window.
//
// Generates the sample log (1,000,000 records by default; the first
// argument changes it), opens the main window on it (offscreen, shown) and
// times a click on "Сформировать" over the sample's whole period until the
// report grid holds and shows the rows. The floor is the same SQL text run
// through the SQL layer alone, to the last row. Prints
// "report_window: <seconds> s, floor <seconds> s, ratio <x>", medians of
// three, the longest pause of the window's events while the report ran (a
// timer ticking every 10 ms records the gaps between its ticks) and the
// memory the window took for the report beyond the log's own pages (and
// the heap it holds for the report, per row); exits
// non-zero when the grid's rows differ from the floor's or when the window
// stopped for more than 100 ms.
#include "MainWindowBench.h"
#include "app/MainWindow.h"
#include "data/Field.h"
#include "data/sql/LocalSql.h"
#include "data/sql/Query.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <unistd.h>

namespace {

// The rows of a report as text, one line a row, columns joined by '|'.
QStringList rowsOf(const TableFile& table, const std::vector<int>& rows)
{
    QStringList out;
    for (int rec : rows) {
        QStringList cells;
        for (int f = 0; f < int(table.fields().size()); ++f)
            cells << table.value(rec, f).toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

QStringList rowsOf(TDataSet& data)
{
    QStringList out;
    for (data.First(); !data.Eof(); data.Next()) {
        QStringList cells;
        for (int f = 0; f < data.FieldCount(); ++f) {
            if (data.Field(f)->FieldKind() == fkData)
                cells << data.Field(f)->Value().toString();
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// The resident size of this process now, in bytes.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    bench::MainWindowBench run(argc, argv, SampleLogOptions());
    if (!run.valid())
        return 1;
    const int runs = 3;

    std::vector<double> impl, floor;
    QStringList windowRows, floorRows;
    qint64 longestPause = 0;
    qint64 grown = 0;
    qint64 heapGrown = 0;
    for (int i = 0; i < runs; ++i) {
        TForm1 form;
        bench::chooseSamplePeriod(form);
        form.show();
        QApplication::processEvents();
        const qint64 residentBefore = residentBytes();
        const qint64 heapBefore = bench::heapInUse();
        {
            // The gaps between the ticks of a timer that runs while the
            // report is built: the window's longest stop.
            QElapsedTimer sinceTick;
            QTimer ticker;
            ticker.setTimerType(Qt::PreciseTimer);
            QObject::connect(&ticker, &QTimer::timeout,
                             [&] { longestPause = std::max(longestPause, sinceTick.restart()); });
            ticker.start(10);
            sinceTick.start();
            const bench::Profiled profiled;
            impl.push_back(bench::clickReport(form));
        }
        if (i == 0) {
            grown = residentBytes() - residentBefore;
            heapGrown = bench::heapInUse() - heapBefore;
        }
        const QString sql = form.Query2->SQLText();
        LocalSqlResult result;
        floor.push_back(
            bench::seconds([&] { result = runLocalSql(QDir::currentPath(), sql, false); }));
        if (i == 0) {
            std::printf("report rows: %d\n", int(result.rows.size()));
            windowRows = rowsOf(*form.Query2);
            floorRows = rowsOf(*result.table, result.rows);
        }
    }
    bench::report("report_window", bench::median(impl), bench::median(floor));
    const qint64 logBytes = QFileInfo(QStringLiteral("log/history.dbf")).size();
    std::printf("report_window: longest pause of the window %lld ms; memory beyond the log "
                "%.1f MiB, %.0f bytes per report row\n",
                static_cast<long long>(longestPause), double(grown - logBytes) / 1048576.0,
                floorRows.isEmpty() ? 0.0 : double(grown - logBytes) / double(floorRows.size()));
    std::printf("report_window: heap the report holds %.1f MiB, %.0f bytes per report row\n",
                double(heapGrown) / 1048576.0,
                floorRows.isEmpty() ? 0.0 : double(heapGrown) / double(floorRows.size()));
    bench::checkTarget(
        "report_window pause", longestPause <= 100,
        QStringLiteral("the window stopped for %1 ms, more than 100 ms").arg(longestPause));
    for (int r = 0; r < std::min(windowRows.size(), floorRows.size()); ++r) {
        if (windowRows[r] != floorRows[r]) {
            std::printf("first different row %d:\n  grid  %s\n  floor %s\n", r,
                        qPrintable(windowRows[r]), qPrintable(floorRows[r]));
            break;
        }
    }
    bench::check("report_window", !floorRows.isEmpty() && windowRows == floorRows,
                 QStringLiteral("the grid holds %1 rows, the SQL report %2")
                     .arg(windowRows.size())
                     .arg(floorRows.size()));
    return bench::exitCode();
}
