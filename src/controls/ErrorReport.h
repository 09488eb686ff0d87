#pragma once

#include <QString>
#include <exception>
#include <utility>

class QWidget;

// The application's standard error report: a message box with the error's
// text, titled with the application name; the program goes on.
//
// No exception may unwind through Qt's frames, so every event handler of ours
// (an overridden event function, a slot, a callback the controls call) runs
// its body through guarded(), which hands anything thrown to this report.
//
// The box is the environment's UserMessages part: tests replace it
// (MessageReceivers, ScopedErrorReporter) and look at the texts.

// The text shown for an error: the message of our own errors (UTF-8).
QString errorMessage(const std::exception& error);

// Shows the error through the environment's messages part; EAbort (the user
// declined) shows nothing. Never throws.
void reportError(QWidget* parent, const std::exception& error) noexcept;
void reportErrorText(QWidget* parent, const QString& message) noexcept;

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
