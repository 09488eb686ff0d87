#include "controls/UserMessages.h"

#include <QApplication>
#include <QMessageBox>

UserMessages::~UserMessages() = default;

void UserMessages::reportError(QWidget* parent, const QString& message)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return; // no widgets to show it with
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), message,
                    QMessageBox::Ok, parent ? parent->window() : nullptr);
    box.exec();
}

void UserMessages::showMessage(const QString& text, QWidget* parent)
{
    QMessageBox::information(parent, QApplication::applicationName(), text, QMessageBox::Ok);
}

bool UserMessages::confirm(QWidget* parent, const QString& question, Answers answers,
                           const QString& title)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const bool okCancel = answers == Answers::OkCancel;
    const QMessageBox::StandardButton yes = okCancel ? QMessageBox::Ok : QMessageBox::Yes;
    QMessageBox box(
        QMessageBox::Question, title.isEmpty() ? QApplication::applicationName() : title, question,
        okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Yes | QMessageBox::No,
        parent ? parent->window() : nullptr);
    box.setDefaultButton(okCancel ? QMessageBox::Ok : QMessageBox::No);
    return box.exec() == yes;
}

UserMessages& UserMessages::standard()
{
    static UserMessages messages;
    return messages;
}
