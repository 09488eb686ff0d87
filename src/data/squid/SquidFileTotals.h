#pragma once

#include "data/squid/SquidFormat.h"

#include <QByteArray>
#include <QString>
#include <QTimeZone>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The totals of one file of a Squid log: its lines grouped by what a report
// keys on (local day, TYPE, SITE, client address, login), each group with
// its number of lines, its bytes both ways and its elapsed milliseconds.
// A report over the file reads these instead of its lines; a closed
// (rotated) file's totals are kept in a cache so that it is parsed once.
struct SquidFileTotals
{
    static constexpr std::int32_t kNoDay = INT32_MIN; // lines that are not traffic

    struct Group
    {
        std::int32_t day = kNoDay; // local day, days since 1970-01-01
        std::int32_t type = 0;
        std::uint32_t site = 0; // indexes into texts
        std::uint32_t client = 0;
        std::uint32_t login = 0;
        std::int32_t unused = 0; // no padding: the cache keeps groups as bytes
        std::int64_t lines = 0;
        std::int64_t bytesIn = 0;  // to the client
        std::int64_t bytesOut = 0; // from the client
        std::int64_t elapsedMs = 0;
    };

    static_assert(sizeof(Group) == 56, "a group has no padding");

    std::vector<std::string> texts; // UTF-8, each once
    std::vector<Group> groups;      // in the order first met
    std::int64_t lines = 0;         // lines read, skipped ones included
    std::int64_t skipped = 0;       // lines that did not parse
    std::int64_t firstSkipped = 0;  // the line number of the first of them
    // The groups were not read: none lie on the days asked (see
    // SquidTotalsCache::load); the counts above are the file's.
    bool groupsLeftOut = false;
};

// Local days of traffic, days since 1970-01-01, both included.
struct SquidDaySpan
{
    std::int32_t first = 0;
    std::int32_t last = 0;

    // Whether a group's day lies in the span (never for kNoDay).
    bool holds(std::int32_t day) const
    {
        return day != SquidFileTotals::kNoDay && day >= first && day <= last;
    }
};

// What a file's totals say without their groups: the local days of its
// traffic and its line counts.
struct SquidFileSummary
{
    std::int32_t firstDay = SquidFileTotals::kNoDay; // kNoDay: no traffic
    std::int32_t lastDay = SquidFileTotals::kNoDay;
    std::int64_t lines = 0;
    std::int64_t skipped = 0;
    std::int64_t firstSkipped = 0;

    static SquidFileSummary of(const SquidFileTotals& totals);
    // Whether any traffic of the file lies on `days`.
    bool hasTrafficOn(const SquidDaySpan& days) const;
    // The totals of the file without groups.
    SquidFileTotals withoutGroups() const;
};

// What a file is known by: its first line (what follows a rename or a
// gzip), its size and its modification time. A file that changes gets
// another identity.
struct SquidFileIdentity
{
    static constexpr int kFirstLineBytes = 256; // of the first line that names a file

    QByteArray firstLine; // up to 256 bytes; empty while the file has no whole line
    qint64 size = 0;
    qint64 modifiedMs = 0;

    // Reads it; nullopt when the file cannot be read (renamed, removed).
    static std::optional<SquidFileIdentity> of(const QString& path);
};

// Reads the whole lines of `path` (gzip by its name) into totals, days in
// `zone`. A closed file's last line without a line end counts as skipped;
// an open file's is not read yet. Throws EDatabaseError when it cannot be read.
// `stop`, when given, is asked now and then; when it says true the reading
// ends with EAbort.
SquidFileTotals readSquidFileTotals(const QString& path, const SquidFormat& format,
                                    const QTimeZone& zone, bool closed,
                                    const std::function<bool()>& stop = {});

// The cache of closed files' totals in a folder, one file per log file,
// named by the log file's first line, format and zone (so that a rename or
// a gzip finds it), holding the identity it was made from and a checksum.
class SquidTotalsCache
{
public:
    // `folder` empty: nothing is kept.
    SquidTotalsCache(QString folder, QString formatText, QString zoneId);

    // The totals kept for a file of `identity`; nullopt when none are, they
    // were made from another state of the file, or the cache file is damaged.
    // With `days`, only the groups on those days are given, and a file
    // whose cache file's head (which has a checksum of its own) says none
    // of its traffic lies on them gives its counts with groupsLeftOut set,
    // and the rest of the cache file is not read.
    std::optional<SquidFileTotals>
    load(const SquidFileIdentity& identity,
         const std::optional<SquidDaySpan>& days = std::nullopt) const;
    // Keeps them; a cache that cannot be written is passed over.
    void save(const SquidFileIdentity& identity, const SquidFileTotals& totals) const;
    // The cache file for a log file of `identity`.
    QString pathFor(const SquidFileIdentity& identity) const;

private:
    QString m_folder;
    QString m_formatText;
    QString m_zoneId;
};
