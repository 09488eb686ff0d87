#include "controls/ShowMessage.h"

#include <QApplication>
#include <QMessageBox>

namespace {
MessageReceiver& receiver()
{
    static MessageReceiver r;
    return r;
}
} // namespace

void ShowMessage(const QString& text, QWidget* parent)
{
    if (receiver()) {
        receiver()(text);
        return;
    }
    QMessageBox::information(parent, QApplication::applicationName(), text, QMessageBox::Ok);
}

MessageReceiver setMessageReceiver(MessageReceiver r)
{
    MessageReceiver previous = std::move(receiver());
    receiver() = std::move(r);
    return previous;
}
