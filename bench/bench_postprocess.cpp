// Post-processing of a large log through the main window.
//
// Generates the sample log with 1,000,000 records (the first argument
// changes it), none processed, opens the main window on it (offscreen) and
// times its post-processing handler, which derives SITE, DATE and TIME of
// every record of the view and writes them. The floor does the same work
// in a plain loop over the mapped file: the server address cut from DESC's
// bytes by the record's type, the local date and time computed from
// STARTTIME, the three fields' bytes written in place. Each run works on a
// fresh copy of the log, in a RAM-backed folder ("post_process") and on
// disk ("post_process_disk"). Prints
// "post_process: <seconds> s, floor <seconds> s, ratio <x>", medians of
// three, and exits non-zero when the two passes leave different files.
#include "LogFloor.h"
#include "MainWindowBench.h"
#include "app/LogDerivation.h"
#include "app/MainWindow.h"
#include "data/dbase/DbfFile.h"
#include "data/sql/Query.h"
#include "support/Clock.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>

namespace {

// Word `n` (from 1) of the bytes [p, p + size), words separated by blanks.
std::pair<const char*, int> wordOf(const char* p, int size, int n)
{
    int i = 0;
    int count = 0;
    while (i < size) {
        while (i < size && p[i] == ' ')
            ++i;
        if (i >= size)
            break;
        const int start = i;
        while (i < size && p[i] != ' ')
            ++i;
        if (++count == n)
            return {p + start, i - start};
    }
    return {p, 0};
}

// Writes `size` bytes of `text` (after `prefix`) into a field, blank-padded
// and cut to its width.
void putText(char* field, int width, const char* prefix, const char* text, int size)
{
    std::memset(field, ' ', size_t(width));
    const int p = std::min(int(std::strlen(prefix)), width);
    std::memcpy(field, prefix, size_t(p));
    std::memcpy(field + p, text, size_t(std::min(size, width - p)));
}

// Year, month and day of a day count from 1 January 1970 (proleptic Gregorian).
void civilFromDays(qint64 z, int* y, int* m, int* d)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    *d = int(doy - (153 * mp + 2) / 5 + 1);
    *m = int(mp < 10 ? mp + 3 : mp - 9);
    *y = int(yoe + era * 400 + (*m <= 2 ? 1 : 0));
}

// The floor: the pass by hand. Returns the number of records written.
int processFloor(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return -1;
    uchar* bytes = file.map(0, file.size());
    const int headerLength = bytes[8] | (bytes[9] << 8);
    const int recordLength = bytes[10] | (bytes[11] << 8);
    const int records =
        int(bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (quint32(bytes[7]) << 24));
    const bench::FieldPlace type = bench::placeOf(bytes, "TYPE"),
                            desc = bench::placeOf(bytes, "DESC"),
                            start = bench::placeOf(bytes, "STARTTIME"),
                            site = bench::placeOf(bytes, "SITE"),
                            date = bench::placeOf(bytes, "DATE"),
                            time = bench::placeOf(bytes, "TIME");
    int written = 0;
    for (int r = 0; r < records; ++r) {
        char* rec = reinterpret_cast<char*>(bytes) + headerLength + qint64(r) * recordLength;
        const int kind = bench::logQueryType(rec, type.offset, type.width);
        if (kind == 0)
            continue;
        bool blank = true;
        for (int i = 0; i < site.width && blank; ++i)
            blank = rec[site.offset + i] == ' ';
        if (!blank)
            continue;

        // SITE from DESC by the type.
        const char* d = rec + desc.offset;
        const int size = DbfFile::textLength(d, desc.width);
        char* s = rec + site.offset;
        if (kind == 4) {
            const auto [w, n] = wordOf(d, size, 4);
            putText(s, site.width, "Map://", w, n);
        } else if (kind == 14) {
            const auto [w, n] = wordOf(d, size, 3);
            putText(s, site.width, "Socks://", w, n);
        } else {
            int slashes = 0;
            int cut = 0;
            for (int i = 0; i < size && cut == 0; ++i) {
                if (d[i] == '/' && ++slashes == 3)
                    cut = i;
            }
            putText(s, site.width, "", d, cut);
        }

        // DATE and TIME: STARTTIME rounded half to even, four hours ahead of UTC.
        double seconds;
        std::memcpy(&seconds, rec + start.offset, sizeof seconds);
        const qint64 local = qint64(std::nearbyint(seconds)) + LogDerivation::kLocalOffsetSeconds;
        qint64 days = local / 86400;
        qint64 ofDay = local % 86400;
        if (ofDay < 0) {
            ofDay += 86400;
            --days;
        }
        int y, m, dd;
        civilFromDays(days, &y, &m, &dd);
        char* dt = rec + date.offset;
        const int digits[8] = {y / 1000, y / 100 % 10, y / 10 % 10, y % 10,
                               m / 10,   m % 10,       dd / 10,     dd % 10};
        for (int i = 0; i < 8; ++i)
            dt[i] = char('0' + digits[i]);
        char text[8];
        int n = 0;
        const int h = int(ofDay / 3600), mi = int(ofDay / 60 % 60), se = int(ofDay % 60);
        if (h >= 10)
            text[n++] = char('0' + h / 10);
        text[n++] = char('0' + h % 10);
        text[n++] = ':';
        text[n++] = char('0' + mi / 10);
        text[n++] = char('0' + mi % 10);
        text[n++] = ':';
        text[n++] = char('0' + se / 10);
        text[n++] = char('0' + se % 10);
        putText(rec + time.offset, time.width, "", text, n);
        ++written;
    }
    const QDate today = Clock::today();
    bytes[1] = uchar(today.year() - 1900);
    bytes[2] = uchar(today.month());
    bytes[3] = uchar(today.day());
    file.unmap(bytes);
    return written;
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

int main(int argc, char** argv)
{
    SampleLogOptions options;
    options.processedShare = 0;
    bench::MainWindowBench run(argc, argv, options);
    if (!run.valid())
        return 1;
    const int runs = 3;
    // Each run starts from this copy of the unprocessed log.
    const QString pristine = run.dir.filePath("pristine.dbf");
    QFile::rename(run.logDir + "history.dbf", pristine);

    for (const bench::WritePlace& place : bench::writePlaces()) {
        const QByteArray name = bench::caseName("post_process", place);
        if (!bench::wanted(name.constData()))
            continue;
        QTemporaryDir dir(place.folder + QStringLiteral("/bench_postprocess-XXXXXX"));
        if (!dir.isValid())
            return 1;
        const QString logDir = dir.filePath(QStringLiteral("log")) + QLatin1Char('/');
        QDir().mkpath(logDir);
        run.setLogDirectory(logDir);
        const QString log = logDir + "history.dbf";
        const QString floorLog = dir.filePath(QStringLiteral("floor.dbf"));

        std::vector<double> impl, floor;
        int inView = 0, floorWritten = 0;
        QByteArray implBytes, floorBytes;
        for (int i = 0; i < runs; ++i) {
            QFile::remove(floorLog);
            QFile::copy(pristine, floorLog);
            floor.push_back(bench::seconds([&] { floorWritten = processFloor(floorLog); }));

            QFile::remove(log);
            QFile::copy(pristine, log);
            {
                TForm1 form;
                inView = form.Query1->RecordCount();
                impl.push_back(bench::seconds([&] {
                    const bench::Profiled profiled;
                    form.Button3Click();
                }));
            }
            if (i == 0) {
                implBytes = contents(log);
                floorBytes = contents(floorLog);
            }
        }
        std::printf("records in view: %d, written by the floor: %d\n", inView, floorWritten);
        bench::report(name.constData(), bench::median(impl), bench::median(floor));
        bench::check(name.constData(), floorWritten == inView && implBytes == floorBytes,
                     QStringLiteral("the window's pass and the floor left different files"));
    }
    return bench::exitCode();
}
