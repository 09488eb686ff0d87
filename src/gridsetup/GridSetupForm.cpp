#include "gridsetup/GridSetupForm.h"

#include "controls/ColorComboBox.h"
#include "controls/FontComboBox.h"
#include "controls/FormAutoSize.h"
#include "controls/SpeedBar.h"
#include "grid/AdDBGrid.h"
#include "grid/GridCommands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <cstdlib>

namespace {

// Takes a box's change handler off for the lifetime of the object, so that
// setting the box changes no column.
template <class Box> class DetachedChange
{
public:
    explicit DetachedChange(Box* box) : m_box(box), m_saved(std::move(box->OnChange))
    {
        box->OnChange = nullptr;
    }
    ~DetachedChange() { m_box->OnChange = std::move(m_saved); }
    DetachedChange(const DetachedChange&) = delete;
    DetachedChange& operator=(const DetachedChange&) = delete;

private:
    Box* m_box;
    std::function<void()> m_saved;
};

// The colour as plain RGB: a system colour becomes its current value.
TColor plainColor(TColor color, const QPalette& palette)
{
    return isSystemColor(color) ? fromQColor(toQColor(color, palette)) : color;
}

void applyStyle(TFont& font, TFontStyle style, bool on)
{
    switch (style) {
    case fsBold:
        font.SetBold(on);
        break;
    case fsItalic:
        font.SetItalic(on);
        break;
    case fsUnderline:
        font.SetUnderline(on);
        break;
    }
}

bool hasStyle(const TFont& font, TFontStyle style)
{
    switch (style) {
    case fsBold:
        return font.Bold();
    case fsItalic:
        return font.Italic();
    case fsUnderline:
        return font.Underline();
    }
    return false;
}

} // namespace

TAdGridSetupForm::TAdGridSetupForm(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("AdGridSetupForm"));
    setAttribute(Qt::WA_DontShowOnScreen); // only a container: never shown
    createControls();
    m_bar = GridSpeedBar;
    m_sizeEdit = BoxSize->lineEdit();
    m_barDestroyed = connect(GridSpeedBar, &QObject::destroyed, this, [this] {
        m_bar = nullptr; // gone already: not to be deleted again
        delete this;
    });
}

TAdGridSetupForm::~TAdGridSetupForm()
{
    disconnect(m_barDestroyed);
    // The toolbar lives in the grid's container once docked; it is still ours.
    if (m_bar && m_bar->parent() != this)
        delete m_bar.data();
}

// --- the selected column -------------------------------------------------------------------

TColumn* TAdGridSetupForm::selectedColumn() const
{
    if (!FGrid)
        return nullptr;
    const int index = FGrid->SelectedIndex();
    if (index < 0 || index >= FGrid->Columns()->Count())
        return nullptr;
    return FGrid->Columns()->Items(index);
}

std::vector<TColumn*> TAdGridSetupForm::targetColumns() const
{
    std::vector<TColumn*> out;
    if (!FGrid)
        return out;
    if (BoxAll->isChecked()) {
        for (int i = 0; i < FGrid->Columns()->Count(); ++i)
            out.push_back(FGrid->Columns()->Items(i));
    } else if (TColumn* column = selectedColumn()) {
        out.push_back(column);
    }
    return out;
}

void TAdGridSetupForm::repaintGrid()
{
    if (FGrid)
        FGrid->Repaint();
}

void TAdGridSetupForm::UpdateFromColumn()
{
    const TColumn* column = selectedColumn();
    if (!column)
        return;
    const TFont& font = column->Font();
    SBBold->SetDown(font.Bold());
    SBItalic->SetDown(font.Italic());
    SBUnderLine->SetDown(font.Underline());
    {
        const QSignalBlocker detached(BoxSize);
        BoxSize->setEditText(QString::number(font.Size()));
    }
    {
        const DetachedChange<TFontComboBox> detached(FontBox);
        FontBox->SetFontName(font.Name());
    }
    switch (column->Alignment()) {
    case taLeftJustify:
        SBAlignLeft->SetDown(true);
        break;
    case taRightJustify:
        SBAlignRight->SetDown(true);
        break;
    case taCenter:
        SBCenterAlign->SetDown(true);
        break;
    }
    const QPalette& palette = FGrid->palette();
    {
        const DetachedChange<TColorComboBox> detached(BoxFon);
        BoxFon->SetColorValue(plainColor(column->Color(), palette));
    }
    {
        const DetachedChange<TColorComboBox> detached(BoxFontColor);
        BoxFontColor->SetColorValue(plainColor(font.Color(), palette));
    }
}

// --- styles and alignment ------------------------------------------------------------------

void TAdGridSetupForm::SetFontStyle(TFontStyle style)
{
    for (TColumn* column : targetColumns()) {
        const int width = column->Width();
        TFont font = column->Font();
        applyStyle(font, style, !hasStyle(font, style));
        column->SetFont(font);
        column->SetWidth(width);
        TFont title = column->Title()->Font();
        title.SetBold(font.Bold());
        title.SetItalic(font.Italic());
        title.SetUnderline(font.Underline());
        title.SetStrikeOut(font.StrikeOut());
        column->Title()->SetFont(title);
    }
    repaintGrid();
}

void TAdGridSetupForm::SetAlignment(TAlignment alignment)
{
    for (TColumn* column : targetColumns())
        column->SetAlignment(alignment);
    repaintGrid();
}

void TAdGridSetupForm::SBBoldClick()
{
    SetFontStyle(fsBold);
}

void TAdGridSetupForm::SBItalicClick()
{
    SetFontStyle(fsItalic);
}

void TAdGridSetupForm::SBUnderLineClick()
{
    SetFontStyle(fsUnderline);
}

void TAdGridSetupForm::SBAlignLeftClick()
{
    SetAlignment(taLeftJustify);
}

void TAdGridSetupForm::SBCenterAlignClick()
{
    SetAlignment(taCenter);
}

void TAdGridSetupForm::SBAlignRightClick()
{
    SetAlignment(taRightJustify);
}

// --- fonts ---------------------------------------------------------------------------------

void TAdGridSetupForm::FontBoxChange()
{
    const QString name = FontBox->FontName();
    for (TColumn* column : targetColumns()) {
        const int width = column->Width();
        TFont title = column->Title()->Font();
        title.SetName(name);
        column->Title()->SetFont(title);
        TFont font = column->Font();
        font.SetName(name);
        column->SetFont(font);
        column->SetWidth(width);
    }
    repaintGrid();
}

void TAdGridSetupForm::BoxSizeKeyPress(QChar& key)
{
    const char16_t c = key.unicode();
    if (c == 8 || c == 27 || (c >= '0' && c <= '9'))
        return;
    key = QChar();
}

bool TAdGridSetupForm::eventFilter(QObject* watched, QEvent* event)
{
    // Compared by address only: the box may be half destroyed here.
    if (event->type() == QEvent::KeyPress && m_sizeEdit && watched == m_sizeEdit.data()) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (text.size() == 1) {
            QChar key = text[0];
            BoxSizeKeyPress(key);
            if (key.isNull())
                return true; // discarded
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TAdGridSetupForm::BoxSizeChange()
{
    bool ok = false;
    int value = BoxSize->currentText().toInt(&ok, 10);
    if (!ok)
        value = 0;
    if (value < 4 || value > 16 || !FGrid)
        return;
    for (TColumn* column : targetColumns()) {
        const int width = column->Width();
        TFont font = column->Font();
        font.SetSize(value);
        column->SetFont(font);
        TFont title = column->Title()->Font();
        title.SetSize(font.Size());
        column->Title()->SetFont(title);
        column->SetWidth(width);
    }
    // Rows and the title row grow with the largest column font. The height,
    // set last, wins where it and the size disagree.
    TFont gridFont = FGrid->Font();
    gridFont.SetSize(MaxFontSize(value));
    gridFont.SetHeight(MaxFontHeight(-8));
    FGrid->SetFont(gridFont);
    TFont titleFont = FGrid->TitleFont();
    titleFont.SetSize(gridFont.Size());
    titleFont.SetHeight(gridFont.Height());
    FGrid->SetTitleFont(titleFont);
    repaintGrid();
}

int TAdGridSetupForm::MaxFontSize(int start) const
{
    int result = start;
    for (int i = 0; FGrid && i < FGrid->Columns()->Count(); ++i)
        result = std::max(result, FGrid->Columns()->Items(i)->Font().Size());
    return result;
}

int TAdGridSetupForm::MaxFontHeight(int start) const
{
    int result = start;
    for (int i = 0; FGrid && i < FGrid->Columns()->Count(); ++i) {
        const int height = FGrid->Columns()->Items(i)->Font().Height();
        if (std::abs(result) < std::abs(height))
            result = height;
    }
    return result;
}

// --- colours and title ---------------------------------------------------------------------

void TAdGridSetupForm::BoxFonChange()
{
    // The background box is hidden and changes nothing.
}

void TAdGridSetupForm::BoxFontColorChange()
{
    TColumn* column = selectedColumn();
    if (!column)
        return;
    TFont font = column->Font();
    font.SetColor(BoxFontColor->ColorValue());
    column->SetFont(font);
    repaintGrid();
}

void TAdGridSetupForm::SBtnHeaderClick()
{
    TColumn* column = selectedColumn();
    if (!column)
        return;
    QInputDialog input(FGrid->window());
    input.setObjectName(QStringLiteral("InputQuery"));
    input.setWindowTitle(QStringLiteral("Заголовок столбца"));
    input.setLabelText(QStringLiteral("Введите заголовок:"));
    input.setTextValue(column->Title()->Caption());
    input.setCancelButtonText(QStringLiteral("Отмена"));
    if (input.exec() == QDialog::Accepted)
        column->Title()->SetCaption(input.textValue());
    repaintGrid();
}

// --- keyboard ------------------------------------------------------------------------------

bool TAdGridSetupForm::sizeStep(int step)
{
    const TColumn* column = selectedColumn();
    if (!column)
        return false;
    const int size = column->Font().Size() + step;
    if (size < 4 || size > 17)
        return false;
    {
        const QSignalBlocker quiet(BoxSize);
        BoxSize->setEditText(QString::number(size));
    }
    BoxSizeChange(); // the box's own 4 to 16 rule decides
    return true;
}

bool TAdGridSetupForm::widthStep(int step)
{
    TColumn* column = selectedColumn();
    if (!column)
        return false;
    const int width = column->Width() + step;
    if (width <= 10)
        return false;
    column->SetWidth(width);
    return true;
}

void TAdGridSetupForm::FormKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift)
{
    Q_UNUSED(sender);
    if (!(shift & Qt::ControlModifier))
        return;
    // A shortcut runs the button's handler; the buttons' pressed look follows
    // the column at the next column enter.
    switch (key) {
    case Qt::Key_B:
        SBBoldClick();
        break;
    case Qt::Key_I:
        SBItalicClick();
        break;
    case Qt::Key_U:
        SBUnderLineClick();
        break;
    case Qt::Key_L:
        SBAlignLeftClick();
        break;
    case Qt::Key_Y:
        SBCenterAlignClick();
        break;
    case Qt::Key_R:
        SBAlignRightClick();
        break;
    case Qt::Key_T:
        SBtnHeaderClick();
        break;
    case Qt::Key_BracketLeft:
        if (!sizeStep(-2))
            return;
        break;
    case Qt::Key_BracketRight:
        if (!sizeStep(2))
            return;
        break;
    case Qt::Key_Left:
        if (!widthStep(-10))
            return;
        break;
    case Qt::Key_Right:
        if (!widthStep(10))
            return;
        break;
    default:
        return;
    }
    key = 0;
}

// --- the toolbar's popup menu --------------------------------------------------------------

void TAdGridSetupForm::PHideClick()
{
    GridSpeedBar->hide();
}

void TAdGridSetupForm::PSetupClick()
{
    GridSpeedBar->Customize();
}

// --- attaching -----------------------------------------------------------------------------

TAdGridSetupForm* AttachGridSetup(TAdDBGrid* grid)
{
    // The grid owns the form: it goes with the grid, after the grid has
    // cleared the callbacks below.
    auto* form = new TAdGridSetupForm(grid);
    form->FGrid = grid;
    form->UpdateFromColumn();
    grid->FSetupForm = form;
    // The form may go before the grid (with its toolbar): then the grid's
    // column changes and keys no longer reach it.
    const QPointer<TAdGridSetupForm> served(form);
    grid->FOnSetupColEnter = [served](TAdDBGrid*) {
        if (served)
            served->UpdateFromColumn();
    };
    grid->FOnSetupKeyDown = [served](int& key, Qt::KeyboardModifiers shift) {
        if (served && served->FGrid)
            served->FormKeyDown(served->FGrid, key, shift);
    };
    grid->FSetupBar = form->GridSpeedBar;
    form->GridSpeedBar->SetIniStorage(grid->IniAdStorage());
    form->GridSpeedBar->DockAbove(grid);
    return form;
}

void installGridSetup()
{
    GridCommands::registerSetupDialog([](TAdDBGrid* grid) { AttachGridSetup(grid); });
}
