#pragma once

class QCoreApplication;

// Loads Qt's own Russian texts (standard buttons such as "Отмена", the
// texts of standard dialogs and context menus) from Qt's translations
// folder into the application, whatever the system's language: every text
// of the program is Russian. Returns false when they are not installed;
// Qt's English texts then stay.
bool loadQtTranslations(QCoreApplication& app);
