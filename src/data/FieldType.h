#pragma once

#include <QString>
#include <cstdint>

// Field types, in the order of the platform's enumeration: code that stores
// the ordinal, and the table of traits below (indexed by it), rely on this
// order.
enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
};

// How values of each type travel inside the program (QVariant):
//   Text          QString      Boolean   bool       Date      QDate
//   Integer       int          Float     double     Time      QTime
//   LargeInteger  qint64       Bytes     QByteArray DateTime  QDateTime
// A null value is an invalid QVariant.
enum class FieldValueClass : std::uint8_t {
    Text,
    Integer,
    LargeInteger,
    Boolean,
    Float,
    Date,
    Time,
    DateTime,
    Bytes,
};

// How the filter dialog writes a value of the type into a clause.
enum class ClauseValueForm : std::uint8_t {
    Quoted, // in apostrophes
    Number, // bare, and expected to read as a number
    Bare,   // bare, as typed
    None,   // not at all: the clause ends after the operator
};

// What the program knows of a field type. Every type has one entry in a
// single table (FieldType.cpp); code that treats types differently reads it
// rather than listing types.
struct FieldTypeTraits
{
    TFieldType type;
    const char* name; // the enumeration's own name: "ftString", ...
    FieldValueClass valueClass;
    // Text whose size is the field's width: shown and typed at most that
    // many characters.
    bool sized;
    // Text longer than the field's size is cut to it when stored.
    bool cutToSize;
    // Raw binary data (bytes, pictures, OLE objects), written out as hex.
    bool binary;
    // Characters shown at default width by a type that is neither sized
    // nor of a date or time class (those follow the regional formats).
    int displayWidth;
    // The range a value of an integer class must lie in.
    double minimum;
    double maximum;
    ClauseValueForm clauseValue;
};

// The traits of a type; a value outside the enumeration has ftUnknown's.
const FieldTypeTraits& fieldTypeTraits(TFieldType type);

// "ftString", "ftSmallint", ...: the enumeration's own names.
QString fieldTypeName(TFieldType type);

// Integer types (value class Integer or LargeInteger).
bool isIntegerType(TFieldType type);
// Floating-point types (value class Float).
bool isFloatType(TFieldType type);
// Text types (value class Text).
bool isTextType(TFieldType type);
