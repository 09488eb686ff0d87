// The design values of the grid setup form: its toolbar with the controls
// at their places, the column chooser dialog, the auto-size component and
// the toolbar's popup menu.

#include "controls/ColorComboBox.h"
#include "controls/DesignFont.h"
#include "controls/ErrorReport.h"
#include "controls/FontComboBox.h"
#include "controls/FormAutoSize.h"
#include "controls/SpeedBar.h"
#include "grid/AdDBGrid.h"
#include "gridsetup/GridSetupForm.h"
#include "gridsetup/ToolbarPictures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>

namespace {

template <class W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

struct ButtonDesign
{
    const char* name;
    const char* caption;
    int groupIndex;
    bool longHint; // the hint ends in "|" (an empty long hint)
    ToolbarPicture picture;
    int left;
    int top;
};

} // namespace

void TAdGridSetupForm::createControls()
{
    // Every handler is entered through the error report's guard.
    auto handler = [this](void (TAdGridSetupForm::*method)()) {
        return [this, method] { guarded(FGrid, [&] { (this->*method)(); }); };
    };

    setWindowTitle(QStringLiteral("Настройка таблицы"));
    resize(400, 74);

    GridSpeedBar = named(new TSpeedBar(this), "GridSpeedBar");
    GridSpeedBar->SetBtnSize(23, 22);
    GridSpeedBar->SetBtnOffsets(3, 8);
    GridSpeedBar->SetBoundLines(true);
    GridSpeedBar->setFixedHeight(61);
    GridSpeedBar->setGeometry(0, 0, 400, 61);
    GridSpeedBar->setFont(designFont(9));
    const int section = GridSpeedBar->AddSection(QStringLiteral("Настройки"));

    FontBox = named(new TFontComboBox(GridSpeedBar), "FontBox");
    FontBox->setGeometry(23, 8, 139, 20);
    FontBox->SetFontName(QStringLiteral("Arial"));
    FontBox->OnChange = handler(&TAdGridSetupForm::FontBoxChange);

    BoxSize = named(new QComboBox(GridSpeedBar), "BoxSize");
    BoxSize->setEditable(true);
    BoxSize->setInsertPolicy(QComboBox::NoInsert);
    // No completion from the list while typing: "1" must stay "1" (not
    // become "10"), so that only the size actually typed is applied.
    BoxSize->setCompleter(nullptr);
    BoxSize->addItems({"6", "8", "10", "11", "12", "14", "16"});
    BoxSize->setCurrentIndex(-1);
    BoxSize->lineEdit()->setMaxLength(2);
    BoxSize->setGeometry(168, 8, 41, 21);
    BoxSize->lineEdit()->installEventFilter(this);
    connect(BoxSize, &QComboBox::editTextChanged, this, handler(&TAdGridSetupForm::BoxSizeChange));

    BoxFon = named(new TColorComboBox(GridSpeedBar), "BoxFon");
    BoxFon->SetDisplayNames(false);
    BoxFon->SetColorValue(clWhite);
    BoxFon->setToolTip(QStringLiteral("Цвет фона"));
    BoxFon->setGeometry(120, 32, 41, 20);
    BoxFon->hide();
    BoxFon->OnChange = handler(&TAdGridSetupForm::BoxFonChange);

    BoxFontColor = named(new TColorComboBox(GridSpeedBar), "BoxFontColor");
    BoxFontColor->SetDisplayNames(false);
    BoxFontColor->setToolTip(QStringLiteral("Цвет шрифта"));
    BoxFontColor->setGeometry(168, 32, 41, 20);
    BoxFontColor->OnChange = handler(&TAdGridSetupForm::BoxFontColorChange);

    BoxAll = named(new QCheckBox(QStringLiteral("Для всех "), GridSpeedBar), "BoxAll");
    BoxAll->setGeometry(24, 34, 81, 17);
    BoxAll->setChecked(false);

    const ButtonDesign buttons[] = {
        {"SBBold", "Полужирный", 1, true, ToolbarPicture::Bold, 217, 8},
        {"SBItalic", "Наклонный", 2, true, ToolbarPicture::Italic, 240, 8},
        {"SBUnderLine", "Подчеркнутый", 3, true, ToolbarPicture::Underline, 263, 8},
        {"SBAlignLeft", "По левому краю", 4, false, ToolbarPicture::AlignLeft, 217, 30},
        {"SBCenterAlign", "По центру", 4, true, ToolbarPicture::AlignCenter, 240, 30},
        {"SBAlignRight", "По правому краю", 4, true, ToolbarPicture::AlignRight, 263, 30},
        {"SBtnSetup", "Настройка", 0, true, ToolbarPicture::Setup, 295, 8},
        {"SBtnHeader", "Заголовок столбца", 0, true, ToolbarPicture::Header, 295, 30},
    };
    TSpeedItem** targets[] = {&SBBold,        &SBItalic,     &SBUnderLine, &SBAlignLeft,
                              &SBCenterAlign, &SBAlignRight, &SBtnSetup,   &SBtnHeader};
    for (size_t i = 0; i < std::size(buttons); ++i) {
        const ButtonDesign& d = buttons[i];
        auto* item = named(new TSpeedItem, d.name);
        const QString caption = QString::fromUtf8(d.caption);
        item->SetCaption(caption);
        item->SetHint(d.longHint ? caption + QLatin1Char('|') : caption);
        item->SetGroupIndex(d.groupIndex);
        item->SetAllowAllUp(d.groupIndex != 0);
        item->SetGlyph(toolbarPicture(d.picture));
        GridSpeedBar->AddItem(section, item, d.left, d.top);
        *targets[i] = item;
    }
    SBBold->OnClick = handler(&TAdGridSetupForm::SBBoldClick);
    SBItalic->OnClick = handler(&TAdGridSetupForm::SBItalicClick);
    SBUnderLine->OnClick = handler(&TAdGridSetupForm::SBUnderLineClick);
    SBAlignLeft->OnClick = handler(&TAdGridSetupForm::SBAlignLeftClick);
    SBCenterAlign->OnClick = handler(&TAdGridSetupForm::SBCenterAlignClick);
    SBAlignRight->OnClick = handler(&TAdGridSetupForm::SBAlignRightClick);
    SBtnSetup->OnClick = handler(&TAdGridSetupForm::SBtnSetupClick);
    SBtnHeader->OnClick = handler(&TAdGridSetupForm::SBtnHeaderClick);

    ListFields = new TDualListDialog(this);
    ListFields->setObjectName(QStringLiteral("ListFields"));
    ListFields->SetTitle(QStringLiteral("Настройка таблицы"));
    ListFields->SetLabel1Caption(QStringLiteral("&Показывать"));
    ListFields->SetLabel2Caption(QStringLiteral("&Не показывать"));
    ListFields->SetSorted(false);
    ListFields->SetShowHelp(false);

    FormAutoSize1 = new TFormAutoSize(this);
    FormAutoSize1->setObjectName(QStringLiteral("FormAutoSize1"));
    TDesignTimeSize design;
    design.SetWidth(800);
    design.SetHeight(600);
    design.SetClientHeight(74);
    design.SetPixelsPerInch(96);
    FormAutoSize1->SetDesignTimeSize(design);

    PopupSpeedBar = named(new QMenu(this), "PopupSpeedBar");
    PSetup = PopupSpeedBar->addAction(QStringLiteral("Настройка"));
    PSetup->setObjectName(QStringLiteral("PSetup"));
    PopupSpeedBar->addSeparator();
    PHide = PopupSpeedBar->addAction(QStringLiteral("Убрать"));
    PHide->setObjectName(QStringLiteral("PHide"));
    connect(PSetup, &QAction::triggered, this, handler(&TAdGridSetupForm::PSetupClick));
    connect(PHide, &QAction::triggered, this, handler(&TAdGridSetupForm::PHideClick));
    GridSpeedBar->SetPopupMenu(PopupSpeedBar);

    FormAutoSize1->Loaded();
}
