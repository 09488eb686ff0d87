#pragma once

#include "data/TableFile.h"
#include "data/dbase/DbfDecode.h"

#include <QByteArray>
#include <QDate>
#include <ctime>
#include <memory>

class DbfMemoFile;
class DbfText;
class MapGuard;
class QFile;
namespace Dbf {
struct Layout;
struct FieldLayout;
} // namespace Dbf

// A dBase / FoxPro table file (.dbf), memory-mapped, with in-place writes.
//
// Formats: dBase III, IV, 5 and 7, FoxPro 2 and Visual FoxPro. Field types
// as read (fields()[i].type):
//   C, V        ftString (size = width)   N, F  ftSmallint (no decimals, width
//   D           ftDate                          <= 4), ftInteger (<= 9), else ftFloat
//   L           ftBoolean                 I     ftInteger
//   B, O        ftFloat (8-byte double)   +     ftAutoInc
//   @, T        ftDateTime                Y     ftCurrency (double)
//   M           ftMemo (QString)          Q     ftVarBytes
//   G           ftDBaseOle, P ftGraphic, W and dBase's 10-byte B ftBlob (QByteArray)
// Visual FoxPro's _NullFlags is read (null values, varchar lengths) and not
// listed in fields(). Other type letters, and widths a type cannot have,
// refuse the file.
//
// Values: a blank number, date, logical or timestamp is null (invalid
// QVariant), and so is a number field holding no number (overflow marks,
// damage). Text of C fields comes without its trailing blanks and NUL
// padding (leading blanks stay), memo text without its trailing blanks; a
// V field with its length bit set comes as stored. Text is decoded in the
// code page the header's language-driver byte names (DbfText.h; 1251 when
// 0 or unknown). Memo fields are read from the .dbt/.fpt file next to the
// table; a missing or damaged memo file makes value() of those fields
// throw, the rest of the table reads. Timestamps are QDateTime in local
// time, as DateTimeValue builds them.
//
// The live log: the proxy appends to the file while we read it. Nothing is
// locked. recordCount() is the header's count, but never more whole records
// than the file holds; refresh() reads the count and the file size again and
// maps the grown file. Writes change only the bytes of the fields written
// and the header's last-update date (and, in Visual FoxPro tables, the
// _NullFlags bits of those fields), in place through the mapping.
//
// The file may also shrink or be replaced while it is open (a rotated log,
// an older copy put over it). The mapping is watched (MapGuard): a read past
// the file's new end sees zeros instead of ending the process, value() and
// the other readers then notice the loss and refuse the vanished records,
// and checkSize() (before every write, and when asked) compares the record
// count with the file's size and header. The count then drops to the records
// the file still holds and shrinkCount() grows by one. No write ever reaches
// past the file's current end: a write to a vanished record throws and the
// file keeps its size.
//
// Errors throw EDatabaseError with a Russian message naming the file: bad
// headers at open(), bad record or field numbers, values that cannot be
// encoded, writes to a file opened read-only. Not thread-safe.
class DbfFile : public TableFile
{
public:
    static std::unique_ptr<DbfFile> open(const QString& path, bool readOnly);
    // Opens read-only with the file (and its memo file) read into memory
    // instead of mapped: every read then lies inside an allocation of the
    // file's size, which AddressSanitizer checks. open() falls back to it
    // when a read-only mapping fails.
    static std::unique_ptr<DbfFile> openInMemory(const QString& path);
    // Creates an empty table (no memo fields) with text in the given code
    // page (866 or 1251; others that the language-driver byte can name) and
    // opens it for writing. The version follows the types: dBase III for
    // C N F D L, dBase 7 when + @ O appear, else Visual FoxPro when I B T Y
    // appear (B T Y and + @ O do not mix). An existing file is replaced.
    static std::unique_ptr<DbfFile>
    create(const QString& path, const std::vector<TableFieldSpec>& fields, int codePage = 1251);
    ~DbfFile() override;

    QString fileName() const override;
    const std::vector<TableFieldDef>& fields() const override;
    bool isReadOnly() const override;
    int recordCount() const override;
    bool isDeleted(int recNo) const override;
    QVariant value(int recNo, int field) const override;
    // Compares the bytes the value would be written as with the stored ones.
    bool holdsValue(int recNo, int field, const QVariant& value) const override;
    // Values are taken in their type's form or a convertible one (a number
    // as text, a QDate for a timestamp). Text longer than a field is cut and
    // characters the code page lacks become '?'; a number that needs more
    // digits than the field's width, a wrong kind of value or a memo field
    // refuse the whole write.
    void writeRecord(int recNo, const std::vector<std::pair<int, QVariant>>& changes) override;
    // Writes the record and the end-of-file byte, then the header's count and
    // date: another reader sees the record after its refresh().
    int appendRecord(const std::vector<QVariant>& values) override;
    // Marks the record deleted ('*' in its flag byte).
    void deleteRecord(int recNo) override;
    void refresh() override;
    void checkSize() override;
    quint64 shrinkCount() const override { return m_shrinks; }
    // Decodes only as many characters as the prefix has.
    bool textStartsWith(int recNo, int field, const QString& prefix,
                        Qt::CaseSensitivity cs) const override;

    // Appends many records with one write and one header update (the sample
    // log generator appends in batches). Encodes every row first; if one
    // value cannot be encoded, nothing is written. Returns the number of the
    // first new record.
    int appendRecords(const std::vector<std::vector<QVariant>>& rows);

    // The stored bytes of a memo field's value (no code page conversion);
    // an empty array for a field without memo. Throws as value() does, and
    // for a field that is not a memo field.
    QByteArray memoBytes(int recNo, int field) const;

    // Asks the system to write the changed pages of the file to disk now.
    // Other readers see writes without it.
    void sync();

    quint8 version() const;
    int codePage() const;
    QDate lastUpdate() const;

    // ---- Raw access for hot loops --------------------------------------
    // recordData() points at the record's bytes (recordLength() of them;
    // byte 0 is the deletion flag, ' ' or '*'), inside the mapped file or,
    // for records this object appended since the last mapping, its own
    // buffer. The object owns the memory. A pointer stays valid until the
    // object's next refresh(), appendRecord() or appendRecords(), a
    // writeRecord() or deleteRecord() of a record appended since the last
    // mapping, or its destruction. The bytes may change under it: in-place
    // writes of any handle show at once, and bytes past the end of a file
    // that another process shrank read as zeros (call checkSize() to drop
    // the vanished records). recNo must be in [0, recordCount()): not
    // checked here. Fields are indexed as in
    // fields(); Visual FoxPro null flags are not applied on this path
    // (value() applies them).
    const char* recordData(int recNo) const
    {
        if (recNo < m_mappedRecords)
            return reinterpret_cast<const char*>(m_map) + m_headerLength +
                   qint64(recNo) * m_recordLength;
        return m_tail.constData() + qint64(recNo - m_mappedRecords) * m_recordLength;
    }
    int recordLength() const { return m_recordLength; }
    int headerLength() const { return m_headerLength; }
    int fieldOffset(int field) const { return m_offsets[size_t(field)]; }
    int fieldWidth(int field) const { return m_widths[size_t(field)]; }

    // Text of a C field at p: trailing blanks and NULs dropped, decoded in
    // the table's code page. decodeText() writes it to dst (room for width
    // characters) without allocating and returns its length.
    QString text(const char* p, int width) const;
    int decodeText(const char* p, int width, char16_t* dst) const;

    // Decoders of the field forms at p (DbfDecode.h): no allocation, no
    // exceptions; blank or malformed fields give false or 0.
    static int textLength(const char* p, int width) { return Dbf::textLength(p, width); }
    static bool parseNumber(const char* p, int width, double* value)
    {
        return Dbf::parseNumber(p, width, value);
    }
    static bool parseInteger(const char* p, int width, qint64* value)
    {
        return Dbf::parseInteger(p, width, value);
    }
    // A D field ("yyyymmdd") as a Julian day (QDate::toJulianDay), 0 if blank or invalid.
    static qint64 julianDay(const char* p) { return Dbf::julianDay(p); }
    static QDate date(const char* p)
    {
        const qint64 jd = Dbf::julianDay(p);
        return jd ? QDate::fromJulianDay(jd) : QDate();
    }

private:
    DbfFile();
    static std::unique_ptr<DbfFile> openFile(const QString& path, bool readOnly, bool inMemory);

    // Reading (DbfFile.cpp)
    void mapFile();
    void unmapFile();
    void countRecords(quint32 headerCount);
    // Drops the records the file no longer holds (size, header count, pages
    // the guard replaced by zeros); true when some were dropped.
    bool noticeShrink() const;
    // The file's size now, as the system sees it.
    qint64 currentSize() const;
    // Whether the guard answered a fault since the last noticeShrink().
    bool faulted() const;
    // After reading record recNo through the mapping: when the read met the
    // file's end (a fault, or the zeros a file cut short reads as), the
    // record is gone and this throws.
    void checkReadHeld(int recNo) const;
    void openMemo();
    void checkRecord(int recNo) const;
    void checkField(int field) const;
    const Dbf::FieldLayout& layoutOf(int field) const;
    QByteArray readMemo(int recNo, const Dbf::FieldLayout& f, bool* isNull) const;
    [[noreturn]] void fail(const QString& problem) const;

    // Writing (DbfFileWrite.cpp)
    void checkWritable() const;
    char* writableRecord(int recNo);
    // Before a write: drops the records another process took away (the
    // file's size is asked for at most every kSizeCheckInterval ms).
    void checkSizeBeforeWrite();
    // After writing record recNo: throws when the write met the file's end.
    void checkWritten(int recNo);
    void touchHeaderDate(bool force);
    void encodeInto(const Dbf::FieldLayout& f, const QVariant& value, char* record) const;

    QString m_path;
    bool m_readOnly = true;
    std::unique_ptr<QFile> m_file;
    bool m_inMemory = false;
    uchar* m_map = nullptr; // the whole file as of the last mapping (or copy)
    qint64 m_mapSize = 0;
    std::unique_ptr<MapGuard> m_guard; // watches m_map while it is a mapping
    mutable quint32 m_seenFaults = 0;  // guard faults already accounted for
    mutable quint64 m_shrinks = 0;
    std::unique_ptr<uchar[]> m_copy; // the file's bytes when read into memory
    std::unique_ptr<Dbf::Layout> m_layout;
    std::unique_ptr<DbfText> m_text;
    std::vector<TableFieldDef> m_fields;
    std::vector<int> m_layoutIndex; // fields() index -> m_layout->fields index
    std::vector<int> m_offsets;     // per fields() index
    std::vector<int> m_widths;
    int m_headerLength = 0;
    int m_recordLength = 0;
    // The count drops (in const readers too) when the file is found shrunk.
    mutable int m_recordCount = 0;
    mutable int m_mappedRecords = 0; // records inside the mapping; the rest are in m_tail
    mutable QByteArray m_tail;       // records appended since the last mapping

    std::unique_ptr<DbfMemoFile> m_memo;
    QString m_memoError; // why memo fields cannot be read, when m_memo is null

    static constexpr qint64 kSizeCheckInterval = 10;
    qint64 m_sizeCheckedAt = -kSizeCheckInterval; // coarse clock, ms

    // Today's date as header bytes 1..3, cached until the next local midnight.
    uchar m_today[3] = {};
    std::time_t m_todayFrom = 0;
    std::time_t m_todayUntil = 0;
};
