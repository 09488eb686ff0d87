// The traffic report end to end in the main window.
//
// Generates the sample log (1,000,000 records by default; the first
// argument changes it), opens the main window on it (offscreen, shown) and
// times a click on "Сформировать" over the sample's whole period until the
// report grid holds and shows the rows. The floor is the same SQL text run
// through the SQL layer alone, to the last row. Prints
// "report_window: <seconds> s, floor <seconds> s, ratio <x>", medians of
// three, and exits non-zero when the grid's rows differ from the floor's.
#include "MainWindowBench.h"
#include "app/MainWindow.h"
#include "data/Field.h"
#include "data/sql/LocalSql.h"
#include "data/sql/Query.h"

#include <QApplication>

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

} // namespace

int main(int argc, char** argv)
{
    bench::MainWindowBench run(argc, argv, SampleLogOptions());
    if (!run.valid())
        return 1;
    const int runs = 3;

    std::vector<double> impl, floor;
    QStringList windowRows, floorRows;
    for (int i = 0; i < runs; ++i) {
        TForm1 form;
        bench::chooseSamplePeriod(form);
        form.show();
        QApplication::processEvents();
        {
            const bench::Profiled profiled;
            impl.push_back(bench::clickReport(form));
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
    bench::check("report_window", !floorRows.isEmpty() && windowRows == floorRows,
                 QStringLiteral("the grid holds %1 rows, the SQL report %2")
                     .arg(windowRows.size())
                     .arg(floorRows.size()));
    return bench::exitCode();
}
