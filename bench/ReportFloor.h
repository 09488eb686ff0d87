/*
 * Maps the log read-only, finds each field's place by name in the header, and sums BYTESIN,
 * BYTESOUT and DURATION per site and address over the live records dated within the period. It
 * then reads users.db (code to name) and ip.db (address to code) from the work folder, hands each
 * address's sums to every owner the map gives it, and turns the sums per site and name into sorted
 * text rows.
 */
#pragma once

// The traffic report by hand: one plain single-threaded loop over the mapped
// log, with a hash per site and address, then the addresses replaced by
// their owners from the IP map and the staff list. What the report's SQL
// computes, with nothing of the program's engine.

#include "LogFloor.h"
#include "data/TableFile.h"
#include "report/ReportQuery.h"

#include <QFile>
#include <QStringList>
#include <map>
#include <string>
#include <unordered_map>

namespace bench {

// The sums of one group; times counts the records added into it.
struct ReportSums
{
    double in = 0, out = 0, time = 0;
    qint64 times = 0;
};

// Rows "SITE|NAME|in|out|all|time|times", sorted, numbers with 17 digits;
// empty when a file cannot be read.
inline QStringList plainReport(const QString& logPath, const QString& workDir,
                               const ReportPeriod& period)
{
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const uchar* bytes = file.map(0, file.size());
    if (!bytes)
        return {};
    // Little-endian dBase header fields: record count at bytes 4-7, header length at 8-9, record
    // length at 10-11. The top count byte is widened to quint32 so a count of 2^31 or more does
    // not overflow an int shift.
    const int headerLength = bytes[8] | (bytes[9] << 8);
    const int recordLength = bytes[10] | (bytes[11] << 8);
    const qint64 records =
        qint64(bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (quint32(bytes[7]) << 24));
    const FieldPlace site = placeOf(bytes, "SITE"), ip = placeOf(bytes, "IP_NUMBER"),
                     date = placeOf(bytes, "DATE"), in = placeOf(bytes, "BYTESIN"),
                     out = placeOf(bytes, "BYTESOUT"), duration = placeOf(bytes, "DURATION");
    // Record dates are eight ASCII digits, so comparing them bytewise with these yyyyMMdd texts
    // orders them as dates. A blank date sorts below any digit and is skipped.
    const QByteArray from = period.from.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    const QByteArray to = period.to.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    // The byte and duration fields hold raw 8-byte doubles at any offset in the record, so they
    // are copied out rather than read through a cast pointer.
    const auto number = [](const char* p) {
        double d;
        std::memcpy(&d, p, sizeof d);
        return d;
    };

    // By site and address, in one pass.
    std::unordered_map<std::string, ReportSums> bySiteAndAddress;
    std::string key;
    for (qint64 r = 0; r < records; ++r) {
        const char* rec = reinterpret_cast<const char*>(bytes) + headerLength + r * recordLength;
        if (rec[0] == '*')
            continue;
        const char* d = rec + date.offset;
        if (std::memcmp(d, from.constData(), 8) < 0 || std::memcmp(d, to.constData(), 8) > 0)
            continue;
        // Site and address form one key, split by a NUL, so that site "ab" with address "c" stays
        // apart from site "a" with address "bc".
        key.assign(rec + site.offset, size_t(DbfFile::textLength(rec + site.offset, site.width)));
        key += '\0';
        key.append(rec + ip.offset, size_t(DbfFile::textLength(rec + ip.offset, ip.width)));
        ReportSums& s = bySiteAndAddress[key];
        s.in += number(rec + in.offset);
        s.out += number(rec + out.offset);
        s.time += number(rec + duration.offset);
        ++s.times;
    }

    // The owners of each address, as the join finds them.
    std::map<qint64, QString> names;
    // Code (column 0) maps to name (column 1); a repeated code keeps the last name read.
    auto users = openTableFile(workDir + QStringLiteral("/users.db"), true);
    for (int r = 0; r < users->recordCount(); ++r)
        if (!users->isDeleted(r))
            names[users->value(r, 0).toLongLong()] = users->value(r, 1).toString();
    // An address listed under several codes gets several owners. Entries that are deleted, or
    // whose code has no name, are dropped.
    std::multimap<std::string, QString> owners;
    auto map = openTableFile(workDir + QStringLiteral("/ip.db"), true);
    for (int r = 0; r < map->recordCount(); ++r) {
        const auto name = names.find(map->value(r, 2).toLongLong());
        if (!map->isDeleted(r) && name != names.end())
            owners.emplace(map->value(r, 1).toString().toStdString(), name->second);
    }

    std::map<std::pair<QString, QString>, ReportSums> bySiteAndName;
    // Each owner receives the address's whole sums, so an address with two owners counts twice and
    // one with none drops out of the report.
    for (const auto& [k, s] : bySiteAndAddress) {
        const size_t cut = k.find('\0');
        const QString siteText = QString::fromLatin1(k.data(), qsizetype(cut));
        const auto [first, last] = owners.equal_range(k.substr(cut + 1));
        for (auto owner = first; owner != last; ++owner) {
            ReportSums& t = bySiteAndName[{siteText, owner->second}];
            t.in += s.in;
            t.out += s.out;
            t.time += s.time;
            t.times += s.times;
        }
    }
    QStringList rows;
    // Seventeen significant digits give every double back exactly, so two rows compare equal only
    // when their sums are equal.
    const auto text = [](double v) { return QString::number(v, 'g', 17); };
    for (const auto& [k, s] : bySiteAndName)
        rows << QStringList{k.first,
                            k.second,
                            text(s.in),
                            text(s.out),
                            text(s.in + s.out),
                            text(s.time),
                            text(double(s.times))}
                    .join(QLatin1Char('|'));
    rows.sort();
    return rows;
}

} // namespace bench
