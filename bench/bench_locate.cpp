// Incremental search on a large log: one keystroke's locate.
//
// Generates a 1,000,000-record log in a temporary folder, opens it as the
// main window's log query and times Locate as the search box calls it
// (case-insensitive, partial key), side by side with a hand-written floor:
// a plain loop over the mapped records of types 4, 5 and 14 comparing the
// field's bytes. Each line: "NAME: <seconds> s, floor <seconds> s, ratio <x>",
// medians of five runs; exits non-zero when a found record differs.
#include "BenchSupport.h"
#include "LogFloor.h"
#include "SampleLog.h"
#include "data/dbase/DbfFile.h"
#include "data/sql/Query.h"
#include "support/Environment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

using bench::median;
using bench::seconds;

namespace {

// The floor: the first record of types 4, 5, 14 whose field starts with
// `prefix` (ASCII, letter case ignored); -1 when none.
int floorLocate(const DbfFile& log, int typeField, int field, const QByteArray& prefix)
{
    const int typeOffset = log.fieldOffset(typeField), typeWidth = log.fieldWidth(typeField);
    const int offset = log.fieldOffset(field);
    int position = 0;
    for (int r = 0; r < log.recordCount(); ++r) {
        const char* rec = log.recordData(r);
        if (bench::logQueryType(rec, typeOffset, typeWidth) == 0)
            continue;
        if (qstrnicmp(rec + offset, prefix.constData(), uint(prefix.size())) == 0)
            return position;
        ++position;
    }
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    SystemEnvironment environment(russianFormatSettings());
    ScopedEnvironment installed(environment);
    const int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    QTemporaryDir dir;
    SampleLogOptions options;
    options.records = records;
    const double generated =
        seconds([&] { writeSampleLog(dir.filePath("log"), dir.path(), options); });
    std::printf("generate: %.3f s (%d records)\n", generated, records);

    TQuery query;
    query.SetDatabaseName(dir.filePath("log"));
    query.SetSQL({"select * from history.dbf where (Type=4 or Type=5 or Type=14)"});
    query.SetRequestLive(true);
    const double opened = seconds([&] { query.Open(); });
    std::printf("open log query: %.3f s (%d records in view)\n", opened, query.RecordCount());

    auto log = DbfFile::open(dir.filePath("log/history.dbf"), true);
    const int typeField = log->fieldIndex("TYPE");
    struct Case
    {
        const char* name;
        const char* field;
        QString text;
    };
    // A miss reads every record; the IP of the last workstation is found late.
    const Case cases[] = {{"locate_desc_miss", "DESC", "zzz"},
                          {"locate_desc_hit", "DESC", "socks connect ftp"},
                          {"locate_ip_hit", "IP_NUMBER", "192.168.1.69"}};
    for (const Case& c : cases) {
        const int field = log->fieldIndex(c.field);
        const QByteArray prefix = c.text.toLatin1();
        std::vector<double> impl, floor;
        bool found = false;
        int floorPosition = -1;
        for (int run = 0; run < 5; ++run) {
            query.First();
            impl.push_back(seconds(
                [&] { found = query.Locate(c.field, c.text, loCaseInsensitive | loPartialKey); }));
            floor.push_back(
                seconds([&] { floorPosition = floorLocate(*log, typeField, field, prefix); }));
        }
        bench::report(c.name, median(impl), median(floor), 4);
        bench::check(c.name,
                     found == (floorPosition >= 0) &&
                         (!found || query.CurrentPosition() == floorPosition),
                     QString::asprintf("%d against %d", found ? query.CurrentPosition() : -1,
                                       floorPosition));
    }
    return bench::exitCode();
}
