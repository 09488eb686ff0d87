// The window's menus: "Файл", "Настройки" with the log folder, "Помощь".
#include "app/AboutDialog.h"
#include "app/LogTab.h"
#include "app/MainWindow.h"
#include "app/WindowDialogs.h"
#include "app/WindowSettings.h"
#include "controls/ErrorReport.h"
#include "controls/FormStorage.h"
#include "controls/WaitCursor.h"
#include "report/LogSource.h"
#include "settings/SettingsFile.h"
#include "support/Environment.h"

#include <QDir>
#include <QMenuBar>

// Each action's handler runs under guarded, like the tab handlers. N3 and N2 are the "Настройки"
// and "Помощь" menus' own actions, kept under their design names.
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

void TForm1::N5Click()
{
    // The dialog starts in the current log folder, or in the working directory when that folder
    // does not exist.
    const QString current = QDir(LogDirectory()).exists() ? LogDirectory() : QDir::currentPath();
    const QString folder = Environment::current().part<WindowDialogs>().folderName(
        this, QStringLiteral("Папка журнала прокси-сервера"), current);
    // An empty name from the dialog leaves the folder and the log as they are.
    if (!folder.isEmpty())
        setLogDirectory(folder);
}

void TForm1::setLogDirectory(const QString& directory)
{
    WaitCursor wait;
    // Keeps LogTab's rule that its folder ends in a separator, for the stored value as well.
    const QString folder = withTrailingSeparator(directory);
    // Stored at once: the choice outlives a window that is killed.
    FormStorage1->writeString(WindowSettingNames::logDirectory, folder);
    m_logTab->setLogDirectory(folder);
}

QString TForm1::settingsFileName() const
{
    // Without an ini name, the default name depends on whether the registry is used.
    const QString name = FormStorage1->IniFileName().isEmpty()
                             ? SettingsFile::defaultName(FormStorage1->UseRegistry())
                             : FormStorage1->IniFileName();
    return SettingsFile(FormStorage1->UseRegistry(), name).location();
}

void TForm1::N6Click()
{
    // The dialog shows the log table's path, the log's kind, the working directory and where the
    // settings are kept.
    AboutDialog about(LogSource::tablePath(LogDirectory()), m_logTab->logKindText(),
                      QDir::currentPath(), settingsFileName(), this);
    Environment::current().part<WindowDialogs>().showDialog(about);
}
