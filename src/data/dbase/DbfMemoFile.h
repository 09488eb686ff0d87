#pragma once

#include "data/dbase/DbfHeader.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>

class MapGuard;
// The memo file of a table (.dbt for dBase, .fpt for FoxPro), mapped
// read-only; memo fields are read, never written.
//
// .dbt: block size 512 (dBase IV and 7: 16-bit little-endian at bytes 20..21
// when the table's version byte has bit 3 set). A dBase IV/7 block starts
// FF FF 08 00 and a 32-bit little-endian length that counts these 8 bytes; a
// dBase III memo runs to the first 0x1A.
// .fpt: block size 16-bit big-endian at bytes 6..7; a block starts with the
// 32-bit big-endian type (0 picture, 1 text, 2 object) and data length.
//
// Errors throw EDatabaseError naming the memo file. Not thread-safe.
class DbfMemoFile
{
public:
    // The memo file of a table: the table's base name with .dbt or .fpt,
    // letter case ignored. An empty string when there is none.
    static QString locate(const QString& tablePath, Dbf::MemoKind kind);

    // Opens and maps the file, or reads it into memory (inMemory, or when
    // mapping fails); throws when it cannot.
    DbfMemoFile(const QString& path, Dbf::MemoKind kind, quint8 tableVersion, bool inMemory);
    ~DbfMemoFile();
    DbfMemoFile(const DbfMemoFile&) = delete;
    DbfMemoFile& operator=(const DbfMemoFile&) = delete;

    QString path() const { return m_file.fileName(); }

    // The stored bytes of the memo that starts at block (> 0). Throws when
    // the block or its length lies outside the file.
    QByteArray read(quint32 block) const;

    // Maps the file again when its size changed (or another process shrank
    // it under the mapping).
    void refresh();

private:
    void map();
    void unmap();
    // The bytes read at p, unless the file shrank under the mapping.
    QByteArray held(const uchar* p, qint64 length, quint32 block) const;
    [[noreturn]] void fail(const QString& problem) const;

    QFile m_file;
    Dbf::MemoKind m_kind;
    bool m_dbtHeaderBlockSize; // dBase IV/7 .dbt: block size from the header
    bool m_inMemory;
    uchar* m_map = nullptr;
    qint64 m_size = 0;
    std::unique_ptr<MapGuard> m_guard; // watches m_map while it is a mapping
    std::unique_ptr<uchar[]> m_copy;   // the file's bytes when read into memory
};
