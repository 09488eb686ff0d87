// TDataSet: construction, the field list and the binding of fields to the
// source's fields when the dataset opens.
#include "data/DataSet.h"

#include "data/DataSource.h"
#include "data/DatabaseError.h"
#include "data/FilterExpression.h"

#include <algorithm>

namespace {

const char* const kClosedMessage =
    "Не могу выполнить эту операцию для закрытого набора данных (dataset)";

} // namespace

TDataSet::TDataSet(QObject* parent) : QObject(parent) {}

TDataSet::~TDataSet()
{
    for (TDataSource* source : std::vector<TDataSource*>(m_dataSources))
        source->detachDataSet();
}

void TDataSet::raise(const QString& message) const
{
    throw EDatabaseError(message);
}

void TDataSet::checkActive() const
{
    if (m_state == dsInactive)
        raise(QString::fromUtf8(kClosedMessage));
}

TField* TDataSet::AddField(const QString& name, TFieldType type, int size, TFieldKind kind)
{
    if (Active())
        raise(formatMessage("%s: нельзя добавить поле '%s' в открытый набор данных", Name(), name));
    m_declared.push_back(std::make_unique<TField>(this, name, type, size, kind));
    TField* f = m_declared.back().get();
    f->m_index = int(m_declared.size()) - 1;
    return f;
}

std::vector<TField*> TDataSet::fieldList() const
{
    if (Active())
        return m_fields;
    std::vector<TField*> out;
    for (const auto& f : m_declared)
        out.push_back(f.get());
    return out;
}

int TDataSet::FieldCount() const
{
    return Active() ? int(m_fields.size()) : int(m_declared.size());
}

TField* TDataSet::Field(int index) const
{
    return Active() ? m_fields.at(size_t(index)) : m_declared.at(size_t(index)).get();
}

TField* TDataSet::FindField(const QString& name) const
{
    // Called per record by calculated-field handlers: the open dataset keeps
    // its answers by the name as asked.
    if (Active()) {
        const auto known = m_fieldsByName.constFind(name);
        if (known != m_fieldsByName.cend())
            return known.value();
    }
    const QString wanted = name.trimmed();
    auto matches = [&](const TField* f) {
        return f->FieldName().size() == wanted.size() &&
               f->FieldName().compare(wanted, Qt::CaseInsensitive) == 0;
    };
    if (Active()) {
        for (TField* f : m_fields) {
            if (matches(f)) {
                m_fieldsByName.insert(name, f);
                return f;
            }
        }
    } else {
        for (const auto& f : m_declared)
            if (matches(f.get()))
                return f.get();
    }
    return nullptr;
}

TField* TDataSet::FieldByName(const QString& name) const
{
    TField* f = FindField(name);
    if (!f)
        raise(formatMessage("%s: Поле '%s' не найдено", Name(), name));
    return f;
}

QStringList TDataSet::FieldNames() const
{
    QStringList out;
    for (const TField* f : fieldList())
        out << f->FieldName();
    return out;
}

bool TDataSet::declaresDataFields() const
{
    return std::any_of(m_declared.begin(), m_declared.end(),
                       [](const std::unique_ptr<TField>& f) { return f->FieldKind() == fkData; });
}

// The open field list: the declared data fields (each checked against the
// source), or one default field per source field, then the calculated and
// lookup fields in their declared order.
void TDataSet::bindFields()
{
    const auto& defs = m_table->fields();
    const bool hasDeclaredData = declaresDataFields();

    std::vector<std::unique_ptr<TField>> defaults;
    std::vector<TField*> order;
    if (!hasDeclaredData) {
        for (const TableFieldDef& d : defs) {
            defaults.push_back(std::make_unique<TField>(this, d.name, d.type, d.size));
            order.push_back(defaults.back().get());
        }
    }
    for (const auto& f : m_declared) {
        if (hasDeclaredData || f->FieldKind() != fkData)
            order.push_back(f.get());
    }

    std::vector<int> sourceField;
    for (TField* f : order) {
        int src = -1;
        if (f->FieldKind() == fkData) {
            for (size_t i = 0; i < defs.size(); ++i) {
                if (defs[i].name.compare(f->FieldName(), Qt::CaseInsensitive) == 0) {
                    src = int(i);
                    break;
                }
            }
            if (src < 0)
                raise(formatMessage("%s: Поле '%s' не найдено", Name(), f->FieldName()));
            f->m_dataType = defs[size_t(src)].type;
            f->m_size = defs[size_t(src)].size;
        }
        sourceField.push_back(src);
    }

    for (TField* f : order) {
        if (f->FieldKind() == fkLookup && f->LookupDataSet() && f->LookupDataSet() != this)
            connect(f->LookupDataSet(), &TDataSet::contentChanged, this,
                    &TDataSet::lookupSourceChanged, Qt::UniqueConnection);
    }
    m_defaultFields = std::move(defaults);
    m_fields = order;
    m_fieldsByName.clear();
    for (size_t i = 0; i < m_fields.size(); ++i)
        m_fields[i]->m_index = int(i);
    m_sourceField = std::move(sourceField);
    m_calcValues.assign(m_fields.size(), QVariant());
    m_calcValid = false;
}
