#include "grid/LocatorEdit.h"

#include "controls/WaitCursor.h"
#include "data/DataSet.h"
#include "grid/AdDBGrid.h"
#include "support/AdString.h"
#include "support/FormatSettings.h"

#include <QKeyEvent>
#include <QScopedValueRollback>

TAdDBLocator::TAdDBLocator(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
}

TAdDBLocator::~TAdDBLocator() = default;

void TAdDBLocator::SetDataSource(TDataSource* source)
{
    m_link.SetDataSource(source);
    forgetSearch(); // unlinked, the changes of the dataset went unheard
}

TField* TAdDBLocator::field() const
{
    TDataSet* ds = m_link.DataSet();
    return ds ? ds->FindField(m_dataField) : nullptr;
}

void TAdDBLocator::Change()
{
    if (LocateText() && OnChange)
        OnChange(this);
}

void TAdDBLocator::forgetSearch()
{
    m_memo.clear();
    m_memoDataSet = nullptr;
    m_memoField.clear();
    m_memoCount = -1;
}

void TAdDBLocator::dataChanged()
{
    if (!m_locating)
        forgetSearch();
}

LocateMemo* TAdDBLocator::memoFor(TDataSet* ds, const TField* f)
{
    // Only a browsed dataset: leaving edit mode writes the record first.
    if (ds->State() != dsBrowse) {
        forgetSearch();
        return nullptr;
    }
    // A text memo grows with every text searched; a long-lived locator
    // starts it anew now and then.
    const int kMostTexts = 256;
    if (m_memoDataSet != ds || m_memoField != f->FieldName() || m_memoCount != ds->ViewCount() ||
        int(m_memo.size()) > kMostTexts) {
        forgetSearch();
        m_memoDataSet = ds;
        m_memoField = f->FieldName();
        m_memoCount = ds->ViewCount();
    }
    return &m_memo;
}

// The first record, in the view's order, whose field value begins with t
// (letter case ignored, as Locate's partial key matches text): a longer
// text is searched from where its prefix was found.
void TAdDBLocator::locateText(TDataSet* ds, TField* f, const QString& t)
{
    const TLocateOptions options = loCaseInsensitive | loPartialKey;
    LocateMemo* memo = isTextType(f->DataType()) ? memoFor(ds, f) : nullptr;
    if (!memo) {
        ds->Locate(m_dataField, t, options);
        return;
    }
    const LocateMemo::Bounds b = memo->bounds(t, ds->ViewCount());
    if (b.known) {
        if (b.from < 0 || ds->Locate(m_dataField, t, options, b.from, b.from + 1))
            return;
        // The record found before no longer matches: the view changed unheard.
        forgetSearch();
        ds->Locate(m_dataField, t, options);
        return;
    }
    const bool found = ds->Locate(m_dataField, t, options, b.from, b.toMatches ? b.to + 1 : b.to);
    memo->remember(t, found ? ds->CurrentPosition() : -1);
}

// The first record, in the view's order, whose field text begins with t.
// Neighbouring records often hold one value (a log's dates): its text is
// made once.
void TAdDBLocator::locateDateText(TDataSet* ds, TField* f, const QString& t)
{
    LocateMemo* memo = memoFor(ds, f);
    const int count = ds->ViewCount();
    auto matches = [&](const QVariant& v) {
        return f->textOf(v).startsWith(t, Qt::CaseInsensitive);
    };
    LocateMemo::Bounds b;
    if (memo)
        b = memo->bounds(t, count);
    if (b.known && b.from >= 0 && !matches(ds->ViewValue(b.from, f))) {
        // The record found before no longer matches: the view changed unheard.
        forgetSearch();
        memo = memoFor(ds, f);
        b = memo->bounds(t, count);
    }
    if (!memo)
        b.to = count;
    int found = b.known ? b.from : (b.toMatches ? b.to : -1);
    if (!b.known) {
        QVariant last;
        bool haveLast = false;
        bool lastMatches = false;
        for (int pos = b.from; pos < b.to; ++pos) {
            const QVariant v = ds->ViewValue(pos, f);
            if (!haveLast || v.metaType() != last.metaType() || v != last) {
                lastMatches = matches(v);
                last = v;
                haveLast = true;
            }
            if (lastMatches) {
                found = pos;
                break;
            }
        }
        if (memo)
            memo->remember(t, found);
    }
    if (found >= 0)
        ds->MoveBy(found - ds->CurrentPosition());
}

namespace {

// Whether the text of the field in the current record begins with t.
bool currentStartsWith(TField* f, const QString& t)
{
    return f->DisplayText().startsWith(t, Qt::CaseInsensitive);
}

} // namespace

bool TAdDBLocator::LocateText()
{
    TDataSet* ds = m_link.DataSet();
    const QString t = text();
    if (!m_active || t.isEmpty() || !ds || !ds->Active() || m_dataField.isEmpty())
        return false;
    // The locator's own moves leave what it found in force.
    const QScopedValueRollback<bool> locating(m_locating, true);
    try {
        TField* f = ds->FieldByName(m_dataField);
        const TLocateOptions options = loCaseInsensitive | loPartialKey;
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
            if (outcome == DateTextOutcome::Unreadable)
                return true;
            if (outcome == DateTextOutcome::Success) {
                if (!currentStartsWith(f, t)) {
                    WaitCursor wait;
                    ds->DisableControls();
                    try {
                        locateDateText(ds, f, t);
                    } catch (...) {
                        ds->EnableControls();
                        throw;
                    }
                    ds->EnableControls();
                }
                return true;
            }
        }
        locateText(ds, f, t);
    } catch (const std::exception&) {
        // Locating reports nothing: the dataset stays where it is.
    }
    return true;
}

TAdIncEdit::TAdIncEdit(QWidget* parent) : TAdDBLocator(parent)
{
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
    if (FExitMode != 0 && FGrid)
        FGrid->setFocus(Qt::OtherFocusReason);
}

void TAdIncEdit::hideEvent(QHideEvent* event)
{
    TAdDBLocator::hideEvent(event);
    forgetSearch();
}

void TAdIncEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (FGrid)
        FGrid->EndIncSearch(FExitMode == 2);
    FExitMode = 0;
}
