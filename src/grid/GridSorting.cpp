/*
 * Sorts a grid's table or query by a clicked column and reports which columns the current order
 * uses. A click goes through SortByField, which disables the dataset's controls and passes the
 * field on. SortTable toggles the field's key in a server table's index field list, and SortQuery
 * toggles it in the ORDER BY clause of the SQL text. SortByField then returns to the first record
 * and raises the title-click event. IsFieldSorted reads the same list or clause back, and
 * SyncTitleButtons sets each column's pressed state from it.
 */
#include "controls/WaitCursor.h"
#include "data/Table.h"
#include "data/sql/Query.h"
#include "grid/AdDBGrid.h"
#include "support/AdString.h"

#include <QRegularExpression>

namespace {

// Maximal runs of characters that are none of the separators.
QStringList wordsOf(const QString& s, const QString& separators)
{
    // Empty runs are dropped: "A;;B;" gives A and B, and a string made only of separators gives an
    // empty list.
    QStringList out;
    QString current;
    for (QChar c : s) {
        if (separators.contains(c)) {
            if (!current.isEmpty())
                out << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // The last run has no separator after it, so it is added here.
    if (!current.isEmpty())
        out << current;
    return out;
}

// Word separators of an ORDER BY clause or an index field list: line breaks, blanks, commas and
// semicolons.
const QString kOrderSeparators = QStringLiteral("\r\n ,;");

// The key a click sorts by: the field name, a lookup field's whole key list;
// none for calculated fields.
QString sortKey(const TField* f)
{
    if (f->FieldKind() == fkLookup)
        return f->KeyFields();
    return f->FieldName();
}

// The key the membership test looks for; empty when the kind has none.
QString membershipKey(const TField* f)
{
    switch (f->FieldKind()) {
    case fkData:
        return f->FieldName();
    case fkLookup: {
        // Only the first comma-separated key field is looked for, so a lookup field counts as
        // sorted when that one field appears in the order.
        const QStringList words = wordsOf(f->KeyFields(), QStringLiteral(","));
        return words.isEmpty() ? QString() : words.first();
    }
    default:
        return QString();
    }
}

} // namespace

void TAdDBGrid::SortByField(TField* field)
{
    TDataSet* ds = DataSet();
    auto* table = qobject_cast<TTable*>(ds);
    auto* query = qobject_cast<TQuery*>(ds);
    // Nothing happens unless title buttons are enabled, the dataset is an open table or query and
    // the field is not calculated.
    if (FTitleBtnStyle == tbDefault || (!table && !query) || !field ||
        field->FieldKind() == fkCalculated || !ds->Active())
        return;

    WaitCursor wait;
    ds->DisableControls();
    // Errors are held, not thrown at once, so that controls are enabled again and the grid
    // repainted in every case; the first error is rethrown at the end.
    std::exception_ptr failure;
    try {
        if (table)
            SortTable(field);
        else
            SortQuery(field);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        // A failed re-open may leave the dataset closed; then there is no first record to go to
        // and no click event.
        if (ds->Active()) {
            ds->First();
            if (OnTitleBtnClick)
                OnTitleBtnClick(this, Col(), SelectedField());
        }
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    ds->EnableControls();
    Repaint();
    if (failure)
        std::rethrow_exception(failure);
}

void TAdDBGrid::SortTable(TField* field)
{
    auto* table = qobject_cast<TTable*>(DataSet());
    // Local table files have no indexes to switch: only a server table re-sorts.
    if (!table || !table->IsSqlBased())
        return;
    const QString key = sortKey(field).toUpper();
    const QString list = table->IndexFieldNames().toUpper().trimmed();
    QString result;
    // The key is matched as a substring of the list. Example: list "NAME;CITY" with key CITY gives
    // "NAME"; with key ZIP it gives "NAME;CITY;ZIP".
    if (list.contains(key)) {
        QStringList kept;
        for (const QString& w : wordsOf(list, QStringLiteral(";"))) {
            if (w != key)
                kept << w;
        }
        result = kept.join(QLatin1Char(';'));
    } else {
        result = list.isEmpty() ? key : list + QLatin1Char(';') + key;
    }
    table->SetIndexFieldNames(result);
}

void TAdDBGrid::SortQuery(TField* field)
{
    auto* query = qobject_cast<TQuery*>(DataSet());
    if (!query)
        return;
    const QString saved = query->SQLText();
    try {
        const QString key = sortKey(field).toUpper();
        const QString upper = saved.toUpper();
        // p is one past the start of ORDER BY, so 0 means the text has none; head is then the
        // whole upper-cased text.
        const int p = int(upper.indexOf(QLatin1String("ORDER BY"))) + 1;
        const QString clause = TrimText(StrPart(upper, p - 1, int(upper.size())));
        const QString head = p > 0 ? upper.left(p - 1) : upper;
        const QString orderBy = QStringLiteral(" ORDER BY ");

        QString n;
        if (!clause.contains(QLatin1String("ORDER BY"))) {
            n = orderBy + key;
        } else if (wordsOf(clause, kOrderSeparators).contains(key)) {
            // Example: clause "ORDER BY NAME, CITY" with key CITY keeps the words after ORDER and
            // BY except CITY, giving " ORDER BY NAME"; when the key was the only word, the clause
            // is dropped.
            n = orderBy;
            const QStringList words = wordsOf(clause, QStringLiteral(" ,"));
            for (int i = 2; i < words.size(); ++i) {
                if (words[i] == key)
                    continue;
                if (n != orderBy)
                    n += QLatin1Char(',');
                n += words[i];
            }
            if (n == orderBy)
                n.clear();
        } else if (clause.size() > 8) {
            // A clause longer than the 8 characters of a bare ORDER BY gets the key after a comma;
            // a bare one is replaced.
            n = clause + QLatin1Char(',') + key;
        } else {
            n = orderBy + key;
        }

        query->Close();
        // The new text is in upper case throughout, since head and clause come from the
        // upper-cased copy.
        query->SetSQLText(head + n);
        query->Prepare();
        query->Open();
    } catch (...) {
        // The rewritten text failed: back to the previous one, silently.
        query->Close();
        // If the saved text also fails to open, that error leaves this method and reaches
        // SortByField.
        query->SetSQLText(saved);
        query->Open();
    }
}

QString TAdDBGrid::GetOrderClause(TQuery* query)
{
    // Returns the upper-cased text from the word ORDER to the end, or an empty string when
    // WordStart gives a position at or past the end.
    const QString u = query->SQLText().toUpper();
    const int n = WordStart(u, QStringLiteral("ORDER"));
    if (n < u.size())
        return StrPart(u, n, int(u.size()) - n);
    return QString();
}

bool TAdDBGrid::IsFieldSorted(TField* field) const
{
    if (!field)
        return false;
    const QString key = membershipKey(field);
    if (key.isEmpty())
        return false;
    TDataSet* ds = DataSet();
    QString order;
    if (auto* query = qobject_cast<TQuery*>(ds))
        order = GetOrderClause(query);
    else if (auto* table = qobject_cast<TTable*>(ds))
        order = table->IndexFieldNames();
    else
        return false;
    // Whole words are compared in upper case, so NAME is not found inside NAMES.
    return wordsOf(order.toUpper(), kOrderSeparators).contains(key.toUpper());
}

void TAdDBGrid::SyncTitleButtons()
{
    // The title-down array is updated first, then each column gets its flag, then the order footer
    // is updated.
    UpdateTitleDownArray();
    for (int i = 0; i < Columns()->Count(); ++i) {
        TField* f = Columns()->Items(i)->Field();
        SetTitleDown(i, f && IsFieldSorted(f));
    }
    UpdateOrderFooter();
}
