#pragma once

#include "data/sql/TableSource.h"

class SquidTotalsTable;

// The source over a Squid log's totals: days, types and sums are handed to
// SQLite from the groups themselves, texts from the table's UTF-8 without a
// copy. The table is only read, from any thread.
class SquidTotalsSource : public TableSource
{
public:
    SquidTotalsSource(std::shared_ptr<TableFile> table, const SquidTotalsTable& totals);

    bool isDeleted(int) const override { return false; }
    SqlCell cell(int recNo, int col, QByteArray& buffer) const override;
    bool concurrentReads() const override { return true; }

private:
    const SquidTotalsTable& m_totals;
};
