#pragma once

#include <QString>

// Field types, in the order of the platform's enumeration: code that stores
// or compares the ordinal (the filter dialog classifies fields by ranges of
// it) relies on this order.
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

// "ftString", "ftSmallint", ...: the enumeration's own names.
QString fieldTypeName(TFieldType type);

// How values of each type travel inside the program (QVariant):
//   ftString, ftFixedChar, ftWideString, ftMemo, ftFmtMemo  -> QString
//   ftSmallint, ftInteger, ftWord, ftAutoInc                -> int
//   ftLargeint                                              -> qint64
//   ftBoolean                                               -> bool
//   ftFloat, ftCurrency, ftBCD, ftFMTBcd                    -> double
//   ftDate -> QDate, ftTime -> QTime, ftDateTime, ftTimeStamp -> QDateTime
//   ftBytes, ftVarBytes, ftBlob, ftGraphic and the rest      -> QByteArray
// A null value is an invalid QVariant.
