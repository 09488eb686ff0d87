// Incremental search in the main window's log grid, keystroke by keystroke.
//
// Generates a log of 1,000,000 records (the first argument changes it),
// opens the main window on it (offscreen), opens the search in the log grid
// with Ctrl+F and types a word letter by letter into the search box, for a
// text column (DESC, a word found late in the log, then one more letter that
// no record has) and for the calculated date column (the date of a late
// record). Each keystroke is timed with the repaint that follows it. The
// floor finds the same record with a plain loop over the mapped records of
// types 4, 5 and 14: the first whose DESC begins with the word (letter case
// ignored), or whose local date, computed from STARTTIME as the program
// does, is that date. Prints per column the slowest keystroke against the
// floor ("incsearch_text: <seconds> s, floor <seconds> s, ratio <x>",
// medians of three searches) and exits non-zero when the grid found another
// record than the floor.
#include "LogFloor.h"
#include "MainWindowBench.h"
#include "app/LogDerivation.h"
#include "app/MainWindow.h"
#include "data/Field.h"
#include "data/dbase/DbfFile.h"
#include "data/sql/Query.h"
#include "grid/AdDBGrid.h"
#include "grid/LocatorEdit.h"
#include "support/FormatSettings.h"

#include <QApplication>
#include <QTest>
#include <cstring>

namespace {

// The log's records of types 4, 5 and 14 in file order, as the log query
// shows them, each passed to `visit(record, position)` until it returns true;
// the position it stopped at, -1 when none.
template <typename Visit> int scanLog(const DbfFile& log, Visit visit)
{
    const int type = log.fieldIndex("TYPE");
    const int oType = log.fieldOffset(type), wType = log.fieldWidth(type);
    int position = 0;
    for (int r = 0; r < log.recordCount(); ++r) {
        const char* rec = log.recordData(r);
        if (bench::logQueryType(rec, oType, wType) == 0)
            continue;
        if (visit(rec, position))
            return position;
        ++position;
    }
    return -1;
}

// The floor of the text column: the first record whose DESC begins with
// `word`, letter case ignored.
int textFloor(const DbfFile& log, const QString& word)
{
    const int desc = log.fieldIndex("DESC");
    const int offset = log.fieldOffset(desc), width = log.fieldWidth(desc);
    const int n = int(word.size());
    if (n > width)
        return -1;
    char16_t buffer[256];
    return scanLog(log, [&](const char* rec, int) {
        return log.decodeText(rec + offset, n, buffer) == n &&
               QStringView(buffer, n).compare(word, Qt::CaseInsensitive) == 0;
    });
}

// The floor of the date column: the first record whose local date is `date`.
int dateFloor(const DbfFile& log, const QDate& date)
{
    const int start = log.fieldOffset(log.fieldIndex("STARTTIME"));
    return scanLog(log, [&](const char* rec, int) {
        double seconds = 0;
        std::memcpy(&seconds, rec + start, sizeof seconds);
        return LogDerivation::localTime(seconds).date == date;
    });
}

struct Search
{
    double slowest = 0;
    int slowestKey = -1;
    int position = -1; // the record the grid is on after the last keystroke
};

// Opens the search in the column of `fieldName` from the first record and
// types `word`; Escape ends it.
Search typeSearch(TForm1& form, const QString& fieldName, const QString& word)
{
    TAdDBGrid* grid = form.AdDBGrid1;
    form.Query1->First();
    for (int i = 0; i < grid->Columns()->Count(); ++i) {
        if (grid->Columns()->Items(i)->FieldName() == fieldName)
            grid->SetSelectedIndex(i);
    }
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
    QApplication::processEvents();
    Search out;
    QWidget* box = grid->FIncEdit;
    if (!box || !box->isVisible())
        return out;
    for (int k = 0; k < word.size(); ++k) {
        const double t = bench::seconds([&] {
            QTest::keyClick(box, word[k].toLatin1());
            QApplication::processEvents();
        });
        if (t > out.slowest) {
            out.slowest = t;
            out.slowestKey = k;
        }
    }
    out.position = form.Query1->CurrentPosition();
    QTest::keyClick(box, Qt::Key_Escape);
    QApplication::processEvents();
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    bench::MainWindowBench run(argc, argv, SampleLogOptions());
    if (!run.valid())
        return 1;
    auto log = DbfFile::open(run.logDir + "history.dbf", true);

    TForm1 form;
    form.PageControl1->setCurrentIndex(0);
    form.show();
    QApplication::processEvents();
    TQuery* query = form.Query1;
    const int count = query->ViewCount();
    std::printf("log query: %d records in view\n", count);

    // A text found late: the first "http" address from nine tenths of the
    // view on; one more letter then matches nothing.
    const TField* descField = query->FieldByName("DESC");
    QString word;
    for (int p = count * 9 / 10; p < count && word.isEmpty(); ++p) {
        const QString desc = query->ViewValue(p, descField).toString();
        if (desc.startsWith(QLatin1String("http://")))
            word = desc;
    }
    // The date of a record late in the view, in the short date format.
    const QDate date = query->ViewValue(count * 9 / 10, query->FieldByName("CalcDate")).toDate();
    const QString dateText = formatSettings().formatDate(date);

    struct Case
    {
        const char* name;
        QString field;
        QString typed;
        std::function<int()> floor;
    };
    const Case cases[] = {
        {"incsearch_text", "DESC", word + QLatin1Char('~'), [&] { return textFloor(*log, word); }},
        {"incsearch_date", "CalcDate", dateText, [&] { return dateFloor(*log, date); }},
    };
    bool same = !word.isEmpty() && date.isValid();
    for (const Case& c : cases) {
        std::vector<double> impl, floor;
        Search search;
        int floorPosition = -1;
        for (int i = 0; i < 3; ++i) {
            search = typeSearch(form, c.field, c.typed);
            impl.push_back(search.slowest);
            floor.push_back(bench::seconds([&] { floorPosition = c.floor(); }));
        }
        std::printf("%s: typed \"%s\", slowest keystroke %d\n", c.name, qPrintable(c.typed),
                    search.slowestKey + 1);
        bench::report(c.name, bench::median(impl), bench::median(floor), 4);
        if (search.position != floorPosition) {
            std::printf("  %s: the grid found record %d, the floor %d\n", c.name, search.position,
                        floorPosition);
            same = false;
        }
    }
    // The letter after the word matches nothing in the floor either.
    if (textFloor(*log, word + QLatin1Char('~')) != -1) {
        std::printf("  incsearch_text: the word with '~' is in the log\n");
        same = false;
    }
    return same ? 0 : 1;
}
