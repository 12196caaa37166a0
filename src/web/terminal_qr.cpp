#include "web/terminal_qr.h"

#include <qrencode.h>

#include <memory>

namespace korvalo {

QStringList terminalQr(const QByteArray& text, bool colours)
{
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code)
        return {};
    constexpr int kQuiet = 4;
    const int width = code->width;
    const int size = width + 2 * kQuiet;
    // libqrencode sets the lowest bit of a module that is dark.
    const auto light = [&](int x, int y) {
        x -= kQuiet;
        y -= kQuiet;
        return x < 0 || y < 0 || x >= width || y >= width || !(code->data[y * width + x] & 1);
    };
    QStringList lines;
    for (int y = 0; y < size; y += 2) {
        QString line = colours ? QStringLiteral("\x1b[97;40m") : QString();
        for (int x = 0; x < size; ++x) {
            const bool top = light(x, y);
            const bool bottom = y + 1 < size ? light(x, y + 1) : false;
            line += top ? (bottom ? u'\u2588' : u'\u2580') : (bottom ? u'\u2584' : u' ');
        }
        if (colours)
            line += QStringLiteral("\x1b[0m");
        lines.append(line);
    }
    return lines;
}

}  // namespace korvalo
