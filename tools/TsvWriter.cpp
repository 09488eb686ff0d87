/*
 * Turns a table's rows into tab-separated text lines. writeTable prints the header, then each
 * chosen record through writeRecord, and writeRecord formats each field with formatValue.
 * formatValue picks a form by the value class of the field's type, so two types of the same class
 * print alike.
 */
#include "TsvWriter.h"

#include "data/FieldType.h"
#include "support/OutputText.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <cmath>

namespace {

// Whole numbers below 1e15 in magnitude print with no fraction or exponent, so 42.0 gives "42".
// Fractions, larger values, NaN and infinities take the shortest form that reads back exactly, so
// 0.1 gives "0.1" and 1e20 keeps its exponent.
QString formatNumber(double v)
{
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(v, 'f', 0);
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

QString formatTime(const QTime& t)
{
    // Milliseconds appear only when nonzero, so 08:30:00.000 prints "08:30:00" and 08:30:00.250
    // prints "08:30:00.250".
    return t.toString(t.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
}

} // namespace

QString TsvWriter::formatValue(const QVariant& value, TFieldType type)
{
    // Invalid and null values both give an empty field, so a null cannot be told apart from empty
    // text in the output.
    if (!value.isValid() || value.isNull())
        return QString();
    const FieldTypeTraits& traits = fieldTypeTraits(type);
    switch (traits.valueClass) {
    case FieldValueClass::Date:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case FieldValueClass::Time:
        return formatTime(value.toTime());
    case FieldValueClass::DateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
               formatTime(dt.time());
    }
    case FieldValueClass::Boolean:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case FieldValueClass::Float:
        return formatNumber(value.toDouble());
    case FieldValueClass::Integer:
    case FieldValueClass::LargeInteger:
        return QString::number(value.toLongLong());
    // Bytes of a binary type print as hex pairs; other Bytes values break out of the switch and
    // are escaped as text, like Text.
    case FieldValueClass::Bytes:
        if (traits.binary)
            return QString::fromLatin1(value.toByteArray().toHex());
        break;
    case FieldValueClass::Text:
        break;
    }
    // Only text reaches the escaping. Dates, numbers, booleans and hex hold no tab or line break.
    return OutputText::tsvEscaped(value.toString());
}

void TsvWriter::writeHeader(const TableFile& table)
{
    const auto& fields = table.fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            m_out << '\t';
        m_out << OutputText::tsvEscaped(fields[i].name) << ':' << fieldTypeName(fields[i].type);
    }
    m_out << '\n';
}

void TsvWriter::writeRecord(const TableFile& table, int recNo)
{
    const auto& fields = table.fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            m_out << '\t';
        m_out << formatValue(table.value(recNo, int(i)), fields[i].type);
    }
    m_out << '\n';
}

void TsvWriter::writeTable(const TableFile& table, const std::vector<int>* records)
{
    writeHeader(table);
    // With a list, records print in the list's order, with duplicates repeated and deleted records
    // not skipped. Without a list, every record that is not deleted prints in record order.
    if (records) {
        for (int rec : *records)
            writeRecord(table, rec);
        return;
    }
    for (int rec = 0; rec < table.recordCount(); ++rec) {
        if (!table.isDeleted(rec))
            writeRecord(table, rec);
    }
}
