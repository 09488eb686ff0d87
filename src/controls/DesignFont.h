#pragma once

#include <QFont>
#include <QString>

// The forms' design font, "MS Sans Serif" at 8 points (11 pixels), is a
// Windows bitmap font that other systems lack. Where it is missing, the
// nearest installed face in metrics stands in for it, so that captions laid
// out for it fit their controls. The stand-in is put in place once, before
// the first design font is made (designFont and TFont do it), and needs a
// running QGuiApplication; before one exists it does nothing.
void substituteDesignFont();

// "MS Sans Serif".
QString designFontFamily();

// The design font at the given character height in pixels.
QFont designFont(int pixelSize = 11);
