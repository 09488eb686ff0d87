#pragma once

#include "data/sql/TableSource.h"

#include <array>

class DbfFile;

// The fast source over a dBase file: fields of the common types (C, N, F,
// D, L and the 8-byte B) are decoded straight from the mapped record bytes
// with DbfFile's decoders, giving the same values as DbfFile::value(); text
// that is pure ASCII reaches SQLite as a pointer into the mapped file,
// without a copy. Other fields, and tables whose records carry hidden
// fields (Visual FoxPro null flags), take the generic path.
class DbfTableSource : public TableSource
{
public:
    DbfTableSource(std::shared_ptr<TableFile> table, const DbfFile& file);

    bool isDeleted(int recNo) const override;
    SqlCell cell(int recNo, int col, QByteArray& buffer) const override;
    void prefetch(int recNo) const override;
    // Every field decoded straight from the mapped bytes: nothing is kept.
    bool concurrentReads() const override;

private:
    enum class Decoder : unsigned char { Generic, Text, Integer, Number, Date, Double, Logical };
    struct FieldAccess
    {
        Decoder decoder = Decoder::Generic;
        int offset = 0;
        int width = 0;
        double limit = 0; // Integer: the largest value of the field's type
    };
    // UTF-8 form of one byte of the table's code page.
    struct Utf8Char
    {
        unsigned char size = 0;
        char bytes[3] = {};
    };

    const DbfFile& m_file;
    std::vector<FieldAccess> m_access; // by column
    std::array<Utf8Char, 256> m_utf8{};
};
