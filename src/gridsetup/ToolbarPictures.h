#pragma once

#include <QPixmap>

// The 16 x 16 pictures of the grid setup toolbar's buttons, drawn here.
enum class ToolbarPicture {
    Bold,
    Italic,
    Underline,
    AlignLeft,
    AlignCenter,
    AlignRight,
    Setup,
    Header,
};

QPixmap toolbarPicture(ToolbarPicture picture);
