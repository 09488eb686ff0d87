#include "controls/ShowMessage.h"

#include "controls/UserMessages.h"
#include "support/Environment.h"

void ShowMessage(const QString& text, QWidget* parent)
{
    Environment::current().part<UserMessages>().showMessage(text, parent);
}
