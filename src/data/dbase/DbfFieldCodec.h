#pragma once

#include "data/dbase/DbfHeader.h"

#include <QVariant>

class DbfText;

// Values of the fields of one record, from and to their bytes. Memo fields
// hold only a block number here; DbfFile reads the memo file.
//
// Stored forms:
//   C       text, blank-padded            N, F  ASCII number, right-aligned
//   D       "yyyymmdd"                    L     T/t/Y/y, F/f/N/n; '?' or blank: null
//   I       int32 (dBase 7: big-endian with the sign bit inverted; else little-endian)
//   +       as dBase 7 I                  O     double, big-endian, sign bit inverted
//                                               (negative numbers: all bits inverted)
//   B       8 bytes: little-endian double; 10: memo block of binary data
//   @       big-endian double: milliseconds since 1 January 1 minus one day
//   T       int32 Julian day, int32 milliseconds of the day, little-endian
//   Y       int64 ten-thousandths, little-endian
//   V, Q    Visual FoxPro text and bytes; a set length bit in _NullFlags
//           means the last byte holds the length used
//   M G P W memo block: 10 ASCII digits, or (Visual FoxPro) a little-endian int32
// The dBase 7 binary forms are null when all bytes are zero.
namespace Dbf {

// The value of a field that is not a memo field; the form of its type
// (FieldType.h), null as invalid QVariant. Returns false if the bytes
// cannot be a value of the field (a varchar length beyond the field).
bool decodeField(const FieldLayout& field, const char* record, const Layout& layout,
                 const DbfText& text, QVariant* value);

// Whether the field is null by its _NullFlags bit.
bool isNullByFlags(const FieldLayout& field, const char* record, const Layout& layout);

// The memo block a memo field points to; 0 when it has none. Returns false
// when the field holds no block number at all (damage).
bool memoBlock(const FieldLayout& field, const char* record, quint32* block);

enum class EncodeResult {
    Ok,
    WrongType,   // the value is not of a kind the field takes
    DoesNotFit,  // a number with more digits than the field's width
    OutOfRange,  // beyond what the stored form holds (dates before year 1, int32)
    Unsupported, // memo fields are not written
};

// Writes the value into the field's bytes of record (and its _NullFlags
// bits). A null value writes the blank form and sets the null bit of a
// nullable field. Nothing is written unless the result is Ok.
EncodeResult encodeField(const FieldLayout& field, const QVariant& value, const Layout& layout,
                         const DbfText& text, char* record);

// The blank form of the field: blanks for text forms, zeros for binary ones.
void blankField(const FieldLayout& field, char* record);

} // namespace Dbf
