#pragma once

#include "controls/FieldDataLink.h"
#include "controls/RecordPainter.h"

#include <QLineEdit>

class TDataSource;
class TField;

// A one-line edit bound to a field of the current record.
//
// It shows the field's display text and follows the dataset. Typing puts the
// dataset into edit mode (insert mode when it is empty) and accepts only the
// characters the field accepts, up to the field's size for text fields. The
// text is written into the field when the dataset posts, on Enter and when
// the focus leaves the edit; Escape takes back an edit not written yet. An
// edit that the field refuses is reported and the focus stays. The edit is
// read-only while its field cannot be changed.
class TDBEdit : public QLineEdit, public RecordPainter
{
    Q_OBJECT

public:
    explicit TDBEdit(QWidget* parent = nullptr);
    ~TDBEdit() override;

    TDataSource* DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource* source);
    QString DataField() const { return m_link.FieldName(); }
    void SetDataField(const QString& name);
    // The bound field of the open dataset, or null.
    TField* Field() const { return m_link.Field(); }

    // Read-only whatever the field allows.
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);

    void paintRecord(QPainter& painter, const QRect& rect, int position) const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showField();
    void updateEditable();
    void writeField();
    void userEdited();
    bool modifies(const QKeyEvent* event) const;
    bool acceptsText(const QString& text) const;
    // Puts the dataset into edit mode for a change; false when none is allowed.
    bool beginChange();

    FieldDataLink m_link;
    bool m_readOnly = false;
};
