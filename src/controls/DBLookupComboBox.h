#pragma once

#include "controls/FieldDataLink.h"
#include "controls/RecordPainter.h"

#include <QComboBox>
#include <QPointer>
#include <memory>

class TDataSet;
class TDataSource;

// A drop-down list bound to a field of the current record that shows, and
// lets the user choose, a record of another dataset (the list).
//
// Bound to a lookup field (DataField names it), the list is the field's
// LookupDataSet: the box lists the values of its LookupResultField in that
// dataset's order, shows the lookup value of the current record, and choosing
// an item sets the record's KeyFields to the chosen record's LookupKeyFields
// value (putting the dataset into edit mode). Bound to a data field, the list
// is given by ListSource, KeyField and ListField, and choosing stores the
// KeyField value in DataField.
//
// The list follows its dataset: records added, changed or removed there show
// at once. List records whose key is null (not posted yet) are left out; a
// record whose key matches no list record shows an empty box.
class TDBLookupComboBox : public QComboBox, public RecordPainter
{
    Q_OBJECT

public:
    explicit TDBLookupComboBox(QWidget* parent = nullptr);
    ~TDBLookupComboBox() override;

    TDataSource* DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource* source);
    QString DataField() const { return m_link.FieldName(); }
    void SetDataField(const QString& name);
    TField* Field() const { return m_link.Field(); }

    // The list when the bound field is no lookup field.
    TDataSource* ListSource() const { return m_listSource; }
    void SetListSource(TDataSource* source);
    QString KeyField() const { return m_keyField; }
    void SetKeyField(const QString& names);
    QString ListField() const { return m_listField; }
    void SetListField(const QString& name);

    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    int DropDownRows() const { return maxVisibleItems(); }
    void SetDropDownRows(int rows) { setMaxVisibleItems(rows); }

    // The key of the shown list record (null when none).
    QVariant KeyValue() const;

    void paintRecord(QPainter& painter, const QRect& rect, int position) const override;

private:
    class ListLink;
    struct Binding; // where the list and the keys are, resolved from the settings

    Binding binding() const;
    void followListDataSet();
    void rebuildList();
    void showCurrent();
    int indexOfKey(const QVariant& key) const;
    QVariant recordKey(int position) const; // position -1: the current record
    void choose(int index);

    FieldDataLink m_link;
    std::unique_ptr<ListLink> m_listLink;
    TDataSource* m_ownListSource = nullptr; // child: the list of a lookup field
    QPointer<TDataSource> m_listSource;     // the list given explicitly
    QString m_keyField;
    QString m_listField;
    bool m_readOnly = false;
    bool m_updating = false; // the box itself changes the shown item
};
