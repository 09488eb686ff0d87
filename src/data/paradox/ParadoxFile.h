#pragma once

#include "data/TableFile.h"
#include "data/paradox/ParadoxHeader.h"
#include "support/CodePage.h"

#include <QByteArray>
#include <functional>
#include <memory>
#include <optional>

class FileReplacement;
class PxDocument;
class QFile;

// A Paradox table file (.db). Its header and data-block chain are read and
// checked here (ParadoxHeader.h) before pxlib opens the file; records are
// read through pxlib and decoded here (ParadoxFieldCodec.h); writes change
// the file's bytes ourselves (pxlib 0.6.8 loses records when it inserts into
// or deletes from a table whose blocks have emptied).
//
// Formats: Paradox 3.0 to 7.x tables, keyed and unkeyed. Field types as read
// (fields()[i].type): A ftString (size = width), S ftSmallint, I ftInteger,
// + ftAutoInc, N ftFloat, $ ftCurrency, D ftDate, T ftTime, @ ftDateTime,
// L ftBoolean, M ftMemo, F ftFmtMemo, B ftBlob, G ftGraphic, O ftParadoxOle,
// # ftBCD (size and decimals = the decimals), Y ftBytes (size = width); blob
// fields have size = the bytes they keep inside the record (width - 10).
// Refused at open with EDatabaseError: password-protected tables, index and
// other non-table files, and damaged files (ParadoxHeader.h lists the checks).
//
// Values: null is an invalid QVariant (Paradox stores null as zero bytes, so
// an empty text reads as null). Blob fields are read from the record only:
// the .MB file is never opened, and a blob longer than the part inside the
// record reads as null (ParadoxFieldCodec.h).
//
// Text: the code page the header names when CodePage converts it; 1251 when
// the header names none or one we cannot convert. open() with a code page
// reads the text in that one instead (tables whose header is wrong).
//
// Writes (refused on a read-only open, on write-protected tables, on tables
// with secondary index files (.Xnn, .Ynn) beside them, which the writes
// would leave out of date, and on encrypted ones, which do not open):
//   writeRecord  in place, only the bytes of the fields written; on a keyed
//                table the key fields are refused (the .PX index names them).
//   appendRecord the record goes after the last one, in the last data block
//                or a new block at the end of the file: its number is the old
//                recordCount(), no other record moves. Unkeyed tables only.
//   deleteRecord the records after it move down one place: the data blocks
//                are written again packed, in record order, and the file
//                shrinks by the blocks no longer used. Unkeyed tables only.
// After each write the header holds the record count, the block chain and
// the auto-increment counter, so another reader sees a consistent file.
// Each write is all or nothing: its changes go to a copy of the file beside
// it, which then replaces the file in one rename (FileReplacement.h). A
// write that fails at any step (a full disk, say) throws and leaves the file
// byte for byte, and this object, as they were. The cost is a copy of the
// file per write; the directory must be writable, and on Windows no other
// program may hold the file open while it is replaced. create() writes the
// new table the same way, so a failed create keeps the file it would replace.
// Values are taken in their type's form or a convertible one; text longer
// than a field is cut, characters the code page lacks become '?'; BCD and
// blob fields take only null. One value that cannot be encoded refuses the
// whole write, and nothing is written.
//
// Auto-increment: the header keeps the last number given out (tables of
// other programs show it so: the counter equals the largest number held, or
// more after deletions). A record appended with a null + field gets one more
// than the larger of the counter and the largest number in the table, and
// the counter follows every number written, so numbers are never reused,
// also after deleting the last record and reopening.
//
// Errors: EDatabaseError with a Russian message naming the file. Not
// thread-safe.
class ParadoxFile : public TableFile
{
public:
    static std::unique_ptr<ParadoxFile> open(const QString& path, bool readOnly);
    // As open(), with the text read and written in the given code page.
    static std::unique_ptr<ParadoxFile> open(const QString& path, bool readOnly, int textCodePage);
    // Creates an empty unkeyed Paradox 7 table through pxlib, with code page
    // 1251 in its header, and opens it for writing. Field types: A (width
    // 1..255), S I + N $ D T @ L; names of 1..25 characters that code page
    // 1251 holds, unique without regard to case; at most one + field. An
    // existing file is replaced.
    static std::unique_ptr<ParadoxFile> create(const QString& path,
                                               const std::vector<TableFieldSpec>& fields);
    ~ParadoxFile() override;

    QString fileName() const override;
    const std::vector<TableFieldDef>& fields() const override;
    bool isReadOnly() const override;
    int recordCount() const override;
    // Always false: Paradox removes deleted records from the file.
    bool isDeleted(int recNo) const override;
    QVariant value(int recNo, int field) const override;
    void writeRecord(int recNo, const std::vector<std::pair<int, QVariant>>& changes) override;
    int appendRecord(const std::vector<QVariant>& values) override;
    void deleteRecord(int recNo) override;
    // Opens the file again (another writer may have replaced it), then reads
    // the header and the block chain; throws if the file is now damaged.
    void refresh() override;

    // The code page of the text as read and written.
    int codePage() const;
    // The code page the header names; 0 when it names none.
    int headerCodePage() const;
    // 30, 35, 40, 50 or 70.
    int fileVersion() const;
    // A keyed table: its first primaryKeyFields() fields form the key.
    bool isKeyed() const;
    int primaryKeyFields() const;
    // The header's auto-increment counter: the last number given out.
    qint64 autoIncrementCounter() const;

private:
    ParadoxFile(const QString& path, bool readOnly, int textCodePage);

    void openFile(); // m_file, anew, in the mode of the open
    QFile& file();   // m_file, opened again if a replacement closed it
    void load();
    void indexBlocks();    // m_blockFirstRecord from m_blocks
    void resetReadState(); // drops pxlib's document and the record cache
    [[noreturn]] void fail(const QString& problem) const;
    void checkRecord(int recNo) const;
    void checkField(int field) const;
    void checkWritable(const char* operation) const;
    PxDocument& document() const;
    const char* recordBytes(int recNo) const;
    std::vector<QByteArray> allRecords() const;
    qint64 recordOffset(int recNo) const;
    std::optional<qint64> largestInteger(int field) const;

    // Writes (ParadoxFileWrite.cpp). writeBytes() and the resize in
    // rewriteData() change the replacement that commit() has begun.
    void writeBytes(qint64 offset, const QByteArray& bytes);
    void writeHeaderCounts(qint64 autoInc);
    void rewriteData(const std::vector<QByteArray>& records, qint64 autoInc);
    qint64 nextAutoInc(int field) const;
    void placeRecord(const QByteArray& record, qint64 counter);
    // Runs the writes of one operation on a replacement of the file and puts
    // it in the file's place, then drops what was read before. When a step
    // fails, throws with the header and block chain as they were.
    void commit(const std::function<void()>& writes);
    bool hasSecondaryIndexes() const;

    QString m_path;
    bool m_readOnly = true;
    int m_textCodePageOverride = 0;           // 0: from the header
    std::unique_ptr<QFile> m_file;            // our reads of the header and of the file to copy
    FileReplacement* m_replacement = nullptr; // the writes' target while commit() runs
    Paradox::Header m_header;
    std::vector<Paradox::Block> m_blocks;
    std::vector<int> m_blockFirstRecord; // record number of each block's first record
    std::vector<TableFieldDef> m_fields;
    CodePage m_text{1251};

    mutable std::unique_ptr<PxDocument> m_doc; // pxlib's reader, opened on first read
    // Bytes of the records read so far, all of them when the table is small
    // enough (m_cacheAll), else of the last one read (m_lastRecord).
    mutable QByteArray m_records;
    mutable std::vector<bool> m_loaded;
    mutable bool m_cacheAll = true;
    mutable int m_lastRecord = -1;
    // Largest value of each + field once scanned (none while the field is all null).
    mutable std::vector<std::optional<qint64>> m_largest;
};
