// The dialog's lines and the filter text: building clauses from the
// controls, filling the controls from a dataset's filter text.
#include "data/DataSet.h"
#include "data/DatabaseError.h"
#include "filterdialog/FilterDialog.h"
#include "filterdialog/FilterText.h"

#include <QComboBox>
#include <QLineEdit>

FilterText::ConditionLine TFormFltr::lineCondition(int line) const
{
    FilterText::ConditionLine condition;
    if (QComboBox* box = lineList("Box", line))
        condition.connective = box->currentIndex();
    QComboBox* field = lineList("Field", line);
    if (field && field->currentIndex() >= 0 && FDataSet)
        condition.field = FDataSet->FindField(field->currentData().toString());
    if (QComboBox* func = lineList("Func", line))
        condition.operatorIndex = func->currentIndex();
    if (auto* edit = qobject_cast<QLineEdit*>(lineControl("Edit", line)))
        condition.value = edit->text();
    return condition;
}

QString TFormFltr::GetFilterWord(int line) const
{
    return FilterText::clause(lineCondition(line));
}

void TFormFltr::checkNumbers(int lines) const
{
    for (int line = 1; line <= lines; ++line) {
        const FilterText::ConditionLine condition = lineCondition(line);
        if (FilterText::numberExpected(condition))
            throw EDatabaseError(QStringLiteral("%1: В поле '%2' ожидается число, а не '%3'")
                                     .arg(FDataSet->Name(), condition.field->DisplayLabel(),
                                          FilterText::trimmed(condition.value)));
    }
}

void TFormFltr::SetFilterString()
{
    if (!FDataSet)
        return;
    TDataSet* dataSet = FDataSet;
    const QList<FilterText::LineFill> lines = FilterText::lineFills(
        dataSet->Filter(), [dataSet](const QString& name) { return dataSet->FindField(name); });
    // Conditions after the ninth have no line to go to.
    for (int i = 0; i < lines.size() && i < kMaxLines; ++i)
        SetDlgFilterStr(i + 1, lines[i]);
}

void TFormFltr::SetDlgFilterStr(int line, const QString& text)
{
    SetDlgFilterStr(line, FilterText::lineFillOf(text, line > 1));
}

void TFormFltr::SetDlgFilterStr(int line, const FilterText::LineFill& fill)
{
    if (line < 1 || line > kMaxLines)
        return;
    for (const char* prefix : {"Box", "Field", "Edit", "Button"}) {
        if (QWidget* w = lineControl(prefix, line))
            w->setEnabled(true);
    }
    SetHeight(kBaseHeight + (line - 1) * kLineStep);

    if (line > 1) {
        if (QComboBox* box = lineList("Box", line))
            box->setCurrentIndex(fill.connective == QLatin1String("AND") ? 0 : 1);
    }

    if (!FDataSet)
        return;
    const TField* f = FDataSet->FieldByName(fill.field);
    if (QComboBox* list = lineList("Field", line)) {
        int found = -1;
        for (int i = 0; i < list->count() && found < 0; ++i) {
            if (list->itemText(i).compare(f->DisplayLabel(), Qt::CaseInsensitive) == 0)
                found = i;
        }
        list->setCurrentIndex(found);
    }

    if (QComboBox* func = lineList("Func", line)) {
        for (int i = 0; i < func->count(); ++i) {
            if (FilterText::operatorToken(func->itemText(i))
                    .compare(fill.op, Qt::CaseInsensitive) == 0)
                func->setCurrentIndex(i);
        }
        func->setEnabled(true);
    }

    if (auto* edit = qobject_cast<QLineEdit*>(lineControl("Edit", line)))
        edit->setText(fill.value);
}
