/*
 * Turns a window size into the rectangles and pixel sizes of what is drawn in it, and finds fonts
 * that fit a box. trackLayout works from the edges inward: the devices line and the header are cut
 * off first, the banner, scene and table share the space between, and the text sizes come last,
 * from the heights found. Where an area is split, one part takes what the rounded others leave, so
 * that the parts add up. The cell functions divide a single row by the same method. Nothing is
 * kept between calls.
 */
#include "track/track_layout.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace korvalo {

QFont trackFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("Liberation Sans"));
    // Qt takes no pixel size of zero or below, so a size that rounds to nothing becomes 1.
    font.setPixelSize(std::max(1, pixelSize));
    font.setBold(bold);
    return font;
}

// Measures the text, jumps to the size times the tighter of the two ratios and measures again,
// since glyph widths need not scale exactly with the size. Text 400 wide at 100 px in a box 300
// wide goes to 75 px in one pass. An empty box ends at 1, where the text may still not fit.
int fitPixelSize(const QString& text, QSize box, int nominal, bool bold)
{
    int px = std::max(1, nominal);
    for (int guard = 0; guard < 64 && px > 1; ++guard) {
        const QFontMetricsF metrics(trackFont(px, bold));
        const double width = metrics.horizontalAdvance(text);
        const double height = metrics.height();
        if (width <= box.width() && height <= box.height())
            break;
        // Empty text has no width: the floor of 1 avoids a division by zero when only the height
        // is too large.
        const double ratio = std::min(box.width() / std::max(width, 1.0), box.height() / height);
        // At least one pixel less on each pass, so that rounding cannot hold the loop at one size.
        px = std::max(1, std::min(px - 1, static_cast<int>(std::floor(px * ratio))));
    }
    return px;
}

namespace {

int scaled(double value)
{
    return static_cast<int>(std::lround(value));
}

// A caption over a value.
void stack(const QRect& block, QRect& caption, QRect& value)
{
    // Only the caption's height is rounded; the value takes the rest, so the two meet without a
    // gap or an overlap.
    const int captionHeight = scaled(block.height() * 0.24);
    caption = QRect(block.left(), block.top(), block.width(), captionHeight);
    value = QRect(block.left(), block.top() + captionHeight, block.width(),
                  block.height() - captionHeight);
}

}  // namespace

QRect TrackLayout::placeCell(const QRect& row)
{
    // Never narrower than "10." at the row's size: a narrow row (the event's table beside the
    // stand's) gives its name the room.
    return QRect(row.left(), row.top(), std::max(scaled(row.width() * 0.17), scaled(row.height() * 1.35)),
                 row.height());
}

QRect TrackLayout::scoreCell(const QRect& row)
{
    const int width = scaled(row.width() * 0.24);
    // QRect::right() is the last pixel inside, hence the + 1: a row 800 wide from 0 gives a cell
    // 192 wide from 608.
    return QRect(row.right() + 1 - width, row.top(), width, row.height());
}

QRect TrackLayout::nameCell(const QRect& row)
{
    const QRect place = placeCell(row);
    const QRect score = scoreCell(row);
    // The gap stands on both sides of the name. In a row of 800 x 80 from 0 the place ends before
    // 136 and the score starts at 608; with a gap of 20 the name runs from 156, 432 wide.
    const int gap = std::max(2, row.height() / 4);
    return QRect(place.right() + 1 + gap, row.top(), score.left() - place.right() - 1 - 2 * gap,
                 row.height());
}

TrackLayout trackLayout(QSize size, bool running, bool event)
{
    TrackLayout layout;
    const int w = std::max(size.width(), 1);
    const int h = std::max(size.height(), 1);
    const bool wide = w >= h * 1.1;
    const int pad = std::max(2, scaled(std::min(w, h) * 0.02));

    const int devicesHeight = std::max(12, scaled(h * (wide ? 0.045 : 0.035)));
    layout.devices = QRect(pad, h - devicesHeight, w - 2 * pad, devicesHeight);

    // Counted from the window's top, margin included: at 1920 x 1080 the pad is 22 and this is
    // 173, so the header itself starts at 11 and is 162 high.
    const int headerHeight = scaled(h * (wide ? 0.16 : 0.13));
    const QRect header(pad, pad / 2, w - 2 * pad, headerHeight - pad / 2);
    const int timeWidth = scaled(header.width() * 0.22);
    const int pointsWidth = scaled(header.width() * 0.25);
    stack(QRect(header.left(), header.top(), timeWidth - pad, header.height()), layout.timeCaption,
          layout.timeValue);
    stack(QRect(header.left() + timeWidth, header.top(), pointsWidth - pad, header.height()),
          layout.pointsCaption, layout.pointsValue);
    // Takes what the two rounded shares leave: 1876 - 413 - 469 = 994 at 1920 x 1080.
    const QRect result(header.left() + timeWidth + pointsWidth, header.top(),
                       header.width() - timeWidth - pointsWidth, header.height());
    QRect resultValue;
    stack(result, layout.scoreCaption, resultValue);
    const int scoreWidth = scaled(resultValue.width() * 0.36);
    layout.scoreValue = QRect(resultValue.left(), resultValue.top(), scoreWidth, resultValue.height());
    layout.place = QRect(resultValue.left() + scoreWidth + pad, resultValue.top(),
                         resultValue.width() - scoreWidth - pad, resultValue.height());

    const int bodyTop = headerHeight + pad / 2;
    const int bodyBottom = layout.devices.top() - pad / 2;
    const int bannerHeight = scaled(h * (wide ? 0.09 : 0.06));
    QRect table;
    if (wide) {
        // Measured from the window's edge, so it includes the left pad: between runs 806 of 1920,
        // which gives a banner 784 wide and a table starting at 828.
        const int leftWidth = scaled(w * (running ? 0.58 : 0.42));
        layout.banner = QRect(pad, bodyTop, leftWidth - pad, bannerHeight);
        const int sceneTop = bodyTop + bannerHeight + pad / 2;
        layout.scene = QRect(pad, sceneTop, leftWidth - pad, bodyBottom - sceneTop);
        table = QRect(leftWidth + pad, bodyTop, w - leftWidth - 2 * pad, bodyBottom - bodyTop);
    } else {
        layout.banner = QRect(pad, bodyTop, w - 2 * pad, bannerHeight);
        const int sceneTop = bodyTop + bannerHeight + pad / 2;
        const int sceneHeight = scaled((bodyBottom - sceneTop) * (running ? 0.45 : 0.3));
        layout.scene = QRect(pad, sceneTop, w - 2 * pad, sceneHeight);
        table = QRect(pad, sceneTop + sceneHeight + pad, w - 2 * pad,
                      bodyBottom - sceneTop - sceneHeight - pad);
    }
    if (!running) {
        // Large enough to scan from a few steps away, small enough to leave the robot's start in view.
        const int side = scaled(std::min(layout.scene.width() * 0.5, layout.scene.height() * 0.62));
        layout.pageCode = QRect(layout.scene.right() + 1 - side, layout.scene.bottom() + 1 - side, side, side);
    }
    // The title is a caption: a smaller line than a row.
    const int rowHeight = std::max(1, static_cast<int>(table.height() / (TrackLayout::kTableRows + 0.7)));
    // The title gets its 0.7 of a row plus what the truncation cut off, so the last row ends at
    // the table's bottom: a table 836 high has rows of 71 and a title of 55.
    const int titleHeight = table.height() - TrackLayout::kTableRows * rowHeight;
    QRect eventTable;
    if (event && !running) {
        const int gap = 2 * pad;
        const int half = (table.width() - gap) / 2;
        // Placed from the table's right edge before the table is narrowed; after setWidth, right()
        // would be that of the left column. An odd pixel widens the gap.
        eventTable = QRect(table.right() + 1 - half, table.top(), half, table.height());
        table.setWidth(half);
    }
    layout.tableTitle = QRect(table.left(), table.top(), table.width(), titleHeight);
    for (int i = 0; i < TrackLayout::kTableRows; ++i)
        layout.rows << QRect(table.left(), table.top() + titleHeight + i * rowHeight, table.width(), rowHeight);
    // Still a null rectangle without an event or during a run, which leaves eventRows empty.
    if (!eventTable.isEmpty()) {
        layout.eventTitle = QRect(eventTable.left(), eventTable.top(), eventTable.width(), titleHeight);
        for (int i = 0; i < TrackLayout::kTableRows; ++i)
            layout.eventRows << QRect(eventTable.left(), eventTable.top() + titleHeight + i * rowHeight,
                                      eventTable.width(), rowHeight);
    }

    // These follow from the heights alone; no text is measured, so a long one can still be too
    // wide for its cell.
    layout.captionPx = scaled(layout.timeCaption.height() * 0.7);
    layout.valuePx = scaled(layout.timeValue.height() * 0.92);
    layout.placePx = scaled(layout.place.height() * 0.6);
    layout.bannerPx = scaled(bannerHeight * 0.75);
    layout.titlePx = scaled(titleHeight * 0.7);
    // The face's line is some 1.15 times its pixel size: a row holds its text with little to spare.
    layout.rowPx = scaled(rowHeight * 0.86);
    layout.devicesPx = scaled(devicesHeight * 0.62);
    return layout;
}

}  // namespace korvalo
