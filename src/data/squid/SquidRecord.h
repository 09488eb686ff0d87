#pragma once

#include "data/squid/SquidFormat.h"

#include <QTimeZone>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

// What one line of a Squid access log gives as a record of the log: its
// fields as read, its TYPE, and its SITE as a part of its DESC.
struct SquidRecord
{
    static constexpr int kTypeHttp = 5;
    static constexpr int kTypeConnect = 14;
    static constexpr int kTypeNotCounted = 0; // denials, malformed requests, 407
    static constexpr std::size_t kMaxLine = 64 * 1024;
    static constexpr int kSiteWidth = 40;

    SquidLine line;
    int type = kTypeNotCounted;
    bool connect = false; // DESC is "CONNECT " + the URL (host:port)
    // SITE is DESC's bytes [siteAt, siteAt + siteLen): the URL up to its
    // third '/', or host:port for CONNECT; empty for a URL with no scheme.
    std::size_t siteAt = 0;
    std::size_t siteLen = 0;

    // The start of the request: its end less the elapsed time, ms since 1970 UTC.
    std::int64_t startMs() const { return line.endMs - line.elapsedMs; }
};

// Reads one line (its line end removed; a trailing CR is dropped). False
// for a line that is too long or does not match `format`.
bool readSquidRecord(const SquidFormat& format, std::string_view text, SquidRecord& out);

// Local days and times of a zone, the zone's offset looked up once an hour.
class SquidLocalClock
{
public:
    explicit SquidLocalClock(QTimeZone zone) : m_zone(std::move(zone)) {}

    // The local day (days since 1970-01-01) and second of the day of a
    // moment in ms since 1970 UTC.
    void split(qint64 utcMs, qint64* day, qint64* second);

private:
    std::int64_t offset(std::int64_t utcSeconds);

    QTimeZone m_zone;
    std::int64_t m_hour = std::numeric_limits<std::int64_t>::min();
    std::int64_t m_offset = 0;
};
