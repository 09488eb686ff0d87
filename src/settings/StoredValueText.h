#pragma once

#include <QString>
#include <initializer_list>
#include <optional>
#include <vector>

// The text forms of stored settings, the same whatever the regional
// settings say: numbers with "." as the decimal separator, Booleans as
// "True" and "False", integers in decimal.
namespace StoredValueText {

// A floating-point number in general format with the given significant
// digits: fixed notation for values from 0.00001 up to 10^digits, else
// scientific ("1.5E-6", "2E20"); trailing zeros dropped; "." always.
QString formatFloat(double value, int digits = 15);
// Reads such a number (also any other plain decimal or scientific form with
// "."); nothing when the text is no finite number.
std::optional<double> parseFloat(const QString& text);

QString formatBool(bool value);
// "True" or "False" in any letter case; nothing for anything else.
std::optional<bool> parseBool(const QString& text);

QString formatInteger(int value);
// A decimal integer, optionally signed and surrounded by blanks; nothing
// when the text is not one or does not fit.
std::optional<int> parseInteger(const QString& text);
// Such an integer, or 0 when the text is not one: how a spin edit takes its
// stored value.
int parseIntegerOrZero(const QString& text);

// A list of integers joined by "," ("10,20,830,609").
QString formatIntegers(const std::initializer_list<int>& values);
// Exactly count integers separated by ","; nothing otherwise.
std::optional<std::vector<int>> parseIntegers(const QString& text, int count);

} // namespace StoredValueText
