#include "common/number_text.h"

#include <cfenv>
#include <cmath>

namespace korvalo {

namespace {

QString significantDigits(double value, int digits, const QLocale& locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    // 'g' drops trailing zeros and the separator of whole values.
    QString text = plain.toString(value, 'g', digits);
    if (text == QStringLiteral("-0"))
        text = QStringLiteral("0");
    return text;
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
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

double lenientNumber(const QString& text)
{
    QString canonical;
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < text.size() && (isBlank(text[i]) || text[i] == u'\n' || text[i] == u'\r'))
            ++i;
    };
    const auto takeDigits = [&] {
        qsizetype n = 0;
        for (skipBlanks(); i < text.size() && text[i] >= u'0' && text[i] <= u'9'; skipBlanks()) {
            canonical += text[i++];
            ++n;
        }
        return n;
    };
    skipBlanks();
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        canonical += text[i++];
    qsizetype digits = takeDigits();
    if (i < text.size() && text[i] == u'.') {
        ++i;
        canonical += u'.';
        digits += takeDigits();
    }
    if (digits == 0)
        return 0.0;
    // An exponent counts only when digits follow it.
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        const qsizetype mark = i;
        const qsizetype kept = canonical.size();
        canonical += u'e';
        ++i;
        skipBlanks();
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            canonical += text[i++];
        if (takeDigits() == 0) {
            i = mark;
            canonical.truncate(kept);
        }
    }
    bool ok = false;
    const double value = canonical.toDouble(&ok);
    return ok ? value : 0.0;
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
