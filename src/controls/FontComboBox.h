#pragma once

#include <QComboBox>
#include <functional>

// A drop-down list of the installed font families. FontName may name a
// font that is not installed: the box then shows the name with no entry
// chosen. OnChange runs whenever the chosen name changes, by the user or
// by SetFontName.
class TFontComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit TFontComboBox(QWidget* parent = nullptr);

    QString FontName() const { return m_fontName; }
    void SetFontName(const QString& name);

    std::function<void()> OnChange;

private:
    void chosen(int index);

    QString m_fontName;
};
