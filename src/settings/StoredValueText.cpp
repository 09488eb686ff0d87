#include "settings/StoredValueText.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace StoredValueText {

namespace {

// Drops trailing zeros of a fraction, and the point when nothing is left.
QString trimFraction(QString text)
{
    if (!text.contains(QLatin1Char('.')))
        return text;
    int end = int(text.size());
    while (end > 0 && text[end - 1] == QLatin1Char('0'))
        --end;
    if (end > 0 && text[end - 1] == QLatin1Char('.'))
        --end;
    text.truncate(end);
    return text;
}

QString scientific(double value, int digits)
{
    // C form "1.50000000000000e-06": mantissa, then the exponent without a
    // plus sign and without leading zeros.
    const QString c = QString::number(value, 'e', digits - 1);
    const int e = int(c.indexOf(QLatin1Char('e')));
    const QString mantissa = trimFraction(c.left(e));
    const int exponent = c.mid(e + 1).toInt();
    return mantissa + QLatin1Char('E') + QString::number(exponent);
}

} // namespace

QString formatFloat(double value, int digits)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == 0)
        return QStringLiteral("0");
    // Round to the significant digits first: rounding may add a digit in
    // front (9.99... -> 10), which decides the notation.
    const QString e = QString::number(value, 'e', digits - 1);
    const double rounded = e.toDouble();
    const int exponent = int(std::floor(std::log10(std::fabs(rounded))));
    if (std::fabs(rounded) < 0.00001 || exponent >= digits)
        return scientific(rounded, digits);
    const int decimals = std::max(0, digits - 1 - exponent);
    return trimFraction(QString::number(rounded, 'f', decimals));
}

std::optional<double> parseFloat(const QString& text)
{
    // "," is no decimal separator here, and no group separator either.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString formatBool(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

std::optional<bool> parseBool(const QString& text)
{
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

QString formatInteger(int value)
{
    return QString::number(value);
}

std::optional<int> parseInteger(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

int parseIntegerOrZero(const QString& text)
{
    return parseInteger(text).value_or(0);
}

QString formatIntegers(const std::initializer_list<int>& values)
{
    QStringList parts;
    for (int v : values)
        parts << QString::number(v);
    return parts.join(QLatin1Char(','));
}

std::optional<std::vector<int>> parseIntegers(const QString& text, int count)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != count)
        return std::nullopt;
    std::vector<int> out;
    for (const QString& p : parts) {
        const std::optional<int> v = parseInteger(p);
        if (!v)
            return std::nullopt;
        out.push_back(*v);
    }
    return out;
}

} // namespace StoredValueText
