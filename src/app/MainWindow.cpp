#include "app/MainWindow.h"

#include "app/LogPass.h"
#include "app/ReportDataLink.h"
#include "app/WindowSettings.h"
#include "charts/TrafficCharts.h"
#include "controls/DBCtrlGrid.h"
#include "controls/DBGrid.h"
#include "controls/DateTimePicker.h"
#include "controls/DesignFont.h"
#include "controls/ErrorReport.h"
#include "controls/FormStorage.h"
#include "controls/SpinEdit.h"
#include "controls/UserMessages.h"
#include "controls/WaitCursor.h"
#include "data/DataSource.h"
#include "data/DatabaseError.h"
#include "data/Table.h"
#include "data/TableFile.h"
#include "data/paradox/StaffTables.h"
#include "data/sql/Query.h"
#include "filterdialog/FilterDialog.h"
#include "grid/AdDBGrid.h"
#include "gridsetup/GridSetupForm.h"
#include "report/LogSizeWatch.h"
#include "report/ReportQuery.h"
#include "support/Environment.h"
#include "support/FormatSettings.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>
#include <optional>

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

    createDataSets();
    createMenu();
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    setCentralWidget(PageControl1);
    createLogTab();
    createReportTab();
    createSettingsTab();
    createChartsTab();
    PageControl1->addTab(TabSheet1, QStringLiteral("Log-файл Proxy-сервера"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Отчёт по трафику"));
    PageControl1->addTab(TabSheet4, QStringLiteral("Диаграммы"));
    PageControl1->addTab(TabSheet3, QStringLiteral("Настройки"));
    PageControl1->setCurrentIndex(1);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(true);
    setStatusBar(StatusBar1);
    // The report's status line shows with the report tab.
    StatusBar1->addWidget(ReportStatus, 1);
    ReportStatus->setVisible(PageControl1->currentIndex() == 1);
    connect(PageControl1, &QTabWidget::currentChanged, ReportStatus,
            [this](int index) { ReportStatus->setVisible(index == 1); });

    createStorage();
    // Settings that cannot be read are reported (once: the store does not
    // try them again at the first show); the window opens with its design
    // values.
    m_logDirectory = defaultLogDirectory();
    guarded(this, [this] {
        m_logDirectory = withTrailingSeparator(
            FormStorage1->readString(WindowSettingNames::logDirectory, m_logDirectory));
    });
    Query1->SetDatabaseName(m_logDirectory);
    Query3->SetDatabaseName(m_logDirectory);

    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate()
{
    WaitCursor wait;
    // A failure skips the remaining opens; the window still opens.
    guarded(this, [this] {
        // On a fresh install the staff list and the IP map start empty.
        ensureStaffTables(QDir::currentPath());
        if (!Table2->Active())
            Table2->Open();
        if (!Table3->Active())
            Table3->Open();
        if (!Query1->Active())
            Query1->Open();
    });
    updateLogNotice();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // The settings are written by the storage on close; then the datasets close.
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        guarded(this, [this] { FormClose(); });
}

void TForm1::FormClose()
{
    Query1->Close();
    Query2->Close();
    m_reportTables.reset({});
    // A staff member or map entry being typed is kept, as leaving its row
    // would keep it (an untouched new row is dropped); a failed write is
    // reported and the table closes all the same.
    for (TTable* table : {Table2, Table3}) {
        guarded(this, [table] {
            if (table->Active())
                table->CheckBrowseMode();
        });
        table->Close();
    }
}

void TForm1::N4Click()
{
    close();
}

void TForm1::Button2Click()
{
    Query1->Refresh();
    // The raw table shows the same file: a file replaced or cut shows in both.
    if (Query3->Active())
        Query3->Refresh();
}

void TForm1::CheckBox4Click()
{
    WaitCursor wait;
    if (CheckBox4->isChecked())
        Query3->Open();
    else
        Query3->Close();
}

void TForm1::Query1CalcFields(TDataSet* ds)
{
    LogPass::calcDerivedFields(ds);
}

void TForm1::Button3Click()
{
    WaitCursor wait;
    // A log on a read-only share (or without write permission) was opened
    // for reading only: say so at once instead of touching nothing silently.
    LogPass::checkWritable(*Query1);
    Query1->DisableControls();
    std::exception_ptr failure;
    TBookmark saved;
    try {
        saved = Query1->GetBookmark();
        Label4->setVisible(true);
        // The label shows the date being processed; it is repainted when its
        // text changes.
        std::optional<QDate> shownDate;
        const LogPass::Outcome outcome =
            LogPass::run(*Query1, [this, &shownDate](int, int, const QDate& derived) {
                if (derived.isNull() || (shownDate && derived == *shownDate))
                    return;
                shownDate = derived;
                showPassProgress(formatSettings().formatDate(derived));
            });
        // The last date written and how many records were, or that none needed it.
        showPassProgress(
            outcome.written == 0
                ? QStringLiteral("нет необработанных записей")
                : QStringLiteral("%1 (записано: %2)")
                      .arg(shownDate ? formatSettings().formatDate(*shownDate) : Label4->text())
                      .arg(outcome.written));
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        if (Query1->Active() && Query1->BookmarkValid(saved))
            Query1->GotoBookmark(saved);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    Query1->FreeBookmark(saved);
    Query1->EnableControls();
    if (failure)
        std::rethrow_exception(failure);
}

void TForm1::confirmStaffTableFile(TDataSet* table)
{
    // The table keeps the file open: a deleted users.db or ip.db would be
    // made again from the records in memory without a word.
    const TableFile* file = table->Table();
    if (!file || QFileInfo::exists(file->fileName()))
        return;
    const QString question =
        QStringLiteral("Файл %1 не найден: его удалили или переименовали, пока программа "
                       "работала.\n\nСоздать его заново из записей, показанных в окне, и "
                       "записать изменение?")
            .arg(QDir::toNativeSeparators(file->fileName()));
    if (!Environment::current().part<UserMessages>().confirm(this, question))
        throw EAbort();
}

void TForm1::showPassProgress(const QString& caption)
{
    if (Label4->text() == caption)
        return;
    Label4->setText(caption);
    Label4->adjustSize();
    // The check box after the label moves right when the label grows into
    // it, and back to its place (as laid out) when the label shrinks.
    if (m_checkBox1Left < 0)
        m_checkBox1Left = CheckBox1->x();
    const int after = Label4->geometry().right() + 12;
    CheckBox1->move(std::max(m_checkBox1Left, after), CheckBox1->y());
    Label4->repaint();
}

void TForm1::logShrunk(const QString& fileName, int records)
{
    // Both log grids may notice the same change: one message for them.
    if (m_logShrinkPending)
        return;
    m_logShrinkPending = true;
    QMetaObject::invokeMethod(
        this,
        [this, fileName, records] {
            m_logShrinkPending = false;
            reportErrorText(
                this,
                logChangedText(fileName) +
                    QStringLiteral(" Показаны записи, которые в нём остались (%1).").arg(records));
        },
        Qt::QueuedConnection);
}

void TForm1::CheckBox1Click()
{
    // Unprocessed: a blank SITE, and fields the pass would still change (a
    // record whose address cannot be derived is done once DATE and TIME are).
    if (CheckBox1->isChecked())
        Query1->OnFilterRecord = LogPass::needsPass;
    else
        Query1->OnFilterRecord = nullptr;
    Query1->SetFilter(CheckBox1->isChecked() ? QStringLiteral("Site=''") : QString());
}

void TForm1::BitBtn2Click()
{
    WaitCursor wait;
    const QDate d1 = DateTimePicker1->Date();
    const QDate d2 = DateTimePicker2->Date();
    // The order the grid shows (by title clicks, or restored at start) is
    // kept; without one, the report's own order, by time.
    QString order = Query2->SQL().isEmpty() ? Query2->property(kRestoredReportOrder).toString()
                                            : reportOrderOf(*Query2);
    if (order.isEmpty() || order.compare(QLatin1String("TimeAll"), Qt::CaseInsensitive) == 0)
        order = QStringLiteral("TimeAll");
    Query2->Close();
    Query2->ClearSQL();
    m_reportPeriod = {d1, d2};
    m_reportLogDirectory = m_logDirectory;
    const QString line = reportSql(m_logDirectory, m_reportPeriod, order);
    Query2->AddSQL(line);
    // The files are read anew for the new report; its re-sorting and the
    // charts' per-day series read what it read.
    m_reportTables.reset({m_logDirectory + QStringLiteral("history.dbf")});
    Query2->SetTableOpener(m_reportTables.opener());
    Charts->reportChanged();
    // A missing or unreadable table, or a date the engine cannot read, is
    // said (by the button's handler): an empty grid would pass for a period
    // without traffic.
    Query2->Open();
}

void TForm1::CheckBox2Click()
{
    ApplyReportThresholds();
}

void TForm1::ApplyReportThresholds()
{
    Query2->SetFilter(thresholdFilter(reportThresholds()));
}

void TForm1::DBCtrlGrid1Enter()
{
    Table2->DisableControls();
}

void TForm1::DBCtrlGrid1Exit()
{
    Table2->EnableControls();
}

ReportThresholds TForm1::reportThresholds() const
{
    ReportThresholds thresholds;
    thresholds.trafficOn = CheckBox2->isChecked();
    thresholds.kilobytes = SpinEdit1->Value();
    thresholds.timeOn = CheckBox3->isChecked();
    thresholds.seconds = SpinEdit4->Value();
    return thresholds;
}
