#pragma once

#include <QString>
#include <functional>

class QDialog;
class QPrinter;
class QWidget;

// The environment's part behind the main window's standard dialogs
// (support/Environment.h): the save and folder dialogs, the print preview
// and the window's own dialogs. Tests give a part of their own that answers
// without showing anything modal.
class WindowDialogs
{
public:
    virtual ~WindowDialogs();

    // The file name to save to, "" when cancelled; `filter` receives the
    // chosen one of `filters` (";;"-separated). Standard: the save dialog,
    // which asks before replacing a file.
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& proposed,
                                 const QString& filters, QString* filter);
    // A folder, "" when cancelled. Standard: the folder dialog.
    virtual QString folderName(QWidget* parent, const QString& caption, const QString& current);
    // Shows the print preview of what `paint` draws on the printer; the
    // user prints from it or writes PDF. Standard: Qt's preview dialog.
    virtual void printPreview(QWidget* parent, QPrinter& printer,
                              const std::function<void(QPrinter*)>& paint);
    // Shows a dialog of the window modally. Standard: exec().
    virtual void showDialog(QDialog& dialog);

    static WindowDialogs& standard();
};
