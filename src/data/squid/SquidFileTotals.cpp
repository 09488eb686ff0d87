#include "data/squid/SquidFileTotals.h"

#include "data/DatabaseError.h"
#include "data/squid/LogFileBytes.h"
#include "data/squid/SquidIndexes.h"
#include "data/squid/SquidRecord.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSysInfo>
#include <QtEndian>
#include <cstring>
#include <memory>
#include <string_view>
#include <zlib.h>

namespace {

const char kMagic[] = "SQUIDTOTALS";
constexpr quint32 kVersion = 3;
// The groups are kept as the bytes of their array: the cache is read back
// by the machine that wrote it, and a different layout is made anew.
constexpr quint32 kGroupLayout = quint32(sizeof(SquidFileTotals::Group)) |
                                 (QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 0 : 0x8000u);

// Groups records as they are read.
class TotalsBuilder
{
public:
    explicit TotalsBuilder(const QTimeZone& zone) : m_clock(zone), m_groups(m_totals.groups) {}

    void add(const SquidRecord& r)
    {
        const std::string_view url = r.line.url;
        SquidFileTotals::Group key;
        key.day = SquidFileTotals::kNoDay;
        if (r.type != SquidRecord::kTypeNotCounted) {
            qint64 day = 0;
            qint64 second = 0;
            m_clock.split(r.startMs(), &day, &second);
            key.day = std::int32_t(day);
        }
        key.type = r.type;
        key.site = m_lastSite.idOf(
            url.substr(0, r.siteLen),
            [&](std::string_view raw, std::string_view* kept) { return site(raw, kept); });
        key.client =
            m_lastClient.idOf(r.line.client, [&](std::string_view text, std::string_view* kept) {
                return intern(text, kept);
            });
        key.login =
            m_lastLogin.idOf(r.line.login, [&](std::string_view text, std::string_view* kept) {
                return intern(text, kept);
            });
        SquidFileTotals::Group& g = m_groups.find(key);
        ++g.lines;
        g.bytesIn += r.line.bytesToClient;
        g.bytesOut += r.line.bytesFromClient;
        g.elapsedMs += r.line.elapsedMs;
    }

    SquidFileTotals& totals() { return m_totals; }

private:
    // The text of the line before and its number: a page's requests come
    // from one client, often to one site, one after another.
    struct Last
    {
        template <typename Find> std::uint32_t idOf(std::string_view text, Find&& find)
        {
            if (!known || text != kept) {
                id = find(text, &kept);
                known = true;
            }
            return id;
        }

        std::string_view kept; // the index's copy
        std::uint32_t id = 0;
        bool known = false;
    };

    std::uint32_t intern(std::string_view text, std::string_view* kept = nullptr)
    {
        return m_texts.find(
            text,
            [&] {
                m_totals.texts.emplace_back(text);
                return std::uint32_t(m_totals.texts.size() - 1);
            },
            kept);
    }

    // SITE as the log's table gives it: at most 40 characters.
    std::uint32_t site(std::string_view raw, std::string_view* kept)
    {
        return m_sites.find(
            raw,
            [&] {
                const QString text =
                    QString::fromUtf8(raw.data(), qsizetype(std::min<size_t>(raw.size(), 4 * 40)))
                        .left(SquidRecord::kSiteWidth);
                const QByteArray utf8 = text.toUtf8();
                return intern(std::string_view(utf8.constData(), size_t(utf8.size())));
            },
            kept);
    }

    SquidLocalClock m_clock;
    SquidFileTotals m_totals;
    SquidTextIndex m_texts; // client addresses, logins and sites as cut
    SquidTextIndex m_sites; // sites as the lines give them
    SquidGroupIndex m_groups;
    Last m_lastSite, m_lastClient, m_lastLogin;
};

} // namespace

std::optional<SquidFileIdentity> SquidFileIdentity::of(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    SquidFileIdentity id;
    id.size = info.size();
    id.modifiedMs = info.lastModified().toMSecsSinceEpoch();
    LogFileBytes bytes(path, LogFileBytes::isGzip(path));
    QString error;
    if (!bytes.open(&error))
        return std::nullopt;
    std::string head;
    size_t nl = std::string::npos;
    while (head.size() <= size_t(SquidRecord::kMaxLine)) {
        const qint64 n = bytes.read(head, 1 << 16, &error);
        nl = head.find('\n');
        if (nl != std::string::npos || n <= 0)
            break;
    }
    if (nl != std::string::npos)
        id.firstLine =
            QByteArray(head.data(), qsizetype(std::min<size_t>(nl, size_t(kFirstLineBytes))));
    return id;
}

SquidFileTotals readSquidFileTotals(const QString& path, const SquidFormat& format,
                                    const QTimeZone& zone, bool closed,
                                    const std::function<bool()>& stop)
{
    const bool gzip = LogFileBytes::isGzip(path);
    LogFileBytes source(path, gzip);
    QString error;
    if (!source.open(&error))
        throw EDatabaseError(formatMessage("%s: %s", path, error));
    // A zone of this reader's own: the zone's data are not shared between
    // the threads that read files at once.
    TotalsBuilder builder(zone.isValid() ? QTimeZone(zone.id()) : zone);
    SquidFileTotals& totals = builder.totals();
    auto skip = [&totals] {
        if (totals.skipped++ == 0)
            totals.firstSkipped = totals.lines;
    };
    SquidRecord record;
    // A chunk read after what is left of the line before it.
    const size_t room = size_t(LogFileBytes::kChunk) + SquidRecord::kMaxLine + 1;
    const std::unique_ptr<char[]> buf(new char[room]);
    size_t kept = 0;       // bytes of an unended line at the start of buf
    bool longLine = false; // inside a line over the limit
    for (;;) {
        if (stop && stop())
            throw EAbort();
        const qint64 n = source.read(buf.get() + kept, qint64(room - kept), &error);
        if (n < 0)
            throw EDatabaseError(formatMessage("%s: %s", path, error));
        const char* from = buf.get();
        const char* end = buf.get() + kept + size_t(n);
        while (const char* nl =
                   static_cast<const char*>(std::memchr(from, '\n', size_t(end - from)))) {
            ++totals.lines;
            if (longLine) {
                skip();
                longLine = false;
            } else if (readSquidRecord(format, std::string_view(from, size_t(nl - from)), record)) {
                builder.add(record);
            } else {
                skip();
            }
            from = nl + 1;
        }
        kept = size_t(end - from);
        std::memmove(buf.get(), from, kept);
        if (kept > SquidRecord::kMaxLine) {
            longLine = true;
            kept = 0;
        }
        if (n == 0)
            break;
    }
    // A closed file's unended last line is a cut line; an open file's is
    // still being written.
    if (closed && source.complete() && (kept > 0 || longLine)) {
        ++totals.lines;
        skip();
    }
    return std::move(totals);
}

SquidTotalsCache::SquidTotalsCache(QString folder, QString formatText, QString zoneId)
    : m_folder(std::move(folder)), m_formatText(std::move(formatText)), m_zoneId(std::move(zoneId))
{
}

QString SquidTotalsCache::pathFor(const SquidFileIdentity& identity) const
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(identity.firstLine);
    hash.addData(QByteArrayView("\n"));
    hash.addData(m_formatText.toUtf8());
    hash.addData(QByteArrayView("\n"));
    hash.addData(m_zoneId.toUtf8());
    return QDir(m_folder).filePath(QString::fromLatin1(hash.result().toHex()) +
                                   QStringLiteral(".totals"));
}

namespace {

// A cache file: its head (what it was made from and the summary), the
// head's checksum, the texts and groups, then a checksum of all before it.
// load() may read the head alone; the groups are read only with the whole
// file checked.

void writeHead(QDataStream& out, const SquidFileIdentity& identity, const QString& format,
               const QString& zone, const SquidFileSummary& s)
{
    out << QByteArray(kMagic) << kVersion << identity.firstLine << identity.size
        << identity.modifiedMs << format << zone;
    out << qint32(s.firstDay) << qint32(s.lastDay) << qint64(s.lines) << qint64(s.skipped)
        << qint64(s.firstSkipped);
}

// Reads a head written for `identity`, format and zone; false when it is
// not one (another file's, another version's, damaged).
bool readHead(QDataStream& in, const SquidFileIdentity& identity, const QString& formatText,
              const QString& zoneId, SquidFileSummary& s)
{
    QByteArray magic, firstLine;
    quint32 version = 0;
    qint64 size = 0, modified = 0;
    QString format, zone;
    in >> magic >> version >> firstLine >> size >> modified >> format >> zone;
    if (in.status() != QDataStream::Ok || magic != kMagic || version != kVersion ||
        firstLine != identity.firstLine || size != identity.size ||
        modified != identity.modifiedMs || format != formatText || zone != zoneId)
        return false;
    qint32 firstDay = 0, lastDay = 0;
    qint64 lines = 0, skipped = 0, firstSkipped = 0;
    in >> firstDay >> lastDay >> lines >> skipped >> firstSkipped;
    if (in.status() != QDataStream::Ok)
        return false;
    s.firstDay = firstDay;
    s.lastDay = lastDay;
    s.lines = lines;
    s.skipped = skipped;
    s.firstSkipped = firstSkipped;
    return true;
}

void writeGroups(QDataStream& out, const SquidFileTotals& t)
{
    out << quint32(t.texts.size());
    for (const std::string& text : t.texts)
        out << QByteArray(text.data(), qsizetype(text.size()));
    out << kGroupLayout
        << QByteArray::fromRawData(reinterpret_cast<const char*>(t.groups.data()),
                                   qsizetype(t.groups.size() * sizeof(SquidFileTotals::Group)));
}

// Reads what writeGroups wrote from `in`, a stream over `bytes` standing at
// `in`'s position: the groups' block is read from there in place. With
// `days`, only the groups on them are kept.
bool readGroups(QDataStream& in, const QByteArray& bytes, SquidFileTotals& t,
                const std::optional<SquidDaySpan>& days)
{
    quint32 textCount = 0;
    in >> textCount;
    if (in.status() != QDataStream::Ok)
        return false;
    // The texts as QDataStream writes QByteArrays (a big-endian size, then
    // the bytes), read in place.
    qint64 pos = in.device()->pos();
    const qint64 total = bytes.size();
    t.texts.reserve(std::min<size_t>(textCount, size_t(total - pos) / 4));
    for (quint32 i = 0; i < textCount; ++i) {
        if (total - pos < 4)
            return false;
        const quint32 size = qFromBigEndian<quint32>(bytes.constData() + pos);
        pos += 4;
        if (size == 0xFFFFFFFFu) { // a null QByteArray
            t.texts.emplace_back();
            continue;
        }
        if (qint64(size) > total - pos)
            return false;
        t.texts.emplace_back(bytes.constData() + pos, size_t(size));
        pos += qint64(size);
    }
    in.device()->seek(pos);
    // The block as QDataStream writes a QByteArray: its size, then its bytes.
    quint32 layout = 0;
    quint32 blockSize = 0;
    in >> layout >> blockSize;
    const qint64 at = in.device()->pos();
    if (in.status() != QDataStream::Ok || layout != kGroupLayout ||
        qint64(blockSize) != bytes.size() - at ||
        blockSize % quint32(sizeof(SquidFileTotals::Group)) != 0)
        return false;
    const size_t count = blockSize / sizeof(SquidFileTotals::Group);
    t.groups.reserve(count);
    const char* block = bytes.constData() + at;
    for (size_t i = 0; i < count; ++i) {
        SquidFileTotals::Group g;
        std::memcpy(&g, block + i * sizeof g, sizeof g);
        if (g.site >= textCount || g.client >= textCount || g.login >= textCount)
            return false;
        if (!days || days->holds(g.day))
            t.groups.push_back(g);
    }
    return true;
}

quint32 checksum(const QByteArray& bytes)
{
    return quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.constData()),
                         uInt(bytes.size())));
}

// A stream over the bytes of a cache file (or its start).
class CacheReader
{
public:
    explicit CacheReader(QByteArray bytes) : m_bytes(std::move(bytes)), m_buffer(&m_bytes)
    {
        m_buffer.open(QIODevice::ReadOnly);
        m_in.setDevice(&m_buffer);
        m_in.setVersion(QDataStream::Qt_6_0);
    }

    QDataStream& in() { return m_in; }
    const QByteArray& bytes() const { return m_bytes; }

    // Reads the head and checks it against its own checksum; the stream is
    // left after that checksum.
    bool readCheckedHead(const SquidFileIdentity& identity, const QString& formatText,
                         const QString& zoneId, SquidFileSummary& s)
    {
        if (!readHead(m_in, identity, formatText, zoneId, s))
            return false;
        const qint64 headSize = m_buffer.pos();
        quint32 sum = 0;
        m_in >> sum;
        return m_in.status() == QDataStream::Ok && sum == checksum(m_bytes.left(headSize));
    }

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
    QDataStream m_in;
};

} // namespace

std::optional<SquidFileTotals> SquidTotalsCache::load(const SquidFileIdentity& identity,
                                                      const std::optional<SquidDaySpan>& days) const
{
    if (m_folder.isEmpty() || identity.firstLine.isEmpty())
        return std::nullopt;
    QFile file(pathFor(identity));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Read in place where the file can be mapped (the cache replaces its
    // files whole, never rewrites one): only the pages read are touched, and
    // the groups are copied once.
    const qint64 size = file.size();
    const uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
    const QByteArray all =
        mapped ? QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(size))
               : file.readAll();
    if (all.size() < 4)
        return std::nullopt;
    // The payload, then its checksum. The head has a checksum of its own: a
    // file whose head says none of its traffic lies on `days` is left out
    // without the rest being read or checked. A damaged file is made anew.
    const QByteArray payload = QByteArray::fromRawData(all.constData(), all.size() - 4);
    CacheReader reader(payload);
    SquidFileSummary summary;
    if (!reader.readCheckedHead(identity, m_formatText, m_zoneId, summary))
        return std::nullopt;
    if (days && !summary.hasTrafficOn(*days)) {
        SquidFileTotals totals = summary.withoutGroups();
        totals.groupsLeftOut = true;
        return totals;
    }
    QDataStream tail(all.right(4));
    quint32 sum = 0;
    tail >> sum;
    if (sum != checksum(payload))
        return std::nullopt;
    SquidFileTotals totals = summary.withoutGroups();
    if (!readGroups(reader.in(), reader.bytes(), totals, days))
        return std::nullopt;
    return totals;
}

void SquidTotalsCache::save(const SquidFileIdentity& identity, const SquidFileTotals& totals) const
{
    if (m_folder.isEmpty() || identity.firstLine.isEmpty() || !QDir().mkpath(m_folder))
        return;
    QByteArray payload;
    // Room for all of it at once: a large file's groups are tens of megabytes.
    qsizetype textBytes = 0;
    for (const std::string& text : totals.texts)
        textBytes += qsizetype(text.size()) + 4;
    payload.reserve(qsizetype(totals.groups.size() * sizeof(SquidFileTotals::Group)) + textBytes +
                    4096);
    {
        QBuffer buffer(&payload);
        buffer.open(QIODevice::WriteOnly);
        QDataStream out(&buffer);
        out.setVersion(QDataStream::Qt_6_0);
        writeHead(out, identity, m_formatText, m_zoneId, SquidFileSummary::of(totals));
        out << checksum(payload.left(buffer.pos()));
        writeGroups(out, totals);
    }
    QByteArray sum;
    {
        QDataStream out(&sum, QIODevice::WriteOnly);
        out << checksum(payload);
    }
    QSaveFile file(pathFor(identity));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(payload);
    file.write(sum);
    file.commit();
}

SquidFileSummary SquidFileSummary::of(const SquidFileTotals& totals)
{
    SquidFileSummary s;
    for (const SquidFileTotals::Group& g : totals.groups) {
        if (g.day == SquidFileTotals::kNoDay)
            continue;
        if (s.firstDay == SquidFileTotals::kNoDay || g.day < s.firstDay)
            s.firstDay = g.day;
        if (s.lastDay == SquidFileTotals::kNoDay || g.day > s.lastDay)
            s.lastDay = g.day;
    }
    s.lines = totals.lines;
    s.skipped = totals.skipped;
    s.firstSkipped = totals.firstSkipped;
    return s;
}

bool SquidFileSummary::hasTrafficOn(const SquidDaySpan& days) const
{
    return firstDay != SquidFileTotals::kNoDay && firstDay <= days.last && lastDay >= days.first;
}

SquidFileTotals SquidFileSummary::withoutGroups() const
{
    SquidFileTotals t;
    t.lines = lines;
    t.skipped = skipped;
    t.firstSkipped = firstSkipped;
    return t;
}
