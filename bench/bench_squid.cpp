// The command-line report over a Squid log folder, first and repeated,
// against a plain parse of the folder's lines.
//
// Generates the sample's Squid log folder (access.log, access.log.1 and the
// older days gzipped) of 2,000,000 lines (the first argument, or
// BENCH_SQUID_LINES, changes it) in a RAM-backed folder (/dev/shm when there
// is one, else TMPDIR), with the sample's staff list, IP map and settings
// (which name the log's time zone). The floor is a plain single-threaded
// loop over the files (zlib for the gzipped ones) that splits every line on
// blanks and sums bytes, elapsed time and requests per site, client address
// and login, then names the addresses' owners from ip.db and users.db. Then
// trafficreport runs as a program over the sample's whole period, timed:
// first, with the work folder's squid-cache removed, then repeated (median
// of three), then repeated over one week of the period (median of three).
// Prints "NAME: <seconds> s, floor <seconds> s, ratio <x>" for each, the
// floor's and the first run's lines per second, and the program's peak
// resident memory. Every report the program wrote is compared row by row
// with the floor's; a difference is printed and the benchmark exits
// non-zero, as it does when a target is missed: 1,000,000 lines per CPU
// second on the first run, one second for a repeated report.
#include "BenchSupport.h"
#include "SampleLog.h"
#include "app/WindowSettings.h"
#include "data/TableFile.h"
#include "report/LogSource.h"
#include "support/Environment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_map>
#include <zlib.h>

extern char** environ;

namespace {

const int kDefaultLines = 2000000;
const double kLinesPerCoreSecond = 1000000.0;
const double kRepeatedSeconds = 1.0;
const int kSiteWidth = 40; // the report's SITE column, in characters

QString ramFolder()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isDir() && shm.isWritable())
        return shm.absoluteFilePath();
    return QDir::tempPath();
}

// Sums of the counted lines of one site, client address and login.
struct LineSums
{
    qint64 bytes = 0;
    qint64 elapsedMs = 0;
    qint64 requests = 0;
};

struct PlainParse
{
    qint64 lines = 0;
    qint64 unreadable = 0;
    // By "site \0 client \0 login", the login as written (%-escaped).
    std::unordered_map<std::string, LineSums> sums;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool digitsOf(std::string_view text, qint64* value)
{
    if (text.empty() || text.size() > 18)
        return false;
    qint64 v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

qint64 floorDiv(qint64 a, qint64 b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Calls `take` with every whole line of the file (its '\n' left out), read
// through zlib when the name ends in ".gz", plainly otherwise. A last piece
// without its '\n' is no whole line and is left out. False when the file
// cannot be read.
template <typename Take> bool forEachLine(const QString& path, Take&& take)
{
    const QByteArray name = QFile::encodeName(path);
    const bool gzip = path.endsWith(QLatin1String(".gz"));
    gzFile gz = gzip ? gzopen(name.constData(), "rb") : nullptr;
    FILE* plain = gzip ? nullptr : std::fopen(name.constData(), "rb");
    if (!gz && !plain)
        return false;
    if (gz)
        gzbuffer(gz, 1 << 17);
    std::string buf(size_t(1) << 20, '\0');
    size_t kept = 0;
    bool ok = true;
    for (;;) {
        const size_t room = buf.size() - kept;
        const long n = gz ? long(gzread(gz, buf.data() + kept, unsigned(room)))
                          : long(std::fread(buf.data() + kept, 1, room, plain));
        if (n < 0 || (plain && n == 0 && std::ferror(plain))) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        const char* p = buf.data();
        const char* end = buf.data() + kept + size_t(n);
        while (const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))) {
            take(std::string_view(p, size_t(nl - p)));
            p = nl + 1;
        }
        kept = size_t(end - p);
        std::memmove(buf.data(), p, kept);
        if (kept == buf.size())
            buf.resize(buf.size() * 2);
    }
    if (gz)
        gzclose(gz);
    else
        std::fclose(plain);
    return ok;
}

// The plain loop over every file of `logDir`: lines that do not split into
// the native format's ten fields with numbers where it has them are
// unreadable; a line counts unless its result is DENIED or NONE or its
// status 407, and when the local date of its start (end - elapsed) in
// `zone` lies in [from, to]. Its site is the URL up to its third '/', or
// the whole target of a CONNECT (host:port).
bool plainParse(const QString& logDir, const QTimeZone& zone, const QDate& from, const QDate& to,
                PlainParse* out)
{
    *out = PlainParse();
    const QDate epoch(1970, 1, 1);
    const qint64 firstDay = epoch.daysTo(from), lastDay = epoch.daysTo(to);
    qint64 offsetHour = std::numeric_limits<qint64>::min(), offset = 0;
    std::string key;
    const auto take = [&](std::string_view line) {
        ++out->lines;
        std::string_view f[11];
        int n = 0;
        size_t i = 0;
        while (n < 11) {
            while (i < line.size() && isBlank(line[i]))
                ++i;
            if (i == line.size())
                break;
            const size_t start = i;
            while (i < line.size() && !isBlank(line[i]))
                ++i;
            f[n++] = line.substr(start, i - start);
        }
        qint64 seconds = 0, millis = 0, elapsed = 0, status = 0, bytes = 0;
        const size_t dot = n == 10 ? f[0].find('.') : std::string_view::npos;
        const size_t slash = n == 10 ? f[3].find('/') : std::string_view::npos;
        if (dot == std::string_view::npos || slash == std::string_view::npos ||
            !digitsOf(f[0].substr(0, dot), &seconds) || !digitsOf(f[0].substr(dot + 1), &millis) ||
            millis > 999 || !digitsOf(f[1], &elapsed) || !digitsOf(f[4], &bytes) ||
            (f[3].substr(slash + 1) != "-" && !digitsOf(f[3].substr(slash + 1), &status))) {
            ++out->unreadable;
            return;
        }
        const std::string_view result = f[3].substr(0, slash);
        if (result.find("DENIED") != std::string_view::npos || result.substr(0, 4) == "NONE" ||
            status == 407)
            return;
        const qint64 start = floorDiv(seconds * 1000 + millis - elapsed, 1000);
        const qint64 hour = floorDiv(start, 3600);
        if (hour != offsetHour) {
            offsetHour = hour;
            offset = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(hour * 3600, Qt::UTC));
        }
        const qint64 day = floorDiv(start + offset, 86400);
        if (day < firstDay || day > lastDay)
            return;
        std::string_view site = f[6];
        if (f[5] != "CONNECT") {
            size_t at = 0;
            for (int slashes = 0; at < site.size(); ++at)
                if (site[at] == '/' && ++slashes == 3)
                    break;
            site = site.substr(0, at);
        }
        key.assign(site);
        key += '\0';
        key.append(f[2]);
        key += '\0';
        key.append(f[7]);
        auto found = out->sums.find(key);
        if (found == out->sums.end())
            found = out->sums.emplace(key, LineSums()).first;
        found->second.bytes += bytes;
        found->second.elapsedMs += elapsed;
        ++found->second.requests;
    };
    for (const QFileInfo& file : QDir(logDir).entryInfoList(QDir::Files, QDir::Name)) {
        if (!forEachLine(file.filePath(), take)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file.filePath()));
            return false;
        }
    }
    return true;
}

// The staff members an address of the IP map gives, once per entry whose
// owner is in the staff list, as the report's join finds them.
QHash<QString, QStringList> ownersByAddress(const QString& workDir)
{
    QHash<qint64, QString> names;
    const auto users = openTableFile(workDir + QStringLiteral("/users.db"), true);
    const int code = users->fieldIndex(QStringLiteral("Code"));
    const int name = users->fieldIndex(QStringLiteral("Name"));
    for (int r = 0; r < users->recordCount(); ++r)
        if (!users->isDeleted(r))
            names.insert(users->value(r, code).toLongLong(), users->value(r, name).toString());
    QHash<QString, QStringList> owners;
    const auto map = openTableFile(workDir + QStringLiteral("/ip.db"), true);
    const int ip = map->fieldIndex(QStringLiteral("IP"));
    const int userCode = map->fieldIndex(QStringLiteral("UserCode"));
    for (int r = 0; r < map->recordCount(); ++r) {
        const QVariant owner = map->value(r, userCode);
        if (!map->isDeleted(r) && !owner.isNull() && names.contains(owner.toLongLong()))
            owners[map->value(r, ip).toString()] << names.value(owner.toLongLong());
    }
    return owners;
}

// The report by site (cut to the SITE column's width) and staff member.
using ExpectedReport = std::map<std::pair<QString, QString>, LineSums>;

ExpectedReport expectedReport(const PlainParse& parse, const QHash<QString, QStringList>& owners)
{
    ExpectedReport report;
    for (const auto& [key, sums] : parse.sums) {
        const size_t cut = key.find('\0');
        const size_t cut2 = key.find('\0', cut + 1);
        const QString site = QString::fromUtf8(key.data(), qsizetype(cut)).left(kSiteWidth);
        const QString client = QString::fromLatin1(key.data() + cut + 1, qsizetype(cut2 - cut - 1));
        for (const QString& person : owners.value(client)) {
            LineSums& row = report[{site, person}];
            row.bytes += sums.bytes;
            row.elapsedMs += sums.elapsedMs;
            row.requests += sums.requests;
        }
    }
    return report;
}

// Compares the program's TSV report at `path` with `expected`: site, name,
// bytes and request count exactly, the seconds within 1e-6 of their value.
// The native format logs no bytes from the client, so BYTESOUT is 0.
void compareReport(const char* name, const QString& path, const ExpectedReport& expected)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        bench::check(name, false, QStringLiteral("%1 cannot be read").arg(path));
        return;
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QStringList header =
        lines.isEmpty() ? QStringList() : lines.takeFirst().split(QLatin1Char('\t'));
    const auto column = [&](const char* title) {
        return int(header.indexOf(QLatin1String(title)));
    };
    const int site = column("SITE"), person = column("NAME"), in = column("BYTESIN"),
              out = column("BYTESOUT"), all = column("BYTESALL"), time = column("TimeAll"),
              times = column("Times");
    if (std::min({site, person, in, out, all, time, times}) < 0) {
        bench::check(name, false,
                     QStringLiteral("unexpected columns: %1").arg(header.join(QLatin1Char(' '))));
        return;
    }
    QStringList differences;
    std::map<std::pair<QString, QString>, bool> seen;
    for (const QString& line : lines) {
        const QStringList cells = line.split(QLatin1Char('\t'));
        if (cells.size() != header.size()) {
            differences << QStringLiteral("row \"%1\" has %2 cells").arg(line).arg(cells.size());
            continue;
        }
        const std::pair<QString, QString> key{cells[site], cells[person]};
        const auto row = expected.find(key);
        if (row == expected.end() || seen[key]) {
            differences << QStringLiteral("row %1 | %2 %3")
                               .arg(key.first, key.second,
                                    row == expected.end() ? QStringLiteral("is not expected")
                                                          : QStringLiteral("comes twice"));
            continue;
        }
        seen[key] = true;
        const LineSums& e = row->second;
        const double seconds = double(e.elapsedMs) / 1000.0;
        const bool same =
            cells[in].toDouble() == double(e.bytes) && cells[out].toDouble() == 0.0 &&
            cells[all].toDouble() == double(e.bytes) &&
            cells[times].toDouble() == double(e.requests) &&
            std::abs(cells[time].toDouble() - seconds) <= 1e-6 * std::max(std::abs(seconds), 1.0);
        if (!same)
            differences << QStringLiteral("row %1 | %2: in %3, out %4, all %5, seconds %6, "
                                          "requests %7; expected in %8, out 0, all %8, seconds "
                                          "%9, requests %10")
                               .arg(key.first, key.second, cells[in], cells[out], cells[all],
                                    cells[time], cells[times])
                               .arg(e.bytes)
                               .arg(seconds, 0, 'f', 3)
                               .arg(e.requests);
    }
    for (const auto& [key, sums] : expected)
        if (!seen.count(key))
            differences << QStringLiteral("row %1 | %2 is missing (%3 requests)")
                               .arg(key.first, key.second)
                               .arg(sums.requests);
    if (expected.empty())
        differences << QStringLiteral("the expected report is empty");
    bench::check(name, differences.isEmpty(),
                 QStringLiteral("%1 differences over %2 expected rows; %3")
                     .arg(differences.size())
                     .arg(expected.size())
                     .arg(differences.mid(0, 5).join(QStringLiteral("; "))));
}

struct ChildRun
{
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0;
    qint64 peakBytes = 0;
};

// Runs trafficreport with `arguments`, its standard error into
// `errorsPath`; its wall time, CPU time and peak resident size (wait4).
ChildRun runProgram(const QStringList& arguments, const QString& errorsPath)
{
    std::vector<QByteArray> texts{QByteArray(TRAFFICREPORT_PATH)};
    for (const QString& argument : arguments)
        texts.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    const QByteArray errors = QFile::encodeName(errorsPath);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    ChildRun run;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(spawned));
        return run;
    }
    // The child's peak is read while it runs (see runningPeakBytes).
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        run.peakBytes = std::max(run.peakBytes, bench::runningPeakBytes(pid));
        usleep(5000);
    }
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!run.ok) {
        QFile text(errorsPath);
        text.open(QIODevice::ReadOnly);
        std::fprintf(stderr, "trafficreport failed (status %d): %s\n", status,
                     text.readAll().constData());
    }
    return run;
}

double mib(qint64 bytes)
{
    return double(bytes) / 1048576.0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SystemEnvironment environment;
    ScopedEnvironment installed(environment);
    const QByteArray setting = qgetenv("BENCH_SQUID_LINES");
    const int lines = argc > 1             ? std::atoi(argv[1])
                      : !setting.isEmpty() ? setting.toInt()
                                           : kDefaultLines;
    if (lines <= 0) {
        std::fprintf(stderr, "usage: bench_squid [LINES]\n");
        return 2;
    }
    const int runs = 3;
    QTemporaryDir dir(ramFolder() + QStringLiteral("/bench_squid-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString logDir = dir.filePath(QStringLiteral("log"));
    const QString workDir = dir.filePath(QStringLiteral("work"));
    const QString settingsPath = dir.filePath(QStringLiteral("trafficacct.ini"));
    std::printf("generating %d Squid log lines in %s...\n", lines, qPrintable(dir.path()));
    std::fflush(stdout);
    SampleLogOptions options;
    options.records = lines;
    options.squid = true;
    writeSampleLog(logDir, workDir, options);
    if (!writeSampleSettings(dir.path(), settingsPath)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(settingsPath));
        return 1;
    }
    // The log's time zone and the report's thresholds, as the program reads them.
    const WindowSettings settings = readWindowSettings(settingsPath);
    const QTimeZone zone = settings.squidTimeZone.isEmpty()
                               ? QTimeZone::systemTimeZone()
                               : QTimeZone(settings.squidTimeZone.toLatin1());
    if (!zone.isValid() || settings.thresholds.trafficOn || settings.thresholds.timeOn ||
        QFileInfo::exists(workDir + QStringLiteral("/login.db"))) {
        std::fprintf(stderr, "the sample's settings or staff tables are not the ones this "
                             "benchmark computes the report for\n");
        return 1;
    }
    qint64 plainBytes = 0, gzipBytes = 0;
    const QFileInfoList files = QDir(logDir).entryInfoList(QDir::Files);
    for (const QFileInfo& file : files)
        (file.suffix() == QLatin1String("gz") ? gzipBytes : plainBytes) += file.size();
    std::printf("%lld files: %.1f MiB plain, %.1f MiB gzipped; time zone %s\n",
                static_cast<long long>(files.size()), mib(plainBytes), mib(gzipBytes),
                zone.id().constData());

    const QDate first = sampleFirstDay(), last = sampleLastDay();
    // The week (Monday to Sunday) of the period's middle day.
    const QDate middle = first.addDays(first.daysTo(last) / 2);
    const QDate weekFrom = middle.addDays(1 - middle.dayOfWeek());
    const QDate weekTo = weekFrom.addDays(6);
    const QHash<QString, QStringList> owners = ownersByAddress(workDir);

    // The floor: the whole period, then the week.
    PlainParse parse, weekParse;
    std::vector<double> floorTimes, weekFloorTimes;
    for (int i = 0; i < runs; ++i) {
        bool read = true;
        floorTimes.push_back(
            bench::seconds([&] { read = plainParse(logDir, zone, first, last, &parse); }));
        weekFloorTimes.push_back(bench::seconds(
            [&] { read = read && plainParse(logDir, zone, weekFrom, weekTo, &weekParse); }));
        if (!read)
            return 1;
    }
    const ExpectedReport expected = expectedReport(parse, owners);
    const ExpectedReport weekExpected = expectedReport(weekParse, owners);
    const double floorSeconds = bench::median(floorTimes);
    const double weekFloorSeconds = bench::median(weekFloorTimes);
    std::printf("squid parse floor: %.0f lines/s (%lld lines, %lld unreadable, %.3f s on one "
                "thread; %zu report rows, %zu in the week %s..%s)\n",
                double(parse.lines) / floorSeconds, static_cast<long long>(parse.lines),
                static_cast<long long>(parse.unreadable), floorSeconds, expected.size(),
                weekExpected.size(), qPrintable(weekFrom.toString(Qt::ISODate)),
                qPrintable(weekTo.toString(Qt::ISODate)));
    std::fflush(stdout);

    const auto argumentsFor = [&](const QDate& from, const QDate& to, const QString& output) {
        return QStringList{QStringLiteral("--log-dir"),  logDir,
                           QStringLiteral("--work-dir"), workDir,
                           QStringLiteral("--settings"), settingsPath,
                           QStringLiteral("--from"),     from.toString(Qt::ISODate),
                           QStringLiteral("--to"),       to.toString(Qt::ISODate),
                           QStringLiteral("--format"),   QStringLiteral("tsv"),
                           QStringLiteral("--output"),   output};
    };
    const QString errors = dir.filePath(QStringLiteral("trafficreport.err"));

    // First: nothing of the log kept from before.
    QDir(LogSource::totalsCacheFolder(workDir)).removeRecursively();
    const QString coldOutput = dir.filePath(QStringLiteral("first.tsv"));
    const ChildRun cold = runProgram(argumentsFor(first, last, coldOutput), errors);
    if (!cold.ok)
        return 1;
    compareReport("trafficreport squid, first", coldOutput, expected);

    // `runs` runs over a period, each output checked: their times and the
    // highest peak; false when a run failed.
    auto repeat = [&](const char* name, const char* file, const QDate& from, const QDate& to,
                      const ExpectedReport& wanted, std::vector<double>& times, qint64& peak) {
        for (int i = 0; i < runs; ++i) {
            const QString output = dir.filePath(QStringLiteral("%1-%2.tsv").arg(file).arg(i + 1));
            const ChildRun run = runProgram(argumentsFor(from, to, output), errors);
            if (!run.ok)
                return false;
            times.push_back(run.seconds);
            peak = std::max(peak, run.peakBytes);
            compareReport(name, output, wanted);
        }
        return true;
    };
    std::vector<double> warmTimes, weekTimes;
    qint64 warmPeak = 0, weekPeak = 0;
    if (!repeat("trafficreport squid, repeated", "repeated", first, last, expected, warmTimes,
                warmPeak) ||
        !repeat("trafficreport squid, week", "week", weekFrom, weekTo, weekExpected, weekTimes,
                weekPeak))
        return 1;

    const double warmSeconds = bench::median(warmTimes);
    const double coreRate = double(parse.lines) / std::max(cold.cpuSeconds, 1e-9);
    bench::report("trafficreport squid, first", cold.seconds, floorSeconds);
    std::printf("trafficreport squid, first: %.0f lines/s, %.0f lines per CPU second "
                "(%.3f s of CPU); peak resident %.1f MiB\n",
                double(parse.lines) / cold.seconds, coreRate, cold.cpuSeconds, mib(cold.peakBytes));
    bench::report("trafficreport squid, repeated", warmSeconds, floorSeconds);
    std::printf("trafficreport squid, repeated: peak resident %.1f MiB\n", mib(warmPeak));
    bench::report("trafficreport squid, week", bench::median(weekTimes), weekFloorSeconds);
    std::printf("trafficreport squid, week: peak resident %.1f MiB\n", mib(weekPeak));
    std::fflush(stdout);

    bench::checkTarget("trafficreport squid, first", coreRate >= kLinesPerCoreSecond,
                       QStringLiteral("%1 lines per CPU second, fewer than %2")
                           .arg(coreRate, 0, 'f', 0)
                           .arg(kLinesPerCoreSecond, 0, 'f', 0));
    bench::checkTarget("trafficreport squid, repeated", warmSeconds <= kRepeatedSeconds,
                       QStringLiteral("%1 s, more than %2 s")
                           .arg(warmSeconds, 0, 'f', 3)
                           .arg(kRepeatedSeconds, 0, 'f', 1));
    return bench::exitCode();
}
