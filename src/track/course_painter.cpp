/*
 * Draws a course and what moves on it, in course centimetres with the y axis upward. transform()
 * fits bounds() into a pixel area, and both the drawing and movingBounds() start from it. paint()
 * keeps the still course in an image, made again when the area or pixel ratio changes, and puts
 * the trail, the off-track marks and last the robot over it. movingBounds() repeats pen and robot
 * sizes from the drawing code, so the two have to change together.
 */
#include "track/course_painter.h"

#include "sim/virtual_brick.h"
#include "track/track_layout.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvalo {

namespace {

QRectF stripBetween(QPointF a, QPointF b, double halfWidth)
{
    // The ends are widened as well as the sides, so two strips that meet at a right angle also
    // fill the corner between them. From (0,0) to (100,0) with half width 10 the strip runs from x
    // -10 to 110 and y -10 to 10. A slanting segment would give its whole bounding box.
    return QRectF(a, b).normalized().adjusted(-halfWidth, -halfWidth, halfWidth, halfWidth);
}

// A label in course units, upright on screen whatever the course's orientation.
void courseLabel(QPainter& painter, const QTransform& world, QPointF at, double heightCm,
                 const QString& text, QColor colour)
{
    // m11 is pixels per centimetre only while the world transform has no rotation.
    const double px = heightCm * world.m11();
    if (px < 7)
        return;
    painter.save();
    painter.resetTransform();
    painter.setFont(trackFont(static_cast<int>(px), true));
    painter.setPen(colour);
    const QPointF centre = world.map(at);
    painter.drawText(QRectF(centre.x() - 20 * px, centre.y() - px, 40 * px, 2 * px),
                     Qt::AlignCenter, text);
    painter.restore();
}

}  // namespace

CoursePainter::CoursePainter(Course course) : m_course(std::move(course)) {}

QRectF CoursePainter::bounds() const
{
    QRectF box = m_course.startArea();
    const QList<QPointF>& line = m_course.centreLine();
    // A centre line of fewer than two points adds no strip, which leaves the start area alone.
    for (qsizetype i = 1; i < line.size(); ++i)
        box |= stripBetween(line[i - 1], line[i], m_course.halfWidth());
    return box.adjusted(-kMarginCm, -kMarginCm, kMarginCm, kMarginCm);
}

QTransform CoursePainter::transform(const QRectF& area) const
{
    const QRectF box = bounds();
    // The tighter direction sets the scale: a box of 200 by 100 cm in 800 by 600 pixels gets
    // min(4, 6) = 4 pixels per centimetre.
    const double scale = std::min(area.width() / box.width(), area.height() / box.height());
    QTransform world;
    // The calls apply to a point in reverse order: first the box's centre moves to the origin,
    // then the scale turns y upward, then the origin moves to the area's centre.
    world.translate(area.center().x(), area.center().y());
    world.scale(scale, -scale);
    world.translate(-box.center().x(), -box.center().y());
    return world;
}

void CoursePainter::paintCourse(QPainter& painter, const QTransform& world) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(world);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColour());
    const QList<QPointF>& line = m_course.centreLine();
    for (qsizetype i = 1; i < line.size(); ++i)
        painter.drawRect(stripBetween(line[i - 1], line[i], m_course.halfWidth()));
    painter.setBrush(QColor(0xc8, 0xe6, 0xc9));
    painter.drawRect(m_course.startArea());

    // The finish line as a chequered band across the track, two squares deep.
    const QLineF finish = m_course.finishLine();
    // A unit vector along the finish line, so the line must have a length; across is the same
    // vector turned a quarter.
    const QPointF along = (finish.p2() - finish.p1()) / finish.length();
    const QPointF across(along.y(), -along.x());
    const int squares = 6;
    const double side = finish.length() / squares;
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < squares; ++i) {
            // Row 0 starts one side before the line and row 1 on it, so the band straddles the
            // finish. A line of 30 cm gives squares of 5 cm, reaching 5 cm to either side.
            const QPointF corner = finish.p1() + along * (i * side) + across * ((row - 1) * side);
            QPolygonF square;
            square << corner << corner + along * side << corner + along * side + across * side
                   << corner + across * side;
            painter.setBrush((i + row) % 2 ? QColor(Qt::white) : QColor(Qt::black));
            painter.drawPolygon(square);
        }
    }
    painter.resetTransform();
    const QRectF start = m_course.startArea();
    // With y upward, top() is the edge lowest on screen, so the label comes below the start area.
    courseLabel(painter, world, QPointF(start.center().x(), start.top() - 10), 9,
                QStringLiteral("START"), trackColour());
    courseLabel(painter, world, finish.p2() + across * 0 + QPointF(0, 12), 9,
                QStringLiteral("FINISH"), trackColour());
}

void CoursePainter::paintRobot(QPainter& painter, const QTransform& world, const Pose& pose) const
{
    // Never smaller than kMinRobotPx across, so it stays visible in a small window.
    const double cm = world.m11();
    // At 0.5 pixels per centimetre 18 cm would be 9 pixels, so the robot is drawn 16 / 9, about
    // 1.8 times, larger.
    const double grow = std::max(1.0, kMinRobotPx / (18.0 * cm));
    QTransform local;
    // Points are scaled, then turned, then moved, so the robot grows and turns about its pose, and
    // a positive heading turns it anticlockwise on screen.
    local.translate(pose.x, pose.y);
    local.rotateRadians(pose.heading);
    local.scale(grow, grow);
    painter.setTransform(local * world);
    painter.setRenderHint(QPainter::Antialiasing);

    const double half = VirtualBrick::kWheelBase / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x21, 0x21, 0x21));
    for (double side : {-1.0, 1.0})
        painter.drawRoundedRect(QRectF(-3.5, side * half - 1.5, 7, 3), 1, 1);
    painter.setPen(QPen(QColor(0x3e, 0x27, 0x23), 1.2));
    painter.setBrush(robotColour());
    painter.drawRoundedRect(QRectF(-7, -half + 1.8, VirtualBrick::kNoseOffset + 5, 2 * half - 3.6),
                            2.5, 2.5);
    // The light sensor's spot, where the reading comes from.
    painter.setPen(QPen(QColor(0x21, 0x21, 0x21), 0.8));
    painter.setBrush(QColor(0xff, 0xeb, 0x3b));
    painter.drawEllipse(QPointF(VirtualBrick::kNoseOffset, 0), 2.2, 2.2);
    painter.resetTransform();
}

QRect CoursePainter::movingBounds(const QRectF& area, const CourseScene& scene) const
{
    const QTransform world = transform(area);
    // The widest pen (the marks) and the robot's outline, grown as paintRobot grows it.
    constexpr double kPenCm = 3.0;
    const double grow = std::max(1.0, kMinRobotPx / (18.0 * world.m11()));
    // A square around the pose, so that the heading need not be known.
    const double robotCm = 16.0 * grow;
    QRectF box;
    if (scene.showRobot)
        box = QRectF(scene.robot.x - robotCm, scene.robot.y - robotCm, 2 * robotCm, 2 * robotCm);
    if (!scene.trail.isEmpty())
        box |= scene.trail.boundingRect().adjusted(-kPenCm, -kPenCm, kPenCm, kPenCm);
    // Half of the 5 cm pen is 2.5 cm, which kPenCm covers.
    if (!scene.offTrack.isEmpty())
        box |= scene.offTrack.last().boundingRect().adjusted(-kPenCm, -kPenCm, kPenCm, kPenCm);
    if (box.isNull())
        return {};
    // A pixel more on each side for antialiasing.
    return world.mapRect(box).toAlignedRect().adjusted(-2, -2, 2, 2) & area.toAlignedRect();
}

void CoursePainter::paint(QPainter& painter, const QRectF& area, const CourseScene& scene)
{
    const QTransform world = transform(area);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (m_background.isNull() || m_backgroundArea != area
        || !qFuzzyCompare(m_background.devicePixelRatioF(), ratio)) {
        m_background = QImage((area.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        m_background.setDevicePixelRatio(ratio);
        m_background.fill(floorColour());
        QPainter background(&m_background);
        // The image's origin is the area's top left corner, so the world is shifted back by the
        // area's offset.
        paintCourse(background, world * QTransform::fromTranslate(-area.left(), -area.top()));
        m_backgroundArea = area;
    }
    painter.save();
    painter.drawImage(area.topLeft(), m_background);
    painter.setRenderHint(QPainter::Antialiasing);
    // Combined with the transform the caller has set, not put in its place.
    painter.setTransform(world, true);

    // The trail fades towards its oldest end.
    const QPolygonF& trail = scene.trail;
    constexpr int kPieces = 8;
    for (int piece = 0; piece < kPieces && trail.size() > 1; ++piece) {
        // Neighbouring pieces share their end point, so the trail has no gaps. Seventeen points
        // give 16 segments, two per piece: points 0 to 2, then 2 to 4. With fewer than 8 segments
        // some pieces are empty and skipped.
        const qsizetype from = (trail.size() - 1) * piece / kPieces;
        const qsizetype to = (trail.size() - 1) * (piece + 1) / kPieces;
        if (to <= from)
            continue;
        QColor colour = trailColour();
        colour.setAlphaF(0.15f + 0.7f * static_cast<float>(piece + 1) / kPieces);
        painter.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(trail.constData() + from, static_cast<int>(to - from + 1));
    }

    QColor marks = offTrackColour();
    marks.setAlphaF(0.85f);
    painter.setPen(QPen(marks, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const QPolygonF& stretch : scene.offTrack) {
        // A polyline through one point draws nothing; the round pen makes a dot of the point.
        if (stretch.size() == 1)
            painter.drawPoint(stretch.front());
        else
            painter.drawPolyline(stretch);
    }
    painter.restore();

    if (scene.showRobot) {
        painter.save();
        // paintRobot replaces the painter's transform, so the caller's own is multiplied in here.
        const QTransform base = painter.transform();
        paintRobot(painter, world * base, scene.robot);
        painter.restore();
    }
}

}  // namespace korvalo
