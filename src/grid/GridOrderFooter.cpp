/*
 * Shows the dataset's sort order as text in one chosen footer line. GetOrderText takes the field
 * names from a table's index field list or from the text after a query's ORDER BY. It turns each
 * name into a column title or a lookup field's label. UpdateOrderFooter writes the result into the
 * line numbered by FooterOrderNum.
 */
#include "controls/ShowMessage.h"
#include "data/Table.h"
#include "data/sql/Query.h"
#include "grid/AdDBGrid.h"
#include "support/AdString.h"

namespace {

QString upperAscii(const QString& s)
{
    QString out = s;
    for (QChar& c : out) {
        // Only Latin a-z change case; other letters, such as Cyrillic, stay as they are.
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    }
    return out;
}

} // namespace

void TAdDBGrid::SetFooterOrderNum(int value)
{
    // With three lines, -1, 0, 1 and 2 pass; with no lines, any of 0..255 passes, since lines may
    // be added later.
    const bool accepted = value == -1 || (value >= 0 && value <= 255 &&
                                          (FFooters->Count() == 0 || value < FFooters->Count()));
    if (!accepted) {
        ShowMessage(QStringLiteral("\" %1\" : неверное значение для свойства.\r\n"
                                   "    \"-1\"  - строка сообщения отсутствует,\r\n"
                                   "    иначе - индекс строки подвала.")
                        .arg(value));
        return;
    }
    FFooterOrderNum = value;
}

void TAdDBGrid::SetFooters(const TAdGridFooters& footers)
{
    FFooters->BeginUpdate();
    FFooters->Clear();
    for (int i = 0; i < footers.Count(); ++i)
        FFooters->Add()->Assign(*footers.GetFooter(i));
    FFooters->EndUpdate();
    PaintFooters();
}

void TAdDBGrid::UpdateOrderFooter()
{
    // Checked again because lines may have been deleted after the number was set.
    if (FFooters->Count() < 1 || FFooterOrderNum < 0 || FFooterOrderNum > 255 ||
        FFooterOrderNum >= FFooters->Count())
        return;
    QString text;
    GetOrderText(text);
    FFooters->GetFooter(FFooterOrderNum)->SetCaption(text);
}

void TAdDBGrid::GetOrderText(QString& text) const
{
    text.clear();
    TDataSet* ds = DataSet();
    if (!ds)
        return;
    QString list;
    QChar separator = QLatin1Char(',');
    if (auto* table = qobject_cast<TTable*>(ds)) {
        list = table->IndexFieldNames();
        separator = QLatin1Char(';');
    } else if (auto* query = qobject_cast<TQuery*>(ds)) {
        // SQL lines are joined with nothing between them and then uppercased, so the names found
        // are uppercase.
        const QString joined = query->SQL().join(QString()).toUpper();
        // A one-based position, so a missing clause (-1) gives 0.
        const int p = int(joined.indexOf(QLatin1String("ORDER BY"))) + 1;
        if (p > 0)
            list = StrPart(joined, p + 9, int(joined.size()));
    } else {
        return;
    }
    for (const QString& word : list.split(separator, Qt::SkipEmptyParts)) {
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        const QString name = TrimText(word);
        if (TColumn* c = FindColumnByFieldName(name))
            text += c->Title()->Caption();
        else if (TField* f = FindLookupFieldByKey(name))
            text += f->DisplayLabel();
    }
    if (!text.isEmpty())
        text = QStringLiteral(" Упорядочено по: ") + text;
}

TColumn* TAdDBGrid::FindColumnByFieldName(const QString& name) const
{
    // Upper-casing both sides makes the match ignore the case of Latin letters only.
    const QString wanted = upperAscii(name);
    for (int i = 0; i < Columns()->Count(); ++i) {
        TColumn* c = Columns()->Items(i);
        if (upperAscii(c->FieldName()) == wanted)
            return c;
    }
    return nullptr;
}

TField* TAdDBGrid::FindLookupFieldByKey(const QString& name) const
{
    // Unlike column names, this uses full Unicode upper-casing; a column matches when its field's
    // KeyFields text equals the name.
    const QString wanted = name.toUpper();
    for (int i = 0; i < Columns()->Count(); ++i) {
        TField* f = Columns()->Items(i)->Field();
        if (f && !f->KeyFields().isEmpty() && f->KeyFields().toUpper() == wanted)
            return f;
    }
    return nullptr;
}
