/*
 * Paints a light reading as a bar with a threshold line, and beside it a pad with the stick's
 * position. The rect functions derive the layout from the area alone, or with the threshold for
 * its label, and paintReadingScene() places its parts by them, so a caller can find the parts
 * without painting. Heights on the bar go through barY(), which keeps the fill, the line and the
 * label on one scale.
 */
#include "track/reading_painter.h"

#include "common/number_text.h"
#include "link/brick_vocabulary.h"
#include "track/track_layout.h"

#include <QPainter>
#include <QCoreApplication>

#include <algorithm>

namespace korvalo {

namespace {

// Its words for the player and the operator, in Dutch; i18n/ holds their English.
struct Words {
    Q_DECLARE_TR_FUNCTIONS(ReadingPainter)
};

constexpr double kFullScale = 100.0;

double barY(const QRectF& bar, double value)
{
    // Values outside the scale stop at the bar's ends. On a bar 200 pixels high with its bottom at
    // 220, a value of 34 lies at 220 - 68 = 152.
    return bar.bottom() - bar.height() * std::clamp(value, 0.0, kFullScale) / kFullScale;
}

}  // namespace

QColor readingAboveColour()
{
    return QColor(0x66, 0xbb, 0x6a);
}

QColor readingBelowColour()
{
    return QColor(0xe5, 0x39, 0x35);
}

QColor thresholdColour()
{
    return QColor(0xff, 0xd5, 0x4f);
}

QRectF readingBarRect(const QRectF& area)
{
    // The bar's width follows the tighter of width and height, so a very wide area does not fatten
    // it. An area of 440 by 200 gives a unit of 200 and a bar 44 wide and 156 high.
    const double unit = std::min(area.width() / 2.2, area.height());
    const double width = unit * 0.22;
    const double height = area.height() * 0.78;
    return QRectF(area.left() + area.width() * 0.2, area.top() + area.height() * 0.14, width, height);
}

QRectF stickPadRect(const QRectF& area)
{
    // At its widest the pad runs from 0.58 to 0.94 of the area's width. Its centre lies a little
    // below the middle, which leaves room for the title.
    const double side = std::min(area.width() * 0.36, area.height() * 0.62);
    return QRectF(area.left() + area.width() * 0.58, area.center().y() - side / 2 + area.height() * 0.06,
                  side, side);
}

QRectF thresholdLabelRect(const QRectF& area, int threshold)
{
    const QRectF bar = readingBarRect(area);
    // The same size as labelPx in paintReadingScene; change both together.
    const double labelPx = std::max(6, static_cast<int>(area.height() * 0.07));
    // The threshold line sticks out a quarter of the bar's width, so the label starts just past
    // it. The box ends at 0.55 of the area, before the pad begins.
    const double left = bar.right() + bar.width() * 0.35;
    const double y = barY(bar, threshold);
    return QRectF(left, y - labelPx, area.left() + area.width() * 0.55 - left, 2 * labelPx);
}

void paintReadingScene(QPainter& painter, const QRectF& area, const ReadingScene& scene)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(area, QColor(0x1c, 0x22, 0x2e));
    const QColor text(0xec, 0xef, 0xf1);
    const int labelPx = std::max(6, static_cast<int>(area.height() * 0.07));

    const QRectF bar = readingBarRect(area);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x37, 0x47, 0x4f));
    painter.drawRect(bar);
    if (scene.reading) {
        // The penalty rule itself picks the colour, so the bar agrees with it when the reading
        // equals the threshold.
        const bool above = !brick::costsPenalty(*scene.reading, scene.threshold);
        painter.setBrush(above ? readingAboveColour() : readingBelowColour());
        const double top = barY(bar, *scene.reading);
        painter.drawRect(QRectF(bar.left(), top, bar.width(), bar.bottom() - top));
    }
    const double thresholdY = barY(bar, scene.threshold);
    painter.setPen(QPen(thresholdColour(), std::max(2.0, bar.height() * 0.012)));
    painter.drawLine(QPointF(bar.left() - bar.width() * 0.25, thresholdY),
                     QPointF(bar.right() + bar.width() * 0.25, thresholdY));

    painter.setFont(trackFont(labelPx, true));
    painter.setPen(text);
    painter.drawText(QRectF(area.left(), area.top(), area.width() * 0.55, area.height() * 0.12),
                     Qt::AlignCenter, Words::tr("Lichtmeting"));
    // Beside a narrow bar the label may need a smaller size than the titles; cut short it
    // would show another threshold ("drempel 3" for 34).
    const QRectF thresholdBox = thresholdLabelRect(area, scene.threshold);
    const QString thresholdText =
        Words::tr("drempel %1").arg(integerText(scene.threshold));
    painter.setFont(trackFont(fitPixelSize(thresholdText, thresholdBox.size().toSize(), labelPx)));
    painter.setPen(thresholdColour());
    painter.drawText(thresholdBox, Qt::AlignLeft | Qt::AlignVCenter, thresholdText);
    painter.setPen(text);
    const QString value = scene.reading ? integerText(*scene.reading) : QStringLiteral("-");
    const QRectF valueBox(area.left(), bar.top(), bar.left() - area.left() - bar.width() * 0.2,
                          bar.height());
    // Fitted to "100" and not to the value shown, so the number keeps its size when the reading
    // goes from 9 to 10 or from 99 to 100.
    const int valuePx = fitPixelSize(QStringLiteral("100"), valueBox.size().toSize(), labelPx * 2, true);
    painter.setFont(trackFont(valuePx, true));
    painter.drawText(valueBox, Qt::AlignRight | Qt::AlignVCenter, value);

    const QRectF pad = stickPadRect(area);
    painter.setFont(trackFont(labelPx, true));
    // Three pads wide around the pad's centre, so the title may be wider than the pad.
    painter.drawText(QRectF(pad.left() - pad.width(), area.top(), pad.width() * 3, area.height() * 0.12),
                     Qt::AlignCenter, Words::tr("Joystick"));
    painter.setPen(QPen(QColor(0x90, 0xa4, 0xae), std::max(1.0, pad.width() * 0.01)));
    painter.setBrush(QColor(0x26, 0x32, 0x38));
    painter.drawRoundedRect(pad, pad.width() * 0.06, pad.width() * 0.06);
    painter.drawLine(QPointF(pad.center().x(), pad.top()), QPointF(pad.center().x(), pad.bottom()));
    painter.drawLine(QPointF(pad.left(), pad.center().y()), QPointF(pad.right(), pad.center().y()));
    if (scene.stick) {
        // Clamped, so the dot's centre stays on the pad for a position outside 0 to 1. Pixels also
        // count downward, so y needs no flip: (0.5, 0.5) falls on the cross.
        const QPointF at(pad.left() + pad.width() * std::clamp(scene.stick->x(), 0.0, 1.0),
                         pad.top() + pad.height() * std::clamp(scene.stick->y(), 0.0, 1.0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xff, 0x8f, 0x00));
        painter.drawEllipse(at, pad.width() * 0.07, pad.width() * 0.07);
    } else {
        // keysDrive counts only here: a stick position, when there is one, is shown whatever it
        // says.
        painter.setPen(text);
        // Inside the pad whatever its size, a little in from its rounded edge.
        const QString none = scene.keysDrive ? Words::tr("toetsenbord") : Words::tr("geen joystick");
        const QRectF inside = pad.adjusted(pad.width() * 0.06, 0, -pad.width() * 0.06, 0);
        painter.setFont(trackFont(fitPixelSize(none, inside.size().toSize(), labelPx)));
        painter.drawText(inside, Qt::AlignCenter, none);
    }
    painter.restore();
}

}  // namespace korvalo
