// TDBGrid: key handling.
#include "controls/DBGrid.h"
#include "controls/DBGridLink.h"
#include "controls/UserMessages.h"
#include "data/DataSet.h"
#include "support/Environment.h"

#include <QKeyEvent>
#include <algorithm>

void TDBGrid::keyPressEvent(QKeyEvent* event)
{
    int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool hadKey = key != 0;
    guarded(this, [&] { KeyDown(key, mods); });
    if (hadKey && key == 0) {
        event->accept();
        return;
    }
    const QString text = event->text();
    if (text.size() == 1 && text[0].isPrint()) {
        QChar c = text[0];
        guarded(this, [&] { KeyPress(c); });
    }
    event->accept();
}

void TDBGrid::KeyDown(int& key, Qt::KeyboardModifiers shift)
{
    TDataSet* ds = m_link->Active() ? DataSet() : nullptr;
    if (!ds)
        return;
    const int page = std::max(1, VisibleRowCount());
    switch (key) {
    case Qt::Key_Up:
        moveToPosition(ds->CurrentPosition() - 1);
        break;
    case Qt::Key_Down:
        if (ds->State() == dsInsert) {
            ds->CheckBrowseMode(); // an untouched new row is dropped
        } else {
            moveToPosition(ds->CurrentPosition() + 1);
        }
        break;
    case Qt::Key_PageUp:
        moveToPosition(ds->CurrentPosition() - page);
        break;
    case Qt::Key_PageDown:
        moveToPosition(ds->CurrentPosition() + page);
        break;
    case Qt::Key_Home:
        if (shift & Qt::ControlModifier)
            moveToPosition(0);
        else
            SetSelectedIndex(0);
        break;
    case Qt::Key_End:
        if (shift & Qt::ControlModifier)
            moveToPosition(ds->ViewCount() - 1);
        else
            SetSelectedIndex(m_columns.Count() - 1);
        break;
    case Qt::Key_Left:
        SetSelectedIndex(m_selectedIndex - 1);
        break;
    case Qt::Key_Right:
        SetSelectedIndex(m_selectedIndex + 1);
        break;
    case Qt::Key_Tab:
        if (!(m_options & dgTabs))
            return;
        SetSelectedIndex(m_selectedIndex + 1);
        break;
    case Qt::Key_Backtab:
        if (!(m_options & dgTabs))
            return;
        SetSelectedIndex(m_selectedIndex - 1);
        break;
    case Qt::Key_Insert:
        if (canEditCell() || (!m_readOnly && (m_options & dgEditing) && ds->CanModify()))
            ds->Insert();
        break;
    case Qt::Key_Delete:
        if (!(shift & Qt::ControlModifier))
            return;
        deleteCurrentRecord();
        break;
    case Qt::Key_Escape:
        if (ds->State() == dsEdit || ds->State() == dsInsert) {
            hideEditor(false);
            ds->Cancel();
        }
        break;
    case Qt::Key_F2:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (canEditCell())
            showEditor(QString(), true);
        break;
    default:
        return;
    }
    key = 0;
}

void TDBGrid::KeyPress(QChar& key)
{
    if (key.isNull() || !canEditCell())
        return;
    const TField* field = SelectedField();
    if (field && !field->IsValidChar(key))
        return;
    showEditor(QString(key), false);
    key = QChar();
}

void TDBGrid::deleteCurrentRecord()
{
    TDataSet* ds = DataSet();
    if (!ds || m_readOnly || !(m_options & dgEditing) || !ds->CanModify() || ds->IsEmpty())
        return;
    if (m_options & dgConfirmDelete) {
        if (!Environment::current().part<UserMessages>().confirm(
                this, QStringLiteral("Удалить запись?"), UserMessages::Answers::OkCancel))
            return;
    }
    ds->Delete();
}

void TDBGrid::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}
