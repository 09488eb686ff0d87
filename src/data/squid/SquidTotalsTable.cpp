/*
 * Builds a table of totals from a Squid log. First the log's files are listed, each content once.
 * Then each file's totals are read on worker threads, from the cache when the file is closed and
 * its kept totals still match, else by parsing it. Finally all groups are joined into one table
 * that shares one text list. open() runs SquidReading::prepare before read(), so a missing log or
 * an unknown format throws before any file is touched. value() and mergedTotals() only read the
 * groups; writes throw.
 */
#include "data/squid/SquidTotalsTable.h"

#include "data/DatabaseError.h"
#include "data/squid/LogFileBytes.h"
#include "data/squid/SquidIndexes.h"
#include "data/squid/SquidRecord.h"
#include "support/WorkProgress.h"

#include <QDate>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

namespace {

// One file to read, and what was read of it.
struct Part
{
    QString path;
    SquidFileIdentity identity;
    bool cacheable = false; // a closed file
    SquidFileTotals totals;
    // Set only when the file was parsed, not loaded from the cache; read() counts these into
    // m_filesParsed.
    bool parsed = false;
};

// The folder's files, each content once: where a file lies under two names
// (access.log.1 and access.log.1.gz while it is compressed), the plain
// one, which is whole, else the larger. Files without a whole line yet are
// left out. A file gone between the listing and its reading is found again
// by listing once more.
std::vector<Part> listParts(const QString& path, bool folder)
{
    // At most three listings are made (0, 1 and 2). The third is returned as it is, even if a file
    // vanished again.
    for (int listing = 0;; ++listing) {
        const QStringList files = folder ? SquidLogTable::seriesFiles(path) : QStringList{path};
        std::vector<Part> parts;
        std::map<QByteArray, size_t> byFirstLine;
        bool vanished = false;
        for (const QString& file : files) {
            const std::optional<SquidFileIdentity> identity = SquidFileIdentity::of(file);
            // No identity means the file was gone by the time it was looked at; that file is
            // skipped and the folder is listed again.
            if (!identity) {
                vanished = true;
                continue;
            }
            if (identity->firstLine.isEmpty())
                continue;
            const bool gzip = LogFileBytes::isGzip(file);
            Part part;
            part.path = file;
            part.identity = *identity;
            // A gzip file is always closed. In a folder, every file not named access.log (in any
            // case) is closed. A single plain file is never closed, so it is never cached.
            part.cacheable =
                gzip || (folder && QFileInfo(file).fileName().compare(QLatin1String("access.log"),
                                                                      Qt::CaseInsensitive) != 0);
            // Files with the same first line are one content. The first one seen keeps its place
            // in the order. A later one replaces it when the kept one is gzip and the new one
            // plain, or when both are of one kind and the new one is larger.
            const auto known = byFirstLine.find(identity->firstLine);
            if (known == byFirstLine.end()) {
                byFirstLine.emplace(identity->firstLine, parts.size());
                parts.push_back(std::move(part));
                continue;
            }
            Part& other = parts[known->second];
            const bool otherGzip = LogFileBytes::isGzip(other.path);
            if ((otherGzip && !gzip) ||
                (otherGzip == gzip && part.identity.size > other.identity.size))
                other = std::move(part);
        }
        if (!vanished || listing == 2)
            return parts;
    }
}

} // namespace

std::unique_ptr<SquidTotalsTable>
SquidTotalsTable::open(const QString& path, const SquidLogOptions& options, const DayRange& days)
{
    const SquidReading reading = SquidReading::prepare(path, options);
    std::unique_ptr<SquidTotalsTable> table(new SquidTotalsTable(path));
    table->read(options, reading, days);
    return table;
}

void SquidTotalsTable::read(const SquidLogOptions& options, const SquidReading& reading,
                            const DayRange& days)
{
    const SquidFormat& format = reading.format;
    const QTimeZone& zone = reading.zone;
    std::vector<Part> parts = listParts(m_path, reading.folder);
    // The format text is the native one when none is set; else it is the set text with its spacing
    // simplified, so texts that differ only in whitespace are the same.
    const SquidTotalsCache cache(options.cacheFolder,
                                 options.logFormat.isEmpty() ? SquidFormat::nativeText()
                                                             : options.logFormat.simplified(),
                                 QString::fromLatin1(zone.id()));

    // The work's progress counts the files read; a stop asked ends the reading.
    WorkProgress* progress = WorkProgress::current();
    // The progress total is the number of files. Each file advances it by one, whether it came
    // from the cache or was parsed.
    if (progress)
        progress->restart(qint64(parts.size()));
    // Handed to the parser so that a stop request ends a file's reading part way.
    const std::function<bool()> stop = [progress] { return progress && progress->stopRequested(); };

    // The days read, as the totals count them.
    std::optional<SquidDaySpan> daySpan;
    // No range means every day. Otherwise the range becomes days since 1970-01-01; for example,
    // 1970-01-11 gives 10.
    if (!days.isNull()) {
        const QDate epoch(1970, 1, 1);
        daySpan = SquidDaySpan{std::int32_t(epoch.daysTo(days.first)),
                               std::int32_t(epoch.daysTo(days.last))};
    }

    // Each thread takes the next file; the first error stops the others.
    std::atomic<size_t> next{0};
    std::exception_ptr error;
    std::mutex errorLock;
    auto work = [&] {
        // next++ is an atomic fetch-and-add, so each index is taken by exactly one thread.
        for (size_t i; (i = next++) < parts.size();) {
            Part& part = parts[i];
            try {
                if (part.cacheable) {
                    // The day span lets the cache give totals that leave the file's groups out
                    // when none of its days are asked for.
                    if (std::optional<SquidFileTotals> kept = cache.load(part.identity, daySpan)) {
                        part.totals = std::move(*kept);
                        if (progress)
                            progress->advance(1);
                        continue;
                    }
                }
                part.totals = readSquidFileTotals(part.path, format, zone,
                                                  LogFileBytes::isGzip(part.path), stop);
                if (progress)
                    progress->advance(1);
                part.parsed = true;
                // Kept only when the file did not change while it was read.
                if (part.cacheable) {
                    // The file is looked at again after parsing. Its totals are saved only when
                    // its size, modification time and first line are what they were before the
                    // read.
                    const std::optional<SquidFileIdentity> after = SquidFileIdentity::of(part.path);
                    if (after && after->size == part.identity.size &&
                        after->modifiedMs == part.identity.modifiedMs &&
                        after->firstLine == part.identity.firstLine)
                        cache.save(part.identity, part.totals);
                }
            } catch (...) {
                // Only the first exception is kept. Setting next past the end makes every thread
                // stop after its current file.
                const std::lock_guard<std::mutex> hold(errorLock);
                if (!error)
                    error = std::current_exception();
                next = parts.size();
            }
        }
    };
    // At least one thread, at most one per file. With no files, no extra thread starts, and work()
    // finds nothing to do.
    const int threads =
        int(std::min<size_t>(size_t(std::max(1, QThread::idealThreadCount())), parts.size()));
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t)
        workers.emplace_back(work);
    // The calling thread works too, as one of the threads counted.
    work();
    for (std::thread& worker : workers)
        worker.join();
    // Rethrown only after every worker has joined, so no thread still uses parts or the cache.
    if (error)
        std::rethrow_exception(error);

    // One table of texts for all the files; groups in the files' order,
    // only those of the days asked when some are.
    const auto wanted = [&daySpan](const SquidFileTotals::Group& g) {
        return !daySpan || daySpan->holds(g.day);
    };
    // Counted first so that m_groups is reserved exactly once.
    size_t groups = 0;
    for (const Part& part : parts) {
        for (const SquidFileTotals::Group& g : part.totals.groups)
            groups += wanted(g) ? 1 : 0;
    }
    m_groups.reserve(groups);
    SquidTextIndex textIndex;
    for (Part& part : parts) {
        if (part.parsed)
            ++m_filesParsed;
        if (part.totals.groupsLeftOut)
            ++m_filesLeftOut;
        // Maps each text index local to this file onto the shared list. textIndex.find is handed a
        // lambda that appends the text to m_texts and returns its new index.
        std::vector<quint32> remap(part.totals.texts.size());
        for (size_t t = 0; t < part.totals.texts.size(); ++t) {
            const std::string& text = part.totals.texts[t];
            remap[t] = textIndex.find(text, [&] {
                m_texts->push_back(text);
                return std::uint32_t(m_texts->size() - 1);
            });
        }
        // g is a copy, so remapping its indexes leaves the part's groups as they were.
        for (SquidFileTotals::Group g : part.totals.groups) {
            if (!wanted(g))
                continue;
            g.site = remap[g.site];
            g.client = remap[g.client];
            g.login = remap[g.login];
            m_groups.push_back(g);
        }
        // The first skipped line reported is that of the first file, in the files' order, that has
        // any; the counts of all files are added up.
        if (part.totals.skipped > 0) {
            if (m_skipped.count == 0) {
                m_skipped.firstFile = QFileInfo(part.path).fileName();
                m_skipped.firstLine = part.totals.firstSkipped;
            }
            m_skipped.count += part.totals.skipped;
        }
        // Its groups are in the table now: their room goes back at once, so
        // that the files' groups are not held twice.
        std::vector<SquidFileTotals::Group>().swap(part.totals.groups);
        std::vector<std::string>().swap(part.totals.texts);
    }
}

const std::vector<TableFieldDef>& SquidTotalsTable::fields() const
{
    // The order of the fields follows the Field enum: DATE is 0 and DURATION is 7. IP_NUMBER is 39
    // characters wide, the length of a full IPv6 address.
    static const std::vector<TableFieldDef> defs = {
        {QStringLiteral("DATE"), ftDate, 0, 0, 'D', 8},
        {QStringLiteral("TYPE"), ftSmallint, 0, 0, 'N', 4},
        {QStringLiteral("SITE"), ftString, SquidRecord::kSiteWidth, 0, 'C',
         SquidRecord::kSiteWidth},
        {QStringLiteral("IP_NUMBER"), ftString, 39, 0, 'C', 39},
        {QStringLiteral("USERNAME"), ftString, 64, 0, 'C', 64},
        {QStringLiteral("BYTESIN"), ftFloat, 0, 0, 'B', 8},
        {QStringLiteral("BYTESOUT"), ftFloat, 0, 0, 'B', 8},
        {QStringLiteral("DURATION"), ftFloat, 0, 0, 'B', 8},
    };
    return defs;
}

bool SquidTotalsTable::isSummedField(int field) const
{
    return field == fBytesIn || field == fBytesOut || field == fDuration;
}

QVariant SquidTotalsTable::value(int recNo, int field) const
{
    // A record number out of range reads NULL.
    if (recNo < 0 || recNo >= recordCount())
        return QVariant();
    const SquidFileTotals::Group& g = m_groups[size_t(recNo)];
    // Only DATE through USERNAME can be merged away. The sums are always held.
    if (field >= 0 && field <= fUserName && !holdsField(field))
        return QVariant();
    switch (field) {
    case fDate:
        // kNoDay marks a group merged without DATE.
        if (g.day == SquidFileTotals::kNoDay)
            return QVariant();
        return QDate(1970, 1, 1).addDays(g.day);
    case fType:
        return int(g.type);
    case fSite:
    case fIpNumber:
    case fUserName: {
        const std::string& t = text(field == fSite       ? g.site
                                    : field == fIpNumber ? g.client
                                                         : g.login);
        return QString::fromUtf8(t.data(), qsizetype(t.size()));
    }
    case fBytesIn:
        return double(g.bytesIn);
    case fBytesOut:
        return double(g.bytesOut);
    case fDuration:
        // Milliseconds become seconds: 1500 gives 1.5.
        return double(g.elapsedMs) / 1000.0;
    default:
        return QVariant();
    }
}

std::shared_ptr<TableFile>
SquidTotalsTable::mergedTotals(const std::vector<int>& fields,
                               const std::function<bool(int)>& take) const
{
    // Builds a bit mask of the fields to keep; only DATE through USERNAME may be named, and any
    // sum field makes the merge return nullptr. For example, {fDate, fSite} gives bits 0 and 2,
    // which is 5. ANDing with m_kept keeps out a field that an earlier merge already dropped.
    unsigned kept = 0;
    for (const int field : fields) {
        if (field < fDate || field > fUserName)
            return nullptr;
        kept |= 1u << field;
    }
    kept &= m_kept;
    std::shared_ptr<SquidTotalsTable> merged(new SquidTotalsTable(m_path));
    // Copies the shared pointer, so the merged table reads the same texts without copying them.
    merged->m_texts = m_texts;
    merged->m_kept = kept;
    merged->m_skipped = m_skipped;
    const auto holds = [kept](int field) { return (kept >> field & 1u) != 0; };

    std::vector<SquidFileTotals::Group>& out = merged->m_groups;
    SquidGroupIndex index(out);
    for (size_t r = 0; r < m_groups.size(); ++r) {
        // take picks source rows by their record number in this table; an empty take keeps every
        // row.
        if (take && !take(int(r)))
            continue;
        const SquidFileTotals::Group& from = m_groups[r];
        // Fields not kept are set to one value (kNoDay or 0), so groups that differ only in them
        // meet in one group of out. The lines and sums of those groups are added up there.
        SquidFileTotals::Group key = from;
        if (!holds(fDate))
            key.day = SquidFileTotals::kNoDay;
        if (!holds(fType))
            key.type = 0;
        if (!holds(fSite))
            key.site = 0;
        if (!holds(fIpNumber))
            key.client = 0;
        if (!holds(fUserName))
            key.login = 0;
        SquidFileTotals::Group& g = index.find(key);
        g.lines += from.lines;
        g.bytesIn += from.bytesIn;
        g.bytesOut += from.bytesOut;
        g.elapsedMs += from.elapsedMs;
    }
    // Gives back the room the index did not use.
    out.shrink_to_fit();
    return merged;
}

void SquidTotalsTable::writeRecord(int, const std::vector<std::pair<int, QVariant>>&)
{
    // Every write fails with the same message, since the log is only read.
    throw EDatabaseError(formatMessage("%s: журнал Squid только читается", m_path));
}

int SquidTotalsTable::appendRecord(const std::vector<QVariant>&)
{
    throw EDatabaseError(formatMessage("%s: журнал Squid только читается", m_path));
}

void SquidTotalsTable::deleteRecord(int)
{
    throw EDatabaseError(formatMessage("%s: журнал Squid только читается", m_path));
}
