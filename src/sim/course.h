#pragma once

#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>

namespace korvalo {

// Where the robot stands: centimetres, x to the east and y to the north; heading in radians,
// counter-clockwise from east.
struct Pose {
    double x = 0.0;
    double y = 0.0;
    double heading = 0.0;
};

// The floor the virtual robot drives on: a light track of fixed width along a centre line, from a
// light start area to a finish line across the track, on a dark floor. The track is laid as straight
// strips whose ends overlap, so its corners are square, and it runs on a little past the finish so a
// robot that has just finished still reads light.
class Course {
public:
    Course();

    bool isLight(QPointF point) const;
    // True when the way from `from` to `to` crosses the finish line in the direction of travel.
    bool crossesFinish(QPointF from, QPointF to) const;

    Pose startPose() const { return m_start; }
    const QList<QPointF>& centreLine() const { return m_centreLine; }
    double halfWidth() const { return m_halfWidth; }
    QRectF startArea() const { return m_startArea; }
    QLineF finishLine() const { return m_finishLine; }

private:
    // Two left and two right corners, about 6.6 m to the finish: some 35 s of straight driving
    // at the robot's speed, plus the turns.
    QList<QPointF> m_centreLine = {{0, 0}, {150, 0}, {150, 120}, {300, 120}, {300, 0}, {460, 0}};
    double m_halfWidth = 12.0;  // twice the robot's width: room to turn on the spot
    QRectF m_startArea{QPointF(-30, -25), QPointF(20, 25)};
    QLineF m_finishLine{QPointF(420, -12), QPointF(420, 12)};
    QPointF m_finishForward{1, 0};
    Pose m_start;
};

}  // namespace korvalo
