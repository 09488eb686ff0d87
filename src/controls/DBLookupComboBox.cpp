#include "controls/DBLookupComboBox.h"

#include "controls/ErrorReport.h"
#include "data/DataSet.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "data/Table.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace {

QStringList splitNames(const QString& names)
{
    QStringList out;
    for (const QString& n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!n.trimmed().isEmpty())
            out << n.trimmed();
    }
    return out;
}

bool isNull(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QVariantList) {
        for (const QVariant& part : v.toList()) {
            if (!part.isValid() || part.isNull())
                return true;
        }
        return false;
    }
    return !v.isValid() || v.isNull();
}

bool sameKey(const QVariant& a, const QVariant& b)
{
    if (a.metaType().id() == QMetaType::QVariantList ||
        b.metaType().id() == QMetaType::QVariantList) {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        for (int i = 0; i < x.size(); ++i) {
            if (compareValues(x[i], y[i]) != 0)
                return false;
        }
        return true;
    }
    return compareValues(a, b) == 0;
}

} // namespace

// Tells the box of changes in its list's dataset. Moves in the list do not
// change the list.
class TDBLookupComboBox::ListLink : public TDataLink
{
public:
    explicit ListLink(TDBLookupComboBox* box) : m_box(box) {}

protected:
    void ActiveChanged() override { m_box->rebuildList(); }
    void DataSetChanged() override { m_box->rebuildList(); }
    void RecordChanged(TField* field) override
    {
        Q_UNUSED(field);
        m_box->rebuildList();
    }

private:
    TDBLookupComboBox* m_box;
};

struct TDBLookupComboBox::Binding
{
    TDataSet* list = nullptr;
    QStringList recordKeys; // key fields of the bound dataset
    QStringList listKeys;   // key fields of the list
    QString listField;      // the list's shown field
};

TDBLookupComboBox::TDBLookupComboBox(QWidget* parent)
    : QComboBox(parent), m_listLink(std::make_unique<ListLink>(this)),
      m_ownListSource(new TDataSource(this))
{
    setEditable(false);
    setMaxVisibleItems(7);
    m_link.onDataChange = [this] {
        followListDataSet();
        showCurrent();
    };
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (!guarded(this, [&] { choose(index); }))
            showCurrent();
    });
}

TDBLookupComboBox::~TDBLookupComboBox()
{
    m_link.onDataChange = nullptr;
    m_listLink.reset(); // leaves its source without telling the box
}

void TDBLookupComboBox::SetDataSource(TDataSource* source)
{
    m_link.SetDataSource(source);
}

void TDBLookupComboBox::SetDataField(const QString& name)
{
    m_link.SetFieldName(name);
}

void TDBLookupComboBox::SetListSource(TDataSource* source)
{
    m_listSource = source;
    followListDataSet();
    rebuildList();
}

void TDBLookupComboBox::SetKeyField(const QString& names)
{
    m_keyField = names;
    rebuildList();
}

void TDBLookupComboBox::SetListField(const QString& name)
{
    m_listField = name;
    rebuildList();
}

TDBLookupComboBox::Binding TDBLookupComboBox::binding() const
{
    Binding b;
    const TField* f = Field();
    if (f && f->FieldKind() == fkLookup) {
        b.list = f->LookupDataSet();
        b.recordKeys = splitNames(f->KeyFields());
        b.listKeys = splitNames(f->LookupKeyFields());
        b.listField = f->LookupResultField();
    } else {
        b.list = m_listSource ? m_listSource->DataSet() : nullptr;
        b.recordKeys = splitNames(DataField());
        b.listKeys = splitNames(m_keyField);
        b.listField = m_listField;
    }
    return b;
}

void TDBLookupComboBox::followListDataSet()
{
    const TField* f = Field();
    if (f && f->FieldKind() == fkLookup) {
        m_ownListSource->SetDataSet(f->LookupDataSet());
        m_listLink->SetDataSource(m_ownListSource);
    } else if (m_listSource) {
        m_listLink->SetDataSource(m_listSource);
    }
}

// Reads the list without moving its dataset. A list that cannot be read
// shows as empty (its dataset reports its own errors where they arise).
void TDBLookupComboBox::rebuildList()
{
    const Binding b = binding();
    m_updating = true;
    clear();
    try {
        TDataSet* list = b.list;
        if (list && list->Active() && !b.listKeys.isEmpty()) {
            std::vector<const TField*> keys;
            for (const QString& k : b.listKeys)
                keys.push_back(list->FieldByName(k));
            const TField* shown = list->FindField(b.listField);
            const int count = list->ViewCount() + (list->State() == dsInsert ? 1 : 0);
            for (int pos = 0; pos < count; ++pos) {
                QVariant key;
                if (keys.size() == 1) {
                    key = list->ViewValue(pos, keys[0]);
                } else {
                    QVariantList parts;
                    for (const TField* k : keys)
                        parts << list->ViewValue(pos, k);
                    key = parts;
                }
                if (isNull(key))
                    continue;
                addItem(shown ? shown->textOf(list->ViewValue(pos, shown)) : QString(), key);
            }
        }
    } catch (const std::exception&) {
        clear();
    }
    m_updating = false;
    showCurrent();
}

QVariant TDBLookupComboBox::recordKey(int position) const
{
    if (!m_link.Active())
        return QVariant();
    TDataSet* ds = m_link.DataSet();
    const QStringList names = binding().recordKeys;
    QVariantList parts;
    for (const QString& n : names) {
        const TField* f = ds->FindField(n);
        if (!f)
            return QVariant();
        parts << (position < 0 ? f->Value() : ds->ViewValue(position, f));
    }
    if (parts.isEmpty())
        return QVariant();
    return parts.size() == 1 ? parts.first() : QVariant(parts);
}

int TDBLookupComboBox::indexOfKey(const QVariant& key) const
{
    if (isNull(key))
        return -1;
    for (int i = 0; i < count(); ++i) {
        if (sameKey(itemData(i), key))
            return i;
    }
    return -1;
}

void TDBLookupComboBox::showCurrent()
{
    int index = -1;
    try {
        index = indexOfKey(recordKey(-1));
    } catch (const std::exception&) {
        index = -1;
    }
    m_updating = true;
    setCurrentIndex(index);
    m_updating = false;
}

QVariant TDBLookupComboBox::KeyValue() const
{
    return currentIndex() >= 0 ? itemData(currentIndex()) : QVariant();
}

void TDBLookupComboBox::choose(int index)
{
    if (m_updating || index < 0)
        return;
    const QVariant key = itemData(index);
    if (sameKey(key, recordKey(-1)) && !isNull(key))
        return;
    if (m_readOnly || !m_link.Active()) {
        QApplication::beep();
        showCurrent();
        return;
    }
    TDataSet* ds = m_link.DataSet();
    const QStringList names = binding().recordKeys;
    std::vector<TField*> fields;
    for (const QString& n : names) {
        TField* f = ds->FieldByName(n);
        if (f->ReadOnly() || f->FieldKind() != fkData || !ds->CanModify()) {
            QApplication::beep();
            showCurrent();
            return;
        }
        fields.push_back(f);
    }
    if (fields.empty())
        return;
    if (ds->State() != dsEdit && ds->State() != dsInsert)
        ds->Edit();
    if (fields.size() == 1) {
        fields[0]->SetValue(key);
    } else {
        const QVariantList parts = key.toList();
        for (size_t i = 0; i < fields.size(); ++i)
            fields[i]->SetValue(parts.value(int(i)));
    }
    showCurrent();
}

void TDBLookupComboBox::paintRecord(QPainter& painter, const QRect& rect, int position) const
{
    QStyleOptionComboBox option;
    option.initFrom(this);
    option.rect = rect;
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_On);
    option.editable = false;
    option.frame = hasFrame();
    int index = -1;
    try {
        index = indexOfKey(recordKey(position));
    } catch (const std::exception&) {
        index = -1;
    }
    option.currentText = index >= 0 ? itemText(index) : QString();
    painter.save();
    painter.setFont(font());
    style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, this);
    style()->drawControl(QStyle::CE_ComboBoxLabel, &option, &painter, this);
    painter.restore();
}
