#pragma once

#include "data/FieldType.h"
#include "data/TableFile.h"

#include <QByteArray>
#include <QString>
#include <vector>

// The header of a .dbf file and the layout of its records.
//
// On disk (integers little-endian):
//   0       version byte (dBase III 0x03/0x83, dBase IV/5 0x8B/0xCB, dBase 7
//           0x04/0x8C, FoxPro 0xF5/0xFB, Visual FoxPro 0x30/0x31/0x32)
//   1..3    date of the last update: years since 1900, month, day
//   4..7    record count
//   8..9    header length: bytes before the first record
//   10..11  record length, the deletion flag byte included
//   28      table flags (FoxPro: 0x01 index, 0x02 memo, 0x04 database)
//   29      language driver: the code page of the text
//   32..    field descriptors, 32 bytes each, ended by 0x0D (some writers
//           leave the terminator out when the header ends there)
// dBase 7 puts a 36-byte block first (language driver name, 32 bytes, and 4
// reserved) and uses 48-byte descriptors. Visual FoxPro keeps a 263-byte
// backlink after the terminator; the header length counts it.
//
// Field descriptor, 32 bytes:
//   0..10   name, NUL-padded
//   11      type letter
//   12..15  Visual FoxPro: offset of the field in the record (others: unused)
//   16      width (C fields: low byte; byte 17 is the high byte)
//   17      decimals
//   18      Visual FoxPro flags: 0x01 system, 0x02 nullable, 0x04 binary,
//           0x0C auto-increment
//   19..22  Visual FoxPro: next auto-increment value; 23: its step
// dBase 7 descriptor, 48 bytes: 0..31 name, 32 type, 33 width, 34 decimals,
// 42..45 next auto-increment value.
//
// A record is the deletion flag (' ' live, '*' deleted) and the fields in
// descriptor order; the last record is followed by the end-of-file byte 0x1A.

namespace Dbf {

constexpr int kBaseHeaderSize = 32;
constexpr int kDescriptorSize = 32;
constexpr int kDBase7Prefix = 36; // driver name block before dBase 7 descriptors
constexpr int kDBase7DescriptorSize = 48;
constexpr int kBacklinkSize = 263; // Visual FoxPro, after the terminator
constexpr char kTerminator = 0x0D;
constexpr char kEndOfFile = 0x1A;
constexpr char kLive = ' ';
constexpr char kDeleted = '*';

// Where the forms of binary fields come from.
enum class Flavor {
    Standard,     // dBase III/IV/5 and FoxPro: I, B, T, Y little-endian
    DBase7,       // I and + big-endian with the sign bit inverted
    VisualFoxPro, // as Standard, plus field flags and _NullFlags
};

enum class MemoKind { Dbt, Fpt };

struct FieldLayout
{
    QString name;
    char type = 0;         // type letter as stored
    int offset = 0;        // of the field in the record (byte 0 is the deletion flag)
    int width = 0;         // bytes in the record
    int decimals = 0;      // N and F: digits after the point
    quint8 flags = 0;      // Visual FoxPro field flags (0 elsewhere)
    int nullBit = -1;      // bit of _NullFlags that marks the value null; -1: none
    int lengthBit = -1;    // bit of _NullFlags that marks a V or Q value shorter than the field
    int descriptorPos = 0; // position of the field's descriptor in the file
    TFieldType fieldType = ftUnknown;
    bool memo = false; // the value lives in the memo file; the field holds its block number
    bool autoIncrement = false;
    bool hidden = false; // system field (_NullFlags): not shown
};

struct Layout
{
    quint8 version = 0;
    Flavor flavor = Flavor::Standard;
    MemoKind memoKind = MemoKind::Dbt;
    quint32 headerRecordCount = 0; // as the header says; the file may hold fewer
    int headerLength = 0;
    int recordLength = 0;
    quint8 languageDriver = 0;
    QByteArray languageDriverName; // dBase 7 only
    int codePage = 1251;
    std::vector<FieldLayout> fields; // in record order, hidden ones included
    int nullFlagsOffset = -1;        // the _NullFlags field, -1 if none
    int nullFlagsWidth = 0;
    bool hasMemoFields = false;
};

// The type of a field as the program reads it, or ftUnknown when the letter,
// width and flavor make no field we read.
TFieldType fieldTypeOf(char type, int width, int decimals, Flavor flavor);
// Whether the field keeps its value in the memo file.
bool isMemoField(char type, int width);

// Reads and checks the header of a file of the given size (data holds at
// least min(size, headerLength) bytes; pass the whole mapped file). Throws
// EDatabaseError naming fileName: not a table, truncated header, impossible
// header or record length, unknown field type or width.
Layout parseHeader(const uchar* data, qint64 size, const QString& fileName);

// The header of a new empty table, followed by the end-of-file byte. The
// version follows the types: dBase III (0x03) for C N F D L; dBase 7 (0x04)
// when +, @ or O appear; else Visual FoxPro (0x30) when I, B, T or Y appear.
// B, T, Y and +, @, O do not mix.
// Throws EDatabaseError on a layout that cannot be written.
QByteArray buildHeader(const std::vector<TableFieldSpec>& specs, int codePage,
                       const QString& fileName);

// Header bytes 1..3 for a date.
void putUpdateDate(uchar* header, int year, int month, int day);

} // namespace Dbf
