// The report tab's controls with their design values.
#include "app/ColumnLayout.h"
#include "app/FormDesign.h"
#include "app/ReportDataLink.h"
#include "app/ReportTab.h"
#include "app/WindowSettings.h"
#include "controls/DateTimePicker.h"
#include "controls/ErrorReport.h"
#include "controls/FormStorage.h"
#include "controls/Panel.h"
#include "controls/SpinEdit.h"
#include "data/DataSource.h"
#include "data/sql/Query.h"
#include "grid/AdDBGrid.h"
#include "grid/GridFooters.h"
#include "report/ReportQuery.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Where a check box's or radio button's caption begins, from its left edge.
int captionLeft(const QAbstractButton* button)
{
    const QStyle* style = button->style();
    const bool radio = qobject_cast<const QRadioButton*>(button);
    return style->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth
                                    : QStyle::PM_IndicatorWidth,
                              nullptr, button) +
           style->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing
                                    : QStyle::PM_CheckBoxLabelSpacing,
                              nullptr, button);
}

// A caption whose run of blanks leaves room for controls placed over it:
// at least the designed number of blanks, more where the font's blanks are
// too narrow for `room` pixels.
QString captionWithGap(const QFontMetrics& fm, const QString& before, int blanks, int room,
                       const QString& after)
{
    while (fm.horizontalAdvance(QString(blanks, QLatin1Char(' '))) < room)
        ++blanks;
    return before + QString(blanks, QLatin1Char(' ')) + after;
}

// The pixels between the caption's beginning and its run of blanks, and the
// run's width.
int gapStart(const QFontMetrics& fm, const QString& before)
{
    return fm.horizontalAdvance(before);
}
int gapWidth(const QFontMetrics& fm, const QString& caption, const QString& before)
{
    int blanks = 0;
    while (caption.at(before.size() + blanks) == QLatin1Char(' '))
        ++blanks;
    return fm.horizontalAdvance(QString(blanks, QLatin1Char(' ')));
}

// A control's designed width, or more where its text needs it.
int designWidth(const QWidget* control, int width)
{
    return std::max(width, control->sizeHint().width());
}

// A time picker's width: what the longest time of the regional format
// needs ("12:00:00 AM" is longer than "0:00:00"), no more, so that the
// controls right of the period fit the window under more formats.
int timeWidth(const QWidget* picker)
{
    return picker->sizeHint().width();
}

// Room kept on either side of a control placed over a run of blanks.
const int kGapMargin = 4;

// The left edge of the commands and thresholds, right of the period group.
int commandsLeft(const QGroupBox* periodGroup)
{
    return periodGroup->geometry().right() + 5;
}

} // namespace

ReportTab::ReportTab(std::function<QString()> logDirectory, QWidget* parent)
    : QWidget(parent), m_logDirectory(std::move(logDirectory))
{
    setObjectName(QStringLiteral("TabSheet2"));
    DataSource1 = named(new TDataSource(this), "DataSource1");
    Query2 = named(new TQuery(this), "Query2");
    defineReportFields(*Query2);
    DataSource1->SetDataSet(Query2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel1 = named(new TPanel(this), "Panel1");
    Panel1->setFixedHeight(79);
    createPeriodGroup();
    placePeriodControls();
    createCommands();
    createThresholds();
    fitPanelWidth();
    layout->addWidget(Panel1);
    createReportGrid();
    layout->addWidget(AdDBGrid2, 1);
    createReportSummary();
    createSizeMenu();
    connectHandlers();
}

ReportTab::~ReportTab() = default;

void ReportTab::createPeriodGroup()
{
    RadioGroup1 = named(new QGroupBox(QStringLiteral(" Период отчёта "), Panel1), "RadioGroup1");
    for (int i = 0; i < 3; ++i) {
        RadioItems[i] = new QRadioButton(RadioGroup1);
        RadioItems[i]->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
    }
    RadioItems[2]->setChecked(true);

    SpinEdit2 = named(new TSpinEdit(RadioGroup1), "SpinEdit2");
    SpinEdit2->SetMinValue(1);
    SpinEdit2->SetMaxValue(3);
    SpinEdit2->SetValue(1);
    ComboBox1 = named(new QComboBox(RadioGroup1), "ComboBox1");
    ComboBox1->addItems({QStringLiteral("январь"), QStringLiteral("февраль"),
                         QStringLiteral("март"), QStringLiteral("апрель"), QStringLiteral("май"),
                         QStringLiteral("июнь"), QStringLiteral("июль"), QStringLiteral("август"),
                         QStringLiteral("сентябрь"), QStringLiteral("октябрь"),
                         QStringLiteral("ноябрь"), QStringLiteral("декабрь")});
    ComboBox1->setCurrentIndex(-1);
    SpinEdit3 = named(new TSpinEdit(RadioGroup1), "SpinEdit3");
    SpinEdit3->SetMinValue(1999);
    SpinEdit3->SetMaxValue(3000);
    SpinEdit3->SetValue(1999);

    DateTimePicker1 = named(new TDateTimePicker(dtkDate, RadioGroup1), "DateTimePicker1");
    DateTimePicker1->SetDate(QDate(1999, 6, 29));
    DateTimePicker3 = named(new TDateTimePicker(dtkTime, RadioGroup1), "DateTimePicker3");
    DateTimePicker3->SetTime(QTime(0, 0, 0));
    DateTimePicker3->setEnabled(false);
    // The two times show where the days begin and end and are never
    // edited: without arrows, they leave their room to the text, whose
    // length depends on the regional time format ("12:00:00 AM").
    DateTimePicker3->setButtonSymbols(QAbstractSpinBox::NoButtons);
    DateTimePicker2 = named(new TDateTimePicker(dtkDate, RadioGroup1), "DateTimePicker2");
    DateTimePicker2->SetDate(QDate(1999, 6, 29));
    DateTimePicker4 = named(new TDateTimePicker(dtkTime, RadioGroup1), "DateTimePicker4");
    DateTimePicker4->SetTime(QTime(23, 59, 59));
    DateTimePicker4->setEnabled(false);
    DateTimePicker4->setButtonSymbols(QAbstractSpinBox::NoButtons);
}

void ReportTab::placePeriodControls()
{
    // The items' runs of blanks take the controls placed over them, at the
    // window's font: the decade over the first item's gap, the month and
    // year beside the second item, the start date and time between "с" and
    // "по" of the third, the end date and time after it.
    const QFontMetrics itemFont(RadioGroup1->font());
    const int itemLeft = 8;
    // Item rows below the group's title and frame line.
    auto rowTop = [](int item) { return 19 + item * 17; };
    const int textLeft = itemLeft + captionLeft(RadioItems[0]);

    const QString decade = QStringLiteral("За");
    const int decadeWidth = 40;
    RadioItems[0]->setText(captionWithGap(itemFont, decade, 14, decadeWidth + 2 * kGapMargin,
                                          QStringLiteral("-ю декаду")));
    const int decadeGap = gapWidth(itemFont, RadioItems[0]->text(), decade);
    SpinEdit2->setGeometry(textLeft + gapStart(itemFont, decade) + (decadeGap - decadeWidth) / 2,
                           rowTop(0) - 1, decadeWidth, 18);

    RadioItems[1]->setText(QStringLiteral("За месяц"));
    const int monthLeft =
        std::max(110, textLeft + itemFont.horizontalAdvance(RadioItems[1]->text()) + 8);
    ComboBox1->setGeometry(monthLeft, rowTop(1) - 1, designWidth(ComboBox1, 100), 18);
    SpinEdit3->setGeometry(ComboBox1->geometry().right() + 5, rowTop(1) - 1,
                           designWidth(SpinEdit3, 56), 18);

    const QString from = QStringLiteral("За период с");
    const int startWidth = designWidth(DateTimePicker1, 88) + 2 + timeWidth(DateTimePicker3);
    RadioItems[2]->setText(
        captionWithGap(itemFont, from, 53, startWidth + 2 * kGapMargin, QStringLiteral("по")));
    const int startLeft = textLeft + gapStart(itemFont, from) +
                          (gapWidth(itemFont, RadioItems[2]->text(), from) - startWidth) / 2;
    DateTimePicker1->setGeometry(startLeft, rowTop(2) - 2, designWidth(DateTimePicker1, 88), 20);
    DateTimePicker3->setGeometry(DateTimePicker1->geometry().right() + 3, rowTop(2) - 2,
                                 timeWidth(DateTimePicker3), 20);
    const int endLeft = textLeft + itemFont.horizontalAdvance(RadioItems[2]->text()) + kGapMargin;
    DateTimePicker2->setGeometry(endLeft, rowTop(2) - 2, designWidth(DateTimePicker2, 88), 20);
    DateTimePicker4->setGeometry(DateTimePicker2->geometry().right() + 3, rowTop(2) - 2,
                                 timeWidth(DateTimePicker4), 20);

    int groupRight = DateTimePicker4->geometry().right();
    for (int i = 0; i < 3; ++i) {
        RadioItems[i]->setGeometry(itemLeft, rowTop(i), RadioItems[i]->sizeHint().width(), 17);
        groupRight = std::max(groupRight, RadioItems[i]->geometry().right());
    }
    RadioGroup1->setGeometry(4, 2, std::max(416, groupRight + 4), 74);
}

void ReportTab::createCommands()
{
    const int left = commandsLeft(RadioGroup1);
    BitBtn2 = named(new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton),
                                    QStringLiteral("Сформировать"), Panel1),
                    "BitBtn2");
    BitBtn2->setGeometry(left, 6, 110, 25);
    BitBtn3 = named(new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton),
                                    QStringLiteral("Записать..."), Panel1),
                    "BitBtn3");
    BitBtn3->setGeometry(left + 114, 6, 110, 25);
    BitBtn1 = named(new QPushButton(style()->standardIcon(QStyle::SP_FileIcon),
                                    QStringLiteral("Распечатать"), Panel1),
                    "BitBtn1");
    BitBtn1->setGeometry(left + 228, 6, 110, 25);
}

void ReportTab::createThresholds()
{
    const int left = commandsLeft(RadioGroup1);
    // Each threshold's spin edit sits over the gap in its check box's caption.
    const int thresholdWidth = 64;
    auto threshold = [&](QCheckBox* box, TSpinEdit* spin, const QString& before,
                         const QString& after, int top) {
        const QFontMetrics fm(box->font());
        box->setText(captionWithGap(fm, before, 25, thresholdWidth + 2 * kGapMargin, after));
        box->setGeometry(left, top, box->sizeHint().width(), 17);
        spin->setGeometry(left + captionLeft(box) + gapStart(fm, before) +
                              (gapWidth(fm, box->text(), before) - thresholdWidth) / 2,
                          top - 1, thresholdWidth, 19);
    };
    CheckBox2 = named(new QCheckBox(Panel1), "CheckBox2");
    SpinEdit1 = named(new TSpinEdit(Panel1), "SpinEdit1");
    const ReportThresholds design = WindowSettings().thresholds;
    CheckBox2->setChecked(design.trafficOn);
    SpinEdit1->SetValue(int(design.kilobytes));
    threshold(CheckBox2, SpinEdit1, QStringLiteral("Не показывать строки с трафиком менее"),
              QStringLiteral("Кбайт"), 36);
    CheckBox3 = named(new QCheckBox(Panel1), "CheckBox3");
    SpinEdit4 = named(new TSpinEdit(Panel1), "SpinEdit4");
    CheckBox3->setChecked(design.timeOn);
    SpinEdit4->SetValue(int(design.seconds));
    threshold(CheckBox3, SpinEdit4, QStringLiteral("Не показывать строки с временем менее"),
              QStringLiteral("сек."), 57);
}

void ReportTab::fitPanelWidth()
{
    // The panel is at least as wide as its controls: where the regional
    // formats or the fonts make them wider than the window's design width,
    // the window widens instead of cutting them at its edge.
    int right = 0;
    for (const QWidget* control : Panel1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        right = std::max(right, control->geometry().right());
    Panel1->setMinimumWidth(right + 1 + kPanelMargin);
}

void ReportTab::createReportGrid()
{
    AdDBGrid2 = named(new TAdDBGrid(this), "AdDBGrid2");
    AdDBGrid2->SetDataSource(DataSource1);
    AdDBGrid2->SetTitleFont(sansSerif8());
    addColumns(AdDBGrid2, {{"SITE", "Web-адрес", 271, taCenter},
                           {"NAME", "Пользователь", 89, taCenter},
                           {"BYTESIN", "Входящий трафик", 96, taCenter},
                           {"BYTESOUT", "Исходящий трафик", 0, taCenter},
                           {"BYTESALL", "Общий трафик", 80, taCenter},
                           {"TimeAll", nullptr, 65, taCenter},
                           {"Times", "Файлов", 46, taLeftJustify}});
    AdDBGrid2->SetTitleButtons(true);
    AdDBGrid2->SetTitleBtnStyle(tbFix);
    AdDBGrid2->SetDrawingEllipse(true);
    AdDBGrid2->SetMultiCaption(false);
    AdDBGrid2->SetTitlesFont(sansSerif8());
    AdDBGrid2->SetFooterOrderNum(-1);
}

void ReportTab::createReportSummary()
{
    // The totals line under the rows; no line shows the sort order.
    TAdSFooter* totals = AdDBGrid2->Footers()->Add();
    totals->SetAlignment(taLeftJustify);
    totals->SetColor(clWindow);
    TFont totalsFont = sansSerif8(true);
    totalsFont.SetColor(clNavy);
    totals->SetFont(totalsFont);
    totals->SetHeight(kTotalsLineHeight);
    totals->SetVisible(true);
    AdDBGrid2->viewport()->installEventFilter(this);

    ReportStatus = named(new QLabel(this), "ReportStatus");
    m_reportLink = std::make_unique<ReportDataLink>(this);
    m_reportLink->SetDataSource(DataSource1);
}

void ReportTab::createSizeMenu()
{
    // The byte columns show digit groups, or Kbytes or Mbytes; the values
    // the grid sorts and filters by stay exact.
    for (const char* name : {"BYTESIN", "BYTESOUT", "BYTESALL"})
        Query2->FieldByName(QString::fromLatin1(name))->OnGetText = [this](const QVariant& v) {
            return sizeText(v.toDouble(), m_sizeUnit);
        };
    SizeMenu = AdDBGrid2->Menu()->addMenu(QStringLiteral("Размеры"));
    SizeMenu->setObjectName(QStringLiteral("SizeMenu"));
    SizeUnits = new QActionGroup(SizeMenu);
    const std::pair<SizeUnit, const char*> units[] = {{SizeUnit::Bytes, "В байтах"},
                                                      {SizeUnit::Kbytes, "В Кбайтах"},
                                                      {SizeUnit::Mbytes, "В Мбайтах"}};
    for (const auto& [unit, caption] : units) {
        QAction* action = SizeMenu->addAction(QString::fromUtf8(caption));
        action->setCheckable(true);
        action->setChecked(unit == m_sizeUnit);
        SizeUnits->addAction(action);
        const SizeUnit chosen = unit;
        connect(action, &QAction::triggered, this,
                [this, chosen] { guarded(this, [this, chosen] { setSizeUnit(chosen); }); });
    }
}

void ReportTab::connectHandlers()
{
    connect(BitBtn2, &QPushButton::clicked, this,
            [this] { guarded(this, [this] { BitBtn2Click(); }); });
    connect(BitBtn3, &QPushButton::clicked, this,
            [this] { guarded(this, [this] { BitBtn3Click(); }); });
    connect(BitBtn1, &QPushButton::clicked, this,
            [this] { guarded(this, [this] { BitBtn1Click(); }); });
    // The period items and their decade, month and year.
    for (QRadioButton* item : RadioItems)
        connect(item, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                guarded(this, [this] { RadioGroup1Click(); });
        });
    for (TSpinEdit* spin : {SpinEdit2, SpinEdit3})
        connect(spin, &TSpinEdit::changed, this,
                [this] { guarded(this, [this] { RadioGroup1Click(); }); });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this,
            [this] { guarded(this, [this] { RadioGroup1Click(); }); });
    // One handler for both threshold switches.
    for (QCheckBox* box : {CheckBox2, CheckBox3})
        connect(box, &QCheckBox::toggled, this,
                [this] { guarded(this, [this] { CheckBox2Click(); }); });
}

void ReportTab::storeSettings(TFormStorage& storage)
{
    storage.addStoredProperty(DateTimePicker1);
    storage.addStoredProperty(DateTimePicker2);
    storage.addStoredProperty(DateTimePicker3);
    storage.addStoredProperty(DateTimePicker4);
    // The thresholds under the names the command line reads them by.
    storage.addStoredProperty(CheckBox2, WindowSettingNames::trafficOn);
    storage.addStoredProperty(CheckBox3, WindowSettingNames::timeOn);
    storage.addStoredProperty(SpinEdit1, WindowSettingNames::kilobytes);
    storage.addStoredProperty(SpinEdit4, WindowSettingNames::seconds);
    // The period presets: the decade, month and year first, then the item,
    // whose choice sets the date pickers from them.
    storage.addStoredProperty(SpinEdit2);
    storage.addStoredProperty(SpinEdit3);
    QPointer<QComboBox> month(ComboBox1);
    storage.addStoredProperty(
        QStringLiteral("ComboBox1.ItemIndex"),
        [month]() -> std::optional<QString> {
            if (!month)
                return std::nullopt;
            return QString::number(month->currentIndex());
        },
        [month](const QString& text) {
            bool ok = false;
            const int index = text.toInt(&ok);
            if (month && ok && index >= -1 && index < month->count())
                month->setCurrentIndex(index);
        });
    // A save pass may run while the window is being destroyed: the getters
    // read the controls through guarded pointers only.
    std::vector<QPointer<QRadioButton>> items(std::begin(RadioItems), std::end(RadioItems));
    storage.addStoredProperty(
        QStringLiteral("RadioGroup1.ItemIndex"),
        [items]() -> std::optional<QString> {
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i] && items[i]->isChecked())
                    return QString::number(i);
            return std::nullopt;
        },
        [this](const QString& text) {
            bool ok = false;
            const int index = text.toInt(&ok);
            if (ok)
                SetRadioGroup1ItemIndex(index);
        });
    // The report grid's layout, the report's sort order and the size unit.
    storeColumnLayout(storage, AdDBGrid2);
    storage.addStoredProperty(
        QStringLiteral("AdDBGrid2.Order"),
        [query = QPointer<TQuery>(Query2)]() -> std::optional<QString> {
            if (!query)
                return std::nullopt;
            // The order of the report on screen; before any, the one restored.
            return query->SQL().isEmpty() ? query->property(kRestoredReportOrder).toString()
                                          : reportOrderOf(*query);
        },
        [this](const QString& text) {
            Query2->setProperty(kRestoredReportOrder, validReportOrder(text));
        });
    storage.addStoredProperty(
        QStringLiteral("AdDBGrid2.SizeUnit"),
        [units = QPointer<QActionGroup>(SizeUnits)]() -> std::optional<QString> {
            if (!units || !units->checkedAction())
                return std::nullopt;
            return QString::number(units->actions().indexOf(units->checkedAction()));
        },
        [this](const QString& text) {
            bool ok = false;
            const int unit = text.toInt(&ok);
            if (ok && unit >= int(SizeUnit::Bytes) && unit <= int(SizeUnit::Mbytes))
                setSizeUnit(SizeUnit(unit));
        });
}
