#include "common/number_text.h"

#include <cfenv>
#include <cmath>

namespace korvalo {

namespace {

QString significantDigits(double value, int digits, const QLocale& locale)
{
    // Digits and the minus sign are ASCII whatever the region (some regions write other digits,
    // or U+2212 for the minus); only the decimal separator is the region's. 'g' drops trailing
    // zeros and the separator of whole values.
    QString text = QLocale::c().toString(value, 'g', digits);
    if (text == QStringLiteral("-0"))
        text = QStringLiteral("0");
    text.replace(u'.', locale.decimalPoint());
    return text;
}

}  // namespace

QString integerText(int64_t value)
{
    return QString::number(value);
}

QString floatText(double value, const QLocale& locale)
{
    return significantDigits(value, 15, locale);
}

QString floatText(float value, const QLocale& locale)
{
    return significantDigits(static_cast<double>(value), 7, locale);
}

std::optional<double> strictNumber(const QString& text, const QLocale& locale)
{
    const QString t = text.trimmed();
    const QString separator = locale.decimalPoint();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    QString canonical = t.left(i);
    qsizetype digits = 0;
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
        canonical += t[i++];
        ++digits;
    }
    if (t.mid(i).startsWith(separator)) {
        i += separator.size();
        canonical += u'.';
        while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
            canonical += t[i++];
            ++digits;
        }
    }
    if (digits == 0 || i != t.size())
        return std::nullopt;
    bool ok = false;
    const double value = canonical.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int16_t> toInt16(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // nearbyint rounds halves to even in the default rounding mode.
    const double rounded = std::nearbyint(value);
    if (rounded < -32768.0 || rounded > 32767.0)
        return std::nullopt;
    return static_cast<int16_t>(rounded);
}

}  // namespace korvalo
