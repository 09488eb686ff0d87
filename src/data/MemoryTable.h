#pragma once

#include "data/InternedTexts.h"
#include "data/TableFile.h"

#include <QString>
#include <QVariant>
#include <string>
#include <vector>

// A table held in memory: field definitions and rows of values in the forms
// of FieldType.h. It stands for results that belong to no table file (joins,
// groups, expressions) and for tests.
//
// The program sees it read-only: writeRecord, appendRecord and deleteRecord
// throw EDatabaseError. Code that builds one fills it with appendRow().
// Not thread-safe.
//
// Values are kept by field, compactly (a report of a large log holds
// hundreds of thousands of rows): each cell a kind byte and eight bytes
// (a number, a day, or where its text is), texts as UTF-8, each distinct
// text once, and only values of other kinds as QVariants. value() gives back a
// QVariant equal to the one appended, of the same type.
class MemoryTable : public TableFile
{
public:
    explicit MemoryTable(std::vector<TableFieldDef> fields, QString name = QString());

    // Adds a row (values by field index; missing values are null). A deleted
    // row keeps its record number but is no row of any query.
    void appendRow(std::vector<QVariant> values, bool deleted = false);
    void reserveRows(size_t count);
    // A row appended value by value, in field order, then ended with
    // endRow() (fields not given are null): what appendRow keeps of the
    // same values (qint64, double, QString), without a QVariant each.
    void appendNull();
    void appendLongLong(qint64 value);
    void appendDouble(double value);
    // UTF-8 text, as a QString of QString::fromUtf8(bytes, size).
    void appendText(const char* bytes, qsizetype size);
    void appendValue(const QVariant& value);
    void endRow(bool deleted = false);
    // Called when the rows are all appended: gives back the room kept for
    // more and what finding repeated texts needed. Rows may still be
    // appended (their texts are then kept without looking for a copy).
    void compact();

    QString fileName() const override { return m_name; }
    const std::vector<TableFieldDef>& fields() const override { return m_fields; }
    bool isReadOnly() const override { return true; }
    int recordCount() const override { return int(m_deleted.size()); }
    bool isDeleted(int recNo) const override;
    QVariant value(int recNo, int field) const override;

    // A cell as kept, for readers that take values without a QVariant: its
    // kind, and its number, day or text (UTF-8, valid while the table
    // lives). Other kinds are read with value().
    struct Cell
    {
        enum Kind : quint8 { Null, Int, LongLong, Bool, Double, Text, Date, Other };
        Kind kind = Null;
        qint64 integer = 0; // Int, LongLong, Bool (0 or 1), Date (the Julian day); Other: its place
        double real = 0;    // Double
        const char* text = nullptr;
        int size = 0; // Text: its bytes
    };
    Cell cell(int recNo, int field) const;

    void writeRecord(int recNo, const std::vector<std::pair<int, QVariant>>& changes) override;
    int appendRecord(const std::vector<QVariant>& values) override;
    void deleteRecord(int recNo) override;
    void refresh() override {}

private:
    // One field's values of every row.
    struct Column
    {
        std::vector<quint8> kinds; // a Kind per row
        std::vector<quint64> bits; // per row: the value's bits, or its place
    };

    void checkRecord(int recNo) const;
    void store(Column& column, const QVariant& value);
    [[noreturn]] void refuseWrite() const;

    std::vector<TableFieldDef> m_fields;
    QString m_name;
    std::vector<Column> m_columns;
    size_t m_nextField = 0;        // of the row being appended value by value
    std::vector<bool> m_deleted;   // per row
    InternedTexts m_texts;         // a Text cell's bits are where its text is kept
    std::vector<QVariant> m_other; // values of no compact kind
};
