// Local SQL benchmark: writes a log with the layout of the proxy's
// history.dbf (1,000,000 records by default; the first argument changes it)
// and the staff list and IP map into a temporary folder, then times, each
// beside a hand-written floor over DbfFile's raw record access that gives
// the same answer:
//   log_query        the live log query (types 4, 5, 14) opened, its last
//                    record read
//   log_by_ip        the same ordered by IP_NUMBER,ID (floor: loop + std::sort
//                    on keys taken once)
//   report           the traffic report over the whole date range, its SQL
//                    text as "Сформировать" builds it (floor:
//                    loop with hash maps, groups sorted by time)
//   report_one_day   the report of one day
// Each runs twice: opening the files itself (as runLocalSql does by
// default: the log's pages are mapped anew each time), its floor opening
// them too; and "_shared" with the open tables handed in through a
// TableOpener, its floor using tables already open.
// Each line: "NAME: <seconds> s, floor <seconds> s, ratio <x>", medians.
// Then the heap the log query's result keeps, per record of the log.
#include "BenchSupport.h"
#include "SampleLog.h"
#include "data/TableFile.h"
#include "data/dbase/DbfFile.h"
#include "data/sql/LocalSql.h"
#include "report/ReportQuery.h"
#include "support/Environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>

using bench::median;
using bench::seconds;

namespace {

// Column numbers in the log's layout, matching the order of the values `generate` writes: the
// unvalued enumerators continue the count, so BYTESIN is 10, BYTESOUT 11 and DATE 12.
enum Field { ID, IP_NUMBER = 4, TYPE = 6, DURATION = 9, BYTESIN, BYTESOUT, DATE, SITE = 14 };

const QDate kFirstDay(2026, 10, 1);
// The log spans this many days from kFirstDay; `generate` spreads the records evenly over them.
constexpr int kDays = 61;
// The workstation count; station i gets the address ending in 10 + i, so the last octets run from
// 10 to 69.
constexpr int kStations = 60;

// Writes the staff list and the IP map into `workDir` and the log into `logDir`. The seeded
// generator makes every run produce the same data, so timings and answers can be compared between
// runs.
void generate(const QString& logDir, const QString& workDir, int records)
{
    std::mt19937 random(42);
    // A number from 0 to n - 1.
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    auto users = createTableFile(QDir(workDir).filePath("users.db"),
                                 {{"Code", '+', 4, 0}, {"Name", 'A', 50, 0}});
    auto ipMap =
        createTableFile(QDir(workDir).filePath("ip.db"),
                        {{"Code", '+', 4, 0}, {"IP", 'A', 15, 0}, {"UserCode", 'I', 4, 0}});
    const QStringList surnames = {"Иванов", "Петров", "Сидоров", "Кузнецов", "Смирнов", "Попов"};
    QStringList ips;
    for (int i = 0; i < kStations; ++i) {
        ips << QStringLiteral("192.168.1.%1").arg(10 + i);
        // Stations 11, 23, 35, 47 and 59 get an address but no user and no map entry, so their
        // records drop out of the report.
        if (i % 12 == 11)
            continue; // nobody's workstation
        // The first value is left empty because Code is an auto-increment field; the code it
        // receives is read back so the map entry can point at this user.
        const int row = users->appendRecord(
            {QVariant(), surnames[i % surnames.size()] + QStringLiteral(" %1").arg(i)});
        ipMap->appendRecord({QVariant(), ips.back(), users->value(row, 0)});
    }
    const QStringList hosts = {"www.yandex.ru",     "mail.ru",         "www.rambler.ru",
                               "news.example.com",  "ftp.kernel.org",  "update.microsoft.com",
                               "www.consultant.ru", "pop.mail.ru:110", "login.icq.com:5190"};
    auto log = DbfFile::create(QDir(logDir).filePath("history.dbf"), historyLayout(), 1251);
    std::vector<std::vector<QVariant>> rows;
    for (int r = 0; r < records; ++r) {
        const int roll = pick(100);
        // A roll of 0–19 gives type 4, 20–74 type 5, 75–89 type 14, and 90–99 type 1. The log
        // query excludes type 1, so about 90% of the records are in its view.
        const int type = roll < 20 ? 4 : roll < 75 ? 5 : roll < 90 ? 14 : 1;
        const QString& host = hosts[pick(int(hosts.size()))];
        const QString site = type == 4    ? "Map://" + host
                             : type == 5  ? "http://" + host
                             : type == 14 ? "Socks://" + host
                                          : QString();
        const int station = pick(kStations);
        // The record's day is floor(r * 61 / records). For example, with 1,000,000 records, record
        // 500,000 falls on day 30.
        const QDate day = kFirstDay.addDays(qint64(r) * kDays / records);
        // Values in layout order. ID is r + 1, so IDs rise in file order; the IP-sorted floor
        // relies on this as its tiebreak.
        rows.push_back(
            {double(r + 1), QStringLiteral("PC-%1").arg(station), "user", QString(), ips[station],
             "WWW Proxy", type, QStringLiteral("GET http://%1/%2.html").arg(host).arg(r), double(r),
             double(pick(600)), double(pick(2000000)), double(pick(20000)), day, "12:00:00", site});
        // Appends in batches of 20,000 so the pending rows stay bounded, and once more after the
        // last record.
        if (rows.size() == 20000 || r == records - 1) {
            log->appendRecords(rows);
            rows.clear();
        }
    }
}

// Copies rather than casts because a field inside a record need not be aligned for a double.
double readDouble(const char* p)
{
    double d;
    std::memcpy(&d, p, sizeof d);
    return d;
}

// The field's text, cut to the length DbfFile::textLength reports, viewed in place without a copy.
std::string_view textAt(const char* p, int width)
{
    return std::string_view(p, size_t(DbfFile::textLength(p, width)));
}

// The log query by hand: record numbers of types 4, 5 and 14.
std::vector<int> logFloor(const DbfFile& log)
{
    std::vector<int> rows;
    const int offset = log.fieldOffset(TYPE);
    const int width = log.fieldWidth(TYPE);
    for (int r = 0; r < log.recordCount(); ++r) {
        const char* rec = log.recordData(r);
        double type = 0;
        // A leading '*' marks a deleted dBase record. A TYPE that does not parse is skipped like a
        // type outside the view.
        if (rec[0] == '*' || !DbfFile::parseNumber(rec + offset, width, &type))
            continue;
        if (type == 4 || type == 5 || type == 14)
            rows.push_back(r);
    }
    return rows;
}

// Running sums for one report group: bytes in and out, time, and the number of records.
struct Totals
{
    double in = 0, out = 0, time = 0;
    int times = 0;
};

// The report by hand: hash maps for the map and the staff, one pass, the
// groups sorted by time. Returns the groups' total time in report order.
std::vector<double> reportFloor(const DbfFile& log, const TableFile& ipMap, const TableFile& users,
                                qint64 jd1, qint64 jd2)
{
    // Maps user code to name.
    std::unordered_map<int, std::string> names;
    for (int r = 0; r < users.recordCount(); ++r)
        names[users.value(r, 0).toInt()] = users.value(r, 1).toString().toStdString();
    // Maps an address to its owners. The pointers point into `names`, which is not changed
    // afterwards, and unordered_map nodes do not move, so the pointers stay valid.
    std::unordered_map<std::string, std::vector<const std::string*>> owners;
    for (int r = 0; r < ipMap.recordCount(); ++r) {
        auto it = names.find(ipMap.value(r, 2).toInt());
        if (it != names.end())
            owners[ipMap.value(r, 1).toString().toStdString()].push_back(&it->second);
    }
    // The key is the site, a NUL byte, then the name. The separator keeps site "ab" with name "c"
    // apart from site "a" with name "bc".
    std::unordered_map<std::string, Totals> groups;
    // Reused for every record so the strings keep their capacity and do not reallocate.
    std::string ip;
    std::string key;
    for (int r = 0; r < log.recordCount(); ++r) {
        const char* rec = log.recordData(r);
        if (rec[0] == '*')
            continue;
        const qint64 jd = DbfFile::julianDay(rec + log.fieldOffset(DATE));
        // The range is inclusive at both ends. A date that yields day 0 is skipped along with the
        // rest.
        if (jd == 0 || jd < jd1 || jd > jd2)
            continue;
        ip.assign(textAt(rec + log.fieldOffset(IP_NUMBER), log.fieldWidth(IP_NUMBER)));
        auto it = owners.find(ip);
        if (it == owners.end())
            continue;
        // An address with several owners adds the record to a group for each owner.
        for (const std::string* name : it->second) {
            key.assign(textAt(rec + log.fieldOffset(SITE), log.fieldWidth(SITE)));
            key += '\0';
            key += *name;
            Totals& t = groups[key];
            t.in += readDouble(rec + log.fieldOffset(BYTESIN));
            t.out += readDouble(rec + log.fieldOffset(BYTESOUT));
            t.time += readDouble(rec + log.fieldOffset(DURATION));
            ++t.times;
        }
    }
    // Only the time totals are returned, sorted ascending. The check compares them with column 5
    // of the report's rows in the report's order.
    std::vector<double> times;
    for (const auto& g : groups)
        times.push_back(g.second.time);
    std::sort(times.begin(), times.end());
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Installs the Russian format settings for all of main; the report's SQL text and dates are
    // built under them.
    SystemEnvironment environment(russianFormatSettings());
    ScopedEnvironment installed(environment);
    const int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int runs = 5;
    QTemporaryDir dir;
    // The trailing slash matters because paths are later formed by appending "history.dbf"
    // directly.
    const QString logDir = dir.filePath("log") + '/';
    const QString workDir = dir.filePath("work");
    QDir().mkpath(logDir);
    QDir().mkpath(workDir);
    std::printf("generating %d records...\n", records);
    std::fflush(stdout);
    generate(logDir, workDir, records);

    const auto logFile = DbfFile::open(logDir + "history.dbf", true);
    const auto ipMap = openTableFile(QDir(workDir).filePath("ip.db"), true);
    const auto users = openTableFile(QDir(workDir).filePath("users.db"), true);
    const QString logSql = "select * from history.dbf where (Type=4 or Type=5 or Type=14)";
    std::map<QString, std::shared_ptr<TableFile>> shared;
    // Caches each table by path: the first request opens it, and later requests get the same
    // shared pointer. The "_shared" runs therefore reuse tables that are already open.
    const TableOpener sharing = [&](const QString& path, bool forWriting) {
        auto& table = shared[path];
        if (!table)
            table = openTableFile(path, !forWriting);
        return table;
    };

    // Warm the page cache.
    logFloor(*logFile);

    for (const bool share : {false, true}) {
        if (!bench::wanted(share ? "log_query_shared" : "log_query"))
            continue;
        // An empty opener makes runLocalSql open the files itself.
        const TableOpener opener = share ? sharing : TableOpener();
        std::vector<double> impl, floor;
        std::vector<int> a, b;
        for (int i = 0; i < runs; ++i) {
            impl.push_back(seconds([&] {
                const LocalSqlResult r = runLocalSql(logDir, logSql, true, opener);
                // Reads the last row's SITE so that both timings include touching record data, not
                // only choosing rows.
                r.table->value(r.rows.back(), SITE);
                a = r.rows;
            }));
            floor.push_back(seconds([&] {
                // Without sharing, the floor opens its own log on every run, matching the cost the
                // query pays.
                const auto fresh = share ? nullptr : DbfFile::open(logDir + "history.dbf", false);
                const DbfFile& log = share ? *logFile : *fresh;
                b = logFloor(log);
                log.value(b.back(), SITE);
            }));
        }
        bench::report(share ? "log_query_shared" : "log_query", median(impl), median(floor));
        // The same record numbers in the same order.
        bench::check("log_query", a == b);
    }
    for (const bool share : {false, true}) {
        if (!bench::wanted(share ? "log_by_ip_shared" : "log_by_ip"))
            continue;
        const TableOpener opener = share ? sharing : TableOpener();
        const int ipOffset = logFile->fieldOffset(IP_NUMBER);
        const int ipWidth = logFile->fieldWidth(IP_NUMBER);
        std::vector<double> impl, floor;
        std::vector<int> a, b;
        for (int i = 0; i < runs; ++i) {
            impl.push_back(seconds([&] {
                const LocalSqlResult r = runLocalSql(
                    logDir, logSql.toUpper() + "\n ORDER BY IP_NUMBER,ID", true, opener);
                r.table->value(r.rows.back(), SITE);
                a = r.rows;
            }));
            floor.push_back(seconds([&] {
                struct Key
                {
                    char ip[16];
                    double id;
                    int rec;
                };
                const auto fresh = share ? nullptr : DbfFile::open(logDir + "history.dbf", false);
                const DbfFile& log = share ? *logFile : *fresh;
                std::vector<Key> keys;
                for (int rec : logFloor(log)) {
                    const char* p = log.recordData(rec);
                    Key k{};
                    const std::string_view ip = textAt(p + ipOffset, ipWidth);
                    std::memcpy(k.ip, ip.data(), ip.size());
                    k.id = readDouble(p + log.fieldOffset(ID));
                    k.rec = rec;
                    keys.push_back(k);
                }
                // Sorts the keys extracted in one pass instead of reading records inside the
                // comparator.
                std::sort(keys.begin(), keys.end(), [](const Key& x, const Key& y) {
                    const int c = std::memcmp(x.ip, y.ip, sizeof x.ip);
                    return c != 0 ? c < 0 : x.id < y.id;
                });
                b.clear();
                for (const Key& k : keys)
                    b.push_back(k.rec);
                log.value(b.back(), SITE);
            }));
        }
        bench::report(share ? "log_by_ip_shared" : "log_by_ip", median(impl), median(floor));
        bench::check("log_by_ip", a == b);
    }
    const char* reportNames[] = {"report", "report_shared", "report_one_day",
                                 "report_one_day_shared"};
    // Mode 0 is the whole range, 1 the whole range shared, 2 one day, and 3 one day shared. Odd
    // modes share tables; modes below 2 cover the whole range.
    for (const int mode : {0, 1, 2, 3}) {
        if (!bench::wanted(reportNames[mode]))
            continue;
        const bool whole = mode < 2;
        const bool share = mode % 2 == 1;
        const TableOpener opener = share ? sharing : TableOpener();
        // The whole range runs from kFirstDay to kFirstDay + 61 and so covers all 61 days. The
        // single day is day 30.
        const QDate d1 = whole ? kFirstDay : kFirstDay.addDays(kDays / 2);
        const QDate d2 = whole ? kFirstDay.addDays(kDays) : d1;
        std::vector<double> impl, floor;
        std::vector<double> a, b;
        for (int i = 0; i < runs; ++i) {
            impl.push_back(seconds([&] {
                const LocalSqlResult r =
                    runLocalSql(workDir, reportSql(logDir, ReportPeriod{d1, d2}), false, opener);
                a.clear();
                // Column 5 is compared with the floor's ascending time totals, so the rows must
                // come out in that order.
                for (int row : r.rows)
                    a.push_back(r.table->value(row, 5).toDouble());
            }));
            floor.push_back(seconds([&] {
                if (share) {
                    b = reportFloor(*logFile, *ipMap, *users, d1.toJulianDay(), d2.toJulianDay());
                    return;
                }
                // Opens all three tables on every run, as the query does without an opener.
                const auto log = DbfFile::open(logDir + "history.dbf", true);
                const auto ip = openTableFile(QDir(workDir).filePath("ip.db"), true);
                const auto staff = openTableFile(QDir(workDir).filePath("users.db"), true);
                b = reportFloor(*log, *ip, *staff, d1.toJulianDay(), d2.toJulianDay());
            }));
        }
        bench::report(reportNames[mode], median(impl), median(floor));
        bench::check(reportNames[mode], a == b);
    }
    {
        const qint64 before = bench::heapInUse();
        // `r` stays alive until after the second reading, so the result's heap is counted. The
        // difference, floored at 0, is divided by all log records, not just the result rows.
        const LocalSqlResult r = runLocalSql(logDir, logSql, true);
        const qint64 after = bench::heapInUse();
        std::printf("log_query_heap: %.1f bytes per log record (%zu rows)\n",
                    double(after > before ? after - before : 0) / records, r.rows.size());
    }
    // Non-zero if any check above failed.
    return bench::exitCode();
}
