#include "controls/ColorComboBox.h"

#include <QPainter>
#include <QPixmap>

namespace {

struct NamedColor
{
    TColor color;
    const char* name;
};

const NamedColor kStandardColors[] = {
    {clBlack, "Black"},   {clMaroon, "Maroon"},   {clGreen, "Green"}, {clOlive, "Olive"},
    {clNavy, "Navy"},     {clPurple, "Purple"},   {clTeal, "Teal"},   {clGray, "Gray"},
    {clSilver, "Silver"}, {clRed, "Red"},         {clLime, "Lime"},   {clYellow, "Yellow"},
    {clBlue, "Blue"},     {clFuchsia, "Fuchsia"}, {clAqua, "Aqua"},   {clWhite, "White"},
};

const int kNameRole = Qt::UserRole + 1;

QPixmap swatch(TColor color, const QSize& size)
{
    QPixmap pm(size);
    pm.fill(toQColor(color));
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.drawRect(0, 0, size.width() - 1, size.height() - 1);
    return pm;
}

} // namespace

TColorComboBox::TColorComboBox(QWidget* parent) : QComboBox(parent)
{
    setIconSize(QSize(22, 12));
    for (const NamedColor& c : kStandardColors)
        addColor(c.color, QString::fromLatin1(c.name));
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (OnChange)
            OnChange();
    });
}

void TColorComboBox::addColor(TColor color, const QString& name)
{
    addItem(QIcon(swatch(color, iconSize())), m_displayNames ? name : QString(), int(color));
    setItemData(count() - 1, name, kNameRole);
}

TColor TColorComboBox::ColorValue() const
{
    return currentIndex() < 0 ? clBlack : TColor(currentData().toInt());
}

void TColorComboBox::SetColorValue(TColor color)
{
    int index = findData(int(color));
    if (index < 0) {
        addColor(color, QStringLiteral("$%1").arg(quint32(color), 8, 16, QLatin1Char('0')));
        index = count() - 1;
    }
    setCurrentIndex(index);
}

void TColorComboBox::SetDisplayNames(bool on)
{
    m_displayNames = on;
    updateTexts();
}

void TColorComboBox::updateTexts()
{
    for (int i = 0; i < count(); ++i)
        setItemText(i, m_displayNames ? itemData(i, kNameRole).toString() : QString());
}
