// trafficacct: accounts the Internet traffic the staff send through the
// office's proxy server. Takes no arguments.
#include "app/Unit1.h"
#include "filterdialog/FilterDlg.h"
#include "gridsetup/SetupGrd.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The window's design font, where the system has no such font: the
    // nearest in metrics that the system has.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                QStringLiteral("DejaVu Sans")});
    installFilterDialog();
    installGridSetup();
    TForm1 form;
    form.show();
    return app.exec();
}
