#include "app/LogTab.h"

#include "app/ColumnLayout.h"
#include "app/FormDesign.h"
#include "app/LogDerivation.h"
#include "app/LogPass.h"
#include "controls/ErrorReport.h"
#include "controls/FormStorage.h"
#include "controls/LongWork.h"
#include "controls/Panel.h"
#include "controls/WaitCursor.h"
#include "data/DataSource.h"
#include "data/DatabaseError.h"
#include "data/PathResolver.h"
#include "data/sql/Query.h"
#include "grid/AdDBGrid.h"
#include "grid/GridFooters.h"
#include "report/LogSizeWatch.h"
#include "report/LogSource.h"
#include "support/FormatSettings.h"

#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTime>
#include <QVBoxLayout>
#include <optional>

LogTab::LogTab(const QString& logDirectory, QWidget* parent)
    : QWidget(parent), m_logDirectory(logDirectory)
{
    setObjectName(QStringLiteral("TabSheet1"));
    createQueries();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    createNotice();
    layout->addWidget(LogNotice);
    createCommands();
    layout->addWidget(Panel4);
    createLogGrid();
    layout->addWidget(AdDBGrid1, 1);
    createTableView();
    layout->addWidget(Panel5);
    layout->addWidget(DBGrid2);
    connectHandlers();
}

void LogTab::createQueries()
{
    DataSource4 = named(new TDataSource(this), "DataSource4");
    DataSource5 = named(new TDataSource(this), "DataSource5");

    Query1 = named(new TQuery(this), "Query1");
    LogPass::defineLogQuery(*Query1, m_logDirectory);
    Query1->OnCalcFields = [this](TDataSet* ds) { Query1CalcFields(ds); };
    // The local date and time alone, as Query1CalcFields computes them, for
    // a search over the log that reads one of them in every record.
    // A Squid log derives them when read: they are its DATE and TIME.
    TField* startTime = Query1->FindField(QStringLiteral("STARTTIME"));
    TField* date = Query1->FindField(QStringLiteral("DATE"));
    TField* time = Query1->FindField(QStringLiteral("TIME"));
    Query1->FindField(QStringLiteral("CalcDate"))
        ->setCalcFunction([startTime, date](const TDataSet* ds) {
            if (LogPass::readsSquidLog(*ds))
                return date->Value();
            return QVariant(LogDerivation::localTime(startTime->Value()).date);
        });
    Query1->FindField(QStringLiteral("CalcTime"))
        ->setCalcFunction([startTime, time](const TDataSet* ds) {
            if (LogPass::readsSquidLog(*ds))
                return QVariant(QTime::fromString(time->AsString(), QStringLiteral("HH:mm:ss")));
            return QVariant(LogDerivation::localTime(startTime->Value()).time);
        });
    DataSource4->SetDataSet(Query1);
    connect(Query1, &TDataSet::tableShrunk, this, &LogTab::logShrunk);

    Query3 = named(new TQuery(this), "Query3");
    Query3->SetDatabaseName(m_logDirectory);
    Query3->SetSQL({LogPass::rawTableSql(m_logDirectory)});
    LogPass::addLogFields(*Query3);
    DataSource5->SetDataSet(Query3);
    connect(Query3, &TDataSet::tableShrunk, this, &LogTab::logShrunk);
}

void LogTab::createNotice()
{
    LogNotice = named(new TPanel(this), "LogNotice");
    auto* row = new QHBoxLayout(LogNotice);
    row->setContentsMargins(6, 3, 6, 3);
    LogNoticeLabel = named(new QLabel(LogNotice), "LogNoticeLabel");
    LogNoticeButton = named(new QPushButton(QStringLiteral("Указать папку журнала..."), LogNotice),
                            "LogNoticeButton");
    row->addWidget(LogNoticeLabel, 1);
    row->addWidget(LogNoticeButton);
    LogNotice->hide();
}

void LogTab::createCommands()
{
    Panel4 = named(new TPanel(this), "Panel4");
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
    // In the place of the unprocessed-only switch, which a Squid log does not need.
    SquidNote = named(new QLabel(Panel4), "SquidNote");
    SquidNote->setGeometry(392, 1, 420, 28);
    SquidNote->setWordWrap(true);
    SquidNote->setText(LogPass::squidPassReason());
    SquidNote->hide();
    LogStatus = named(new QLabel(this), "LogStatus");
    LogStatus->hide();
}

void LogTab::createLogGrid()
{
    AdDBGrid1 = named(new TAdDBGrid(this), "AdDBGrid1");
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
}

void LogTab::createTableView()
{
    Panel5 = named(new TPanel(this), "Panel5");
    Panel5->setFixedHeight(27);
    CheckBox4 =
        named(new QCheckBox(QStringLiteral("Посмотреть содержание таблицы History.dbf"), Panel5),
              "CheckBox4");
    CheckBox4->setGeometry(8, 5, 320, 17);

    DBGrid2 = named(new TDBGrid(this), "DBGrid2");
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
}

void LogTab::connectHandlers()
{
    connect(Button2, &QPushButton::clicked, this,
            [this] { guarded(this, [this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this,
            [this] { guarded(this, [this] { Button3Click(); }); });
    connect(CheckBox1, &QCheckBox::toggled, this,
            [this] { guarded(this, [this] { CheckBox1Click(); }); });
    connect(CheckBox4, &QCheckBox::toggled, this,
            [this] { guarded(this, [this] { CheckBox4Click(); }); });
    connect(LogNoticeButton, &QPushButton::clicked, this, &LogTab::logFolderRequested);
}

void LogTab::storeSettings(TFormStorage& storage)
{
    // A layout that no longer names the grid's columns is ignored.
    for (TDBGrid* grid : std::initializer_list<TDBGrid*>{AdDBGrid1, DBGrid2})
        storeColumnLayout(storage, grid);
}

void LogTab::setLogDirectory(const QString& directory)
{
    m_logDirectory = directory;
    Query1->Close();
    Query3->Close();
    Query1->SetDatabaseName(m_logDirectory);
    Query3->SetDatabaseName(m_logDirectory);
    try {
        chooseLogSql();
        Query1->Open();
        if (CheckBox4->isChecked())
            Query3->Open();
    } catch (...) {
        updateLogNotice();
        throw;
    }
    updateLogNotice();
}

void LogTab::chooseLogSql()
{
    // The folder may have gained a log of either kind since the last open.
    if (!Query1->Active())
        Query1->SetSQL({LogPass::logSql(m_logDirectory)});
    if (!Query3->Active())
        Query3->SetSQL({LogPass::rawTableSql(m_logDirectory)});
}

void LogTab::openLog()
{
    if (!Query1->Active()) {
        chooseLogSql();
        Query1->Open();
    }
}

QString LogTab::logKindText() const
{
    return LogSource::kindText(LogSource::kindOf(m_logDirectory));
}

void LogTab::updateLogStatus()
{
    const bool squid = Query1->Active() && LogPass::readsSquidLog(*Query1);
    Button3->setEnabled(!squid);
    Button3->setToolTip(squid ? LogPass::squidPassReason() : QString());
    CheckBox1->setVisible(!squid);
    SquidNote->setVisible(squid);
    QString text = QStringLiteral("Журнал: ") + logKindText();
    const QString skipped = squid ? LogSource::skippedLinesText(Query1->Table()) : QString();
    if (!skipped.isEmpty())
        text += QStringLiteral(". ") + skipped;
    LogStatus->setText(text);
}

void LogTab::closeLog()
{
    Query1->Close();
}

void LogTab::updateLogNotice()
{
    updateLogStatus();
    if (Query1->Active()) {
        LogNotice->hide();
        return;
    }
    const QString folder = QDir::toNativeSeparators(m_logDirectory);
    // The names are found as the log's open finds them: either separator,
    // any letter case.
    const QString base = QDir::currentPath();
    QString text;
    if (resolvePath(base, m_logDirectory.isEmpty() ? QStringLiteral(".") : m_logDirectory)
            .isEmpty())
        text = QStringLiteral("Папка журнала прокси-сервера %1 не найдена.").arg(folder);
    else if (LogSource::kindOf(m_logDirectory) == LogSource::Kind::DBase &&
             resolvePath(base, m_logDirectory + QStringLiteral("history.dbf")).isEmpty())
        text = QStringLiteral("В папке журнала прокси-сервера %1 нет ни файла history.dbf, ни "
                              "журнала Squid access.log.")
                   .arg(folder);
    else
        text = QStringLiteral("Журнал прокси-сервера в папке %1 не открыт.").arg(folder);
    LogNoticeLabel->setText(text);
    LogNotice->show();
}

void LogTab::Button2Click()
{
    Query1->Refresh();
    // The raw table shows the same file: a file replaced or cut shows in both.
    if (Query3->Active())
        Query3->Refresh();
    updateLogStatus();
}

void LogTab::CheckBox4Click()
{
    WaitCursor wait;
    if (CheckBox4->isChecked())
        Query3->Open();
    else
        Query3->Close();
}

void LogTab::Query1CalcFields(TDataSet* ds)
{
    LogPass::calcDerivedFields(ds);
}

void LogTab::Button3Click()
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
        // A long pass shows its progress and can be stopped after any record:
        // the records it did not reach stay as they were.
        std::optional<LongWork::Steps> steps;
        if (m_longWork)
            steps.emplace(*m_longWork, QStringLiteral("Обработка журнала:"));
        int written = 0; // records written so far, as far as their dates tell
        LogPass::Outcome outcome;
        try {
            outcome = LogPass::run(*Query1, [this, &shownDate, &steps, &written](
                                                int scanned, int total, const QDate& derived) {
                if (!derived.isNull()) {
                    ++written;
                    if (!(shownDate && derived == *shownDate)) {
                        shownDate = derived;
                        showPassProgress(formatSettings().formatDate(derived));
                    }
                }
                if (steps)
                    steps->step(scanned, total);
            });
        } catch (const EAbort&) {
            // Stopped: what was written so far, and that the rest waits.
            showPassProgress(
                QStringLiteral("%1 (прервано, записано: %2)")
                    .arg(shownDate ? formatSettings().formatDate(*shownDate) : QStringLiteral("—"))
                    .arg(written));
            throw;
        }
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

void LogTab::setLongWork(LongWork* work)
{
    m_longWork = work;
}

void LogTab::showPassProgress(const QString& caption)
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

void LogTab::logShrunk(const QString& fileName, int records)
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

void LogTab::CheckBox1Click()
{
    // Unprocessed: a blank SITE, and fields the pass would still change (a
    // record whose address cannot be derived is done once DATE and TIME are).
    if (CheckBox1->isChecked())
        Query1->OnFilterRecord = LogPass::needsPass;
    else
        Query1->OnFilterRecord = nullptr;
    Query1->SetFilter(CheckBox1->isChecked() ? QStringLiteral("Site=''") : QString());
}
