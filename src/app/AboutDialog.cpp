/*
 * Builds the dialog's whole text as one label, newline-joined: the version line, the licence text
 * split into lines, notes on log formats and libraries, a blank line, then the log, its format,
 * the working folder and the settings file, with paths in native separators. The label and an Ok
 * button that accepts the dialog are stacked vertically.
 */
#include "app/AboutDialog.h"

#include "support/ProgramOptions.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

#ifndef TRAFFIC_VERSION
// Builds without a defined version show "?" in the version line.
#define TRAFFIC_VERSION "?"
#endif

AboutDialog::AboutDialog(const QString& logFile, const QString& logKind, const QString& workFolder,
                         const QString& settingsFile, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(QStringLiteral("О программе"));
    QStringList lines{
        QStringLiteral("Учёт Internet-трафика, версия %1").arg(QStringLiteral(TRAFFIC_VERSION))};
    // Trimmed first so that leading or trailing newlines in the licence add no empty lines.
    lines += QString::fromStdString(licenceText()).trimmed().split(QLatin1Char('\n'));
    lines << QStringLiteral("Читает журнал прокси-сервера в формате dBase (history.dbf) или "
                            "журнал Squid (access.log с ротациями, в том числе сжатыми gzip).");
    lines << QStringLiteral("Использует Qt %1 (GNU LGPL 3) с Qt Charts (GNU GPL 3), SQLite, "
                            "pxlib, libxlsxwriter")
                 .arg(QString::fromLatin1(qVersion()))
          << QString()
          << QStringLiteral("Журнал прокси-сервера: %1").arg(QDir::toNativeSeparators(logFile))
          << QStringLiteral("Формат журнала: %1").arg(logKind)
          << QStringLiteral("Рабочая папка: %1").arg(QDir::toNativeSeparators(workFolder))
          << QStringLiteral("Файл настроек: %1").arg(QDir::toNativeSeparators(settingsFile));
    m_text = new QLabel(lines.join(QLatin1Char('\n')), this);
    m_text->setObjectName(QStringLiteral("AboutText"));
    // Selectable but not editable, so the paths can be copied.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(buttons);
}

QString AboutDialog::text() const
{
    return m_text->text();
}
