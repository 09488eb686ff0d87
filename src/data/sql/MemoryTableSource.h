#pragma once

#include "data/sql/TableSource.h"

class MemoryTable;

// The source over a table held in memory (a join's or a grouping's result
// read by the next statement): numbers, days and texts are handed to
// SQLite from the table's own storage, texts without a copy; other values
// take the generic path. Nothing is cached besides: the table is in memory
// already.
class MemoryTableSource : public TableSource
{
public:
    MemoryTableSource(std::shared_ptr<TableFile> table, const MemoryTable& memory);

    bool isDeleted(int recNo) const override;
    SqlCell cell(int recNo, int col, QByteArray& buffer) const override;
    // The table is only read.
    bool concurrentReads() const override { return true; }

private:
    const MemoryTable& m_memory;
};
