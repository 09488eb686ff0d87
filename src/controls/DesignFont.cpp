#include "controls/DesignFont.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

namespace {

// Faces of the design font's proportions, nearest first: Arial's metrics
// (Liberation Sans, Arimo), then wider sans-serif faces.
const char* const kStandIns[] = {"Liberation Sans", "Arimo",    "Arial",      "Helvetica",
                                 "Nimbus Sans",     "FreeSans", "DejaVu Sans"};

} // namespace

QString designFontFamily()
{
    return QStringLiteral("MS Sans Serif");
}

void substituteDesignFont()
{
    static bool done = false;
    if (done || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    done = true;
    const QStringList installed = QFontDatabase::families();
    if (installed.contains(designFontFamily(), Qt::CaseInsensitive))
        return;
    for (const char* standIn : kStandIns) {
        const QString family = QString::fromLatin1(standIn);
        if (installed.contains(family, Qt::CaseInsensitive)) {
            QFont::insertSubstitution(designFontFamily(), family);
            return;
        }
    }
}

QFont designFont(int pixelSize)
{
    substituteDesignFont();
    QFont font(designFontFamily());
    font.setPixelSize(pixelSize);
    return font;
}
