// TDBGrid: the in-place editor.
#include "controls/DBGrid.h"
#include "controls/DBGridLink.h"
#include "data/DataSet.h"

#include <QLineEdit>

bool TDBGrid::canEditCell() const
{
    const TDataSet* ds = m_link->Active() ? DataSet() : nullptr;
    if (!ds || m_readOnly || !(m_options & dgEditing) || !ds->CanModify())
        return false;
    if (m_selectedIndex < 0 || m_selectedIndex >= m_columns.Count())
        return false;
    const TColumn* c = m_columns[m_selectedIndex];
    const TField* f = c->Field();
    return f && !c->ReadOnly() && !f->ReadOnly() && f->FieldKind() == fkData;
}

bool TDBGrid::EditorMode() const
{
    return m_editor && m_editor->isVisible();
}

void TDBGrid::SetEditorMode(bool on)
{
    guarded(this, [&] {
        if (on && canEditCell())
            showEditor(QString(), true);
        else if (!on)
            hideEditor(true);
    });
}

void TDBGrid::showEditor(const QString& initialText, bool selectAll)
{
    TDataSet* ds = DataSet();
    TField* field = SelectedField();
    if (!ds || !field)
        return;
    ds->Edit();
    ensureCurrentVisible();
    const QRect r = CellRect(Col(), rowOfPosition(ds->CurrentPosition()));
    if (r.isEmpty())
        return;
    if (!m_editor) {
        m_editor = new QLineEdit(viewport());
        m_editor->setObjectName(QStringLiteral("InplaceEditor"));
        m_editor->setFrame(false);
        m_editor->installEventFilter(this);
    }
    m_editor->setFont(m_columns[m_selectedIndex]->Font().font());
    m_editor->setGeometry(r);
    if (field->DataType() == ftString && field->Size() > 0)
        m_editor->setMaxLength(field->Size());
    m_editor->setText(initialText.isNull() ? field->DisplayText() : initialText);
    if (selectAll)
        m_editor->selectAll();
    else
        m_editor->end(false);
    m_editor->show();
    m_editor->setFocus();
}

void TDBGrid::commitEditor()
{
    if (!EditorMode())
        return;
    TDataSet* ds = DataSet();
    TField* field = SelectedField();
    if (!ds || !field || (ds->State() != dsEdit && ds->State() != dsInsert))
        return;
    if (field->DisplayText() != m_editor->text())
        field->SetAsString(m_editor->text());
}

void TDBGrid::hideEditor(bool commit)
{
    if (!EditorMode())
        return;
    if (commit)
        commitEditor();
    // The grid takes the focus back from its editor, not from other controls.
    if (m_editor->hasFocus())
        setFocus();
    m_editor->hide();
}
