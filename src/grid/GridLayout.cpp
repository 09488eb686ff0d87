// Column layouts of a grid kept in a settings store: one text record per
// column, in a working section written and read by the store's passes and a
// default snapshot written and read by the command menu.

#include "controls/FormPlacement.h"
#include "controls/StorageLink.h"
#include "grid/AdDBGrid.h"
#include "settings/SettingsFile.h"

#include <QVector>
#include <algorithm>
#include <stdexcept>

namespace {

// Word n (from 1) of a text: a word is a maximal run of characters that are
// not delimiters, so runs of delimiters count as one and empty fields are not
// counted. Past the last word: an empty text.
QString extractWord(int n, const QString& text, const QString& delimiters)
{
    int i = 0;
    const int size = int(text.size());
    for (int word = 1; i < size; ++word) {
        while (i < size && delimiters.contains(text[i]))
            ++i;
        if (i >= size)
            break;
        const int start = i;
        while (i < size && !delimiters.contains(text[i]))
            ++i;
        if (word == n)
            return text.mid(start, i - start);
    }
    return QString();
}

// A decimal integer, or the default when the text is not one.
int toIntDef(const QString& text, int defaultValue)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

int alignmentCode(TAlignment alignment)
{
    switch (alignment) {
    case taRightJustify:
        return 1;
    case taCenter:
        return 2;
    default:
        return 0;
    }
}

TAlignment alignmentOf(int code)
{
    switch (code) {
    case 1:
        return taRightJustify;
    case 2:
        return taCenter;
    default:
        return taLeftJustify;
    }
}

// The record of one column: "%d,%s,%d,%s,%d,%d,%d,%d,%d,%d,%d".
QString columnRecord(int position, const TColumn& column)
{
    const TFont& font = column.Font();
    const QVector<QString> fields = {
        QString::number(position),
        column.Title()->Caption(),
        QString::number(column.Width()),
        font.Name(),
        QString::number(font.Size()),
        font.Bold() ? QStringLiteral("1") : QStringLiteral("0"),
        font.Italic() ? QStringLiteral("1") : QStringLiteral("0"),
        font.Underline() ? QStringLiteral("1") : QStringLiteral("0"),
        QString::number(alignmentCode(column.Alignment())),
        QString::number(column.Color()), // signed: system colours are negative
        QString::number(font.Color()),
    };
    return QStringList(fields.begin(), fields.end()).join(QLatin1Char(','));
}

const QString kRecordDelimiters = QStringLiteral(",=");
const QString kNameDelimiter = QStringLiteral("=");
const QString kFieldDelimiter = QStringLiteral(",");

} // namespace

// --- the store link ----------------------------------------------------------------------------

TFormPlacement* TAdDBGrid::IniAdStorage() const
{
    return FIniLink->storage();
}

void TAdDBGrid::SetIniAdStorage(TFormPlacement* storage)
{
    FIniLink->setStorage(storage);
}

// --- section names -----------------------------------------------------------------------------

QString TAdDBGrid::layoutSection(const QString& tail) const
{
    QString section = IniAdStorage() ? IniAdStorage()->IniSection() : QString();
    if (!section.isEmpty())
        section += QLatin1Char('\\');
    // The component section: the form's class directly followed by the grid's
    // name. A form is a window of a class of its own; a grid inside a plain
    // container widget is not on a form and takes its parent's name instead.
    const QWidget* top = window();
    if (top != this && top->metaObject() != &QWidget::staticMetaObject) {
        m_layoutForm = const_cast<QWidget*>(top);
        m_layoutFormClass = QString::fromLatin1(top->metaObject()->className());
    }
    if (top != this && m_layoutForm == top)
        section += m_layoutFormClass;
    else if (parentWidget())
        section += parentWidget()->objectName();
    section += objectName();
    if (DataSource() && DataSet())
        section += QLatin1Char('\\') + DataSet()->Name() + QLatin1Char('\\') + tail;
    return section;
}

QString TAdDBGrid::ColumnsLayoutSection() const
{
    return layoutSection(QStringLiteral("AdColumns"));
}

QString TAdDBGrid::DefaultLayoutSection() const
{
    return layoutSection(QStringLiteral("Default"));
}

// --- save and load -----------------------------------------------------------------------------

void TAdDBGrid::SaveLayout(SettingsFile& settings, const QString& section)
{
    const QString name = section.isEmpty() ? ColumnsLayoutSection() : section;
    settings.eraseSection(name);
    for (int i = 0; i < Columns()->Count(); ++i) {
        const TColumn* column = Columns()->Items(i);
        settings.writeString(name, column->FieldName(), columnRecord(i, *column));
    }
}

void TAdDBGrid::LoadLayout(SettingsFile& settings, const QString& section)
{
    const QString name = section.isEmpty() ? ColumnsLayoutSection() : section;
    const QList<QPair<QString, QString>> lines = settings.readSection(name);
    if (lines.isEmpty())
        return;

    TDBGridColumns* columns = Columns();
    columns->SetState(csCustomized);
    columns->Clear();
    for (int i = 0; i < lines.size(); ++i)
        columns->Add();

    for (const auto& [fieldName, value] : lines) {
        const QString line = fieldName + QLatin1Char('=') + value;
        const int position = toIntDef(extractWord(2, line, kRecordDelimiters), -1);
        if (position < 0)
            continue;
        if (position >= columns->Count())
            throw std::out_of_range(QStringLiteral("Индекс списка вне границ (%1)")
                                        .arg(position)
                                        .toUtf8()
                                        .toStdString());
        TColumn* column = columns->Items(position);
        column->SetFieldName(extractWord(1, line, kNameDelimiter));

        auto word = [&](int n) { return extractWord(n, line, kFieldDelimiter); };
        column->Title()->SetCaption(word(2));
        column->SetWidth(toIntDef(word(3), column->Width()));
        TFont font = column->Font();
        // Any family name is accepted here, so setting it cannot fail.
        font.SetName(word(4));
        font.SetSize(toIntDef(word(5), font.Size()));
        if (toIntDef(word(6), 0) == 1)
            font.SetBold(true);
        if (toIntDef(word(7), 0) == 1)
            font.SetItalic(true);
        if (toIntDef(word(8), 0) == 1)
            font.SetUnderline(true);
        column->SetAlignment(alignmentOf(toIntDef(word(9), 0)));
        // The title font is the cell font as it stands now, with the new
        // column's default colour; only then does the cell font get its colour.
        column->Title()->SetFont(font);
        font.SetColor(toIntDef(word(11), clBlack));
        column->SetFont(font);
    }

    const int size = MaxColumnFontSize(8);
    TFont gridFont = Font();
    gridFont.SetSize(size);
    SetFont(gridFont);
    TFont titleFont = TitleFont();
    titleFont.SetSize(size);
    SetTitleFont(titleFont);
    Repaint();
}

int TAdDBGrid::MaxColumnFontSize(int floor) const
{
    int result = floor;
    for (int i = 0; i < Columns()->Count(); ++i)
        result = std::max(result, Columns()->Items(i)->Font().Size());
    return result;
}

void TAdDBGrid::IniSave()
{
    TFormPlacement* store = IniAdStorage();
    if (!objectName().isEmpty() && store && store->settings())
        SaveLayout(*store->settings(), ColumnsLayoutSection());
}

void TAdDBGrid::IniLoad()
{
    TFormPlacement* store = IniAdStorage();
    if (!objectName().isEmpty() && store && store->settings())
        LoadLayout(*store->settings(), ColumnsLayoutSection());
}
