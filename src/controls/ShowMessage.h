#pragma once

#include <QString>
#include <functional>

class QWidget;

// The plain message box: the text and one OK button. Tests replace the box
// with a receiver of the texts.
void ShowMessage(const QString& text, QWidget* parent = nullptr);

using MessageReceiver = std::function<void(const QString& text)>;
// Installs a receiver (an empty one restores the box); returns the previous one.
MessageReceiver setMessageReceiver(MessageReceiver receiver);
