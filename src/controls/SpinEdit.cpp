#include "controls/SpinEdit.h"

#include <QLineEdit>
#include <algorithm>
#include <limits>

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent)
{
    applyLimits();
    setValue(0);
    connect(this, &QSpinBox::textChanged, this, &TSpinEdit::changed);
}

void TSpinEdit::applyLimits()
{
    if (m_minValue == 0 && m_maxValue == 0)
        setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    else
        setRange(m_minValue, std::max(m_minValue, m_maxValue));
}

void TSpinEdit::SetMinValue(int value)
{
    m_minValue = value;
    applyLimits();
}

void TSpinEdit::SetMaxValue(int value)
{
    m_maxValue = value;
    applyLimits();
}

QString TSpinEdit::textFromValue(int value) const
{
    return QString::number(value);
}

int TSpinEdit::valueFromText(const QString& text) const
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

int TSpinEdit::Value() const
{
    return valueFromText(lineEdit()->text());
}

void TSpinEdit::SetValue(int value)
{
    setValue(value); // QSpinBox brings it into the range
    // The shown text may be an unfinished one ("-") that did not change the
    // box's own value; show the value in any case.
    const QString text = textFromValue(this->value());
    if (lineEdit()->text() != text)
        lineEdit()->setText(text);
}
