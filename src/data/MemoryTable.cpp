#include "data/MemoryTable.h"

#include "data/DatabaseError.h"

#include <utility>

MemoryTable::MemoryTable(std::vector<TableFieldDef> fields, QString name)
    : m_fields(std::move(fields)), m_name(std::move(name))
{
}

void MemoryTable::appendRow(std::vector<QVariant> values, bool deleted)
{
    values.resize(m_fields.size());
    m_rows.push_back(Row{std::move(values), deleted});
}

const MemoryTable::Row& MemoryTable::row(int recNo) const
{
    if (recNo < 0 || recNo >= int(m_rows.size())) {
        throw EDatabaseError(
            formatMessage("%s: нет записи с номером %s", m_name, QString::number(recNo)));
    }
    return m_rows[size_t(recNo)];
}

bool MemoryTable::isDeleted(int recNo) const
{
    return row(recNo).deleted;
}

QVariant MemoryTable::value(int recNo, int field) const
{
    const Row& r = row(recNo);
    if (field < 0 || field >= int(r.values.size())) {
        throw EDatabaseError(
            formatMessage("%s: нет поля с номером %s", m_name, QString::number(field)));
    }
    return r.values[size_t(field)];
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
