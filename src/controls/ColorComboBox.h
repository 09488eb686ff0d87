#pragma once

#include "controls/Graphics.h"

#include <QComboBox>
#include <functional>

// A drop-down list of colours shown as swatches: the sixteen standard
// colours, and any other colour given to it (appended as one more swatch).
// With DisplayNames the colour names are shown beside the swatches.
// OnChange runs whenever the chosen colour changes, by the user or by
// SetColorValue.
class TColorComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit TColorComboBox(QWidget* parent = nullptr);

    TColor ColorValue() const;
    void SetColorValue(TColor color);
    bool DisplayNames() const { return m_displayNames; }
    void SetDisplayNames(bool on);

    std::function<void()> OnChange;

private:
    void addColor(TColor color, const QString& name);
    void updateTexts();

    bool m_displayNames = true;
};
