#include "data/FieldType.h"

namespace {

using VC = FieldValueClass;
using CV = ClauseValueForm;

constexpr double kIntMin = -2147483648.0;
constexpr double kIntMax = 2147483647.0;

// One row per type, in the enumeration's order:
// type, name, value class, sized, cut to size, binary, display width, minimum, maximum,
// clause value.
constexpr FieldTypeTraits kTraits[] = {
    {ftUnknown, "ftUnknown", VC::Bytes, false, false, false, 10, 0, 0, CV::None},
    {ftString, "ftString", VC::Text, true, true, false, 0, 0, 0, CV::Quoted},
    {ftSmallint, "ftSmallint", VC::Integer, false, false, false, 6, -32768, 32767, CV::Number},
    {ftInteger, "ftInteger", VC::Integer, false, false, false, 11, kIntMin, kIntMax, CV::Number},
    {ftWord, "ftWord", VC::Integer, false, false, false, 6, 0, 65535, CV::Number},
    {ftBoolean, "ftBoolean", VC::Boolean, false, false, false, 5, 0, 0, CV::None},
    {ftFloat, "ftFloat", VC::Float, false, false, false, 10, 0, 0, CV::Number},
    {ftCurrency, "ftCurrency", VC::Float, false, false, false, 10, 0, 0, CV::Number},
    {ftBCD, "ftBCD", VC::Float, false, false, false, 10, 0, 0, CV::None},
    {ftDate, "ftDate", VC::Date, false, false, false, 0, 0, 0, CV::Quoted},
    {ftTime, "ftTime", VC::Time, false, false, false, 0, 0, 0, CV::None},
    {ftDateTime, "ftDateTime", VC::DateTime, false, false, false, 0, 0, 0, CV::Quoted},
    {ftBytes, "ftBytes", VC::Bytes, false, false, true, 10, 0, 0, CV::Bare},
    {ftVarBytes, "ftVarBytes", VC::Bytes, false, false, true, 10, 0, 0, CV::Bare},
    {ftAutoInc, "ftAutoInc", VC::Integer, false, false, false, 11, kIntMin, kIntMax, CV::Number},
    {ftBlob, "ftBlob", VC::Bytes, false, false, true, 10, 0, 0, CV::None},
    {ftMemo, "ftMemo", VC::Text, false, false, false, 10, 0, 0, CV::None},
    {ftGraphic, "ftGraphic", VC::Bytes, false, false, true, 10, 0, 0, CV::None},
    {ftFmtMemo, "ftFmtMemo", VC::Text, false, false, false, 10, 0, 0, CV::None},
    {ftParadoxOle, "ftParadoxOle", VC::Bytes, false, false, true, 10, 0, 0, CV::None},
    {ftDBaseOle, "ftDBaseOle", VC::Bytes, false, false, true, 10, 0, 0, CV::None},
    {ftTypedBinary, "ftTypedBinary", VC::Bytes, false, false, true, 10, 0, 0, CV::None},
    {ftCursor, "ftCursor", VC::Bytes, false, false, false, 10, 0, 0, CV::None},
    {ftFixedChar, "ftFixedChar", VC::Text, true, true, false, 0, 0, 0, CV::None},
    {ftWideString, "ftWideString", VC::Text, true, false, false, 0, 0, 0, CV::None},
    {ftLargeint, "ftLargeint", VC::LargeInteger, false, false, false, 15, -9.2e18, 9.2e18,
     CV::None},
    {ftADT, "ftADT", VC::Bytes, false, false, false, 10, 0, 0, CV::None},
    {ftArray, "ftArray", VC::Bytes, false, false, false, 10, 0, 0, CV::None},
    {ftReference, "ftReference", VC::Bytes, false, false, false, 10, 0, 0, CV::None},
    {ftDataSet, "ftDataSet", VC::Bytes, false, false, false, 10, 0, 0, CV::None},
    {ftOraBlob, "ftOraBlob", VC::Bytes, false, false, false, 10, 0, 0, CV::None},
    {ftOraClob, "ftOraClob", VC::Bytes, false, false, false, 10, 0, 0, CV::None},
    {ftVariant, "ftVariant", VC::Bytes, false, false, false, 10, 0, 0, CV::None},
    {ftInterface, "ftInterface", VC::Bytes, false, false, false, 10, 0, 0, CV::None},
    {ftIDispatch, "ftIDispatch", VC::Bytes, false, false, false, 10, 0, 0, CV::None},
    {ftGuid, "ftGuid", VC::Bytes, false, false, false, 10, 0, 0, CV::None},
    {ftTimeStamp, "ftTimeStamp", VC::DateTime, false, false, false, 0, 0, 0, CV::None},
    {ftFMTBcd, "ftFMTBcd", VC::Float, false, false, false, 10, 0, 0, CV::None},
};

constexpr int kTypeCount = int(sizeof(kTraits) / sizeof(kTraits[0]));

constexpr bool rowsInOrder()
{
    for (int i = 0; i < kTypeCount; ++i) {
        if (kTraits[i].type != TFieldType(i))
            return false;
    }
    return true;
}

static_assert(kTypeCount == ftFMTBcd + 1, "every field type has one row");
static_assert(rowsInOrder(), "rows follow the enumeration's order");

} // namespace

const FieldTypeTraits& fieldTypeTraits(TFieldType type)
{
    return (type >= 0 && type < kTypeCount) ? kTraits[type] : kTraits[ftUnknown];
}

QString fieldTypeName(TFieldType type)
{
    return QString::fromLatin1(fieldTypeTraits(type).name);
}

bool isIntegerType(TFieldType type)
{
    const FieldValueClass c = fieldTypeTraits(type).valueClass;
    return c == FieldValueClass::Integer || c == FieldValueClass::LargeInteger;
}

bool isFloatType(TFieldType type)
{
    return fieldTypeTraits(type).valueClass == FieldValueClass::Float;
}

bool isTextType(TFieldType type)
{
    return fieldTypeTraits(type).valueClass == FieldValueClass::Text;
}
