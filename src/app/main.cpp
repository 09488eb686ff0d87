// trafficacct: accounts the Internet traffic the staff send through the
// office's proxy server. Takes no arguments but --help and --version.
#include "app/MainWindow.h"
#include "controls/DesignFont.h"
#include "controls/QtTranslations.h"
#include "support/Environment.h"
#include "support/FreedMemory.h"
#include "support/ProgramOptions.h"

#include <QApplication>
#include <cstdio>

namespace {

const char kHelp[] = "usage: trafficacct [--help | --version]\n"
                     "Shows the proxy's traffic log (history.dbf in the log folder setting),\n"
                     "fills in its derived fields and builds the traffic report. The staff list\n"
                     "and the IP map (users.db, ip.db) are kept in the working folder.\n"
                     "  --help     print this text and exit\n"
                     "  --version  print the version and exit\n";

} // namespace

int main(int argc, char* argv[])
{
    // Answered before QApplication, which needs a display.
    if (answerStandardOption(argc, argv, "trafficacct", kHelp, stdout))
        return 0;
    returnLargeBlocksAtOnce();
    QApplication app(argc, argv);
    substituteDesignFont();
    loadQtTranslations(app);
    SystemEnvironment environment;
    ScopedEnvironment installed(environment);
    TForm1 form;
    form.show();
    return app.exec();
}
