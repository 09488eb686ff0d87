// Post-processing of a large log through the main window.
//
// Generates a log of 1,000,000 records (the first argument changes it) with
// no record processed, opens the main window on it (offscreen) and times its
// post-processing handler, which derives and writes SITE, DATE and TIME into
// every record of the view. The floor writes the same three fields of the
// same records by hand: the record's type decoded, pre-made bytes copied in.
// Each run works on a fresh copy of the log. Prints
// "post_process: <seconds> s, floor <seconds> s, ratio <x>", medians of three.
#include "MainWindowBench.h"
#include "app/Unit1.h"
#include "data/Query.h"
#include "data/dbase/DbfFile.h"
#include "support/Clock.h"
#include "support/FormatSettings.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>

namespace {

struct FieldPlace
{
    int offset = 0;
    int width = 0;
};

// The place of a field in the record, read from the file's header.
FieldPlace placeOf(const uchar* bytes, const char* name)
{
    const int headerLength = bytes[8] | (bytes[9] << 8);
    int at = 1;
    for (int d = 32; d + 32 <= headerLength && bytes[d] != 0x0D; d += 32) {
        const int width = bytes[d + 16];
        if (std::strncmp(reinterpret_cast<const char*>(bytes + d), name, 11) == 0)
            return {at, width};
        at += width;
    }
    return {};
}

// The floor: SITE, DATE and TIME copied into every record of types 4, 5
// and 14 whose SITE is blank, from a few pre-made values.
int writeFloor(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return -1;
    uchar* bytes = file.map(0, file.size());
    const int headerLength = bytes[8] | (bytes[9] << 8);
    const int recordLength = bytes[10] | (bytes[11] << 8);
    const int records =
        int(bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (quint32(bytes[7]) << 24));
    const FieldPlace type = placeOf(bytes, "TYPE"), site = placeOf(bytes, "SITE"),
                     date = placeOf(bytes, "DATE"), time = placeOf(bytes, "TIME");
    std::vector<QByteArray> sites, times;
    for (int i = 0; i < 97; ++i)
        sites.push_back(QStringLiteral("http://host%1.example.ru")
                            .arg(i)
                            .toLatin1()
                            .leftJustified(site.width, ' ', true));
    for (int i = 0; i < 1000; ++i)
        times.push_back(QTime(0, 0).addSecs(i * 86).toString("H:mm:ss").toLatin1().leftJustified(
            time.width, ' ', true));
    const QByteArray day = QByteArrayLiteral("20261001");
    int written = 0;
    for (int r = 0; r < records; ++r) {
        char* rec = reinterpret_cast<char*>(bytes) + headerLength + qint64(r) * recordLength;
        if (rec[0] == '*')
            continue;
        int kind = 0;
        for (int i = 0; i < type.width; ++i)
            if (rec[type.offset + i] != ' ')
                kind = kind * 10 + (rec[type.offset + i] - '0');
        if (kind != 4 && kind != 5 && kind != 14)
            continue;
        bool blank = true;
        for (int i = 0; i < site.width && blank; ++i)
            blank = rec[site.offset + i] == ' ';
        if (!blank)
            continue;
        std::memcpy(rec + site.offset, sites[size_t(r % 97)].constData(), size_t(site.width));
        std::memcpy(rec + date.offset, day.constData(), 8);
        std::memcpy(rec + time.offset, times[size_t(r % 1000)].constData(), size_t(time.width));
        ++written;
    }
    const QDate today = Clock::today();
    bytes[1] = uchar(today.year() - 1900);
    bytes[2] = uchar(today.month());
    bytes[3] = uchar(today.day());
    file.unmap(bytes);
    return written;
}

// Records of the view whose DATE is still blank after the pass.
int unwritten(const QString& path)
{
    auto log = DbfFile::open(path, true);
    const int type = log->fieldIndex("TYPE"), date = log->fieldIndex("DATE");
    int left = 0;
    for (int r = 0; r < log->recordCount(); ++r) {
        const int kind = log->value(r, type).toInt();
        if ((kind == 4 || kind == 5 || kind == 14) && log->value(r, date).isNull())
            ++left;
    }
    return left;
}

} // namespace

int main(int argc, char** argv)
{
    SampleLogOptions options;
    options.processedShare = 0;
    bench::MainWindowBench run(argc, argv, options);
    if (!run.valid())
        return 1;
    const QString& logDir = run.logDir;
    const int runs = 3;
    // Each run starts from this copy of the unprocessed log.
    const QString pristine = run.dir.filePath("pristine.dbf");
    const QString log = logDir + "history.dbf";
    QFile::rename(log, pristine);

    std::vector<double> impl, floor;
    int inView = 0, floorWritten = 0, left = 0;
    for (int i = 0; i < runs; ++i) {
        QFile::remove(log);
        QFile::copy(pristine, log);
        floor.push_back(bench::seconds([&] { floorWritten = writeFloor(log); }));

        QFile::remove(log);
        QFile::copy(pristine, log);
        {
            TForm1 form;
            inView = form.Query1->RecordCount();
            impl.push_back(bench::seconds([&] { form.Button3Click(); }));
        }
        left = unwritten(log);
    }
    std::printf("records in view: %d\n", inView);
    bench::report("post_process", bench::median(impl), bench::median(floor));
    if (floorWritten != inView)
        std::printf("  post_process: the floor wrote %d records, the view holds %d\n", floorWritten,
                    inView);
    if (left != 0)
        std::printf("  post_process: %d records of the view left unwritten\n", left);
    return 0;
}
