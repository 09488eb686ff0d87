#pragma once

#include <QString>

class QWidget;

// The plain message box: the text and one OK button, shown through the
// environment's messages part (controls/UserMessages.h), which tests replace.
void ShowMessage(const QString& text, QWidget* parent = nullptr);
