// The menus "Настройки" and "Помощь", and the log tab's notice of a missing log.
#include "app/AboutDialog.h"
#include "app/MainWindow.h"
#include "app/WindowDialogs.h"
#include "app/WindowSettings.h"
#include "controls/FormStorage.h"
#include "controls/Panel.h"
#include "controls/WaitCursor.h"
#include "data/PathResolver.h"
#include "data/sql/Query.h"
#include "settings/SettingsFile.h"
#include "support/Environment.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>

void TForm1::N5Click()
{
    const QString current = QDir(m_logDirectory).exists() ? m_logDirectory : QDir::currentPath();
    const QString folder = Environment::current().part<WindowDialogs>().folderName(
        this, QStringLiteral("Папка журнала прокси-сервера"), current);
    if (!folder.isEmpty())
        setLogDirectory(folder);
}

void TForm1::setLogDirectory(const QString& directory)
{
    WaitCursor wait;
    m_logDirectory = withTrailingSeparator(directory);
    // Stored at once: the choice outlives a window that is killed.
    FormStorage1->writeString(WindowSettingNames::logDirectory, m_logDirectory);
    Query1->Close();
    Query3->Close();
    Query1->SetDatabaseName(m_logDirectory);
    Query3->SetDatabaseName(m_logDirectory);
    try {
        Query1->Open();
        if (CheckBox4->isChecked())
            Query3->Open();
    } catch (...) {
        updateLogNotice();
        throw;
    }
    updateLogNotice();
}

void TForm1::updateLogNotice()
{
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
    else if (resolvePath(base, m_logDirectory + QStringLiteral("history.dbf")).isEmpty())
        text =
            QStringLiteral("В папке журнала прокси-сервера %1 нет файла history.dbf.").arg(folder);
    else
        text = QStringLiteral("Журнал прокси-сервера в папке %1 не открыт.").arg(folder);
    LogNoticeLabel->setText(text);
    LogNotice->show();
}

QString TForm1::settingsFileName() const
{
    const QString name = FormStorage1->IniFileName().isEmpty()
                             ? SettingsFile::defaultName(FormStorage1->UseRegistry())
                             : FormStorage1->IniFileName();
    return SettingsFile(FormStorage1->UseRegistry(), name).location();
}

void TForm1::N6Click()
{
    AboutDialog about(m_logDirectory + QStringLiteral("history.dbf"), QDir::currentPath(),
                      settingsFileName(), this);
    Environment::current().part<WindowDialogs>().showDialog(about);
}
