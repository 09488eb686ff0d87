/*
 * Builds the main window and ties its four tabs together. The constructor's order matters: the
 * storage must exist before the tabs, because the log folder is read from it. The tabs must exist
 * before the status bar, which hands LongWork1 to the report and log tabs and takes their status
 * labels. Only then can the grids be registered with the storage and the design names be pointed
 * at the tabs' components. The window's handlers only forward to the tab that owns the control.
 * Closing waits for running work: closeEvent asks it to stop, and the finished signal closes the
 * window again.
 */
#include "app/MainWindow.h"

#include "app/ChartsTab.h"
#include "app/LogTab.h"
#include "app/ReportTab.h"
#include "app/StaffTab.h"
#include "app/WindowSettings.h"
#include "controls/DesignFont.h"
#include "controls/ErrorReport.h"
#include "controls/FormStorage.h"
#include "controls/LongWork.h"
#include "controls/WaitCursor.h"
#include "filterdialog/FilterDialog.h"
#include "grid/AdDBGrid.h"
#include "gridsetup/GridSetupForm.h"

#include <QCloseEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Учёт Internet-трафика"));
    setFont(designFont());
    setGeometry(208, 101, 815, 589);
    // The grids' "Настройка" command attaches the setup toolbar, "Фильтр"
    // opens the filter dialog.
    installGridSetup();
    installFilterDialog();

    // Created before createTabs, since storedLogDirectory reads the folder and log settings
    // through FormStorage1.
    FormStorage1 = new TFormStorage(this);
    FormStorage1->setObjectName(QStringLiteral("FormStorage1"));
    // settingsFileName reads UseRegistry back to pick the default settings name and location.
    FormStorage1->SetUseRegistry(true);
    createMenu();
    createTabs(storedLogDirectory());
    createStatusBar();
    createStorage();
    // Until this runs, every design-name field is null, so it must follow createTabs.
    nameComponents();
    FormCreate();
}

TForm1::~TForm1() = default;

QString TForm1::storedLogDirectory()
{
    // Settings that cannot be read are reported (once: the store does not
    // try them again at the first show); the window opens with its design
    // values.
    QString directory = defaultLogDirectory();
    // directory is captured by reference: if the read fails, it keeps the default and the log
    // settings that follow are not applied.
    guarded(this, [this, &directory] {
        directory = FormStorage1->readString(WindowSettingNames::logDirectory, directory);
        // How the log is read: its format forced or detected, a Squid log's
        // logformat line and time zone.
        WindowSettings log;
        log.logFormat = FormStorage1->readString(WindowSettingNames::logFormat, log.logFormat);
        log.squidLogFormat = FormStorage1->readString(WindowSettingNames::squidLogFormat, {});
        log.squidTimeZone = FormStorage1->readString(WindowSettingNames::squidTimeZone, {});
        applyLogSettings(log, QString());
    });
    // LogTab expects its folder to end in a separator; a stored value without one is fixed here.
    return withTrailingSeparator(directory);
}

void TForm1::createTabs(const QString& logDirectory)
{
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    setCentralWidget(PageControl1);
    m_logTab = new LogTab(logDirectory, PageControl1);
    // A getter rather than a value, so the report always uses the log folder as it stands after a
    // later setLogDirectory.
    m_reportTab = new ReportTab([this] { return m_logTab->logDirectory(); }, PageControl1);
    // Takes the report tab by reference, so the report tab must be built first.
    m_chartsTab = new ChartsTab(*m_reportTab, PageControl1);
    m_staffTab = new StaffTab(PageControl1);
    PageControl1->addTab(m_logTab, QStringLiteral("Log-файл Proxy-сервера"));
    PageControl1->addTab(m_reportTab, QStringLiteral("Отчёт по трафику"));
    PageControl1->addTab(m_chartsTab, QStringLiteral("Диаграммы"));
    PageControl1->addTab(m_staffTab, QStringLiteral("Настройки"));
    // Index 1 opens the window on the report tab.
    PageControl1->setCurrentIndex(1);

    // The notice's button leads to the same folder dialog as the "Настройки" menu.
    connect(m_logTab, &LogTab::logFolderRequested, this,
            [this] { guarded(this, [this] { N5Click(); }); });
    // Asked at print time, so the report prints the charts as they are then.
    m_reportTab->setPrintedFigures([this] { return m_chartsTab->printedFigures(); });
    connect(m_chartsTab, &ChartsTab::barChosen, this,
            [this](const QString& field, const QString& value) {
                guarded(this, [&] { selectReportRows(field, value); });
            });
}

void TForm1::createStatusBar()
{
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(true);
    setStatusBar(StatusBar1);
    // Long work (a report, a pass) shows its progress at the right.
    LongWork1 = new LongWork(StatusBar1);
    StatusBar1->addPermanentWidget(LongWork1);
    m_reportTab->setLongWork(LongWork1);
    m_logTab->setLongWork(LongWork1);
    // For example, a stopped report with what "Отчёт" shows "Отчёт прервано" for 5000 ms.
    connect(LongWork1, &LongWork::stopped, this, [this](const QString& what) {
        StatusBar1->showMessage(what + QStringLiteral(" прервано"), 5000);
    });
    connect(LongWork1, &LongWork::finished, this, [this] {
        // Set only by closeEvent; it is cleared first so that a later finish does not close the
        // window again.
        if (m_closeAfterWork) {
            m_closeAfterWork = false;
            // Queued, so the close runs after the finished signal's handlers have returned, rather
            // than inside LongWork's emission.
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        }
    });
    // The report's status line shows with the report tab.
    QLabel* status = m_reportTab->ReportStatus;
    StatusBar1->addWidget(status, 1);
    // Set after setCurrentIndex(1), so the label is visible at start and then follows each tab
    // change.
    status->setVisible(PageControl1->currentWidget() == m_reportTab);
    connect(PageControl1, &QTabWidget::currentChanged, status,
            [this, status] { status->setVisible(PageControl1->currentWidget() == m_reportTab); });
    // Which log is read and what of it was skipped, on every tab.
    StatusBar1->addPermanentWidget(m_logTab->LogStatus);
    m_logTab->LogStatus->show();
}

void TForm1::createStorage()
{
    m_reportTab->storeSettings(*FormStorage1);
    m_logTab->storeSettings(*FormStorage1);
    m_chartsTab->storeSettings(*FormStorage1);
}

void TForm1::FormCreate()
{
    // The wait cursor stays until the opens below have ended or failed.
    WaitCursor wait;
    // A failure skips the remaining opens; the window still opens.
    guarded(this, [this] {
        m_staffTab->openTables();
        m_logTab->openLog();
    });
    // Outside guarded, so the notice shows even when an open above failed.
    m_logTab->updateLogNotice();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Long work stops first; the window closes when it has.
    if (LongWork1 && LongWork1->running()) {
        // The event is ignored; m_closeAfterWork makes the finished handler close the window once
        // the work has stopped.
        LongWork1->requestStop();
        m_closeAfterWork = true;
        event->ignore();
        return;
    }
    // The settings are written by the storage on close; then the datasets close.
    QMainWindow::closeEvent(event);
    // FormClose runs only if the base handler left the event accepted.
    if (event->isAccepted())
        guarded(this, [this] { FormClose(); });
}

void TForm1::FormClose()
{
    m_logTab->closeLog();
    m_reportTab->closeReport();
    // A staff member or map entry being typed is kept, as leaving its row
    // would keep it.
    m_staffTab->closeTables();
}

void TForm1::N4Click()
{
    close();
}

QString TForm1::LogDirectory() const
{
    return m_logTab->logDirectory();
}

void TForm1::selectReportRows(const QString& field, const QString& value)
{
    // The count of selected rows; with 0, the tab, focus and status bar stay unchanged.
    const int selected = m_reportTab->selectRows(field, value);
    if (selected == 0)
        return;
    PageControl1->setCurrentWidget(m_reportTab);
    // AdDBGrid2 is the report grid under its design name, set by nameComponents.
    AdDBGrid2->setFocus();
    // For example, 3 rows holding "abc" show "Выделено строк: 3 (abc)" for 5000 ms.
    StatusBar1->showMessage(QStringLiteral("Выделено строк: %1 (%2)").arg(selected).arg(value),
                            5000);
}

void TForm1::Button2Click()
{
    m_logTab->Button2Click();
}
void TForm1::Button3Click()
{
    m_logTab->Button3Click();
}
void TForm1::CheckBox1Click()
{
    m_logTab->CheckBox1Click();
}
void TForm1::CheckBox4Click()
{
    m_logTab->CheckBox4Click();
}
void TForm1::Query1CalcFields(TDataSet* dataSet)
{
    m_logTab->Query1CalcFields(dataSet);
}
void TForm1::BitBtn2Click()
{
    m_reportTab->BitBtn2Click();
}
void TForm1::CheckBox2Click()
{
    m_reportTab->CheckBox2Click();
}
void TForm1::ApplyReportThresholds()
{
    m_reportTab->ApplyReportThresholds();
}
void TForm1::DBCtrlGrid1Enter()
{
    m_staffTab->DBCtrlGrid1Enter();
}
void TForm1::DBCtrlGrid1Exit()
{
    m_staffTab->DBCtrlGrid1Exit();
}

void TForm1::nameComponents()
{
    // The design numbers do not follow the tab order: TabSheet3 is the staff tab, the last one,
    // and TabSheet4 is the charts tab, the third.
    TabSheet1 = m_logTab;
    TabSheet2 = m_reportTab;
    TabSheet3 = m_staffTab;
    TabSheet4 = m_chartsTab;

    const LogTab& log = *m_logTab;
    LogNotice = log.LogNotice;
    LogNoticeLabel = log.LogNoticeLabel;
    LogNoticeButton = log.LogNoticeButton;
    Panel4 = log.Panel4;
    Button2 = log.Button2;
    Button3 = log.Button3;
    Label4 = log.Label4;
    CheckBox1 = log.CheckBox1;
    AdDBGrid1 = log.AdDBGrid1;
    Panel5 = log.Panel5;
    CheckBox4 = log.CheckBox4;
    DBGrid2 = log.DBGrid2;
    Query1 = log.Query1;
    Query3 = log.Query3;
    DataSource4 = log.DataSource4;
    DataSource5 = log.DataSource5;

    const ReportTab& report = *m_reportTab;
    Panel1 = report.Panel1;
    DateTimePicker1 = report.DateTimePicker1;
    DateTimePicker2 = report.DateTimePicker2;
    DateTimePicker3 = report.DateTimePicker3;
    DateTimePicker4 = report.DateTimePicker4;
    BitBtn1 = report.BitBtn1;
    BitBtn2 = report.BitBtn2;
    BitBtn3 = report.BitBtn3;
    CheckBox2 = report.CheckBox2;
    CheckBox3 = report.CheckBox3;
    SpinEdit1 = report.SpinEdit1;
    SpinEdit2 = report.SpinEdit2;
    SpinEdit3 = report.SpinEdit3;
    SpinEdit4 = report.SpinEdit4;
    RadioGroup1 = report.RadioGroup1;
    // Copies the report tab's three radio buttons into the window's array of the same size.
    std::copy(std::begin(report.RadioItems), std::end(report.RadioItems), RadioItems);
    ComboBox1 = report.ComboBox1;
    AdDBGrid2 = report.AdDBGrid2;
    ReportStatus = report.ReportStatus;
    Query2 = report.Query2;
    DataSource1 = report.DataSource1;

    Charts = m_chartsTab->Charts;

    const StaffTab& staff = *m_staffTab;
    GroupBox1 = staff.GroupBox1;
    GroupBox2 = staff.GroupBox2;
    DBGrid1 = staff.DBGrid1;
    DBNavigator1 = staff.DBNavigator1;
    HeaderIP = staff.HeaderIP;
    HeaderOwner = staff.HeaderOwner;
    DBCtrlGrid1 = staff.DBCtrlGrid1;
    DBEdit1 = staff.DBEdit1;
    DBLookupComboBox2 = staff.DBLookupComboBox2;
    DBNavigator2 = staff.DBNavigator2;
    Table2 = staff.Table2;
    Table3 = staff.Table3;
    DataSource2 = staff.DataSource2;
    DataSource3 = staff.DataSource3;
}
