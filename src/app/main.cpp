// trafficacct: accounts the Internet traffic the staff send through the
// office's proxy server. Takes no arguments.
#include "app/Unit1.h"
#include "controls/DesignFont.h"
#include "controls/QtTranslations.h"
#include "support/Environment.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    substituteDesignFont();
    loadQtTranslations(app);
    SystemEnvironment environment;
    ScopedEnvironment installed(environment);
    TForm1 form;
    form.show();
    return app.exec();
}
