#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

namespace korvalo {

// The number-text rules shared by the displays, the poll, the threshold and the score.
// Functions that depend on the user's regional settings take the locale, QLocale() by default.

// Decimal digits, "-" for negatives, no blank, no separators.
QString integerText(int64_t value);

// At most 15 significant digits, no trailing zeros, no separator for whole values, the locale's
// decimal separator otherwise. Digits and minus are ASCII in every locale.
QString floatText(double value, const QLocale& locale = QLocale());
// The same with at most 7 significant digits.
QString floatText(float value, const QLocale& locale = QLocale());

// Strict: the whole text, blanks around it aside, is one number in the locale's format (optional
// sign, digits, optional decimal separator and fraction). Anything else gives nothing.
std::optional<double> strictNumber(const QString& text, const QLocale& locale = QLocale());

// Nearest whole number, halves to the even neighbour; nothing outside -32768..32767.
std::optional<int16_t> toInt16(double value);

}  // namespace korvalo
