#include "data/sql/SquidTotalsSource.h"

#include "data/squid/SquidTotalsTable.h"

#include <QDate>

namespace {

// The Julian day of 1970-01-01, the totals' day 0.
const qint64 kEpochJulianDay = QDate(1970, 1, 1).toJulianDay();

SqlCell textCell(const std::string& text)
{
    SqlCell c = SqlCell::text(text.data(), int(text.size()));
    c.stable = true;
    return c;
}

} // namespace

SquidTotalsSource::SquidTotalsSource(std::shared_ptr<TableFile> table,
                                     const SquidTotalsTable& totals)
    : TableSource(std::move(table)), m_totals(totals)
{
}

SqlCell SquidTotalsSource::cell(int recNo, int col, QByteArray& buffer) const
{
    if (recNo < 0 || recNo >= m_totals.recordCount())
        return readCell(recNo, col, buffer);
    const SquidFileTotals::Group& g = m_totals.group(recNo);
    const int field = columns()[size_t(col)].field;
    if (field <= SquidTotalsTable::fUserName && !m_totals.holdsField(field))
        return SqlCell();
    // The values TableSource::readCell makes of value(), without a QVariant.
    switch (field) {
    case SquidTotalsTable::fDate:
        return g.day == SquidFileTotals::kNoDay ? SqlCell()
                                                : SqlCell::integer(kEpochJulianDay + g.day);
    case SquidTotalsTable::fType:
        return SqlCell::integer(g.type);
    case SquidTotalsTable::fSite:
        return textCell(m_totals.text(g.site));
    case SquidTotalsTable::fIpNumber:
        return textCell(m_totals.text(g.client));
    case SquidTotalsTable::fUserName:
        return textCell(m_totals.text(g.login));
    case SquidTotalsTable::fBytesIn:
        return SqlCell::real(double(g.bytesIn));
    case SquidTotalsTable::fBytesOut:
        return SqlCell::real(double(g.bytesOut));
    case SquidTotalsTable::fDuration:
        return SqlCell::real(double(g.elapsedMs) / 1000.0);
    default:
        return readCell(recNo, col, buffer);
    }
}
