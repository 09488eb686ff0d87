// The dialog's lines and the filter text: building clauses from the
// controls, filling the controls from a dataset's filter text.
#include "data/DataSet.h"
#include "filterdialog/FilterDlg.h"
#include "filterdialog/FilterText.h"

#include <QComboBox>
#include <QLineEdit>

QString TFormFltr::GetFilterWord(int line) const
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
    return FilterText::clause(condition);
}

void TFormFltr::SetFilterString()
{
    if (!FDataSet)
        return;
    const QStringList lines = FilterText::lineTexts(FDataSet->Filter());
    // Conditions after the ninth have no line to go to.
    for (int i = 0; i < lines.size() && i < kMaxLines; ++i)
        SetDlgFilterStr(i + 1, lines[i]);
}

void TFormFltr::SetDlgFilterStr(int line, const QString& text)
{
    if (line < 1 || line > kMaxLines)
        return;
    for (const char* prefix : {"Box", "Field", "Edit", "Button"}) {
        if (QWidget* w = lineControl(prefix, line))
            w->setEnabled(true);
    }
    SetHeight(kBaseHeight + (line - 1) * kLineStep);

    const QStringList pieces = FilterText::linePieces(text);
    int next = 0;
    auto piece = [&]() { return next < pieces.size() ? pieces[next++] : QString(); };

    if (line > 1) {
        const QString connective = piece();
        if (QComboBox* box = lineList("Box", line))
            box->setCurrentIndex(connective == QLatin1String("AND") ? 0 : 1);
    }

    const QString fieldName = piece();
    if (!FDataSet)
        return;
    const TField* f = FDataSet->FieldByName(fieldName);
    if (QComboBox* list = lineList("Field", line)) {
        int found = -1;
        for (int i = 0; i < list->count() && found < 0; ++i) {
            if (list->itemText(i).compare(f->DisplayLabel(), Qt::CaseInsensitive) == 0)
                found = i;
        }
        list->setCurrentIndex(found);
    }

    const QString op = piece();
    if (QComboBox* func = lineList("Func", line)) {
        for (int i = 0; i < func->count(); ++i) {
            if (FilterText::operatorToken(func->itemText(i)).compare(op, Qt::CaseInsensitive) == 0)
                func->setCurrentIndex(i);
        }
        func->setEnabled(true);
    }

    if (auto* edit = qobject_cast<QLineEdit*>(lineControl("Edit", line)))
        edit->setText(piece());
}
