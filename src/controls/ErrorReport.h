#pragma once

#include <QString>
#include <exception>
#include <functional>

class QWidget;

// The application's standard error report: a message box with the error's
// text, titled with the application name; the program goes on.
//
// No exception may unwind through Qt's frames, so every event handler of ours
// (an overridden event function, a slot, a callback the controls call) runs
// its body through guarded(), which hands anything thrown to this report.
//
// Tests replace the message box with a reporter of their own
// (setErrorReporter or ScopedErrorReporter) and look at the texts.

// The text shown for an error: the message of our own errors (UTF-8).
QString errorMessage(const std::exception& error);

// Shows the error (or hands it to the installed reporter). Never throws.
void reportError(QWidget* parent, const std::exception& error) noexcept;
void reportErrorText(QWidget* parent, const QString& message) noexcept;

// Receives the error texts instead of the message box. An empty function
// restores the message box. Returns the reporter that was in force.
using ErrorReporter = std::function<void(QWidget* parent, const QString& message)>;
ErrorReporter setErrorReporter(ErrorReporter reporter);

// Installs a reporter for the lifetime of the object, then restores the
// previous one.
class ScopedErrorReporter
{
public:
    explicit ScopedErrorReporter(ErrorReporter reporter)
        : m_previous(setErrorReporter(std::move(reporter)))
    {
    }
    ~ScopedErrorReporter() { setErrorReporter(std::move(m_previous)); }
    ScopedErrorReporter(const ScopedErrorReporter&) = delete;
    ScopedErrorReporter& operator=(const ScopedErrorReporter&) = delete;

private:
    ErrorReporter m_previous;
};

// Runs f; whatever it throws is reported with parent as the message box's
// parent. Returns whether f ran to its end.
template <class F> bool guarded(QWidget* parent, F&& f) noexcept
{
    try {
        std::forward<F>(f)();
        return true;
    } catch (const std::exception& e) {
        reportError(parent, e);
    } catch (...) {
        reportErrorText(parent, QStringLiteral("Неизвестная ошибка"));
    }
    return false;
}
