// Title-click sorting of a large log through the main window's log grid.
//
// Generates a log of 1,000,000 records (the first argument changes it),
// opens the main window on it (offscreen) and clicks the title of the
// "IP-адрес" column: the grid rewrites the log query with ORDER BY IP_NUMBER
// and reopens it. The floor decodes that key for every record of the view
// and sorts the record numbers by it. Prints
// "title_sort: <seconds> s, floor <seconds> s, ratio <x>", medians of three,
// and exits non-zero when the grid's order differs from the floor's.
#include "LogFloor.h"
#include "MainWindowBench.h"
#include "app/MainWindow.h"
#include "data/Field.h"
#include "data/dbase/DbfFile.h"
#include "data/sql/Query.h"
#include "grid/AdDBGrid.h"
#include "support/FormatSettings.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <string_view>

namespace {

// The floor: the IP_NUMBER of every record of types 4, 5 and 14, decoded,
// then the record numbers sorted by it.
std::vector<int> sortFloor(const DbfFile& log)
{
    const int type = log.fieldIndex("TYPE"), ip = log.fieldIndex("IP_NUMBER");
    const int oType = log.fieldOffset(type), wType = log.fieldWidth(type);
    const int oIp = log.fieldOffset(ip), wIp = log.fieldWidth(ip);
    const int n = log.recordCount();
    // The keys side by side in one buffer, a fixed width each.
    const size_t width = size_t(wIp);
    std::vector<char16_t> keys(size_t(n) * width);
    std::vector<quint8> lengths(static_cast<size_t>(n));
    std::vector<int> order;
    order.reserve(size_t(n));
    for (int r = 0; r < n; ++r) {
        const char* rec = log.recordData(r);
        if (bench::logQueryType(rec, oType, wType) == 0)
            continue;
        lengths[size_t(r)] =
            quint8(log.decodeText(rec + oIp, wIp, keys.data() + size_t(r) * width));
        order.push_back(r);
    }
    auto key = [&](int r) {
        return std::u16string_view(keys.data() + size_t(r) * width, lengths[size_t(r)]);
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
    return order;
}

void clickTitle(TAdDBGrid* grid, const QString& fieldName)
{
    for (int i = 0; i < grid->Columns()->Count(); ++i) {
        if (grid->Columns()->Items(i)->FieldName() != fieldName)
            continue;
        const QPoint at = grid->CellRect(i + grid->IndicatorOffset(), 0).center();
        const QPoint global = grid->viewport()->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &release);
        return;
    }
}

} // namespace

int main(int argc, char** argv)
{
    bench::MainWindowBench run(argc, argv, SampleLogOptions());
    if (!run.valid())
        return 1;
    const QString& logDir = run.logDir;
    const int runs = 3;

    auto log = DbfFile::open(logDir + "history.dbf", true);
    std::vector<int> floorOrder;
    std::vector<double> impl, floor;
    QStringList implKeys;
    for (int i = 0; i < runs; ++i) {
        floor.push_back(bench::seconds([&] { floorOrder = sortFloor(*log); }));
        TForm1 form;
        form.PageControl1->setCurrentIndex(0);
        form.show();
        QApplication::processEvents();
        impl.push_back(bench::seconds([&] {
            clickTitle(form.AdDBGrid1, "IP_NUMBER");
            QApplication::processEvents(); // the repaint that follows
        }));
        if (i == 0) {
            std::printf("query: %s\n", qPrintable(form.Query1->SQL().join(' ')));
            TField* ip = form.Query1->FieldByName("IP_NUMBER");
            for (form.Query1->First(); !form.Query1->Eof(); form.Query1->Next())
                implKeys << ip->AsString();
        }
    }
    bench::report("title_sort", bench::median(impl), bench::median(floor));
    bool same = implKeys.size() == int(floorOrder.size());
    const int ip = log->fieldIndex("IP_NUMBER");
    for (int k = 0; same && k < implKeys.size(); ++k)
        same = implKeys[k] == log->value(floorOrder[size_t(k)], ip).toString();
    bench::check("title_sort", same,
                 QString::asprintf("the grid's order differs from the floor's (%lld against %zu)",
                                   static_cast<long long>(implKeys.size()), floorOrder.size()));
    return bench::exitCode();
}
