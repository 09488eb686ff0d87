/*
 * Turns one access-log line into a SquidRecord, with its TYPE and the span of DESC that is its
 * SITE, and splits a UTC moment into a local day and second of the day. The zone's offset is
 * looked up again only when the UTC hour changes.
 */
#include "data/squid/SquidRecord.h"

#include <QDateTime>

bool readSquidRecord(const SquidFormat& format, std::string_view text, SquidRecord& out)
{
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    // A line over kMaxLine bytes is refused before the format is tried on it.
    if (text.size() > SquidRecord::kMaxLine || !format.read(text, out.line))
        return false;
    out.connect = out.line.method == "CONNECT";
    out.type = !squidLineCounts(out.line) ? SquidRecord::kTypeNotCounted
               : out.connect              ? SquidRecord::kTypeConnect
                                          : SquidRecord::kTypeHttp;
    const std::string_view url = out.line.url;
    // For CONNECT, SITE starts at byte 8 of DESC, so it is the whole URL (host:port).
    out.siteAt = out.connect ? 8 : 0; // after "CONNECT "
    out.siteLen = url.size();
    if (!out.connect) {
        int slashes = 0;
        bool cut = false;
        for (std::size_t i = 0; i < url.size(); ++i) {
            if (url[i] == '/' && ++slashes == 3) {
                out.siteLen = i;
                cut = true;
                break;
            }
        }
        if (!cut && url.find("://") == std::string_view::npos)
            out.siteLen = 0;
    }
    return true;
}

std::int64_t SquidLocalClock::offset(std::int64_t utcSeconds)
{
    // Rounds down for moments before 1970: -1 s falls in hour -1, not hour 0.
    const std::int64_t hour = utcSeconds >= 0 ? utcSeconds / 3600 : (utcSeconds - 3599) / 3600;
    if (hour != m_hour) {
        m_hour = hour;
        m_offset = m_zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(hour * 3600, Qt::UTC));
    }
    return m_offset;
}

void SquidLocalClock::split(qint64 utcMs, qint64* day, qint64* second)
{
    const std::int64_t s = utcMs >= 0 ? utcMs / 1000 : (utcMs - 999) / 1000;
    const std::int64_t local = s + offset(s);
    std::int64_t d = local / 86400;
    std::int64_t secs = local % 86400;
    // A negative local time, such as -1 s, becomes second 86399 of day -1.
    if (secs < 0) {
        secs += 86400;
        --d;
    }
    *day = d;
    *second = secs;
}
