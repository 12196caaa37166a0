#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <optional>

class QPainter;

namespace korvalo {

// What a brick without a known position shows: its light reading against the threshold, and
// where the stick is.
struct ReadingScene {
    std::optional<int> reading;  // nothing before the first poll
    int threshold = 0;
    // The stick on the 0-1 scale of each axis, 0 left and up; nothing when no stick answered.
    std::optional<QPointF> stick;
    // No stick is plugged in: the drive keys steer, and the pad says so.
    bool keysDrive = false;
};

// A tall bar from 0 to 100 with the threshold across it and the reading as a number, and a pad
// with the stick's position.
void paintReadingScene(QPainter& painter, const QRectF& area, const ReadingScene& scene);

// Where paintReadingScene puts the bar and the pad in `area`; a test looks there.
QRectF readingBarRect(const QRectF& area);
QRectF stickPadRect(const QRectF& area);
// The box the threshold's label is fitted into, beside the bar at the threshold's height.
QRectF thresholdLabelRect(const QRectF& area, int threshold);

QColor readingAboveColour();
QColor readingBelowColour();
QColor thresholdColour();

}  // namespace korvalo
