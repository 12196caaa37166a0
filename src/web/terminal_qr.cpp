#include "web/terminal_qr.h"

#include "common/qr_code.h"

namespace korvalo {

QStringList terminalQr(const QByteArray& text, bool colours)
{
    const QrCode code = encodeQr(text);
    if (code.isNull())
        return {};
    constexpr int kQuiet = 4;
    const int size = code.width + 2 * kQuiet;
    const auto light = [&](int x, int y) {
        x -= kQuiet;
        y -= kQuiet;
        return x < 0 || y < 0 || x >= code.width || y >= code.width || !code.isDark(x, y);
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
