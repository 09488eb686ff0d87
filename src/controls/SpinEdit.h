#pragma once

#include <QSpinBox>

// An integer edit with up and down buttons.
//
// MinValue and MaxValue limit the value; both 0 (the default) means no limit.
// Value is what the edit shows, read as a decimal integer: a text that is not
// one (empty, a lone sign) counts as 0.
class TSpinEdit : public QSpinBox
{
    Q_OBJECT

public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    int MinValue() const { return m_minValue; }
    void SetMinValue(int value);
    int MaxValue() const { return m_maxValue; }
    void SetMaxValue(int value);
    int Increment() const { return singleStep(); }
    void SetIncrement(int step) { setSingleStep(step); }

    int Value() const;
    // Sets the value, brought into the limits when there are any.
    void SetValue(int value);

signals:
    // The shown value changed, by the user or by SetValue.
    void changed();

protected:
    // Plain decimal digits, whatever the locale's grouping.
    QString textFromValue(int value) const override;
    int valueFromText(const QString& text) const override;

private:
    void applyLimits();

    int m_minValue = 0;
    int m_maxValue = 0;
};
