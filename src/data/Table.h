#pragma once

#include "data/DataSet.h"

// A dataset over one table file: DatabaseName is its directory, TableName
// its file name (resolved without regard to letter case). Records are in
// file order, or ordered by IndexFieldNames (names separated by ';').
class TTable : public TDataSet
{
    Q_OBJECT

public:
    explicit TTable(QObject* parent = nullptr);

    QString DatabaseName() const { return m_databaseName; }
    void SetDatabaseName(const QString& dir);
    QString TableName() const { return m_tableName; }
    void SetTableName(const QString& name);
    QString IndexFieldNames() const { return m_indexFieldNames; }
    // Re-orders the open view at once.
    void SetIndexFieldNames(const QString& names);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);

    // Local table files are not on an SQL server.
    bool IsSqlBased() const { return false; }

    // The full path of the table file.
    QString filePath() const;

protected:
    void loadRecords(std::shared_ptr<TableFile>& table, std::vector<int>& rows) override;
    void orderRows(std::vector<int>& rows) const override;
    bool sourceCanModify() const override { return !m_readOnly && TDataSet::sourceCanModify(); }

private:
    void checkInactive(const char* what) const;

    QString m_databaseName;
    QString m_tableName;
    QString m_indexFieldNames;
    bool m_readOnly = false;
};

// Compares two values of one field type for ordering: nulls first.
int compareValues(const QVariant& a, const QVariant& b);
