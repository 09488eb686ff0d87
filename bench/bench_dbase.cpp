// dBase table file benchmark: writes the sample log (the program's own
// layout of the proxy's history.dbf, as gensample writes it; 1,000,000
// records by default, the first argument changes it), then times, each
// beside a hand-written floor (a plain loop over the mapped bytes that does
// the least work giving the same answer):
//   full_scan            every field of every record through value()
//   select_scan          records of types 4, 5 and 14, their STARTTIME,
//                        DESC and TYPE, through the raw access path
//   select_scan_qstring  the same with DESC as QString (text())
//   select_scan_values   the same through value()
//   write_pass           SITE, DATE and TIME written in place into every
//                        record (on a fresh copy of the log each run), in
//                        a RAM-backed folder and on disk (write_pass_disk)
// Each line: "NAME: <seconds> s, floor <seconds> s, ratio <x>", medians.
// Exits non-zero when an answer differs from its floor's.
#include "BenchSupport.h"
#include "SampleLog.h"
#include "data/dbase/DbfFile.h"
#include "support/Clock.h"
#include "support/CodePage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>

using bench::median;
using bench::seconds;

namespace {

// The fields of history.dbf, in table order.
enum Field {
    // These indexes must follow the file's descriptor order. MappedLog reads descriptor f at byte
    // 32 + 32·f, and the DbfFile calls take the same numbers as field indexes.
    ID,
    COMPNAME,
    USERNAME,
    WGUSERNAME,
    IP_NUMBER,
    APPNAME,
    TYPE,
    DESC,
    STARTTIME,
    DURATION,
    BYTESIN,
    BYTESOUT,
    DATE,
    TIME,
    SITE,
    // The number of fields; it sizes MappedLog's per-field arrays.
    FieldCount
};

// The two answers must match exactly, not within a tolerance. Both are printed with 17 digits so
// that the smallest difference shows.
void check(const char* name, double impl, double floor)
{
    bench::check(name, impl == floor, QString::asprintf("%.17g against %.17g", impl, floor));
}

// Reads an 8-byte binary field through memcpy, since a field may start at any offset in the
// record.
double binaryDouble(const char* p)
{
    double d;
    std::memcpy(&d, p, sizeof d);
    return d;
}

// The floor's view of the file: its bytes mapped, the layout from the header.
struct MappedLog
{
    // Kept open alongside the mapping for the object's lifetime.
    QFile file;
    const uchar* bytes = nullptr;
    int headerLength = 0;
    int recordLength = 0;
    // Stays 0 when the file cannot be opened, so every floor loop over it runs no records.
    int records = 0;
    int offset[FieldCount] = {};
    int width[FieldCount] = {};
    char type[FieldCount] = {};
    // Code page 1251 is decoded once into this table, so the floors turn a byte into its UTF-16
    // unit with a single lookup.
    char16_t decode[256] = {};

    explicit MappedLog(const QString& path) : file(path)
    {
        if (!file.open(QIODevice::ReadOnly))
            return;
        bytes = file.map(0, file.size());
        headerLength = bytes[8] | (bytes[9] << 8);
        recordLength = bytes[10] | (bytes[11] << 8);
        records = int(bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (quint32(bytes[7]) << 24));
        int at = 1;
        for (int f = 0; f < FieldCount; ++f) {
            offset[f] = at;
            // In each 32-byte descriptor, byte 11 is the type letter and byte 16 the width.
            // Offsets start at 1, after the deletion flag.
            width[f] = bytes[32 + 32 * f + 16];
            type[f] = char(bytes[32 + 32 * f + 11]);
            at += width[f];
        }
        const CodePage page(1251);
        for (int b = 0; b < 256; ++b) {
            const char c = char(b);
            decode[b] = page.decode(&c, 1).at(0).unicode();
        }
    }
    const char* record(int r) const
    {
        // The index is widened to qint64 before multiplying, so offsets past 2 GiB do not
        // overflow.
        return reinterpret_cast<const char*>(bytes) + headerLength + qint64(r) * recordLength;
    }
};

// The least number parsing the generated log needs: blanks, then digits.
inline qint64 digits(const char* p, int width)
{
    // Handles no sign or decimal point. For example, "   42" with width 5 skips three blanks and
    // gives 42, and an all-blank field gives 0.
    int i = 0;
    while (i < width && p[i] == ' ')
        ++i;
    qint64 v = 0;
    for (; i < width; ++i)
        v = v * 10 + (p[i] - '0');
    return v;
}

// Drops trailing blanks only: "ab  " of width 4 gives 2.
inline int trimmed(const char* p, int width)
{
    while (width > 0 && p[width - 1] == ' ')
        --width;
    return width;
}

// Adds one number per field: the Julian day of a date, the value of a binary or numeric field, and
// for text the sum of its decoded UTF-16 units ("AB" gives 65 + 66 = 131). Every field must be
// fully decoded for the total to match fullScanValues.
double fullScanFloor(const MappedLog& log)
{
    double sum = 0;
    for (int r = 0; r < log.records; ++r) {
        const char* rec = log.record(r);
        for (int f = 0; f < FieldCount; ++f) {
            const char* p = rec + log.offset[f];
            const int w = log.width[f];
            if (log.type[f] == 'D') {
                // A date whose first byte is blank counts as empty and adds nothing.
                if (p[0] != ' ')
                    sum += double(DbfFile::julianDay(p));
            } else if (log.type[f] == 'B') {
                sum += binaryDouble(p);
            } else if (log.type[f] == 'N') {
                if (trimmed(p, w) > 0)
                    sum += double(digits(p, w));
            } else {
                const int n = trimmed(p, w);
                qint64 chars = 0;
                for (int i = 0; i < n; ++i)
                    chars += log.decode[uchar(p[i])];
                sum += double(chars);
            }
        }
    }
    return sum;
}

// The same total through value(): the variant's type picks how a field counts. Types outside the
// four cases, such as an invalid variant, add nothing.
double fullScanValues(const DbfFile& t)
{
    double sum = 0;
    const int n = t.recordCount();
    const int fields = int(t.fields().size());
    for (int r = 0; r < n; ++r) {
        for (int f = 0; f < fields; ++f) {
            const QVariant v = t.value(r, f);
            switch (v.metaType().id()) {
            case QMetaType::QString: {
                qint64 chars = 0;
                for (const QChar c : v.toString())
                    chars += c.unicode();
                sum += double(chars);
                break;
            }
            case QMetaType::QDate:
                sum += double(v.toDate().toJulianDay());
                break;
            case QMetaType::Int:
            case QMetaType::Double:
                sum += v.toDouble();
                break;
            default:
                break;
            }
        }
    }
    return sum;
}

// The record types the log query shows.
bool selected(qint64 type)
{
    return type == 4 || type == 5 || type == 14;
}

// For each live record of a selected type, adds the type, STARTTIME as a binary double, and the
// sum of DESC's decoded units without its trailing blanks.
double selectFloor(const MappedLog& log)
{
    double sum = 0;
    const int oType = log.offset[TYPE], wType = log.width[TYPE];
    const int oStart = log.offset[STARTTIME];
    const int oDesc = log.offset[DESC], wDesc = log.width[DESC];
    for (int r = 0; r < log.records; ++r) {
        const char* rec = log.record(r);
        // A '*' in the first byte marks a deleted record.
        if (rec[0] == '*')
            continue;
        const qint64 type = digits(rec + oType, wType);
        if (!selected(type))
            continue;
        sum += double(type) + binaryDouble(rec + oStart);
        const char* d = rec + oDesc;
        const int n = trimmed(d, wDesc);
        qint64 chars = 0;
        for (int i = 0; i < n; ++i)
            chars += log.decode[uchar(d[i])];
        sum += double(chars);
    }
    return sum;
}

// The path the program's hot loops take: raw record bytes, the static
// decoders, DESC decoded into a buffer.
double selectRaw(const DbfFile& t)
{
    // decodeText fills the stack buffer and returns the length, so no QString is built per record.
    // A TYPE that fails to parse is skipped like an unselected one.
    double sum = 0;
    const int oType = t.fieldOffset(TYPE), wType = t.fieldWidth(TYPE);
    const int oStart = t.fieldOffset(STARTTIME);
    const int oDesc = t.fieldOffset(DESC), wDesc = t.fieldWidth(DESC);
    char16_t text[256];
    const int n = t.recordCount();
    for (int r = 0; r < n; ++r) {
        const char* rec = t.recordData(r);
        if (rec[0] == '*')
            continue;
        qint64 type = 0;
        if (!DbfFile::parseInteger(rec + oType, wType, &type) || !selected(type))
            continue;
        sum += binaryDouble(rec + oStart);
        sum += double(type);
        const int len = t.decodeText(rec + oDesc, wDesc, text);
        qint64 chars = 0;
        for (int i = 0; i < len; ++i)
            chars += text[i];
        sum += double(chars);
    }
    return sum;
}

// Differs from selectRaw only in building DESC as a QString through text(), so the ratio between
// them shows that allocation's cost.
double selectQString(const DbfFile& t)
{
    double sum = 0;
    const int oType = t.fieldOffset(TYPE), wType = t.fieldWidth(TYPE);
    const int oStart = t.fieldOffset(STARTTIME);
    const int oDesc = t.fieldOffset(DESC), wDesc = t.fieldWidth(DESC);
    const int n = t.recordCount();
    for (int r = 0; r < n; ++r) {
        const char* rec = t.recordData(r);
        if (rec[0] == '*')
            continue;
        qint64 type = 0;
        if (!DbfFile::parseInteger(rec + oType, wType, &type) || !selected(type))
            continue;
        sum += binaryDouble(rec + oStart);
        sum += double(type);
        const QString desc = t.text(rec + oDesc, wDesc);
        qint64 chars = 0;
        for (const QChar c : desc)
            chars += c.unicode();
        sum += double(chars);
    }
    return sum;
}

// Goes through isDeleted and value() for each read, so every field arrives as a QVariant. A record
// whose TYPE variant is invalid is skipped.
double selectValues(const DbfFile& t)
{
    double sum = 0;
    const int n = t.recordCount();
    for (int r = 0; r < n; ++r) {
        if (t.isDeleted(r))
            continue;
        const QVariant type = t.value(r, TYPE);
        if (!type.isValid() || !selected(type.toInt()))
            continue;
        sum += t.value(r, STARTTIME).toDouble() + type.toDouble();
        qint64 chars = 0;
        for (const QChar c : t.value(r, DESC).toString())
            chars += c.unicode();
        sum += double(chars);
    }
    return sum;
}

// Values the write pass stores: a few server addresses, times of day, dates.
struct WriteValues
{
    QStringList sites;
    QStringList times;
    // Record r is dated firstDay + r / recordsPerDay, so r = 85000 falls on day 2, which is 3
    // January 2005.
    qint64 firstDay = QDate(2005, 1, 1).toJulianDay();
    int recordsPerDay = 40000;
};

WriteValues writeValues()
{
    WriteValues v;
    // There are 97 sites and 1000 times, used as r % 97 and r % 1000. Since 97 does not divide
    // 1000, the pair repeats only every 97,000 records.
    for (int i = 0; i < 97; ++i)
        v.sites.append(QStringLiteral("http://host%1.example.ru").arg(i));
    // The times are 86 s apart: i = 999 gives 85,914 s, or 23:51:54, so all of them fall within
    // one day.
    for (int i = 0; i < 1000; ++i)
        v.times.append(QTime(0, 0).addSecs(i * 86).toString(QStringLiteral("HH:mm:ss")));
    return v;
}

void writePass(DbfFile& t, const WriteValues& v)
{
    const int n = t.recordCount();
    for (int r = 0; r < n; ++r) {
        // One writeRecord call per record, each giving the three field indexes and their values.
        t.writeRecord(r, {{SITE, v.sites[r % v.sites.size()]},
                          {DATE, QDate::fromJulianDay(v.firstDay + r / v.recordsPerDay)},
                          {TIME, v.times[r % v.times.size()]}});
    }
}

// The same bytes by hand: pre-encoded text copied in, date digits computed
// once a day, the header date written once.
void writeFloor(const QString& path, const WriteValues& v)
{
    // Maps the copy read-write and writes SITE, DATE and TIME into every record itself. It returns
    // without writing when the file cannot be opened.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return;
    uchar* bytes = file.map(0, file.size());
    const int headerLength = bytes[8] | (bytes[9] << 8);
    const int recordLength = bytes[10] | (bytes[11] << 8);
    const int records =
        int(bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (quint32(bytes[7]) << 24));
    int offset[FieldCount];
    int at = 1;
    for (int f = 0; f < FieldCount; ++f) {
        offset[f] = at;
        at += bytes[32 + 32 * f + 16];
    }
    std::vector<QByteArray> sites;
    for (const QString& s : v.sites)
        sites.push_back(s.toLatin1().leftJustified(40, ' ', true));
    std::vector<QByteArray> times;
    for (const QString& s : v.times)
        times.push_back(s.toLatin1().leftJustified(8, ' ', true));
    char date[8] = {};
    // -1 matches no day, so the first record always formats its date.
    qint64 dateOf = -1;
    for (int r = 0; r < records; ++r) {
        char* rec = reinterpret_cast<char*>(bytes) + headerLength + qint64(r) * recordLength;
        std::memcpy(rec + offset[SITE], sites[size_t(r % v.sites.size())].constData(), 40);
        const qint64 day = v.firstDay + r / v.recordsPerDay;
        // The date is formatted only when the day changes, once every recordsPerDay records.
        if (day != dateOf) {
            const QByteArray text =
                QDate::fromJulianDay(day).toString(QStringLiteral("yyyyMMdd")).toLatin1();
            std::memcpy(date, text.constData(), 8);
            dateOf = day;
        }
        std::memcpy(rec + offset[DATE], date, 8);
        std::memcpy(rec + offset[TIME], times[size_t(r % v.times.size())].constData(), 8);
    }
    // Header bytes 1-3 hold the last-update date as year minus 1900, month and day. They are part
    // of the bytes compared with writePass's file.
    const QDate today = Clock::today();
    bytes[1] = uchar(today.year() - 1900);
    bytes[2] = uchar(today.month());
    bytes[3] = uchar(today.day());
    file.unmap(bytes);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A missing argument gives 1,000,000 records; a non-numeric one parses as 0 and is raised to
    // 1.
    const int records = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000000;
    // Each case is reported as the median of its runs.
    const int runs = 5;
    const int writeRuns = 3;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString log = dir.filePath(QStringLiteral("log/history.dbf"));
    SampleLogOptions options;
    options.records = records;
    const double generated =
        seconds([&] { writeSampleLog(dir.filePath(QStringLiteral("log")), dir.path(), options); });
    std::printf("generate: %.3f s (%d records, %lld bytes)\n", generated, records,
                static_cast<long long>(QFile(log).size()));

    // The table the scans read; the writable copy further down is opened with false instead.
    auto table = DbfFile::open(log, true);
    const MappedLog mapped(log);
    double answer = 0;
    double floorAnswer = 0;

    // Warm the cache: one pass over the file.
    fullScanFloor(mapped);

    struct Scan
    {
        const char* name;
        std::function<double()> impl;
        std::function<double()> floor;
    };
    // Every select case shares selectFloor as its floor, so their ratios compare access paths to
    // one answer.
    const Scan scans[] = {
        {"full_scan", [&] { return fullScanValues(*table); },
         [&] { return fullScanFloor(mapped); }},
        {"select_scan", [&] { return selectRaw(*table); }, [&] { return selectFloor(mapped); }},
        {"select_scan_qstring", [&] { return selectQString(*table); },
         [&] { return selectFloor(mapped); }},
        {"select_scan_values", [&] { return selectValues(*table); },
         [&] { return selectFloor(mapped); }},
    };
    for (const Scan& scan : scans) {
        if (!bench::wanted(scan.name))
            continue;
        std::vector<double> impl;
        std::vector<double> floor;
        // Each run times the floor, then the implementation. answer and floorAnswer keep only the
        // last run's results, which check compares.
        for (int i = 0; i < runs; ++i) {
            floor.push_back(seconds([&] { floorAnswer = scan.floor(); }));
            impl.push_back(seconds([&] { answer = scan.impl(); }));
        }
        bench::report(scan.name, median(impl), median(floor));
        check(scan.name, answer, floorAnswer);
    }

    const WriteValues values = writeValues();
    for (const bench::WritePlace& place : bench::writePlaces()) {
        const QByteArray name = bench::caseName("write_pass", place);
        if (!bench::wanted(name.constData()))
            continue;
        // A fresh folder for each place, removed along with the QTemporaryDir; if one cannot be
        // made, main returns 1.
        QTemporaryDir writeDir(place.folder + QStringLiteral("/bench_dbase-XXXXXX"));
        if (!writeDir.isValid())
            return 1;
        const QString copy = writeDir.filePath(QStringLiteral("copy.dbf"));
        std::vector<double> impl;
        std::vector<double> floor;
        QByteArray implBytes;
        QByteArray floorBytes;
        for (int i = 0; i < writeRuns; ++i) {
            // Each pass starts from an unmodified copy of the log, so the floor and the
            // implementation write over the same starting bytes.
            QFile::remove(copy);
            QFile::copy(log, copy);
            floor.push_back(seconds([&] { writeFloor(copy, values); }));
            // The written files are captured only in the first run, for the comparison after the
            // loop.
            if (i == 0) {
                QFile f(copy);
                f.open(QIODevice::ReadOnly);
                floorBytes = f.readAll();
            }
            QFile::remove(copy);
            QFile::copy(log, copy);
            auto writable = DbfFile::open(copy, false);
            impl.push_back(seconds([&] { writePass(*writable, values); }));
            // The table is released before the copy is read back, so the bytes read are those left
            // after it closes.
            writable.reset();
            if (i == 0) {
                QFile f(copy);
                f.open(QIODevice::ReadOnly);
                implBytes = f.readAll();
            }
        }
        bench::report(name.constData(), median(impl), median(floor));
        // Compares the whole files, header included, so any byte the two passes write differently
        // fails the case.
        bench::check(name.constData(), implBytes == floorBytes,
                     QStringLiteral("the two passes left different files"));
        QFile::remove(copy);
    }
    return bench::exitCode();
}
