#include "data/MemoryTable.h"

#include "data/DatabaseError.h"
#include "support/Utf8Text.h"

#include <QDate>
#include <cstring>
#include <utility>

namespace {

// How a cell is kept: the kind of its value and what its eight bytes hold.
//   Null      an invalid QVariant
//   Int       int: the number
//   LongLong  qlonglong: the number
//   Bool      bool: 0 or 1
//   Double    double: its bits
//   Text      QString: where its length and bytes are kept (m_texts)
//   Date      QDate: its Julian day
//   Other     anything else: index of the QVariant kept as it is
using Kind = MemoryTable::Cell::Kind;
constexpr Kind Null = Kind::Null, Int = Kind::Int, LongLong = Kind::LongLong, Bool = Kind::Bool,
               Double = Kind::Double, Text = Kind::Text, Date = Kind::Date, Other = Kind::Other;

} // namespace

MemoryTable::MemoryTable(std::vector<TableFieldDef> fields, QString name)
    : m_fields(std::move(fields)), m_name(std::move(name)), m_columns(m_fields.size())
{
}

void MemoryTable::reserveRows(size_t count)
{
    for (Column& c : m_columns) {
        c.kinds.reserve(count);
        c.bits.reserve(count);
    }
    m_deleted.reserve(count);
}

void MemoryTable::compact()
{
    for (Column& c : m_columns) {
        c.kinds.shrink_to_fit();
        c.bits.shrink_to_fit();
    }
    m_deleted.shrink_to_fit();
    m_other.shrink_to_fit();
    m_texts.seal();
}

void MemoryTable::store(Column& column, const QVariant& value)
{
    quint8 kind = Other;
    quint64 slot = 0;
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        kind = Null;
        break;
    case QMetaType::Int:
        kind = Int;
        slot = quint64(qint64(value.toInt()));
        break;
    case QMetaType::LongLong:
        kind = LongLong;
        slot = quint64(value.toLongLong());
        break;
    case QMetaType::Bool:
        kind = Bool;
        slot = value.toBool() ? 1 : 0;
        break;
    case QMetaType::Double: {
        kind = Double;
        const double d = value.toDouble();
        std::memcpy(&slot, &d, sizeof slot);
        break;
    }
    case QMetaType::QString: {
        // A null string, or one that UTF-8 would not give back unit for
        // unit (a lone surrogate), stays a QVariant.
        const QString text = value.toString();
        if (text.isNull() || !text.isValidUtf16())
            break;
        const QByteArray utf8 = text.toUtf8();
        const quint32 size = quint32(utf8.size());
        kind = Text;
        slot = m_texts.keep(utf8.constData(), size);
        break;
    }
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        if (!date.isValid())
            break;
        kind = Date;
        slot = quint64(date.toJulianDay());
        break;
    }
    default:
        break;
    }
    if (kind == Other) {
        slot = m_other.size();
        m_other.push_back(value);
    }
    column.kinds.push_back(kind);
    column.bits.push_back(slot);
}

void MemoryTable::appendNull()
{
    Column& column = m_columns.at(m_nextField++);
    column.kinds.push_back(Null);
    column.bits.push_back(0);
}

void MemoryTable::appendLongLong(qint64 value)
{
    Column& column = m_columns.at(m_nextField++);
    column.kinds.push_back(LongLong);
    column.bits.push_back(quint64(value));
}

void MemoryTable::appendDouble(double value)
{
    Column& column = m_columns.at(m_nextField++);
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    column.kinds.push_back(Double);
    column.bits.push_back(bits);
}

void MemoryTable::appendText(const char* bytes, qsizetype size)
{
    // Text that a QString gives back byte for byte is kept as it is.
    if (size == 0 || !isRoundTripUtf8(bytes, size_t(size))) {
        appendValue(QVariant(QString::fromUtf8(bytes, size)));
        return;
    }
    Column& column = m_columns.at(m_nextField++);
    column.kinds.push_back(Text);
    column.bits.push_back(m_texts.keep(bytes, quint32(size)));
}

void MemoryTable::appendValue(const QVariant& value)
{
    store(m_columns.at(m_nextField++), value);
}

void MemoryTable::endRow(bool deleted)
{
    while (m_nextField < m_columns.size())
        appendNull();
    m_nextField = 0;
    m_deleted.push_back(deleted);
}

void MemoryTable::appendRow(std::vector<QVariant> values, bool deleted)
{
    values.resize(m_fields.size());
    for (size_t f = 0; f < m_columns.size(); ++f)
        store(m_columns[f], values[f]);
    m_deleted.push_back(deleted);
}

void MemoryTable::checkRecord(int recNo) const
{
    if (recNo < 0 || recNo >= recordCount()) {
        throw EDatabaseError(
            formatMessage("%s: нет записи с номером %s", m_name, QString::number(recNo)));
    }
}

bool MemoryTable::isDeleted(int recNo) const
{
    checkRecord(recNo);
    return m_deleted[size_t(recNo)];
}

MemoryTable::Cell MemoryTable::cell(int recNo, int field) const
{
    checkRecord(recNo);
    if (field < 0 || field >= int(m_columns.size())) {
        throw EDatabaseError(
            formatMessage("%s: нет поля с номером %s", m_name, QString::number(field)));
    }
    const Column& column = m_columns[size_t(field)];
    const quint64 bits = column.bits[size_t(recNo)];
    Cell c;
    c.kind = Kind(column.kinds[size_t(recNo)]);
    switch (c.kind) {
    case Double:
        std::memcpy(&c.real, &bits, sizeof c.real);
        break;
    case Text: {
        const std::string_view text = InternedTexts::text(bits);
        c.text = text.data();
        c.size = int(text.size());
        break;
    }
    default:
        c.integer = qint64(bits);
        break;
    }
    return c;
}

QVariant MemoryTable::value(int recNo, int field) const
{
    const Cell c = cell(recNo, field);
    switch (c.kind) {
    case Null:
        return QVariant();
    case Int:
        return QVariant(int(c.integer));
    case LongLong:
        return QVariant(qlonglong(c.integer));
    case Bool:
        return QVariant(c.integer != 0);
    case Double:
        return QVariant(c.real);
    case Text:
        return QVariant(QString::fromUtf8(c.text, qsizetype(c.size)));
    case Date:
        return QVariant(QDate::fromJulianDay(c.integer));
    case Other:
        break;
    }
    return m_other[size_t(c.integer)];
}

void MemoryTable::refuseWrite() const
{
    throw EDatabaseError(
        formatMessage("%s: результат запроса доступен только для чтения",
                      m_name.isEmpty() ? QStringLiteral("Таблица в памяти") : m_name));
}

void MemoryTable::writeRecord(int, const std::vector<std::pair<int, QVariant>>&)
{
    refuseWrite();
}

int MemoryTable::appendRecord(const std::vector<QVariant>&)
{
    refuseWrite();
}

void MemoryTable::deleteRecord(int)
{
    refuseWrite();
}
