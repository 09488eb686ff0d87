#pragma once

// The window's standard dialogs answered by functions instead of being
// shown, for the guard's lifetime (inside the test environment in force).

#include "app/WindowDialogs.h"
#include "support/TestEnvironment.h"

#include <QDialog>

class DialogReceivers : public WindowDialogs
{
public:
    // Each returns what the user would choose; the calls are counted.
    std::function<QString(const QString& proposed, const QString& filters, QString* filter)>
        onSaveFileName;
    std::function<QString(const QString& current)> onFolderName;
    std::function<void(QPrinter& printer, const std::function<void(QPrinter*)>& paint)>
        onPrintPreview;
    std::function<void(QDialog& dialog)> onDialog;
    int calls = 0;

    QString saveFileName(QWidget*, const QString&, const QString& proposed, const QString& filters,
                         QString* filter) override
    {
        ++calls;
        return onSaveFileName ? onSaveFileName(proposed, filters, filter) : QString();
    }
    QString folderName(QWidget*, const QString&, const QString& current) override
    {
        ++calls;
        return onFolderName ? onFolderName(current) : QString();
    }
    void printPreview(QWidget*, QPrinter& printer,
                      const std::function<void(QPrinter*)>& paint) override
    {
        ++calls;
        if (onPrintPreview)
            onPrintPreview(printer, paint);
    }
    void showDialog(QDialog& dialog) override
    {
        ++calls;
        if (onDialog)
            onDialog(dialog);
    }
};

class ScopedDialogs
{
public:
    ScopedDialogs() { m_env.setPart<WindowDialogs>(&dialogs); }
    ScopedDialogs(const ScopedDialogs&) = delete;
    ScopedDialogs& operator=(const ScopedDialogs&) = delete;

    DialogReceivers dialogs;

private:
    TestEnvironment m_env;
};
