#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

namespace korvalo {

// The score file's code page: Windows-1252, one byte per character. The five bytes the code page
// leaves without a character (0x81, 0x8D, 0x8F, 0x90, 0x9D) read as U+0081 and so on and write
// back as the same byte, so that any file survives a load and a save byte for byte.
QString decodeWindows1252(QByteArrayView bytes);

// A character the code page lacks is written as "?" (one per character, surrogate pairs included).
QByteArray encodeWindows1252(QStringView text);

// Where the text holds characters the code page lacks: the position of each one's first code
// unit (a character outside the BMP counts once, at its high surrogate).
QList<qsizetype> lackingCharacters(QStringView text);

// The text as the score file gives it back: every character the code page lacks becomes "?".
QString storedText(QStringView text);

}  // namespace korvalo
