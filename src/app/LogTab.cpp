// The main window's controls and datasets with their design values.
#include "app/ColumnLayout.h"
#include "app/LogDerivation.h"
#include "app/LogPass.h"
#include "app/MainWindow.h"
#include "app/ReportDataLink.h"
#include "app/WindowSettings.h"
#include "charts/TrafficCharts.h"
#include "controls/DBCtrlGrid.h"
#include "controls/DBEdit.h"
#include "controls/DBGrid.h"
#include "controls/DBLookupComboBox.h"
#include "controls/DBNavigator.h"
#include "controls/DateTimePicker.h"
#include "controls/ErrorReport.h"
#include "controls/FormStorage.h"
#include "controls/Panel.h"
#include "controls/SpinEdit.h"
#include "data/DataSource.h"
#include "data/Table.h"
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
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

TFont sansSerif8(bool bold = false)
{
    TFont f;
    f.SetName(QStringLiteral("MS Sans Serif"));
    f.SetSize(8);
    f.SetBold(bold);
    return f;
}

struct ColumnDesign
{
    const char* field;
    const char* title; // null: the field's label
    int width;         // 0: the field's default width
    TAlignment titleAlignment = taLeftJustify;
};

void addColumns(TDBGrid* grid, std::initializer_list<ColumnDesign> columns)
{
    for (const ColumnDesign& c : columns) {
        TColumn* column = grid->Columns()->Add();
        column->SetFieldName(QString::fromUtf8(c.field));
        if (c.title)
            column->Title()->SetCaption(QString::fromUtf8(c.title));
        if (c.width > 0)
            column->SetWidth(c.width);
        column->Title()->SetAlignment(c.titleAlignment);
    }
}

template <class W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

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

// Room kept on either side of a control placed over a run of blanks.
const int kGapMargin = 4;

} // namespace

QString withTrailingSeparator(const QString& directory)
{
    // Both separators end a folder's name: the paths of the log are resolved
    // with either on every system.
    if (directory.isEmpty() || directory.endsWith(QLatin1Char('/')) ||
        directory.endsWith(QLatin1Char('\\')))
        return directory;
#ifdef Q_OS_WIN
    if (directory.endsWith(QLatin1Char(':'))) // "D:" is the drive's current folder
        return directory;
#endif
    return directory + QLatin1Char('/');
}

void TForm1::createDataSets()
{
    DataSource1 = named(new TDataSource(this), "DataSource1");
    DataSource2 = named(new TDataSource(this), "DataSource2");
    DataSource3 = named(new TDataSource(this), "DataSource3");
    DataSource4 = named(new TDataSource(this), "DataSource4");
    DataSource5 = named(new TDataSource(this), "DataSource5");

    // The proxy log, types 4, 5 and 14, live, with the derived values.
    Query1 = named(new TQuery(this), "Query1");
    LogPass::defineLogQuery(*Query1, m_logDirectory);
    TField* calcDate = Query1->FindField(QStringLiteral("CalcDate"));
    TField* calcTime = Query1->FindField(QStringLiteral("CalcTime"));
    Query1->OnCalcFields = [this](TDataSet* ds) { Query1CalcFields(ds); };
    // The local date and time alone, as Query1CalcFields computes them, for
    // a search over the log that reads one of them in every record.
    TField* startTime = Query1->FindField(QStringLiteral("STARTTIME"));
    calcDate->setCalcFunction([startTime](const TDataSet*) {
        return QVariant(LogDerivation::localTime(startTime->Value()).date);
    });
    calcTime->setCalcFunction([startTime](const TDataSet*) {
        return QVariant(LogDerivation::localTime(startTime->Value()).time);
    });
    DataSource4->SetDataSet(Query1);
    connect(Query1, &TDataSet::tableShrunk, this, &TForm1::logShrunk);

    // The whole log as stored.
    Query3 = named(new TQuery(this), "Query3");
    Query3->SetDatabaseName(m_logDirectory);
    Query3->SetSQL({QStringLiteral("select * from history.dbf")});
    LogPass::addLogFields(*Query3);
    DataSource5->SetDataSet(Query3);
    connect(Query3, &TDataSet::tableShrunk, this, &TForm1::logShrunk);

    // The report; its text is built by "Сформировать".
    Query2 = named(new TQuery(this), "Query2");
    defineReportFields(*Query2);
    DataSource1->SetDataSet(Query2);

    // The staff list, ordered by Code, and the IP-address map.
    Table2 = named(new TTable(this), "Table2");
    Table2->BeforePost = Table2->BeforeDelete = [this](TDataSet* t) { confirmStaffTableFile(t); };
    Table2->SetTableName(QStringLiteral("users.db"));
    Table2->SetIndexFieldNames(QStringLiteral("Code"));
    Table2->AddField(QStringLiteral("Code"), ftAutoInc)->SetDisplayWidth(6);
    Table2->AddField(QStringLiteral("Name"), ftString, 50)->SetDisplayWidth(60);
    DataSource2->SetDataSet(Table2);

    Table3 = named(new TTable(this), "Table3");
    Table3->BeforePost = Table3->BeforeDelete = [this](TDataSet* t) { confirmStaffTableFile(t); };
    Table3->SetTableName(QStringLiteral("ip.db"));
    Table3->AddField(QStringLiteral("Code"), ftAutoInc);
    Table3->AddField(QStringLiteral("IP"), ftString, 15);
    Table3->AddField(QStringLiteral("UserCode"), ftInteger);
    TField* userName = Table3->AddField(QStringLiteral("UserName"), ftString, 50, fkLookup);
    userName->SetLookupDataSet(Table2);
    userName->SetKeyFields(QStringLiteral("UserCode"));
    userName->SetLookupKeyFields(QStringLiteral("Code"));
    userName->SetLookupResultField(QStringLiteral("Name"));
    DataSource3->SetDataSet(Table3);
}

void TForm1::createMenu()
{
    N1 = menuBar()->addMenu(QStringLiteral("Файл"));
    N1->setObjectName(QStringLiteral("N1"));
    N4 = N1->addAction(QStringLiteral("Выход"));
    N4->setObjectName(QStringLiteral("N4"));
    connect(N4, &QAction::triggered, this, [this] { guarded(this, [this] { N4Click(); }); });
    QMenu* settings = menuBar()->addMenu(QStringLiteral("Настройки"));
    N3 = settings->menuAction();
    N3->setObjectName(QStringLiteral("N3"));
    N5 = settings->addAction(QStringLiteral("Папка журнала прокси-сервера..."));
    N5->setObjectName(QStringLiteral("N5"));
    connect(N5, &QAction::triggered, this, [this] { guarded(this, [this] { N5Click(); }); });
    QMenu* help = menuBar()->addMenu(QStringLiteral("Помощь"));
    N2 = help->menuAction();
    N2->setObjectName(QStringLiteral("N2"));
    N6 = help->addAction(QStringLiteral("О программе"));
    N6->setObjectName(QStringLiteral("N6"));
    connect(N6, &QAction::triggered, this, [this] { guarded(this, [this] { N6Click(); }); });
}

void TForm1::createLogTab()
{
    TabSheet1 = named(new QWidget(PageControl1), "TabSheet1");
    auto* layout = new QVBoxLayout(TabSheet1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    createLogNotice();
    layout->addWidget(LogNotice);

    Panel4 = named(new TPanel(TabSheet1), "Panel4");
    Panel4->setFixedHeight(30);
    Button2 = named(new QPushButton(QStringLiteral("Обновить"), Panel4), "Button2");
    Button2->setGeometry(4, 3, 75, 25);
    Button3 = named(
        new QPushButton(QStringLiteral("Сформировать значения для поля адреса сервера"), Panel4),
        "Button3");
    Button3->setGeometry(84, 3, 300, 25);
    Label4 = named(new QLabel(QStringLiteral("01.01.2002"), Panel4), "Label4");
    Label4->setGeometry(392, 8, 70, 16);
    Label4->hide();
    CheckBox1 =
        named(new QCheckBox(QStringLiteral("Выводить только необработанные записи"), Panel4),
              "CheckBox1");
    CheckBox1->setGeometry(480, 7, 300, 17);
    layout->addWidget(Panel4);

    AdDBGrid1 = named(new TAdDBGrid(TabSheet1), "AdDBGrid1");
    AdDBGrid1->SetDataSource(DataSource4);
    AdDBGrid1->SetOptions(dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines |
                          dgRowLines | dgAlwaysShowSelection | dgConfirmDelete | dgCancelOnExit);
    AdDBGrid1->SetReadOnly(true);
    AdDBGrid1->SetFont(sansSerif8());
    AdDBGrid1->SetTitleFont(sansSerif8());
    addColumns(AdDBGrid1, {{"ID", "N п/п", 33},
                           {"TYPE", "Тип", 23},
                           {"IP_NUMBER", "IP-адрес", 74},
                           {"CalcDate", "Дата", 0},
                           {"CalcTime", "Время", 61},
                           {"DURATION", "Продолжит-ть", 0},
                           {"BYTESOUT", "Послано байт", 0},
                           {"BYTESIN", "Получено байт", 0},
                           {"DESC", "Запрошенный адрес", 460},
                           {"CalcSite", "Адрес сервера", 0}});
    // Record numbers of a log of millions of records: seven digits and the
    // cell's margins.
    TColumn* number = AdDBGrid1->Columns()->Items(0);
    number->SetWidth(std::max(
        number->Width(),
        QFontMetrics(number->Font().font()).horizontalAdvance(QStringLiteral("0000000")) + 5));
    AdDBGrid1->SetTitleButtons(true);
    AdDBGrid1->SetTitleBtnStyle(tbFix);
    AdDBGrid1->SetDrawingEllipse(true);
    AdDBGrid1->SetMultiCaption(false);
    AdDBGrid1->SetTitlesFont(sansSerif8());
    AdDBGrid1->SetFooterOrderNum(0);
    TAdSFooter* footer = AdDBGrid1->Footers()->Add();
    footer->SetAlignment(taCenter);
    footer->SetColor(clWindow);
    TFont footerFont = sansSerif8(true);
    footerFont.SetColor(clNavy);
    footer->SetFont(footerFont);
    footer->SetHeight(19);
    footer->SetVisible(true);
    layout->addWidget(AdDBGrid1, 1);

    Panel5 = named(new TPanel(TabSheet1), "Panel5");
    Panel5->setFixedHeight(27);
    CheckBox4 =
        named(new QCheckBox(QStringLiteral("Посмотреть содержание таблицы History.dbf"), Panel5),
              "CheckBox4");
    CheckBox4->setGeometry(8, 5, 320, 17);
    layout->addWidget(Panel5);

    DBGrid2 = named(new TDBGrid(TabSheet1), "DBGrid2");
    DBGrid2->setFixedHeight(138);
    DBGrid2->SetDataSource(DataSource5);
    addColumns(DBGrid2, {{"ID", nullptr, 17},
                         {"COMPNAME", nullptr, 36},
                         {"USERNAME", nullptr, 66},
                         {"WGUSERNAME", nullptr, 23},
                         {"IP_NUMBER", nullptr, 66},
                         {"APPNAME", nullptr, 28},
                         {"TYPE", nullptr, 19},
                         {"DESC", nullptr, 123},
                         {"STARTTIME", nullptr, 66},
                         {"DURATION", nullptr, 62},
                         {"BYTESIN", nullptr, 50},
                         {"BYTESOUT", nullptr, 61},
                         {"SITE", nullptr, 95},
                         {"DATE", nullptr, 0},
                         {"TIME", nullptr, 0}});
    layout->addWidget(DBGrid2);

    connect(Button2, &QPushButton::clicked, this,
            [this] { guarded(this, [this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this,
            [this] { guarded(this, [this] { Button3Click(); }); });
    connect(CheckBox1, &QCheckBox::toggled, this,
            [this] { guarded(this, [this] { CheckBox1Click(); }); });
    connect(CheckBox4, &QCheckBox::toggled, this,
            [this] { guarded(this, [this] { CheckBox4Click(); }); });
}

void TForm1::createReportTab()
{
    TabSheet2 = named(new QWidget(PageControl1), "TabSheet2");
    auto* layout = new QVBoxLayout(TabSheet2);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = named(new TPanel(TabSheet2), "Panel1");
    Panel1->setFixedHeight(79);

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
    DateTimePicker2 = named(new TDateTimePicker(dtkDate, RadioGroup1), "DateTimePicker2");
    DateTimePicker2->SetDate(QDate(1999, 6, 29));
    DateTimePicker4 = named(new TDateTimePicker(dtkTime, RadioGroup1), "DateTimePicker4");
    DateTimePicker4->SetTime(QTime(23, 59, 59));
    DateTimePicker4->setEnabled(false);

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
    const int startWidth = designWidth(DateTimePicker1, 88) + 2 + designWidth(DateTimePicker3, 60);
    RadioItems[2]->setText(
        captionWithGap(itemFont, from, 53, startWidth + 2 * kGapMargin, QStringLiteral("по")));
    const int startLeft = textLeft + gapStart(itemFont, from) +
                          (gapWidth(itemFont, RadioItems[2]->text(), from) - startWidth) / 2;
    DateTimePicker1->setGeometry(startLeft, rowTop(2) - 2, designWidth(DateTimePicker1, 88), 20);
    DateTimePicker3->setGeometry(DateTimePicker1->geometry().right() + 3, rowTop(2) - 2,
                                 designWidth(DateTimePicker3, 60), 20);
    const int endLeft = textLeft + itemFont.horizontalAdvance(RadioItems[2]->text()) + kGapMargin;
    DateTimePicker2->setGeometry(endLeft, rowTop(2) - 2, designWidth(DateTimePicker2, 88), 20);
    DateTimePicker4->setGeometry(DateTimePicker2->geometry().right() + 3, rowTop(2) - 2,
                                 designWidth(DateTimePicker4, 52), 20);

    int groupRight = DateTimePicker4->geometry().right();
    for (int i = 0; i < 3; ++i) {
        RadioItems[i]->setGeometry(itemLeft, rowTop(i), RadioItems[i]->sizeHint().width(), 17);
        groupRight = std::max(groupRight, RadioItems[i]->geometry().right());
    }
    RadioGroup1->setGeometry(4, 2, std::max(416, groupRight + 5), 74);

    // Commands and thresholds to the right of the period group.
    const int left = RadioGroup1->geometry().right() + 7;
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
    layout->addWidget(Panel1);

    AdDBGrid2 = named(new TAdDBGrid(TabSheet2), "AdDBGrid2");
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
    layout->addWidget(AdDBGrid2, 1);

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
    createReportSummary();
    // One handler for both threshold switches.
    for (QCheckBox* box : {CheckBox2, CheckBox3})
        connect(box, &QCheckBox::toggled, this,
                [this] { guarded(this, [this] { CheckBox2Click(); }); });
}

void TForm1::createSettingsTab()
{
    TabSheet3 = named(new QWidget(PageControl1), "TabSheet3");

    GroupBox1 =
        named(new QGroupBox(QStringLiteral(" Список сотрудников "), TabSheet3), "GroupBox1");
    GroupBox1->setGeometry(8, 8, 232, 240);
    DBGrid1 = named(new TDBGrid(GroupBox1), "DBGrid1");
    DBGrid1->setGeometry(8, 18, 216, 180);
    DBGrid1->SetDataSource(DataSource2);
    addColumns(DBGrid1, {{"Name", "Фамилия, имя сотрудника", 207}});
    DBNavigator1 = named(new TDBNavigator(GroupBox1), "DBNavigator1");
    DBNavigator1->SetVisibleButtons({nbInsert, nbDelete, nbPost, nbCancel});
    DBNavigator1->SetDataSource(DataSource2);
    DBNavigator1->setGeometry(8, 204, 120, 25);

    GroupBox2 = named(new QGroupBox(QStringLiteral(" Карта IP-адресов "), TabSheet3), "GroupBox2");
    GroupBox2->setGeometry(248, 8, 345, 240);
    HeaderIP = named(new TPanel(QStringLiteral("IP-адрес"), GroupBox2), "Panel2");
    HeaderIP->setGeometry(8, 18, 89, 18);
    HeaderOwner = named(new TPanel(QStringLiteral("Владелец"), GroupBox2), "Panel3");
    HeaderOwner->setGeometry(97, 18, 233, 18);

    DBCtrlGrid1 = named(new TDBCtrlGrid(GroupBox2), "DBCtrlGrid1");
    DBCtrlGrid1->SetRowCount(8);
    DBCtrlGrid1->SetPanelWidth(321);
    DBCtrlGrid1->SetPanelHeight(18);
    DBCtrlGrid1->SetDataSource(DataSource3);
    DBCtrlGrid1->move(8, 36);
    DBEdit1 = named(new TDBEdit(DBCtrlGrid1->panel()), "DBEdit1");
    DBEdit1->SetDataSource(DataSource3);
    DBEdit1->SetDataField(QStringLiteral("IP"));
    DBEdit1->setGeometry(0, 0, 89, 18);
    DBLookupComboBox2 = named(new TDBLookupComboBox(DBCtrlGrid1->panel()), "DBLookupComboBox2");
    DBLookupComboBox2->SetDataSource(DataSource3);
    DBLookupComboBox2->SetDataField(QStringLiteral("UserName"));
    DBLookupComboBox2->setGeometry(89, 0, 232, 18);
    DBCtrlGrid1->OnEnter = [this](QObject*) { guarded(this, [this] { DBCtrlGrid1Enter(); }); };
    DBCtrlGrid1->OnExit = [this](QObject*) { guarded(this, [this] { DBCtrlGrid1Exit(); }); };

    DBNavigator2 = named(new TDBNavigator(GroupBox2), "DBNavigator2");
    DBNavigator2->SetVisibleButtons({nbInsert, nbDelete, nbPost, nbCancel});
    DBNavigator2->SetDataSource(DataSource3);
    DBNavigator2->setGeometry(8, 36 + DBCtrlGrid1->sizeHint().height() + 4, 120, 25);
}

void TForm1::createStorage()
{
    FormStorage1 = named(new TFormStorage(this), "FormStorage1");
    FormStorage1->SetUseRegistry(true);
    FormStorage1->addStoredProperty(DateTimePicker1);
    FormStorage1->addStoredProperty(DateTimePicker2);
    FormStorage1->addStoredProperty(DateTimePicker3);
    FormStorage1->addStoredProperty(DateTimePicker4);
    // The thresholds under the names the command line reads them by.
    FormStorage1->addStoredProperty(CheckBox2, WindowSettingNames::trafficOn);
    FormStorage1->addStoredProperty(CheckBox3, WindowSettingNames::timeOn);
    FormStorage1->addStoredProperty(SpinEdit1, WindowSettingNames::kilobytes);
    FormStorage1->addStoredProperty(SpinEdit4, WindowSettingNames::seconds);
    // The period presets: the decade, month and year first, then the item,
    // whose choice sets the date pickers from them.
    FormStorage1->addStoredProperty(SpinEdit2);
    FormStorage1->addStoredProperty(SpinEdit3);
    QPointer<QComboBox> month(ComboBox1);
    FormStorage1->addStoredProperty(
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
    FormStorage1->addStoredProperty(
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
    // The grids' column layouts and the report's sort order. A layout that
    // no longer names the grid's columns is ignored.
    for (TDBGrid* grid : std::initializer_list<TDBGrid*>{AdDBGrid1, DBGrid2, AdDBGrid2}) {
        QPointer<TDBGrid> g(grid);
        FormStorage1->addStoredProperty(
            grid->objectName() + QStringLiteral(".Layout"),
            [g]() -> std::optional<QString> {
                if (!g)
                    return std::nullopt;
                return columnLayoutText(*g);
            },
            [g](const QString& text) {
                if (g)
                    applyColumnLayout(*g, text);
            });
    }
    FormStorage1->addStoredProperty(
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
    // The chart chosen, the number of bars and the per-day chart's look.
    FormStorage1->addStoredProperty(
        QStringLiteral("Charts.View"),
        [charts = QPointer<TrafficCharts>(Charts)]() -> std::optional<QString> {
            if (!charts)
                return std::nullopt;
            return QStringLiteral("%1,%2,%3")
                .arg(charts->ChartKind->currentIndex())
                .arg(charts->TopCount->value())
                .arg(charts->DailyStyle->currentIndex());
        },
        [this](const QString& text) {
            const QStringList parts = text.split(QLatin1Char(','));
            if (parts.size() != 3)
                return;
            const int kind = parts[0].toInt();
            if (kind >= 0 && kind < Charts->ChartKind->count())
                Charts->ChartKind->setCurrentIndex(kind);
            bool ok = false;
            const int count = parts[1].toInt(&ok);
            if (ok)
                Charts->TopCount->setValue(count); // clamped to 5..50
            const int style = parts[2].toInt();
            if (style >= 0 && style < Charts->DailyStyle->count())
                Charts->DailyStyle->setCurrentIndex(style);
        });
    FormStorage1->addStoredProperty(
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

void TForm1::createLogNotice()
{
    LogNotice = named(new TPanel(TabSheet1), "LogNotice");
    auto* row = new QHBoxLayout(LogNotice);
    row->setContentsMargins(6, 3, 6, 3);
    LogNoticeLabel = named(new QLabel(LogNotice), "LogNoticeLabel");
    LogNoticeButton = named(new QPushButton(QStringLiteral("Указать папку журнала..."), LogNotice),
                            "LogNoticeButton");
    row->addWidget(LogNoticeLabel, 1);
    row->addWidget(LogNoticeButton);
    LogNotice->hide();
    connect(LogNoticeButton, &QPushButton::clicked, this,
            [this] { guarded(this, [this] { N5Click(); }); });
}

void TForm1::createReportSummary()
{
    // The totals line under the rows; no line shows the sort order.
    TAdSFooter* totals = AdDBGrid2->Footers()->Add();
    totals->SetAlignment(taLeftJustify);
    totals->SetColor(clWindow);
    TFont totalsFont = sansSerif8(true);
    totalsFont.SetColor(clNavy);
    totals->SetFont(totalsFont);
    totals->SetHeight(19);
    totals->SetVisible(true);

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

    ReportStatus = named(new QLabel(this), "ReportStatus");
    m_reportLink = std::make_unique<ReportDataLink>(this);
    m_reportLink->SetDataSource(DataSource1);
}
