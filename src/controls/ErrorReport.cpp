#include "controls/ErrorReport.h"

#include "controls/UserMessages.h"
#include "data/DatabaseError.h"
#include "support/Environment.h"

QString errorMessage(const std::exception& error)
{
    if (const auto* db = dynamic_cast<const EDatabaseError*>(&error))
        return db->message();
    return QString::fromUtf8(error.what());
}

void reportErrorText(QWidget* parent, const QString& message) noexcept
{
    try {
        Environment::current().part<UserMessages>().reportError(parent, message);
    } catch (...) {
        // Nothing sensible is left to do with an error of the report itself.
    }
}

void reportError(QWidget* parent, const std::exception& error) noexcept
{
    // The user declined: there is nothing to report.
    if (dynamic_cast<const EAbort*>(&error))
        return;
    QString text;
    try {
        text = errorMessage(error);
    } catch (...) {
        return;
    }
    reportErrorText(parent, text);
}
