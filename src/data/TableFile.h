#pragma once

#include "data/FieldType.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// A field of a table file as the program reads it.
struct TableFieldDef
{
    QString name;
    TFieldType type = ftUnknown; // type as read (see FieldType.h for the value forms)
    int size = 0;                // characters for strings, 0 for fixed-size types
    int decimals = 0;            // decimals of dBase numbers
    char nativeType = 0; // the file's own type letter: dBase 'C','N',...; Paradox 'A','S',...
    int nativeWidth = 0; // bytes the field takes in a record
};

// The layout of a field for creating a table: name, the file's own type
// letter (dBase: C N F D L I B O + @ T Y M; Paradox: A S I + N $ D T @ L),
// width in bytes where the type has one, and decimals for dBase numbers.
struct TableFieldSpec
{
    QString name;
    char nativeType = 'C';
    int width = 0;
    int decimals = 0;
};

// One table file (dBase .dbf or Paradox .db). Records are numbered from 0 in
// file order and include deleted ones (isDeleted tells; datasets hide them).
//
// Errors: every failure throws EDatabaseError with a Russian message naming
// the file. Not thread-safe; one object per open file.
class TableFile
{
public:
    virtual ~TableFile() = default;

    virtual QString fileName() const = 0;
    virtual const std::vector<TableFieldDef>& fields() const = 0;
    virtual bool isReadOnly() const = 0;

    // Record slots known since open or the last refresh().
    virtual int recordCount() const = 0;
    virtual bool isDeleted(int recNo) const = 0;
    // The value of one field, in the form of its type; null as invalid QVariant.
    virtual QVariant value(int recNo, int field) const = 0;

    // Writes the given fields of one record in place. All values are encoded
    // first; if one cannot be, nothing is written.
    virtual void writeRecord(int recNo, const std::vector<std::pair<int, QVariant>>& changes) = 0;
    // Appends a record (values by field index; missing or null values stay
    // blank, auto-increment fields get the next number). Returns its number.
    virtual int appendRecord(const std::vector<QVariant>& values) = 0;
    // Deletes a record. dBase marks it; Paradox removes it, renumbering the
    // records after it.
    virtual void deleteRecord(int recNo) = 0;
    // Re-reads the record count (the proxy appends to its log while we read).
    virtual void refresh() = 0;
    // Compares the records known with what the file still holds: when
    // another process shrank or replaced the file, recordCount() drops to
    // the records left and shrinkCount() grows. Never counts new records
    // (refresh() does). Drivers whose files cannot shrink under them do
    // nothing.
    virtual void checkSize() {}
    // How many times the record count dropped that way since open.
    virtual quint64 shrinkCount() const { return 0; }

    // A table of totals stands for a larger table: each of its records for
    // recordWeight() records that agree in every field but the summed ones
    // (isSummedField), which hold the sum of theirs. Only a grouping that
    // counts records and sums those fields reads it right; the SQL layer
    // reads it in no other way.
    virtual bool holdsTotals() const { return false; }
    virtual qint64 recordWeight(int recNo) const
    {
        Q_UNUSED(recNo);
        return 1;
    }
    virtual bool isSummedField(int field) const
    {
        Q_UNUSED(field);
        return false;
    }
    // A table of totals that can merge its records: the same totals, of
    // the records `take` keeps (all when it is empty), in one record per
    // set of values of `fields`, their weights and sums added; every other
    // field but the summed ones reads NULL. A grouping by those fields
    // reads it as it reads this table, over far fewer records. Null when
    // the table cannot (the default).
    virtual std::shared_ptr<TableFile> mergedTotals(const std::vector<int>& fields,
                                                    const std::function<bool(int)>& take) const
    {
        Q_UNUSED(fields);
        Q_UNUSED(take);
        return nullptr;
    }

    // Whether a text field's value (without its trailing blanks) begins with
    // prefix. Searching a large table asks this of every record: drivers
    // answer it without building the whole value where they can.
    virtual bool textStartsWith(int recNo, int field, const QString& prefix,
                                Qt::CaseSensitivity cs) const;

    // Whether writing `value` into the field would leave the record as it
    // is: the stored value equals it (null equals null only). A post asks
    // this of every changed field, so drivers answer it without building
    // the stored value where they can. False for a record not known.
    virtual bool holdsValue(int recNo, int field, const QVariant& value) const;

    // Index of a field by name, without regard to letter case; -1 if none.
    int fieldIndex(const QString& name) const;
};

// The factory (defined in data/drivers/, above both formats): opens a table
// file; the driver is chosen by extension (.dbf dBase, .db Paradox).
std::unique_ptr<TableFile> openTableFile(const QString& path, bool readOnly);
// The local days a statement reads of a log, both included; null when it
// reads any.
struct DayRange
{
    QDate first;
    QDate last;
    bool isNull() const { return !first.isValid() || !last.isValid(); }
};
// Opens a table for reading as its totals where its format keeps them (a
// Squid log: see SquidTotalsTable), else as openTableFile does. With `days`,
// the totals may leave out files whose traffic lies on other days: only a
// statement that selects records by a DATE within those days may read it.
std::unique_ptr<TableFile> openTableTotals(const QString& path, const DayRange& days = {});
// Opens a table file for writing, or for reading only when it cannot be
// written (a read-only share, no write permission): isReadOnly() tells
// which. A file that cannot be read either throws the writing open's error.
std::unique_ptr<TableFile> openTableFileForUpdate(const QString& path);
// Why the file at `path` cannot be opened as a table (or its memo file), or
// an empty text: it must exist and be a regular file or a link to one. A
// named pipe or a device is refused before any open(), which could wait for
// a writer or read without end.
QString tableFileProblem(const QString& path);
// Creates an empty table file with the given fields, then opens it for writing.
std::unique_ptr<TableFile> createTableFile(const QString& path,
                                           const std::vector<TableFieldSpec>& fields);
