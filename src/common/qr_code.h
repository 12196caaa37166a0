#pragma once

#include <QByteArray>

namespace korvalo {

// A QR code's modules, width x width of them, without the quiet zone that a reader needs around it.
struct QrCode {
    int width = 0;
    QByteArray modules;  // row by row, one byte a module: nonzero is dark

    bool isNull() const { return width == 0; }
    bool isDark(int x, int y) const { return modules.at(y * width + x) != 0; }
};

// The text as a QR code at error-correction level M, the smallest version it fits in; a null code
// when it fits in none.
QrCode encodeQr(const QByteArray& text);

}  // namespace korvalo
