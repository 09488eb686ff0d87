#include "data/squid/SquidLog.h"

#include "data/DatabaseError.h"
#include "data/FileAccess.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <zlib.h>

namespace {

const char kLogName[] = "access.log";
constexpr qint64 kChunk = 1 << 20;
constexpr int kKeyBytes = 256; // of the first line that names a file
constexpr int kSiteWidth = 40;

// Reads a file's bytes from its start: plain, or gzip through zlib.
class ByteSource
{
public:
    ByteSource(const QString& path, bool gzip) : m_file(path), m_gzip(gzip) {}
    ~ByteSource()
    {
        if (m_inflating)
            inflateEnd(&m_z);
    }

    bool open(QString* error)
    {
        if (!openTableDevice(m_file, QIODevice::ReadOnly, error))
            return false;
        if (m_gzip) {
            m_z = z_stream();
            if (inflateInit2(&m_z, 15 + 32) != Z_OK) {
                *error = QStringLiteral("zlib не готов");
                return false;
            }
            m_inflating = true;
        }
        return true;
    }

    // Skips to `offset` (of the uncompressed bytes).
    bool skipTo(qint64 offset, QString* error)
    {
        if (!m_gzip)
            return m_file.seek(offset);
        std::string scratch;
        qint64 left = offset;
        while (left > 0) {
            const qint64 n = read(scratch, std::min(left, kChunk), error);
            if (n <= 0)
                return n == 0 ? false : false;
            left -= n;
        }
        return true;
    }

    // Appends up to `max` bytes to `out`; 0 at the end, -1 on an error.
    qint64 read(std::string& out, qint64 max, QString* error)
    {
        const size_t old = out.size();
        if (!m_gzip) {
            out.resize(old + size_t(max));
            const qint64 n = m_file.read(out.data() + old, max);
            out.resize(old + size_t(std::max<qint64>(n, 0)));
            if (n < 0)
                *error = m_file.errorString();
            return n;
        }
        out.resize(old + size_t(max));
        m_z.next_out = reinterpret_cast<Bytef*>(out.data() + old);
        m_z.avail_out = uInt(max);
        while (m_z.avail_out > 0) {
            if (m_z.avail_in == 0) {
                const qint64 n = m_file.read(m_in, sizeof m_in);
                if (n < 0) {
                    *error = m_file.errorString();
                    out.resize(old);
                    return -1;
                }
                if (n == 0)
                    break;
                m_z.next_in = reinterpret_cast<Bytef*>(m_in);
                m_z.avail_in = uInt(n);
            }
            const int rc = inflate(&m_z, Z_NO_FLUSH);
            m_complete = false;
            if (rc == Z_STREAM_END) {
                // Another gzip member may follow.
                if (m_z.avail_in == 0 && m_file.atEnd()) {
                    m_complete = true;
                    break;
                }
                inflateReset(&m_z);
            } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                *error = QStringLiteral("повреждённый файл gzip");
                break;
            } else if (rc == Z_BUF_ERROR && m_z.avail_in == 0 && m_file.atEnd()) {
                break;
            }
        }
        const qint64 n = max - qint64(m_z.avail_out);
        out.resize(old + size_t(n));
        if (n == 0 && !error->isEmpty())
            return -1;
        return n;
    }

    // Whether a gzip file's stream ended where the file ends: a file still
    // being compressed is not, and its last bytes are no line yet.
    bool complete() const { return !m_gzip || m_complete; }

private:
    QFile m_file;
    bool m_gzip;
    bool m_inflating = false;
    bool m_complete = false;
    z_stream m_z{};
    char m_in[1 << 16];
};

bool isGzip(const QString& path)
{
    return path.endsWith(QLatin1String(".gz"), Qt::CaseInsensitive);
}

// The order of a rotation by its name: dated ones by date, numbered ones
// (larger number older), then the current file.
struct Rotation
{
    int kind; // 0 dated, 1 numbered, 2 current
    qint64 key;
    QString path;
};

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
        r->kind = name.endsWith(QLatin1String(".gz"), Qt::CaseInsensitive) ? 1 : 2;
        r->key = 0;
    }
    return true;
}

} // namespace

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
    : m_path(path), m_folder(folder), m_format(std::move(format)), m_zone(std::move(zone))
{
}

SquidLogTable::~SquidLogTable() = default;

std::unique_ptr<SquidLogTable> SquidLogTable::open(const QString& path,
                                                   const SquidLogOptions& options)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw EDatabaseError(formatMessage("%s: журнал Squid не найден", path));
    const bool folder = info.isDir();
    if (folder && !folderHoldsLog(path))
        throw EDatabaseError(formatMessage("%s: в папке нет журнала Squid (access.log)", path));
    if (!folder && !info.isFile())
        throw EDatabaseError(formatMessage("%s: это не файл журнала", path));
    SquidFormat format = SquidFormat::parse(options.logFormat);
    if (!format.isValid())
        throw EDatabaseError(formatMessage("%s: %s", path, format.error()));
    QTimeZone zone = QTimeZone::systemTimeZone();
    if (!options.timeZoneId.isEmpty()) {
        zone = QTimeZone(options.timeZoneId.toLatin1());
        if (!zone.isValid())
            throw EDatabaseError(formatMessage("Неизвестный часовой пояс %s", options.timeZoneId));
    }
    std::unique_ptr<SquidLogTable> table(
        new SquidLogTable(path, folder, std::move(format), std::move(zone)));
    table->refresh();
    return table;
}

const std::vector<TableFieldDef>& SquidLogTable::fields() const
{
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
    return std::string_view(m_arena).substr(m_descAt[size_t(recNo)], m_descLen[size_t(recNo)]);
}

qint64 SquidLogTable::localOffset(qint64 utcSeconds) const
{
    const qint64 hour = utcSeconds >= 0 ? utcSeconds / 3600 : (utcSeconds - 3599) / 3600;
    if (hour != m_offsetHour) {
        m_offsetHour = hour;
        m_offset = m_zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(hour * 3600, Qt::UTC));
    }
    return m_offset;
}

QVariant SquidLogTable::value(int recNo, int field) const
{
    if (recNo < 0 || recNo >= recordCount())
        return QVariant();
    const size_t r = size_t(recNo);
    const qint64 startMs = m_endMs[r] - m_elapsedMs[r];
    const bool counted = m_type[r] != kTypeNotCounted;
    switch (field) {
    case fId:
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
        if (!counted)
            return QVariant();
        const qint64 s = startMs >= 0 ? startMs / 1000 : (startMs - 999) / 1000;
        const qint64 local = s + localOffset(s);
        qint64 day = local / 86400;
        qint64 secs = local % 86400;
        if (secs < 0) {
            secs += 86400;
            --day;
        }
        if (field == fDate)
            return QDate(1970, 1, 1).addDays(day);
        return QStringLiteral("%1:%2:%3")
            .arg(secs / 3600, 2, 10, QLatin1Char('0'))
            .arg(secs / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(secs % 60, 2, 10, QLatin1Char('0'));
    }
    case fSite: {
        const std::string_view d = descOf(recNo).substr(m_siteAt[r], m_siteLen[r]);
        return QString::fromUtf8(d.data(), qsizetype(d.size())).left(kSiteWidth);
    }
    default:
        return QVariant();
    }
}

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
    if (m_skipped.count++ == 0) {
        m_skipped.firstFile = QFileInfo(file).fileName();
        m_skipped.firstLine = lineNo;
    }
}

void SquidLogTable::addLine(std::string_view line, const QString& file, qint64 lineNo)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    SquidLine parsed;
    if (line.size() > size_t(kMaxLine) || !m_format.read(line, parsed)) {
        skip(file, lineNo);
        return;
    }
    const bool connect = parsed.method == "CONNECT";
    const quint64 at = m_arena.size();
    if (connect)
        m_arena.append("CONNECT ");
    m_arena.append(parsed.url);
    std::string_view url = parsed.url;
    size_t siteAt = connect ? 8 : 0;
    size_t siteLen = url.size();
    if (!connect) {
        int slashes = 0;
        bool cut = false;
        for (size_t i = 0; i < url.size(); ++i) {
            if (url[i] == '/' && ++slashes == 3) {
                siteLen = i;
                cut = true;
                break;
            }
        }
        if (!cut && url.find("://") == std::string_view::npos)
            siteLen = 0;
    }
    m_endMs.push_back(parsed.endMs);
    m_elapsedMs.push_back(qint32(std::min<qint64>(parsed.elapsedMs, INT32_MAX)));
    m_bytesIn.push_back(parsed.bytesToClient);
    m_bytesOut.push_back(parsed.bytesFromClient);
    m_type.push_back(quint8(!squidLineCounts(parsed) ? kTypeNotCounted
                            : connect                ? kTypeConnect
                                                     : kTypeHttp));
    m_client.push_back(intern(parsed.client));
    m_login.push_back(intern(parsed.login));
    m_descAt.push_back(at);
    m_descLen.push_back(quint32(m_arena.size() - at));
    m_siteAt.push_back(quint16(siteAt));
    m_siteLen.push_back(quint16(std::min<size_t>(siteLen, 4 * kSiteWidth)));
}

bool SquidLogTable::readFile(const QString& path)
{
    const bool gzip = isGzip(path);
    const QFileInfo info(path);
    const QString closedKey = QStringLiteral("%1|%2|%3")
                                  .arg(info.absoluteFilePath())
                                  .arg(info.size())
                                  .arg(info.lastModified().toMSecsSinceEpoch());
    if (gzip && m_closedFiles.contains(closedKey))
        return true;

    ByteSource source(path, gzip);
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
        const qint64 n = source.read(buf, kChunk, &error);
        if (n < 0)
            throw EDatabaseError(formatMessage("%s: %s", path, error));
        atEnd = n == 0;
    };

    // The first line names the file.
    size_t nl;
    while ((nl = buf.find('\n')) == std::string::npos && !atEnd && buf.size() <= size_t(kMaxLine))
        fill();
    if (nl == std::string::npos && !(gzip && atEnd && source.complete() && !buf.empty()) &&
        buf.size() <= size_t(kMaxLine))
        return true; // no whole line yet
    const QByteArray key =
        QByteArray(buf.data(), qsizetype(std::min<size_t>(std::min(nl, buf.size()), kKeyBytes)));
    FileState& state = m_files[key];

    // Skip what was read before.
    if (state.consumed > 0) {
        if (state.consumed < bufStart + qint64(buf.size())) {
            buf.erase(0, size_t(state.consumed - bufStart));
        } else {
            const qint64 have = bufStart + qint64(buf.size());
            buf.clear();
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
        if (buf.size() > size_t(kMaxLine)) {
            // Not kept: only its end is looked for.
            longLine = true;
            bufStart += qint64(buf.size());
            state.consumed = bufStart;
            buf.clear();
        }
        if (atEnd)
            break;
        fill();
    }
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
