/*
 * Presents one Squid access log, or a folder holding a series of rotated ones, as a read-only
 * table. open() checks the path, the log format and the time zone through SquidReading::prepare,
 * then refresh() lists the series oldest first and reads each file. readFile() turns every whole
 * line into one entry in each of the parallel column vectors and appends its text to a shared byte
 * arena. Each file's progress is kept in m_files under the bytes of its first line, so a file
 * renamed by rotation carries on where it stopped rather than being read again. value() builds
 * each field from those columns, and every write throws.
 */
#include "data/squid/SquidLog.h"

#include "data/DatabaseError.h"
#include "data/FileAccess.h"
#include "data/squid/LogFileBytes.h"
#include "data/squid/SquidFileTotals.h"
#include "data/squid/SquidRecord.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {

const char kLogName[] = "access.log";
constexpr int kSiteWidth = SquidRecord::kSiteWidth;

// The order of a rotation by its name: dated ones by date, numbered ones
// (larger number older), then the current file.
struct Rotation
{
    // Sorting is ascending by kind, then key; numbered rotations store the negated number, so
    // access.log.3 (key -3) comes before access.log.1 (key -1).
    int kind; // 0 dated, 1 numbered, 2 current
    qint64 key;
    QString path;
};

// Accepts access.log, access.log.N with 1 to 6 digits, or access.log-D with 8 to 14 digits, each
// optionally ending in .gz, in any letter case; on no match `r` is left untouched.
bool rotationOf(const QString& name, Rotation* r)
{
    static const QRegularExpression pattern(
        QStringLiteral("^access\\.log(?:(?:\\.(\\d{1,6}))|(?:-(\\d{8,14})))?(?:\\.gz)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return false;
    if (m.capturedLength(1) > 0) {
        r->kind = 1;
        r->key = -m.captured(1).toLongLong();
    } else if (m.capturedLength(2) > 0) {
        r->kind = 0;
        r->key = m.captured(2).toLongLong();
    } else {
        // A bare access.log.gz counts as numbered with key 0, so it sorts after every access.log.N
        // (negative keys) and before the plain current file.
        r->kind = name.endsWith(QLatin1String(".gz"), Qt::CaseInsensitive) ? 1 : 2;
        r->key = 0;
    }
    return true;
}

} // namespace

// One process-wide set of options, created on first call.
SquidLogOptions& SquidLogOptions::current()
{
    static SquidLogOptions options;
    return options;
}

bool SquidLogTable::isLogFileName(const QString& fileName)
{
    Rotation r;
    return rotationOf(fileName, &r);
}

// An empty `dir` means the working directory; only regular files are looked at, and the returned
// paths run from oldest to newest.
QStringList SquidLogTable::seriesFiles(const QString& dir)
{
    std::vector<Rotation> found;
    const QFileInfoList entries =
        QDir(dir.isEmpty() ? QStringLiteral(".") : dir).entryInfoList(QDir::Files);
    for (const QFileInfo& info : entries) {
        Rotation r;
        if (rotationOf(info.fileName(), &r)) {
            r.path = info.filePath();
            found.push_back(r);
        }
    }
    // std::sort is not stable, so names with equal kind and key, such as access.log.1 and
    // access.log.1.gz, come out in no fixed order.
    std::sort(found.begin(), found.end(), [](const Rotation& a, const Rotation& b) {
        return a.kind != b.kind ? a.kind < b.kind : a.key < b.key;
    });
    QStringList paths;
    for (const Rotation& r : found)
        paths << r.path;
    return paths;
}

bool SquidLogTable::folderHoldsLog(const QString& dir)
{
    return !seriesFiles(dir).isEmpty();
}

SquidLogTable::SquidLogTable(const QString& path, bool folder, SquidFormat format, QTimeZone zone)
    : m_path(path), m_folder(folder), m_format(std::move(format)), m_clock(std::move(zone))
{
}

SquidLogTable::~SquidLogTable() = default;

// Checks in this order: existence, a folder that holds a log or a plain file, a valid format, then
// the time zone; the first failure throws EDatabaseError. An unknown time zone id throws rather
// than falling back to the system zone.
SquidReading SquidReading::prepare(const QString& path, const SquidLogOptions& options)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw EDatabaseError(formatMessage("%s: журнал Squid не найден", path));
    SquidReading reading;
    reading.folder = info.isDir();
    if (reading.folder && !SquidLogTable::folderHoldsLog(path))
        throw EDatabaseError(formatMessage("%s: в папке нет журнала Squid (access.log)", path));
    if (!reading.folder && !info.isFile())
        throw EDatabaseError(formatMessage("%s: это не файл журнала", path));
    reading.format = SquidFormat::parse(options.logFormat);
    if (!reading.format.isValid())
        throw EDatabaseError(formatMessage("%s: %s", path, reading.format.error()));
    reading.zone = QTimeZone::systemTimeZone();
    if (!options.timeZoneId.isEmpty()) {
        reading.zone = QTimeZone(options.timeZoneId.toLatin1());
        if (!reading.zone.isValid())
            throw EDatabaseError(formatMessage("Неизвестный часовой пояс %s", options.timeZoneId));
    }
    return reading;
}

// The table is fully read once, through refresh(), before it is returned.
std::unique_ptr<SquidLogTable> SquidLogTable::open(const QString& path,
                                                   const SquidLogOptions& options)
{
    SquidReading reading = SquidReading::prepare(path, options);
    std::unique_ptr<SquidLogTable> table(new SquidLogTable(
        path, reading.folder, std::move(reading.format), std::move(reading.zone)));
    table->refresh();
    return table;
}

const std::vector<TableFieldDef>& SquidLogTable::fields() const
{
    // One definition list shared by every table; SITE's width follows SquidRecord::kSiteWidth.
    static const std::vector<TableFieldDef> defs = {
        {QStringLiteral("ID"), ftFloat, 0, 0, 'B', 8},
        {QStringLiteral("COMPNAME"), ftString, 20, 0, 'C', 20},
        {QStringLiteral("USERNAME"), ftString, 64, 0, 'C', 64},
        {QStringLiteral("WGUSERNAME"), ftString, 20, 0, 'C', 20},
        {QStringLiteral("IP_NUMBER"), ftString, 39, 0, 'C', 39},
        {QStringLiteral("APPNAME"), ftString, 15, 0, 'C', 15},
        {QStringLiteral("TYPE"), ftSmallint, 0, 0, 'N', 4},
        {QStringLiteral("DESC"), ftString, 255, 0, 'C', 255},
        {QStringLiteral("STARTTIME"), ftFloat, 0, 0, 'B', 8},
        {QStringLiteral("DURATION"), ftFloat, 0, 0, 'B', 8},
        {QStringLiteral("BYTESIN"), ftFloat, 0, 0, 'B', 8},
        {QStringLiteral("BYTESOUT"), ftFloat, 0, 0, 'B', 8},
        {QStringLiteral("DATE"), ftDate, 0, 0, 'D', 8},
        {QStringLiteral("TIME"), ftString, 8, 0, 'C', 8},
        {QStringLiteral("SITE"), ftString, kSiteWidth, 0, 'C', kSiteWidth},
    };
    return defs;
}

std::string_view SquidLogTable::descOf(int recNo) const
{
    // A record's text in the arena is the URL, preceded by "CONNECT " for tunnel requests.
    return std::string_view(m_arena).substr(m_descAt[size_t(recNo)], m_descLen[size_t(recNo)]);
}

// Any record number outside 0..recordCount()-1, and any field without a case below, gives a null
// QVariant. Start time is end minus elapsed, with elapsed already capped at INT32_MAX ms.
QVariant SquidLogTable::value(int recNo, int field) const
{
    if (recNo < 0 || recNo >= recordCount())
        return QVariant();
    const size_t r = size_t(recNo);
    const qint64 startMs = m_endMs[r] - m_elapsedMs[r];
    const bool counted = m_type[r] != kTypeNotCounted;
    switch (field) {
    case fId:
        // Ids count from 1.
        return double(recNo + 1);
    case fUserName:
        return m_texts[m_login[r]];
    case fIpNumber:
        return m_texts[m_client[r]];
    case fType:
        return int(m_type[r]);
    case fDesc: {
        const std::string_view d = descOf(recNo);
        return QString::fromUtf8(d.data(), qsizetype(d.size()));
    }
    case fStartTime:
        return double(startMs) / 1000.0;
    case fDuration:
        return double(m_elapsedMs[r]) / 1000.0;
    case fBytesIn:
        return double(m_bytesIn[r]);
    case fBytesOut:
        return double(m_bytesOut[r]);
    case fDate:
    case fTime: {
        // Lines whose type is kTypeNotCounted have no date or time.
        if (!counted)
            return QVariant();
        qint64 day = 0;
        qint64 secs = 0;
        // The start is split in the table's time zone into days since 1970 and seconds into that
        // day; for example, 45296 seconds formats as 12:34:56.
        m_clock.split(startMs, &day, &secs);
        if (field == fDate)
            return QDate(1970, 1, 1).addDays(day);
        return QStringLiteral("%1:%2:%3")
            .arg(secs / 3600, 2, 10, QLatin1Char('0'))
            .arg(secs / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(secs % 60, 2, 10, QLatin1Char('0'));
    }
    case fSite: {
        // The site is a slice of the record's text; its stored byte length is capped in addLine at
        // four bytes per character, and the decoded text is then cut to kSiteWidth characters.
        const std::string_view d = descOf(recNo).substr(m_siteAt[r], m_siteLen[r]);
        return QString::fromUtf8(d.data(), qsizetype(d.size())).left(kSiteWidth);
    }
    default:
        return QVariant();
    }
}

// Throws every time, so the three write methods below never return normally.
void SquidLogTable::readOnly() const
{
    throw EDatabaseError(formatMessage("%s: журнал Squid только читается", m_path));
}

void SquidLogTable::writeRecord(int, const std::vector<std::pair<int, QVariant>>&)
{
    readOnly();
}

int SquidLogTable::appendRecord(const std::vector<QVariant>&)
{
    readOnly();
}

void SquidLogTable::deleteRecord(int)
{
    readOnly();
}

// Each distinct text is decoded into a QString once and given the next index in m_texts; later
// calls with the same bytes return that index.
quint32 SquidLogTable::intern(std::string_view text)
{
    const auto found = m_textIndex.find(std::string(text));
    if (found != m_textIndex.end())
        return found->second;
    const quint32 index = quint32(m_texts.size());
    m_texts.push_back(QString::fromUtf8(text.data(), qsizetype(text.size())));
    m_textIndex.emplace(std::string(text), index);
    return index;
}

void SquidLogTable::skip(const QString& file, qint64 lineNo)
{
    // Every skipped line is counted, but only the first one's file name and line number are kept.
    if (m_skipped.count++ == 0) {
        m_skipped.firstFile = QFileInfo(file).fileName();
        m_skipped.firstLine = lineNo;
    }
}

// A line the record reader rejects is counted as skipped; otherwise one value is pushed onto every
// column, so all columns keep the same length and their position is the record number.
void SquidLogTable::addLine(std::string_view line, const QString& file, qint64 lineNo)
{
    SquidRecord record;
    if (!readSquidRecord(m_format, line, record)) {
        skip(file, lineNo);
        return;
    }
    const quint64 at = m_arena.size();
    if (record.connect)
        m_arena.append("CONNECT ");
    m_arena.append(record.line.url);
    m_endMs.push_back(record.line.endMs);
    m_elapsedMs.push_back(qint32(std::min<qint64>(record.line.elapsedMs, INT32_MAX)));
    m_bytesIn.push_back(record.line.bytesToClient);
    m_bytesOut.push_back(record.line.bytesFromClient);
    m_type.push_back(quint8(record.type));
    m_client.push_back(intern(record.line.client));
    m_login.push_back(intern(record.line.login));
    m_descAt.push_back(at);
    m_descLen.push_back(quint32(m_arena.size() - at));
    m_siteAt.push_back(quint16(record.siteAt));
    m_siteLen.push_back(quint16(std::min<size_t>(record.siteLen, 4 * kSiteWidth)));
}

// Returns false only when the file vanished before it could be opened; every other outcome,
// including a partial read, returns true.
bool SquidLogTable::readFile(const QString& path)
{
    const bool gzip = LogFileBytes::isGzip(path);
    const QFileInfo info(path);
    const QString closedKey = QStringLiteral("%1|%2|%3")
                                  .arg(info.absoluteFilePath())
                                  .arg(info.size())
                                  .arg(info.lastModified().toMSecsSinceEpoch());
    // A finished gzip file with the same path, size and modification time has already been read
    // whole, so it is not opened again.
    if (gzip && m_closedFiles.contains(closedKey))
        return true;

    LogFileBytes source(path, gzip);
    QString error;
    if (!source.open(&error)) {
        // Renamed or removed by a rotation since the folder was listed: its
        // lines are read under its new name, known by its first line.
        if (!QFileInfo::exists(path))
            return false;
        throw EDatabaseError(formatMessage("%s: %s", path, error));
    }

    std::string buf;
    qint64 bufStart = 0; // file offset of buf[0]
    bool atEnd = false;
    auto fill = [&] {
        const qint64 n = source.read(buf, LogFileBytes::kChunk, &error);
        if (n < 0)
            throw EDatabaseError(formatMessage("%s: %s", path, error));
        atEnd = n == 0;
    };

    // The first line names the file.
    size_t nl;
    // Reads until the first newline, the end of the input, or more than kMaxLine bytes.
    while ((nl = buf.find('\n')) == std::string::npos && !atEnd && buf.size() <= size_t(kMaxLine))
        fill();
    // Without a whole first line no state is created, so the file is tried again on the next
    // refresh. A complete gzip file with some bytes, or an overlong first line, still goes on.
    if (nl == std::string::npos && !(gzip && atEnd && source.complete() && !buf.empty()) &&
        buf.size() <= size_t(kMaxLine))
        return true; // no whole line yet
    // The identity key is the first line, or the whole buffer when no newline was found, cut to
    // kFirstLineBytes bytes.
    const QByteArray key = QByteArray(
        buf.data(), qsizetype(std::min<size_t>(std::min(nl, buf.size()),
                                               size_t(SquidFileIdentity::kFirstLineBytes))));
    // A first line not seen before gets a fresh state with nothing consumed and no lines.
    FileState& state = m_files[key];

    // Skip what was read before.
    if (state.consumed > 0) {
        // `consumed` is the offset just past the last whole line handled. When it falls inside the
        // buffer, only those bytes are dropped; for example, consumed 100 with bufStart 0 erases
        // 100 bytes.
        if (state.consumed < bufStart + qint64(buf.size())) {
            buf.erase(0, size_t(state.consumed - bufStart));
        } else {
            const qint64 have = bufStart + qint64(buf.size());
            buf.clear();
            // A plain file is moved to the absolute offset, while a gzip stream skips only the
            // bytes past those already decompressed. If a skip fails, the state is kept for a
            // later try.
            if (!gzip) {
                if (!source.skipTo(state.consumed, &error))
                    return true;
            } else if (!source.skipTo(state.consumed - have, &error)) {
                return true;
            }
        }
        bufStart = state.consumed;
    }

    bool longLine = false; // inside a line over the limit
    for (;;) {
        size_t from = 0;
        // Line numbers count every line of this file identity, skipped ones included. Advancing
        // `consumed` after each newline means a later refresh starts at the next line.
        while ((nl = buf.find('\n', from)) != std::string::npos) {
            ++state.lines;
            if (longLine) {
                skip(path, state.lines);
                longLine = false;
            } else {
                addLine(std::string_view(buf).substr(from, nl - from), path, state.lines);
            }
            from = nl + 1;
            state.consumed = bufStart + qint64(from);
        }
        buf.erase(0, from);
        bufStart = state.consumed;
        // What remains is a partial line. Once it exceeds kMaxLine it is dropped and treated as
        // consumed, and `longLine` makes its closing newline count as one skipped line.
        if (buf.size() > size_t(kMaxLine)) {
            // Not kept: only its end is looked for.
            longLine = true;
            bufStart += qint64(buf.size());
            state.consumed = bufStart;
            buf.clear();
        }
        // The end is checked before filling, so the last chunk is processed first. A plain file's
        // unfinished last line stays unconsumed and is read again once it is complete.
        if (atEnd)
            break;
        fill();
    }
    // In a complete gzip file, leftover bytes are a cut last line; they are counted as skipped,
    // and the file is remembered as closed.
    if (gzip && source.complete()) {
        // A closed file: what is left is a cut line.
        if (!buf.empty() || longLine) {
            ++state.lines;
            skip(path, state.lines);
            state.consumed = bufStart + qint64(buf.size());
        }
        m_closedFiles.insert(closedKey, key);
    }
    // A plain file's long line is passed over but not counted until it ends.
    return true;
}

// Up to three listings; files already read skip their consumed bytes, and the loop stops once no
// file has vanished.
void SquidLogTable::refresh()
{
    // A file renamed by a rotation between the listing and its reading is
    // found again under its new name by listing once more.
    for (int listing = 0; listing < 3; ++listing) {
        const QStringList files = m_folder ? seriesFiles(m_path) : QStringList{m_path};
        bool vanished = false;
        for (const QString& file : files)
            vanished = !readFile(file) || vanished;
        if (!vanished)
            break;
    }
}
