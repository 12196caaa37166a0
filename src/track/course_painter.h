#pragma once

#include "sim/course.h"

#include <QImage>
#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QTransform>

class QPainter;

namespace korvalo {

// What moves on the course in one frame: the robot's pose, its trail and where it left the track.
struct CourseScene {
    bool showRobot = true;
    Pose robot;
    QPolygonF trail;              // the axle's recent way, oldest first
    QList<QPolygonF> offTrack;    // the light sensor's way over polls that cost points
};

// Draws the course to scale with the robot on it. The course itself is drawn once per size and
// kept, so a frame costs only what moves.
class CoursePainter {
public:
    static constexpr double kMarginCm = 12.0;
    // The robot is never drawn smaller than this, however small the window.
    static constexpr double kMinRobotPx = 16.0;

    explicit CoursePainter(Course course = {});

    // Centimetres on the course to pixels in `area`: the whole course in view, north up, centred.
    QTransform transform(const QRectF& area) const;
    void paint(QPainter& painter, const QRectF& area, const CourseScene& scene);
    // The pixels in `area` that the moving parts of the scene cover: the robot, the trail and the
    // newest off-track stretch. A frame redraws only these (and the last frame's).
    QRect movingBounds(const QRectF& area, const CourseScene& scene) const;

    // The colours a test looks for.
    static QColor floorColour() { return QColor(0x1c, 0x22, 0x2e); }
    static QColor trackColour() { return QColor(0xe9, 0xe4, 0xd4); }
    static QColor robotColour() { return QColor(0xff, 0x8f, 0x00); }
    static QColor offTrackColour() { return QColor(0xe5, 0x39, 0x35); }
    static QColor trailColour() { return QColor(0x29, 0xb6, 0xf6); }

private:
    QRectF bounds() const;
    void paintCourse(QPainter& painter, const QTransform& world) const;
    void paintRobot(QPainter& painter, const QTransform& world, const Pose& pose) const;

    Course m_course;
    QImage m_background;
    QRectF m_backgroundArea;
};

}  // namespace korvalo
