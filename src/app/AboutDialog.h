#pragma once

#include <QDialog>

class QLabel;

// "О программе": the version, the licence, and the three paths a support
// call needs (the log, the working folder, the settings file), selectable
// for copying.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    // `logKind` names the log's format ("Squid (access.log)").
    AboutDialog(const QString& logFile, const QString& logKind, const QString& workFolder,
                const QString& settingsFile, QWidget* parent = nullptr);

    // The whole text shown, lines separated by "\n".
    QString text() const;

private:
    QLabel* m_text = nullptr;
};
