#include "common/qr_code.h"

#include <qrencode.h>

#include <memory>

namespace korvalo {

QrCode encodeQr(const QByteArray& text)
{
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code)
        return {};
    QrCode result;
    result.width = code->width;
    result.modules.resize(qsizetype(code->width) * code->width);
    // libqrencode sets the lowest bit of a module that is dark.
    for (qsizetype i = 0; i < result.modules.size(); ++i)
        result.modules[i] = char(code->data[i] & 1);
    return result;
}

}  // namespace korvalo
