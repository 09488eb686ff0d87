#pragma once

#include "data/TableFile.h"

#include <QString>
#include <QVariant>
#include <vector>

// A table held in memory: field definitions and rows of values in the forms
// of FieldType.h. It stands for results that belong to no table file (joins,
// groups, expressions) and for tests.
//
// The program sees it read-only: writeRecord, appendRecord and deleteRecord
// throw EDatabaseError. Code that builds one fills it with appendRow().
// Not thread-safe.
class MemoryTable : public TableFile
{
public:
    explicit MemoryTable(std::vector<TableFieldDef> fields, QString name = QString());

    // Adds a row (values by field index; missing values are null). A deleted
    // row keeps its record number but is no row of any query.
    void appendRow(std::vector<QVariant> values, bool deleted = false);
    void reserveRows(size_t count) { m_rows.reserve(count); }

    QString fileName() const override { return m_name; }
    const std::vector<TableFieldDef>& fields() const override { return m_fields; }
    bool isReadOnly() const override { return true; }
    int recordCount() const override { return int(m_rows.size()); }
    bool isDeleted(int recNo) const override;
    QVariant value(int recNo, int field) const override;

    void writeRecord(int recNo, const std::vector<std::pair<int, QVariant>>& changes) override;
    int appendRecord(const std::vector<QVariant>& values) override;
    void deleteRecord(int recNo) override;
    void refresh() override {}

private:
    struct Row
    {
        std::vector<QVariant> values;
        bool deleted = false;
    };

    const Row& row(int recNo) const;
    [[noreturn]] void refuseWrite() const;

    std::vector<TableFieldDef> m_fields;
    QString m_name;
    std::vector<Row> m_rows;
};
