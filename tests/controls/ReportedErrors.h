#pragma once

// While it lives, the messages the application's error report would show
// are kept here, in order, instead of being shown.

#include "controls/MessageReceivers.h"

#include <QStringList>

class ReportedErrors
{
public:
    ReportedErrors() : m_reporter([this](QWidget*, const QString& text) { texts << text; }) {}

    QStringList texts;

private:
    ScopedErrorReporter m_reporter;
};
