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

bool UserMessages::confirm(QWidget* parent, const QString& question)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), question,
                    QMessageBox::Yes | QMessageBox::No, parent ? parent->window() : nullptr);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

UserMessages& UserMessages::standard()
{
    static UserMessages messages;
    return messages;
}
