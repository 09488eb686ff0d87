#pragma once

#include "data/Field.h"

#include <QRect>
#include <QString>

class QPainter;

// Draws a text into a rectangle of a grid, transparently over what the
// rectangle already shows and clipped to it: margins MX, MY from its left
// and top; lines wrapped at blanks; a text without blanks that is wider
// than the rectangle drawn from the left whatever the alignment; with
// Shorten, each line ("\n" ends one) wider than the room inside the margins
// cut from its end and ended with "..." until it fits. Works
// through one off-screen image shared by every grid, grown as needed.
void DrawGridText(QPainter& canvas, const QRect& r, int mx, int my, const QString& text,
                  TAlignment alignment, bool shorten);

// The shared image's size (it never shrinks), for checks.
QSize gridTextBufferSize();
