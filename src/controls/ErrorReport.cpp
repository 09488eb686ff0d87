#include "controls/ErrorReport.h"

#include "data/DatabaseError.h"

#include <QApplication>
#include <QMessageBox>

namespace {

ErrorReporter& installedReporter()
{
    static ErrorReporter reporter;
    return reporter;
}

void showMessageBox(QWidget* parent, const QString& message)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return; // no widgets to show it with
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), message,
                    QMessageBox::Ok, parent ? parent->window() : nullptr);
    box.exec();
}

} // namespace

QString errorMessage(const std::exception& error)
{
    if (const auto* db = dynamic_cast<const EDatabaseError*>(&error))
        return db->message();
    return QString::fromUtf8(error.what());
}

void reportErrorText(QWidget* parent, const QString& message) noexcept
{
    try {
        // A copy: the reporter may replace itself.
        const ErrorReporter reporter = installedReporter();
        if (reporter)
            reporter(parent, message);
        else
            showMessageBox(parent, message);
    } catch (...) {
        // Nothing sensible is left to do with an error of the report itself.
    }
}

void reportError(QWidget* parent, const std::exception& error) noexcept
{
    QString text;
    try {
        text = errorMessage(error);
    } catch (...) {
        return;
    }
    reportErrorText(parent, text);
}

ErrorReporter setErrorReporter(ErrorReporter reporter)
{
    ErrorReporter previous = std::move(installedReporter());
    installedReporter() = std::move(reporter);
    return previous;
}
