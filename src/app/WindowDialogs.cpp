/*
 * Implements the main window's dialog hooks with the real modal Qt dialogs. Each virtual forwards
 * to the matching Qt call and returns its answer unchanged. standard() hands every caller the same
 * function-local instance, which is used wherever no other WindowDialogs is supplied.
 */
#include "app/WindowDialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

WindowDialogs::~WindowDialogs() = default;

QString WindowDialogs::saveFileName(QWidget* parent, const QString& caption,
                                    const QString& proposed, const QString& filters,
                                    QString* filter)
{
    return QFileDialog::getSaveFileName(parent, caption, proposed, filters, filter);
}

QString WindowDialogs::folderName(QWidget* parent, const QString& caption, const QString& current)
{
    return QFileDialog::getExistingDirectory(parent, caption, current);
}

void WindowDialogs::printPreview(QWidget* parent, QPrinter& printer,
                                 const std::function<void(QPrinter*)>& paint)
{
    // The preview lives on the stack and borrows the caller's printer, so the printer must outlive
    // exec().
    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(QStringLiteral("Предварительный просмотр"));
    // Qt emits paintRequested whenever the preview needs its pages again, for example after a page
    // setup change, so `paint` may run several times during one preview.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, paint);
    preview.exec();
}

void WindowDialogs::showDialog(QDialog& dialog)
{
    dialog.exec();
}

WindowDialogs& WindowDialogs::standard()
{
    // Built on first call and kept until program exit.
    static WindowDialogs dialogs;
    return dialogs;
}
