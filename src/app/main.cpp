#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Учёт Internet-трафика"));
    window.setWindowTitle(QStringLiteral("Учёт Internet-трафика"));
    window.resize(815, 589);
    window.show();
    return app.exec();
}
