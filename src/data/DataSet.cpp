#include "data/DataSet.h"

#include "data/DataSource.h"
#include "data/DatabaseError.h"
#include "data/FilterExpression.h"

#include <algorithm>
#include <cmath>

namespace {

const int kNoRow = -1;
const int kBufferRow = -2; // the edit/insert buffer

const char* const kClosedMessage =
    "Не могу выполнить эту операцию для закрытого набора данных (dataset)";

QString trimRight(const QString& s)
{
    int n = int(s.size());
    while (n > 0 && s[n - 1].unicode() <= 32)
        --n;
    return s.left(n);
}

QStringList splitNames(const QString& names)
{
    QStringList out;
    for (const QString& n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString t = n.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

QVariantList valueList(const QVariant& values, int count)
{
    if (count > 1 && values.metaType().id() == QMetaType::QVariantList)
        return values.toList();
    if (count > 1 && values.metaType().id() == QMetaType::QStringList) {
        QVariantList out;
        for (const QString& s : values.toStringList())
            out << s;
        return out;
    }
    return QVariantList{values};
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a == b;
}

class FieldSourceAdapter : public FilterFieldSource
{
public:
    explicit FieldSourceAdapter(const TDataSet* ds) : m_ds(ds) {}
    int filterFieldIndex(const QString& name) const override
    {
        return m_ds->FieldByName(name)->Index();
    }
    TFieldType filterFieldType(int index) const override { return m_ds->Field(index)->DataType(); }

private:
    const TDataSet* m_ds;
};

class RowAdapter : public FilterRecord
{
public:
    RowAdapter(const TDataSet* ds, int row) : m_ds(ds), m_row(row) {}
    QVariant filterValue(int index) const override
    {
        return m_ds->ViewValueOfRow(m_row, m_ds->Field(index));
    }

private:
    const TDataSet* m_ds;
    int m_row;
};

} // namespace

// --- construction and fields ---------------------------------------------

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
    // Called per record by calculated-field handlers: no copy of the field
    // list, and the length is compared before the letters.
    const QString wanted = name.trimmed();
    auto matches = [&](const TField* f) {
        return f->FieldName().size() == wanted.size() &&
               f->FieldName().compare(wanted, Qt::CaseInsensitive) == 0;
    };
    if (Active()) {
        for (TField* f : m_fields)
            if (matches(f))
                return f;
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
    for (size_t i = 0; i < m_fields.size(); ++i)
        m_fields[i]->m_index = int(i);
    m_sourceField = std::move(sourceField);
    m_calcValues.assign(m_fields.size(), QVariant());
    m_calcValid = false;
}

// --- open and close --------------------------------------------------------

void TDataSet::Open()
{
    if (Active())
        return;
    std::shared_ptr<TableFile> table;
    std::vector<int> rows;
    loadRecords(table, rows);
    if (!table)
        raise(formatMessage("%s: нет источника записей", Name()));
    m_table = std::move(table);
    m_seenShrinks = m_table->shrinkCount();
    try {
        bindFields();
        m_rows = std::move(rows);
        m_state = dsBrowse; // fields resolve against the open list from here on
        if (!m_filterText.trimmed().isEmpty())
            installFilter(m_filterText);
        buildView();
    } catch (...) {
        m_state = dsInactive;
        m_fields.clear();
        m_defaultFields.clear();
        m_table.reset();
        m_rows.clear();
        for (size_t i = 0; i < m_declared.size(); ++i)
            m_declared[i]->m_index = int(i);
        releaseRecords();
        throw;
    }
    ++m_generation;
    m_pos = 0;
    m_bof = true;
    m_eof = m_view.empty();
    notifyActiveChanged();
    emit contentChanged();
}

void TDataSet::Close()
{
    if (!Active())
        return;
    if (m_state == dsEdit || m_state == dsInsert)
        Cancel();
    m_state = dsInactive;
    m_fields.clear();
    m_defaultFields.clear();
    for (size_t i = 0; i < m_declared.size(); ++i)
        m_declared[i]->m_index = int(i);
    m_filter.reset();
    m_table.reset();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_view.clear();
    m_view.shrink_to_fit();
    m_leftFilter.clear();
    m_leftCount = 0;
    m_buffer.clear();
    m_calcValid = false;
    ++m_generation;
    m_bof = m_eof = true;
    releaseRecords();
    notifyActiveChanged();
    emit contentChanged();
}

void TDataSet::lookupSourceChanged()
{
    if (!Active())
        return;
    m_calcValid = false;
    // A record being edited keeps its controls as they are; its lookup
    // values are read anew when next asked for.
    if (m_state == dsBrowse)
        notifyDataSetChanged();
}

// --- view --------------------------------------------------------------------

bool TDataSet::rowPassesFilter(int row) const
{
    if (!m_filtered || !m_filter)
        return true;
    RowAdapter record(this, row);
    return m_filter->matches(record);
}

void TDataSet::buildView()
{
    m_leftFilter.clear();
    m_leftCount = 0;
    std::vector<int> rows = m_rows;
    orderRows(rows);
    if (m_filtered && m_filter) {
        std::vector<int> kept;
        kept.reserve(rows.size());
        for (int row : rows) {
            if (rowPassesFilter(row))
                kept.push_back(row);
        }
        rows = std::move(kept);
    }
    m_view = std::move(rows);
    m_view.shrink_to_fit();
    m_calcValid = false;
}

int TDataSet::positionOfRow(int row) const
{
    const auto it = std::find(m_view.begin(), m_view.end(), row);
    return it == m_view.end() ? -1 : int(it - m_view.begin());
}

void TDataSet::reload(bool keepPosition)
{
    const int current = m_view.empty() ? kNoRow : m_view[size_t(m_pos)];
    const int oldPos = m_pos;
    std::shared_ptr<TableFile> table = m_table;
    const QString oldFile = m_table->fileName();
    const int oldRecords = m_table->recordCount();
    const quint64 oldShrinks = m_table->shrinkCount();
    std::vector<int> rows;
    loadRecords(table, rows);
    if (!table)
        raise(formatMessage("%s: нет источника записей", Name()));
    // The same file read again (or opened anew) with fewer records than
    // before: another program shrank or replaced it.
    const bool shrunk = table == m_table ? table->shrinkCount() != oldShrinks
                                         : !oldFile.isEmpty() && table->fileName() == oldFile &&
                                               table->recordCount() < oldRecords;
    if (table != m_table) {
        m_table = std::move(table);
        bindFields();
    }
    m_seenShrinks = m_table->shrinkCount();
    m_rows = std::move(rows);
    buildView();
    int pos = keepPosition && current != kNoRow ? positionOfRow(current) : -1;
    if (pos < 0)
        pos = std::clamp(oldPos, 0, std::max(0, int(m_view.size()) - 1));
    m_pos = m_view.empty() ? 0 : pos;
    m_bof = m_view.empty() || m_pos == 0;
    m_eof = m_view.empty();
    if (shrunk)
        emit tableShrunk(m_table->fileName(), m_table->recordCount());
}

void TDataSet::followTable()
{
    m_followQueued = false;
    if (!Active() || !m_table || m_table->shrinkCount() == m_seenShrinks)
        return;
    m_seenShrinks = m_table->shrinkCount();
    const int count = m_table->recordCount();
    if (m_state == dsEdit && m_editRow >= count)
        Cancel(); // the record being edited is gone
    const int current = m_view.empty() ? kNoRow : m_view[size_t(m_pos)];
    const auto gone = [count](int row) { return row >= count; };
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), gone), m_rows.end());
    m_view.erase(std::remove_if(m_view.begin(), m_view.end(), gone), m_view.end());
    if (m_view.empty()) {
        m_pos = 0;
        m_bof = m_eof = true;
    } else if (current >= count) {
        // The current record is gone: stand on the last one left.
        m_pos = int(m_view.size()) - 1;
        m_bof = false;
    } else {
        m_pos = std::max(0, positionOfRow(current));
    }
    if (m_state == dsInsert)
        m_insertPos = std::clamp(m_insertPos, 0, int(m_view.size()));
    m_calcValid = false;
    notifyDataSetChanged();
    emit contentChanged();
    emit tableShrunk(m_table->fileName(), count);
}

void TDataSet::queueFollowTable() const
{
    if (m_followQueued)
        return;
    m_followQueued = true;
    TDataSet* self = const_cast<TDataSet*>(this);
    QMetaObject::invokeMethod(
        self, [self] { self->followTable(); }, Qt::QueuedConnection);
}

int TDataSet::CurrentPosition() const
{
    if (m_state == dsInsert)
        return m_insertPos;
    return m_view.empty() ? -1 : m_pos;
}

bool TDataSet::IsEmpty() const
{
    checkActive();
    return m_view.empty() && m_state != dsInsert;
}

int TDataSet::RecordCount() const
{
    checkActive();
    return int(m_view.size());
}

int TDataSet::RecNo() const
{
    checkActive();
    if (m_state == dsInsert)
        return m_insertPos + 1;
    return m_view.empty() ? 0 : m_pos + 1;
}

void TDataSet::SetRecNo(int recNo)
{
    checkActive();
    CheckBrowseMode();
    if (m_view.empty())
        return;
    moveTo(std::clamp(recNo - 1, 0, int(m_view.size()) - 1), true);
    m_bof = m_eof = false;
}

void TDataSet::Refresh()
{
    checkActive();
    CheckBrowseMode();
    reload(true);
    notifyDataSetChanged();
    emit contentChanged();
}

// --- cursor --------------------------------------------------------------------

void TDataSet::moveTo(int pos, bool notify)
{
    const int distance = pos - m_pos;
    m_pos = pos;
    m_calcValid = m_calcValid && m_calcRow == (m_view.empty() ? kNoRow : m_view[size_t(m_pos)]);
    if (notify)
        notifyScrolled(distance);
}

void TDataSet::First()
{
    checkActive();
    CheckBrowseMode();
    m_table->checkSize();
    followTable();
    if (!m_view.empty())
        moveTo(0, true);
    m_bof = true;
    m_eof = m_view.empty();
}

void TDataSet::Last()
{
    checkActive();
    CheckBrowseMode();
    m_table->checkSize();
    followTable();
    if (!m_view.empty())
        moveTo(int(m_view.size()) - 1, true);
    m_eof = true;
    m_bof = m_view.empty();
}

void TDataSet::Next()
{
    MoveBy(1);
}

void TDataSet::Prior()
{
    MoveBy(-1);
}

int TDataSet::MoveBy(int distance)
{
    checkActive();
    CheckBrowseMode();
    followTable();
    if (distance == 0)
        return 0;
    if (m_view.empty()) {
        m_bof = m_eof = true;
        return 0;
    }
    const int last = int(m_view.size()) - 1;
    const int target = int(std::clamp<qint64>(qint64(m_pos) + distance, 0, last));
    const int moved = target - m_pos;
    if (moved != distance) {
        // Ran into an end: the flag says so, the cursor stays on the edge record.
        if (distance > 0)
            m_eof = true;
        else
            m_bof = true;
    }
    if (moved != 0) {
        if (distance > 0)
            m_bof = false;
        else
            m_eof = false;
        if (moved == distance) {
            m_bof = false;
            m_eof = false;
        }
        moveTo(target, true);
    }
    return moved;
}

// --- values ------------------------------------------------------------------------

int TDataSet::activeRow() const
{
    if (m_readOverride)
        return m_readRow;
    if (m_state == dsEdit || m_state == dsInsert)
        return kBufferRow;
    return m_view.empty() ? kNoRow : m_view[size_t(m_pos)];
}

QVariant TDataSet::dataValue(int row, const TField* field) const
{
    if (row == kBufferRow) {
        const size_t i = size_t(field->Index());
        if (m_modified[i] || m_state == dsInsert || m_editRow < 0)
            return m_buffer[i];
        row = m_editRow;
    }
    if (row < 0)
        return QVariant();
    // A record another program took away reads as empty until the view
    // follows the file (painting must not change the view under itself).
    if (m_table->shrinkCount() != m_seenShrinks)
        queueFollowTable();
    if (row >= m_table->recordCount())
        return QVariant();
    try {
        return m_table->value(row, m_sourceField[size_t(field->Index())]);
    } catch (const EDatabaseError&) {
        if (m_table->shrinkCount() == m_seenShrinks)
            throw;
        queueFollowTable();
        return QVariant();
    }
}

QVariant TDataSet::fieldValue(const TField* field) const
{
    checkActive();
    if (field->DataSet() != this || field->Index() < 0 || field->Index() >= int(m_fields.size()) ||
        m_fields[size_t(field->Index())] != field)
        raise(formatMessage("%s: Поле '%s' не найдено", Name(), field->FieldName()));
    const int row = activeRow();
    if (field->FieldKind() == fkData)
        return dataValue(row, field);
    return calcValue(row, field);
}

QVariant TDataSet::calcValue(int row, const TField* field) const
{
    if (row == kNoRow)
        return QVariant();
    if (m_state == dsCalcFields && m_readOverride && m_readRow == row)
        return m_calcValues[size_t(field->Index())]; // read back during the handler
    if (!m_calcValid || m_calcRow != row)
        computeCalcFields(row);
    return m_calcValues[size_t(field->Index())];
}

QVariant TDataSet::ViewValueOfRow(int row, const TField* field) const
{
    const bool savedOverride = m_readOverride;
    const int savedRow = m_readRow;
    m_readOverride = true;
    m_readRow = row;
    QVariant v;
    try {
        v = field->FieldKind() == fkData ? dataValue(row, field) : calcValue(row, field);
    } catch (...) {
        m_readOverride = savedOverride;
        m_readRow = savedRow;
        throw;
    }
    m_readOverride = savedOverride;
    m_readRow = savedRow;
    return v;
}

QVariant TDataSet::ViewValue(int position, const TField* field) const
{
    if (!Active() || !field)
        return QVariant();
    if (m_state == dsInsert) {
        if (position == m_insertPos)
            return ViewValueOfRow(kBufferRow, field);
        if (position > m_insertPos)
            --position;
    } else if (m_state == dsEdit && position == m_pos) {
        return ViewValueOfRow(kBufferRow, field);
    }
    if (position < 0 || position >= int(m_view.size()))
        return QVariant();
    return ViewValueOfRow(m_view[size_t(position)], field);
}

void TDataSet::SetDisplayPosition(int position) const
{
    if (position < 0 || !Active()) {
        m_readOverride = false;
        m_readRow = kNoRow;
        return;
    }
    int row = kNoRow;
    if (m_state == dsInsert) {
        if (position == m_insertPos)
            row = kBufferRow;
        else
            position -= position > m_insertPos ? 1 : 0;
    } else if (m_state == dsEdit && position == m_pos) {
        row = kBufferRow;
    }
    if (row == kNoRow && position >= 0 && position < int(m_view.size()))
        row = m_view[size_t(position)];
    m_readOverride = true;
    m_readRow = row;
}

void TDataSet::computeCalcFields(int row) const
{
    auto* self = const_cast<TDataSet*>(this);
    std::fill(m_calcValues.begin(), m_calcValues.end(), QVariant());
    m_calcRow = row;
    m_calcValid = true;

    for (TField* f : m_fields) {
        if (f->FieldKind() == fkLookup)
            m_calcValues[size_t(f->Index())] = lookupValue(row, f);
    }
    if (!OnCalcFields)
        return;

    const TDataSetState savedState = m_state;
    const bool savedOverride = m_readOverride;
    const int savedRow = m_readRow;
    self->m_state = dsCalcFields;
    m_readOverride = true;
    m_readRow = row;
    auto restore = [&] {
        self->m_state = savedState;
        m_readOverride = savedOverride;
        m_readRow = savedRow;
    };
    try {
        OnCalcFields(self);
    } catch (...) {
        restore();
        m_calcValid = false;
        throw;
    }
    restore();
}

QVariant TDataSet::lookupValue(int row, const TField* field) const
{
    TDataSet* lookup = field->LookupDataSet();
    if (!lookup || !lookup->Active())
        return QVariant();
    const QStringList keys = splitNames(field->KeyFields());
    QVariantList values;
    for (const QString& k : keys) {
        const TField* kf = FieldByName(k);
        values << (kf->FieldKind() == fkData ? dataValue(row, kf) : QVariant());
    }
    if (values.isEmpty())
        return QVariant();
    return lookup->Lookup(field->LookupKeyFields(),
                          values.size() == 1 ? values.first() : QVariant(values),
                          field->LookupResultField());
}

void TDataSet::setFieldValue(TField* field, const QVariant& value)
{
    checkActive();
    if (m_state == dsCalcFields && field->FieldKind() != fkData) {
        m_calcValues[size_t(field->Index())] = value;
        return;
    }
    if (m_state != dsEdit && m_state != dsInsert)
        raise(formatMessage("%s: набор данных не в режиме вставки или редактирования", Name()));
    if (field->FieldKind() != fkData || field->ReadOnly())
        raise(formatMessage("Поле '%s' не может быть изменено", field->FieldName()));
    m_buffer[size_t(field->Index())] = value;
    m_modified[size_t(field->Index())] = 1;
    m_calcValid = false;
    notifyRecordChanged(field);
}

// --- editing ---------------------------------------------------------------------

bool TDataSet::CanModify() const
{
    return Active() && sourceCanModify();
}

void TDataSet::Edit()
{
    checkActive();
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    if (!CanModify())
        raise(formatMessage("%s: невозможно изменить набор данных только для чтения", Name()));
    followTable();
    if (m_view.empty()) {
        Insert();
        return;
    }
    m_editRow = m_view[size_t(m_pos)];
    m_buffer.assign(m_fields.size(), QVariant());
    m_modified.assign(m_fields.size(), 0);
    m_state = dsEdit;
    m_calcValid = false;
    notifyStateChanged();
}

void TDataSet::Insert()
{
    beginInsert(false);
}

void TDataSet::Append()
{
    beginInsert(true);
}

void TDataSet::beginInsert(bool atEnd)
{
    checkActive();
    CheckBrowseMode();
    if (!CanModify())
        raise(formatMessage("%s: невозможно изменить набор данных только для чтения", Name()));
    m_buffer.assign(m_fields.size(), QVariant());
    m_modified.assign(m_fields.size(), 0);
    m_editRow = -1;
    m_insertPos = atEnd ? int(m_view.size()) : (m_view.empty() ? 0 : m_pos);
    m_state = dsInsert;
    m_calcValid = false;
    notifyStateChanged();
    notifyDataSetChanged();
}

void TDataSet::UpdateRecord()
{
    checkActive();
    if (m_state != dsEdit && m_state != dsInsert)
        raise(formatMessage("%s: набор данных не в режиме вставки или редактирования", Name()));
    notifyUpdateData();
}

void TDataSet::Post()
{
    checkActive();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    UpdateRecord();
    postRecord();
}

void TDataSet::postRecord()
{
    if (m_state == dsEdit) {
        std::vector<std::pair<int, QVariant>> changes;
        for (TField* f : m_fields) {
            if (f->FieldKind() != fkData || !m_modified[size_t(f->Index())])
                continue;
            const QVariant& v = m_buffer[size_t(f->Index())];
            if (!sameValue(v, dataValue(m_editRow, f)))
                changes.emplace_back(m_sourceField[size_t(f->Index())], v);
        }
        if (!changes.empty())
            m_table->writeRecord(m_editRow, changes); // on failure the dataset stays in edit
        m_state = dsBrowse;
        m_buffer.clear();
        m_calcValid = false;
        notifyStateChanged();
        notifyRecordChanged(nullptr);
        if (!changes.empty()) {
            noteWrittenRow(m_editRow);
            emit contentChanged();
        }
        return;
    }

    std::vector<QVariant> values(m_table->fields().size());
    for (TField* f : m_fields) {
        if (f->FieldKind() == fkData)
            values[size_t(m_sourceField[size_t(f->Index())])] = m_buffer[size_t(f->Index())];
    }
    const int row = m_table->appendRecord(values);
    m_rows.push_back(row);
    m_state = dsBrowse;
    m_buffer.clear();
    // The new record shows where it was inserted until the view is rebuilt;
    // an ordered view places it by its order at once.
    std::vector<int> view = m_view;
    view.insert(view.begin() + std::clamp(m_insertPos, 0, int(view.size())), row);
    orderRows(view); // an ordered view places it by its order at once
    m_view = std::move(view);
    const int pos = positionOfRow(row);
    m_pos = pos < 0 ? 0 : pos;
    m_bof = m_eof = false;
    m_calcValid = false;
    notifyStateChanged();
    notifyDataSetChanged();
    noteWrittenRow(row);
    emit contentChanged();
}

void TDataSet::noteWrittenRow(int row)
{
    if (!m_filtered || !m_filter || rowPassesFilter(row))
        return;
    if (size_t(row) >= m_leftFilter.size())
        m_leftFilter.resize(std::max(size_t(row) + 1, size_t(m_table->recordCount())), 0);
    if (!m_leftFilter[size_t(row)]) {
        m_leftFilter[size_t(row)] = 1;
        ++m_leftCount;
    }
    if (m_disableCount == 0)
        dropRowsThatLeft();
}

void TDataSet::dropRowsThatLeft()
{
    if (m_leftCount == 0)
        return;
    // One sweep; a record written again since may pass once more.
    auto left = [this](int row) {
        return size_t(row) < m_leftFilter.size() && m_leftFilter[size_t(row)] &&
               !rowPassesFilter(row);
    };
    size_t kept = 0;
    int pos = 0;
    for (size_t i = 0; i < m_view.size(); ++i) {
        if (i == size_t(m_pos))
            pos = int(kept); // the current record, or the one after it when it left
        if (!left(m_view[i]))
            m_view[kept++] = m_view[i];
    }
    m_view.resize(kept);
    m_leftFilter.clear();
    m_leftCount = 0;
    m_pos = m_view.empty() ? 0 : std::min(pos, int(m_view.size()) - 1);
    m_bof = m_eof = m_view.empty();
    m_calcValid = false;
    notifyDataSetChanged();
}

void TDataSet::Cancel()
{
    checkActive();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    const bool inserting = m_state == dsInsert;
    m_state = dsBrowse;
    m_buffer.clear();
    m_calcValid = false;
    notifyStateChanged();
    if (inserting)
        notifyDataSetChanged();
    else
        notifyRecordChanged(nullptr);
}

void TDataSet::Delete()
{
    checkActive();
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (m_view.empty())
        raise(formatMessage("%s: невозможно выполнить операцию над пустым набором данных", Name()));
    if (!CanModify())
        raise(formatMessage("%s: невозможно изменить набор данных только для чтения", Name()));
    if (m_state == dsEdit)
        Cancel();
    const int pos = m_pos;
    m_table->deleteRecord(m_view[size_t(pos)]);
    // Some formats renumber the records after a deleted one: read them anew.
    reload(false);
    m_pos = m_view.empty() ? 0 : std::min(pos, int(m_view.size()) - 1);
    m_bof = m_view.empty() || m_pos == 0;
    m_eof = m_view.empty();
    m_calcValid = false;
    notifyDataSetChanged();
    emit contentChanged();
}

bool TDataSet::Modified() const
{
    if (m_state != dsEdit && m_state != dsInsert)
        return false;
    return std::any_of(m_modified.begin(), m_modified.end(), [](char set) { return set != 0; });
}

void TDataSet::CheckBrowseMode()
{
    checkActive();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    UpdateRecord();
    if (Modified())
        postRecord();
    else
        Cancel();
}

// --- filter ----------------------------------------------------------------------

void TDataSet::installFilter(const QString& text)
{
    if (text.trimmed().isEmpty()) {
        m_filter.reset();
        return;
    }
    FieldSourceAdapter source(this);
    m_filter = FilterExpression::parse(text, source);
}

void TDataSet::CheckFilter(const QString& text) const
{
    if (text.trimmed().isEmpty() || (!Active() && !declaresDataFields()))
        return;
    FieldSourceAdapter source(this);
    FilterExpression::parse(text, source);
}

void TDataSet::SetFilter(const QString& text)
{
    if (!Active()) {
        m_filterText = text;
        return;
    }
    CheckBrowseMode();
    std::unique_ptr<FilterExpression> previous = std::move(m_filter);
    try {
        installFilter(text);
    } catch (...) {
        m_filter = std::move(previous);
        throw;
    }
    m_filterText = text;
    if (m_filtered) {
        buildView();
        m_pos = 0;
        m_bof = true;
        m_eof = m_view.empty();
        notifyDataSetChanged();
    }
}

void TDataSet::SetFiltered(bool filtered)
{
    if (filtered == m_filtered)
        return;
    if (!Active()) {
        m_filtered = filtered;
        return;
    }
    CheckBrowseMode();
    m_filtered = filtered;
    buildView();
    m_pos = 0;
    m_bof = true;
    m_eof = m_view.empty();
    notifyDataSetChanged();
}

// --- bookmarks and search --------------------------------------------------------

TBookmark TDataSet::GetBookmark() const
{
    checkActive();
    TBookmark b;
    if (!m_view.empty()) {
        b.generation = m_generation;
        b.row = m_view[size_t(m_pos)];
    }
    return b;
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const
{
    return Active() && !bookmark.isNull() && bookmark.generation == m_generation &&
           positionOfRow(bookmark.row) >= 0;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark)
{
    checkActive();
    CheckBrowseMode();
    const int pos = bookmark.generation == m_generation ? positionOfRow(bookmark.row) : -1;
    if (pos < 0)
        raise(formatMessage("%s: запись не найдена", Name()));
    moveTo(pos, true);
    m_bof = m_eof = false;
}

bool TDataSet::valueMatches(const TField* field, const QVariant& stored, const QVariant& wanted,
                            TLocateOptions options) const
{
    if (!wanted.isValid() || wanted.isNull() ||
        (isTextType(field->DataType()) && wanted.toString().isEmpty() && !(options & loPartialKey)))
        return !stored.isValid() ||
               (isTextType(field->DataType()) && trimRight(stored.toString()).isEmpty());
    if (!stored.isValid())
        return false;
    if (isTextType(field->DataType())) {
        const QString s = trimRight(stored.toString());
        const QString w = wanted.toString();
        const Qt::CaseSensitivity cs =
            (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (options & loPartialKey)
            return s.startsWith(w, cs);
        return s.compare(trimRight(w), cs) == 0;
    }
    const QVariant w = field->convert(wanted);
    if (!w.isValid())
        return false;
    if (isFloatType(field->DataType()))
        return stored.toDouble() == w.toDouble();
    return stored == w;
}

bool TDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options)
{
    checkActive();
    CheckBrowseMode();
    const QStringList names = splitNames(keyFields);
    std::vector<TField*> fields;
    for (const QString& n : names)
        fields.push_back(FieldByName(n));
    if (fields.empty())
        return false;
    QVariantList values = valueList(keyValues, int(fields.size()));
    while (values.size() < int(fields.size()))
        values << QVariant();

    // Convert the wanted values once; text fields keep the text.
    std::vector<QVariant> wanted(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        const QVariant& v = values[int(i)];
        wanted[i] = isTextType(fields[i]->DataType()) ? QVariant(v.toString()) : v;
        if (!isTextType(fields[i]->DataType()) && v.isValid())
            wanted[i] = fields[i]->convert(v);
    }

    // A text prefix of a stored field is asked of the table file, which
    // answers without building whole values (searching a large log).
    std::vector<int> prefixColumn(fields.size(), -1);
    for (size_t i = 0; i < fields.size(); ++i) {
        if ((options & loPartialKey) && fields[i]->FieldKind() == fkData &&
            isTextType(fields[i]->DataType()) && !wanted[i].toString().isEmpty())
            prefixColumn[i] = m_sourceField[size_t(fields[i]->Index())];
    }
    const Qt::CaseSensitivity cs =
        (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;

    for (int pos = 0; pos < int(m_view.size()); ++pos) {
        const int row = m_view[size_t(pos)];
        bool all = true;
        for (size_t i = 0; i < fields.size() && all; ++i) {
            if (prefixColumn[i] >= 0)
                all = m_table->textStartsWith(row, prefixColumn[i], wanted[i].toString(), cs);
            else
                all = valueMatches(fields[i], ViewValueOfRow(row, fields[i]), wanted[i], options);
        }
        if (all) {
            moveTo(pos, true);
            m_bof = m_eof = false;
            return true;
        }
    }
    return false;
}

QVariant TDataSet::Lookup(const QString& keyFields, const QVariant& keyValues,
                          const QString& resultFields)
{
    checkActive();
    const QStringList names = splitNames(keyFields);
    std::vector<TField*> fields;
    for (const QString& n : names)
        fields.push_back(FieldByName(n));
    const QStringList resultNames = splitNames(resultFields);
    std::vector<TField*> results;
    for (const QString& n : resultNames)
        results.push_back(FieldByName(n));
    if (fields.empty() || results.empty())
        return QVariant();
    const QVariantList values = valueList(keyValues, int(fields.size()));
    if (values.size() < int(fields.size()))
        return QVariant();
    std::vector<QVariant> wanted(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        try {
            wanted[i] = fields[i]->convert(values[int(i)]);
        } catch (const EDatabaseError&) {
            return QVariant(); // a key that is no value of the field matches nothing
        }
        if (!wanted[i].isValid())
            return QVariant();
    }

    for (int row : m_view) {
        bool all = true;
        for (size_t i = 0; i < fields.size() && all; ++i)
            all = valueMatches(fields[i], ViewValueOfRow(row, fields[i]), wanted[i], 0);
        if (all) {
            if (results.size() == 1)
                return ViewValueOfRow(row, results[0]);
            QVariantList out;
            for (TField* r : results)
                out << ViewValueOfRow(row, r);
            return out;
        }
    }
    return QVariant();
}

// --- controls ----------------------------------------------------------------------

void TDataSet::DisableControls()
{
    ++m_disableCount;
}

void TDataSet::EnableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount > 0)
        return;
    dropRowsThatLeft();
    if (m_activeChangedWhileDisabled) {
        m_activeChangedWhileDisabled = false;
        notifyActiveChanged();
    } else {
        notifyDataSetChanged();
    }
}

void TDataSet::notifyDataSetChanged()
{
    if (m_disableCount > 0)
        return;
    for (TDataSource* s : std::vector<TDataSource*>(m_dataSources))
        s->dataSetChanged();
}

void TDataSet::notifyScrolled(int distance)
{
    if (m_disableCount > 0)
        return;
    for (TDataSource* s : std::vector<TDataSource*>(m_dataSources))
        s->dataSetScrolled(distance);
}

void TDataSet::notifyRecordChanged(TField* field)
{
    if (m_disableCount > 0)
        return;
    for (TDataSource* s : std::vector<TDataSource*>(m_dataSources))
        s->recordChanged(field);
}

void TDataSet::notifyStateChanged()
{
    if (m_disableCount > 0)
        return;
    for (TDataSource* s : std::vector<TDataSource*>(m_dataSources))
        s->editingChanged();
}

void TDataSet::notifyActiveChanged()
{
    if (m_disableCount > 0) {
        m_activeChangedWhileDisabled = true;
        return;
    }
    for (TDataSource* s : std::vector<TDataSource*>(m_dataSources))
        s->activeChanged();
}

void TDataSet::notifyUpdateData()
{
    // Controls write their edits even while their display is suspended.
    for (TDataSource* s : std::vector<TDataSource*>(m_dataSources))
        s->updateData();
}
