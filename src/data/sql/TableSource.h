#pragma once

#include "data/TableFile.h"
#include "data/sql/SqlCell.h"

#include <QByteArray>
#include <memory>
#include <vector>

// A table file as the SQL module reads it: its columns with their SQL
// classes, and the value of any field of any record as an SqlCell.
//
// The record count is taken once, when the source is made: the proxy may
// append to its log while a statement runs, and one statement sees one
// snapshot. Not thread-safe, but where concurrentReads() says so.
class TableSource
{
public:
    struct Column
    {
        QString name; // the field's name; a repeated name gets "_1", "_2", ...
        SqlColumnClass cls;
        int field; // index in the table file's fields
    };

    explicit TableSource(std::shared_ptr<TableFile> table);
    virtual ~TableSource() = default;
    TableSource(const TableSource&) = delete;
    TableSource& operator=(const TableSource&) = delete;

    const std::shared_ptr<TableFile>& table() const { return m_table; }
    const std::vector<Column>& columns() const { return m_columns; }
    int recordCount() const { return m_recordCount; }

    virtual bool isDeleted(int recNo) const;
    // The value of column `col` of record `recNo`. Text and blobs are written
    // to `buffer`, or point into storage that lives as long as the source
    // (then the cell is marked stable).
    virtual SqlCell cell(int recNo, int col, QByteArray& buffer) const;
    // A hint that the record will be read soon (records read out of file order).
    virtual void prefetch(int recNo) const { Q_UNUSED(recNo); }
    // Whether isDeleted() and cell() may be called from several threads at
    // once (a source that reads the mapped file and keeps no state).
    virtual bool concurrentReads() const { return false; }

    // Tables up to this many records are read once into memory on first
    // use: joins look their records up once per row of the log.
    static constexpr int kCachedRecords = 100000;

    // The column of that name (without regard to case), or -1.
    int columnNamed(const QString& name) const;

    // "CREATE TABLE x(...)" declaring the columns for sqlite3_declare_vtab.
    QByteArray declaration() const;

    // The SQL class of a field type.
    static SqlColumnClass classOf(TFieldType type);

protected:
    // The value through TableFile::value().
    SqlCell readCell(int recNo, int col, QByteArray& buffer) const;

private:
    void fillCache() const;

    std::shared_ptr<TableFile> m_table;
    std::vector<Column> m_columns;
    int m_recordCount = 0;
    // Small tables: every cell (by column, then record) and the deleted flags.
    mutable bool m_cached = false;
    mutable std::vector<std::vector<SqlKey>> m_cells;
    mutable std::vector<bool> m_deleted;
};

// The source for a table: a fast one for dBase files, the generic one otherwise.
std::shared_ptr<TableSource> makeTableSource(std::shared_ptr<TableFile> table);
