#pragma once

#include "data/FieldType.h"
#include "data/paradox/ParadoxHeader.h"

#include <QString>
#include <QVariant>

class CodePage;

// The forms of Paradox field values inside a record.
//
// Numbers are big-endian with the sign bit inverted (S, I, +, D, T); doubles
// (N, $, @) have the sign bit set when positive and all bits inverted when
// negative; a field of zero bytes is null. Dates count days from 1 January
// 0001 (day 1), times milliseconds from midnight, timestamps milliseconds
// from the start of day 1. A logical is 0x80 false, 0x81 true. BCD (#) is a
// byte of sign (0x80 positive) and decimals (low 6 bits), then 32 decimal
// digits in nibbles, inverted when negative. A blob field (M F B O G) keeps
// its first width - 10 bytes in the record, then the blob's offset in the
// .MB file (4 bytes), its length (4) and a modification number (2).
namespace Paradox {

// The type as the program reads it (FieldType.h).
TFieldType programType(unsigned char type);

// The value of a field at p (field.width bytes), in the form of its type;
// null as an invalid QVariant. Text is decoded in the given code page.
//
// Blob fields: the .MB file is never read. A blob wholly stored inside the
// record (its length at most width - 10) is returned; a longer one, held in
// the .MB file, reads as null, as does an empty one. Values no calendar
// holds (a date beyond year 9999, a time past midnight) read as null. BCD
// digits stop at the first nibble above 9 (writers leave noise in the tail
// of long fractions).
QVariant decodeValue(const FieldInfo& field, const char* p, const CodePage& text);

// The integer of an S, I or + field at p; false when the field is null.
bool decodeInteger(const FieldInfo& field, const char* p, qint64* value);

// Writes the value's bytes for the field to dst (field.width bytes). Null
// (zero bytes) for an invalid QVariant, and for the types that are not text
// for an empty text or an invalid date or time. Text is encoded in the given
// code page, cut to the width; characters the code page lacks become '?'.
// Blob and BCD fields take only null. Returns an empty string, or a Russian
// description of why the value cannot be stored (a wrong kind of value, a
// number out of the type's range, a blob or BCD value); then dst is
// unspecified.
QString encodeValue(const FieldInfo& field, const QVariant& value, const CodePage& text, char* dst);

} // namespace Paradox
