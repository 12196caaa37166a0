#include "scores/code_page.h"

#include <array>

namespace korvalo {

namespace {

// Characters of the bytes 0x80-0x9F; every other byte is the Latin-1 character of the same code.
// The bytes without a character stand for themselves (U+0081 ...), which Latin-1 also does.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

constexpr std::array<char16_t, 256> makeDecodeTable()
{
    std::array<char16_t, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[b] = static_cast<char16_t>(b);
    for (int b = 0; b < 32; ++b)
        table[0x80 + b] = kHighControls[b];
    return table;
}

constexpr std::array<char16_t, 256> kDecode = makeDecodeTable();

// The byte of a character outside 0x00-0x7F and 0xA0-0xFF, or 0 when the code page lacks it.
char encodeHigh(char32_t c)
{
    for (int b = 0; b < 32; ++b) {
        if (kHighControls[b] == c)
            return static_cast<char>(0x80 + b);
    }
    return 0;
}

bool inCodePage(char16_t c)
{
    return c < 0x80 || (c >= 0xA0 && c <= 0xFF) || (!QChar::isSurrogate(c) && encodeHigh(c) != 0);
}

}  // namespace

QString decodeWindows1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(kDecode[static_cast<unsigned char>(bytes[i])]);
    return text;
}

QByteArray encodeWindows1252(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            bytes += static_cast<char>(c);
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;  // one character outside the code page: one "?"
        const char b = QChar::isSurrogate(c) ? 0 : encodeHigh(c);
        bytes += b ? b : '?';
    }
    return bytes;
}

QList<qsizetype> lackingCharacters(QStringView text)
{
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (inCodePage(c))
            continue;
        positions.append(i);
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    }
    return positions;
}

QString storedText(QStringView text)
{
    return decodeWindows1252(encodeWindows1252(text));
}

}  // namespace korvalo
