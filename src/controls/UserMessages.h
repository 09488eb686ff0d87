#pragma once

#include <QString>

class QWidget;

// The environment's part that shows the user the program's messages
// (support/Environment.h): the error report's box, ShowMessage's box and
// the program's yes-or-no questions.
// The standard part shows the message boxes; tests give a part of their own
// (MessageReceivers) and look at the texts.
class UserMessages
{
public:
    virtual ~UserMessages();

    // The error report: a critical box with the text and one OK button,
    // titled with the application name, over parent's window. Nothing
    // without a widget application.
    virtual void reportError(QWidget* parent, const QString& message);
    // The plain message box: the text and one OK button.
    virtual void showMessage(const QString& text, QWidget* parent);
    // A question; whether the answer was yes (or OK). Yes and No ask with
    // No as the default; OK and Cancel with OK as the default. The box is
    // titled `title`, or the application name when it is empty. No without
    // a widget application.
    enum class Answers { YesNo, OkCancel };
    virtual bool confirm(QWidget* parent, const QString& question, Answers answers = Answers::YesNo,
                         const QString& title = QString());

    static UserMessages& standard();
};
