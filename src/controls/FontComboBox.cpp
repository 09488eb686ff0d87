#include "controls/FontComboBox.h"

#include <QFontDatabase>

TFontComboBox::TFontComboBox(QWidget* parent) : QComboBox(parent)
{
    addItems(QFontDatabase::families());
    setCurrentIndex(-1);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) { chosen(index); });
}

void TFontComboBox::SetFontName(const QString& name)
{
    const int index = findText(name, Qt::MatchFixedString); // without regard to case
    if (index >= 0) {
        if (index != currentIndex()) {
            setCurrentIndex(index);
            return; // chosen() took the name
        }
    } else {
        // Not installed: shown as the box's placeholder.
        const QSignalBlocker block(this);
        setCurrentIndex(-1);
        setPlaceholderText(name);
    }
    if (name == m_fontName)
        return;
    m_fontName = name;
    if (OnChange)
        OnChange();
}

void TFontComboBox::chosen(int index)
{
    if (index < 0)
        return;
    setPlaceholderText(QString());
    const QString name = itemText(index);
    if (name == m_fontName)
        return;
    m_fontName = name;
    if (OnChange)
        OnChange();
}
