/*
 * Keeps a web address together with its QR code and paints both, the code on a white square at the
 * top and the address in words below it. setUrl encodes a new address and asks for a repaint;
 * codeRect works the square out afresh from the widget's size, and paintEvent draws from that same
 * square. Without a code the widget is hidden and draws nothing.
 */
#include "app/page_code_view.h"

#include "track/track_layout.h"

#include <QPainter>
#include <QRegularExpression>

#include <algorithm>

namespace korvalo {
namespace {

constexpr int kQuietModules = 4;

// A twelfth of the shorter side but at least 10 pixels: 200 by 240 gives 16.
int captionHeight(const QSize& size) { return std::max(10, std::min(size.width(), size.height()) / 12); }

}  // namespace

PageCodeView::PageCodeView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pageCode"));
    setAccessibleName(tr("Live stand"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

bool PageCodeView::setUrl(const QString& url)
{
    if (url == m_url)
        return false;
    m_url = url;
    m_code = url.isEmpty() ? QrCode() : encodeQr(url.toUtf8());
    setAccessibleDescription(url);
    setVisible(!m_code.isNull());
    update();
    return true;
}

QRect PageCodeView::codeRect() const
{
    if (m_code.isNull())
        return {};
    const int modules = m_code.width + 2 * kQuietModules;
    const int room = std::min(width(), height() - captionHeight(size()));
    // Whole pixels a module, so every module is as large as the next and a camera reads it.
    const int modulePx = std::max(1, room / modules);
    // A code of 25 modules needs 33 with its margins. In 200 by 240 the room is min(200, 224) =
    // 200, a module 6 pixels and the side 198, starting at x = 1.
    const int side = modulePx * modules;
    return QRect((width() - side) / 2, 0, side, side);
}

void PageCodeView::paintEvent(QPaintEvent*)
{
    if (m_code.isNull())
        return;
    QPainter painter(this);
    const QRect square = codeRect();
    // Divides exactly, since codeRect made the side a multiple of this count.
    const int modulePx = square.width() / (m_code.width + 2 * kQuietModules);
    painter.fillRect(square, Qt::white);
    const QPoint origin = square.topLeft() + QPoint(kQuietModules, kQuietModules) * modulePx;
    for (int y = 0; y < m_code.width; ++y)
        for (int x = 0; x < m_code.width; ++x)
            if (m_code.isDark(x, y))
                painter.fillRect(origin.x() + x * modulePx, origin.y() + y * modulePx, modulePx, modulePx, Qt::black);
    const int captionPx = captionHeight(size());
    // QRect::bottom() is the last row inside the square, hence the one pixel more.
    const QRect caption(0, square.bottom() + 1, width(), height() - square.bottom() - 1);
    // The address without its scheme: shorter to read and to type.
    QString address = m_url;
    address.remove(QRegularExpression(QStringLiteral("^https?://"))).remove(QRegularExpression(QStringLiteral("/$")));
    const QString shown = tr("Live stand: %1").arg(address);
    painter.setFont(trackFont(fitPixelSize(shown, caption.size(), captionPx * 3 / 4)));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(caption, Qt::AlignHCenter | Qt::AlignTop, shown);
}

}  // namespace korvalo
