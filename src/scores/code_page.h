#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace korvalo {

// The score file's code page: Windows-1252, one byte per character. The five bytes the code page
// leaves without a character (0x81, 0x8D, 0x8F, 0x90, 0x9D) read as U+0081 and so on and write
// back as the same byte, so that any file survives a load and a save byte for byte.
QString decodeWindows1252(QByteArrayView bytes);

// A character the code page lacks is written as "?" (one per character, surrogate pairs included).
QByteArray encodeWindows1252(QStringView text);

}  // namespace korvalo
