// The column chooser of the grid setup toolbar: which fields of the grid's
// dataset are shown as columns, and in which order. Columns are matched to
// the chooser's entries by their title captions.

#include "data/DataSet.h"
#include "grid/AdDBGrid.h"
#include "gridsetup/GridSetupForm.h"

namespace {

// Latin a to z as upper case; every other character as it is.
QString latinUpper(const QString& text)
{
    // Only ASCII a to z change, so other letters keep their case when titles are compared.
    QString out = text;
    for (QChar& c : out) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return out;
}

// The index of the first entry equal to text, ignoring letter case, or -1 when none is.
int indexOfText(const TStringEntries& entries, const QString& text)
{
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].text.compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

// The lists are filled before the dialog runs, and the grid is changed only when the dialog is
// confirmed.
void TAdGridSetupForm::SBtnSetupClick()
{
    if (!FGrid || !FGrid->DataSource())
        return;
    TDataSet* ds = FGrid->DataSet();
    if (!ds || !ds->Active())
        return;
    GetDualList(ListFields->List1, ListFields->List2);
    if (!ListFields->Execute(FGrid->window()))
        return;

    TDBGridColumns* columns = FGrid->Columns();
    if (columns->State() == csDefault) {
        // Automatic columns become customised ones: one per field, visible or not.
        columns->SetState(csCustomized);
        columns->Clear();
        for (int i = 0; i < ds->FieldCount(); ++i)
            columns->Add()->SetFieldName(ds->Field(i)->FieldName());
    }
    // A copy is passed, because DelColumns removes the entries it matches and AddColumns adds what
    // is left.
    TStringEntries wanted = ListFields->List1;
    DelColumns(wanted);
    AddColumns(wanted);
    OrderColumns(ListFields->List1);
}

// Fills shown with the grid's columns that have a field and hidden with the dataset's visible
// fields whose label is not already shown.
void TAdGridSetupForm::GetDualList(TStringEntries& shown, TStringEntries& hidden)
{
    shown.clear();
    hidden.clear();
    if (!FGrid)
        return;
    // Parallel to shown: entry i came from owners[i], so its caption can replace the label later.
    std::vector<const TColumn*> owners; // the column of each entry of shown
    for (int i = 0; i < FGrid->Columns()->Count(); ++i) {
        const TColumn* column = FGrid->Columns()->Items(i);
        if (TField* field = column->Field()) {
            shown.append({field->DisplayLabel(), field});
            owners.push_back(column);
        }
    }
    const TDataSet* ds = FGrid->DataSet();
    if (ds && ds->Active()) {
        for (int i = 0; i < ds->FieldCount(); ++i) {
            TField* field = ds->Field(i);
            if (field->Visible() && indexOfText(shown, field->DisplayLabel()) < 0)
                hidden.append({field->DisplayLabel(), field});
        }
    }
    // Captions replace labels only after hidden is built, so the hidden test compares display
    // labels, and blank captions keep the label.
    for (int i = 0; i < shown.size(); ++i) {
        const QString caption = owners[size_t(i)]->Title()->Caption();
        if (!caption.trimmed().isEmpty())
            shown[i].text = caption;
    }
}

// A column whose caption matches a wanted entry stays and takes that entry out, so two entries
// with one caption match two columns; every other column is deleted.
void TAdGridSetupForm::DelColumns(TStringEntries& wanted)
{
    TDBGridColumns* columns = FGrid->Columns();
    int i = 0;
    while (i < columns->Count()) {
        const int found = indexOfText(wanted, columns->Items(i)->Title()->Caption());
        if (found >= 0) {
            wanted.removeAt(found);
            // i advances only when a column stays, because Delete shifts the next column into
            // place i.
            ++i;
        } else {
            columns->Delete(i);
        }
    }
}

// Each entry left over becomes a new last column; an entry without a field gets only its caption.
void TAdGridSetupForm::AddColumns(const TStringEntries& wanted)
{
    for (const TStringEntry& entry : wanted) {
        TColumn* column = FGrid->Columns()->Add();
        if (const auto* field = static_cast<const TField*>(entry.object))
            column->SetFieldName(field->FieldName());
        column->Title()->SetCaption(entry.text);
    }
}

void TAdGridSetupForm::OrderColumns(const TStringEntries& order)
{
    // Columns are moved in list order, each to place i, so earlier places are settled before later
    // ones; entries without a column are skipped.
    for (int i = 0; i < order.size(); ++i) {
        if (const TColumn* column = ColumnByTitle(order[i].text))
            FGrid->Columns()->Move(column->Index(), i);
    }
}

// The first column whose caption equals title after latinUpper, or null when none does or there is
// no grid.
TColumn* TAdGridSetupForm::ColumnByTitle(const QString& title) const
{
    const QString wanted = latinUpper(title);
    for (int i = 0; FGrid && i < FGrid->Columns()->Count(); ++i) {
        TColumn* column = FGrid->Columns()->Items(i);
        if (latinUpper(column->Title()->Caption()) == wanted)
            return column;
    }
    return nullptr;
}
