/*
 * Locates dataset records as the text of an edit changes, and turns that edit into a grid's
 * incremental-search box. Each text change runs Change, which calls LocateText and then the change
 * event; the search box adds a grid repaint. Typed keys are filtered by the field's valid
 * characters and the set character case. Enter or Escape hands the focus back to the grid, and the
 * focus loss ends the search through the grid's EndIncSearch, with the exit mode as the Escape
 * flag.
 */
#include "grid/AdDBCtrl.h"

#include "controls/WaitCursor.h"
#include "data/DataSet.h"
#include "grid/_Grid.h"
#include "support/AdString.h"
#include "support/FormatSettings.h"

#include <QKeyEvent>

TAdDBLocator::TAdDBLocator(QWidget* parent) : QLineEdit(parent)
{
    // Every text change, typed or set by code, locates at once; the grid clears the box with
    // signals blocked when no locate is wanted.
    connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
}

TAdDBLocator::~TAdDBLocator() = default;

TField* TAdDBLocator::field() const
{
    TDataSet* ds = m_link.DataSet();
    // Null when no dataset is linked; otherwise whatever FindField gives for the field name.
    return ds ? ds->FindField(m_dataField) : nullptr;
}

void TAdDBLocator::Change()
{
    // OnChange is skipped only when LocateText had nothing to do, so the event means a locate was
    // tried, not that a record was found.
    if (LocateText() && OnChange)
        OnChange(this);
}

namespace {

// Whether the text of the field in the current record begins with t.
bool currentStartsWith(TField* f, const QString& t)
{
    return f->DisplayText().startsWith(t, Qt::CaseInsensitive);
}

// The first record, in the view's order, whose display text of f begins with t.
bool locateByText(TDataSet* ds, TField* f, const QString& t)
{
    for (int pos = 0; pos < ds->ViewCount(); ++pos) {
        if (f->textOf(ds->ViewValue(pos, f)).startsWith(t, Qt::CaseInsensitive)) {
            // MoveBy takes an offset from the current record, so the target position minus the
            // current one lands on pos.
            ds->MoveBy(pos - ds->CurrentPosition());
            return true;
        }
    }
    return false;
}

} // namespace

bool TAdDBLocator::LocateText()
{
    TDataSet* ds = m_link.DataSet();
    const QString t = text();
    // Any of these leaves the dataset where it is and returns false, which suppresses OnChange.
    if (!m_active || t.isEmpty() || !ds || !ds->Active() || m_dataField.isEmpty())
        return false;
    try {
        TField* f = ds->FieldByName(m_dataField);
        const TLocateOptions options = loCaseInsensitive | loPartialKey;
        // The text is found among the lookup dataset's result values, and that row's key value
        // locates the main dataset by its key fields. True is returned whether or not either
        // locate succeeds.
        if (f->FieldKind() == fkLookup) {
            TDataSet* lookup = f->LookupDataSet();
            if (lookup && lookup->Active() && lookup->Locate(f->LookupResultField(), t, options)) {
                const QVariant key = lookup->FieldByName(f->LookupKeyFields())->Value();
                ds->Locate(f->KeyFields(), key, options);
            }
            return true;
        }
        if (f->DataType() == ftDate || f->DataType() == ftDateTime) {
            int d = 0, m = 0, y = 0;
            const DateTextOutcome outcome =
                ParseDateText(formatSettings().shortDateFormat, t, d, m, y);
            // A text that is not readable as a date locates nothing, yet counts as handled.
            if (outcome == DateTextOutcome::Unreadable)
                return true;
            if (outcome == DateTextOutcome::Success) {
                // If the current record already matches, the scan is skipped and the record stays.
                // Otherwise controls are disabled during the scan and enabled again on the error
                // path before the error is rethrown.
                if (!currentStartsWith(f, t)) {
                    WaitCursor wait;
                    ds->DisableControls();
                    try {
                        locateByText(ds, f, t);
                    } catch (...) {
                        ds->EnableControls();
                        throw;
                    }
                    ds->EnableControls();
                }
                return true;
            }
        }
        // Other fields, and date outcomes other than the two above, use the dataset's own partial,
        // case-insensitive locate.
        ds->Locate(m_dataField, t, options);
    } catch (const std::exception&) {
        // Locating reports nothing: the dataset stays where it is.
    }
    return true;
}

TAdIncEdit::TAdIncEdit(QWidget* parent) : TAdDBLocator(parent)
{
    // Hidden and frameless until the grid's ShowIncSearch places it over the search strip.
    setFrame(false);
    hide();
}

TAdIncEdit::~TAdIncEdit()
{
    // The grid must not reach the box while its QWidget part goes.
    if (FGrid && FGrid->FIncEdit == this)
        FGrid->FIncEdit = nullptr;
}

QString TAdIncEdit::cased(const QString& text) const
{
    switch (m_charCase) {
    case ecUpperCase:
        return text.toUpper();
    case ecLowerCase:
        return text.toLower();
    default:
        return text;
    }
}

void TAdIncEdit::Change()
{
    TAdDBLocator::Change();
    if (FGrid)
        FGrid->Repaint();
}

void TAdIncEdit::keyPressEvent(QKeyEvent* event)
{
    if (!isVisible()) {
        event->accept();
        return;
    }
    // Reset so that only Enter or Escape in this very key ends the search; neither key reaches the
    // line edit.
    FExitMode = 0;
    const QString typed = event->text();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        FExitMode = 1;
        break;
    case Qt::Key_Escape:
        FExitMode = 2;
        break;
    case Qt::Key_Backspace:
        QLineEdit::keyPressEvent(event);
        break;
    default:
        if (typed.size() == 1 && typed[0].isPrint()) {
            TField* f = field();
            if (f && !f->IsValidChar(typed[0]))
                break;
            // With a case set, the converted character is inserted instead of the key, so the text
            // holds only that case.
            if (m_charCase == ecNormal)
                QLineEdit::keyPressEvent(event);
            else
                insert(cased(typed));
        } else {
            QLineEdit::keyPressEvent(event);
        }
        break;
    }
    event->accept();
    // Moving the focus to the grid triggers focusOutEvent, which ends the search with the mode
    // just set.
    if (FExitMode != 0 && FGrid)
        FGrid->setFocus(Qt::OtherFocusReason);
}

void TAdIncEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (FGrid)
        FGrid->EndIncSearch(FExitMode == 2);
    // Cleared so a later focus loss without such a key counts as a plain focus move.
    FExitMode = 0;
}
