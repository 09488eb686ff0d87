#pragma once

#include "data/TableFile.h"
#include "data/squid/SquidFileTotals.h"
#include "data/squid/SquidLog.h"

#include <memory>

// A Squid log read as the totals a report needs (see SquidFileTotals): one
// record per group of lines of one file, with the log's field names DATE,
// TYPE, SITE, IP_NUMBER, USERNAME and the sums BYTESIN, BYTESOUT, DURATION.
// Each record stands for recordWeight() lines.
//
// The folder's files are read at once, one per core. A closed file (every
// one but the folder's access.log, and a single file only when gzip) is
// read from the cache in SquidLogOptions::cacheFolder when its totals are
// kept there for its present state, else parsed and its totals kept. A
// file that also lies under another name (a rotation in progress) is read
// once. Opened for some days, a closed file whose kept totals say that none
// of its traffic lies on them is left out unread (its line counts stay),
// and of the files read only the groups of those days are kept: a report
// selects its records by a DATE in its period. Read only.
class SquidTotalsTable : public TableFile
{
public:
    // Throws EDatabaseError when nothing can be read or the format is unknown.
    static std::unique_ptr<SquidTotalsTable>
    open(const QString& path, const SquidLogOptions& options = SquidLogOptions::current(),
         const DayRange& days = {});

    QString fileName() const override { return m_path; }
    const std::vector<TableFieldDef>& fields() const override;
    bool isReadOnly() const override { return true; }
    int recordCount() const override { return int(m_groups.size()); }
    bool isDeleted(int) const override { return false; }
    QVariant value(int recNo, int field) const override;
    void writeRecord(int recNo, const std::vector<std::pair<int, QVariant>>& changes) override;
    int appendRecord(const std::vector<QVariant>& values) override;
    void deleteRecord(int recNo) override;
    void refresh() override {}

    bool holdsTotals() const override { return true; }
    qint64 recordWeight(int recNo) const override { return m_groups[size_t(recNo)].lines; }
    bool isSummedField(int field) const override;
    // Merges by any of DATE, TYPE, SITE, IP_NUMBER and USERNAME.
    std::shared_ptr<TableFile> mergedTotals(const std::vector<int>& fields,
                                            const std::function<bool(int)>& take) const override;

    SquidLogTable::Skipped skipped() const { return m_skipped; }
    // The files parsed (not found in the cache) by the last open.
    int filesParsed() const { return m_filesParsed; }
    // The files left out by the last open: none of their traffic on its days.
    int filesLeftOut() const { return m_filesLeftOut; }

    enum Field { fDate, fType, fSite, fIpNumber, fUserName, fBytesIn, fBytesOut, fDuration };

    // A record's group, and the UTF-8 text a group's site, client or login
    // indexes: what the SQL reads without a QVariant.
    const SquidFileTotals::Group& group(int recNo) const { return m_groups[size_t(recNo)]; }
    const std::string& text(std::uint32_t index) const { return (*m_texts)[index]; }
    // Whether a field of the groups holds their value (else it reads NULL:
    // the table was merged without it).
    bool holdsField(int field) const { return (m_kept >> field & 1u) != 0; }

private:
    explicit SquidTotalsTable(QString path) : m_path(std::move(path)) {}
    void read(const SquidLogOptions& options, const SquidReading& reading, const DayRange& days);

    QString m_path;
    std::vector<SquidFileTotals::Group> m_groups; // texts index m_texts
    // UTF-8, each once; shared with the tables merged from this one.
    std::shared_ptr<std::vector<std::string>> m_texts =
        std::make_shared<std::vector<std::string>>();
    unsigned m_kept = ~0u; // holdsField() by bit
    SquidLogTable::Skipped m_skipped;
    int m_filesParsed = 0;
    int m_filesLeftOut = 0;
};
