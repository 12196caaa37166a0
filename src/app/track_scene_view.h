#pragma once

#include "track/course_painter.h"
#include "track/reading_painter.h"

#include <QWidget>

namespace korvalo {

// The track window's picture: the course with the robot when the brick's position is known (the
// virtual brick), otherwise the light reading and the stick. The window fills in what it shows.
class TrackSceneView : public QWidget {
    Q_OBJECT
public:
    explicit TrackSceneView(const Course& course, QWidget* parent = nullptr);

    bool showsCourse = true;
    CourseScene course;
    ReadingScene reading;

    QTransform courseTransform() const { return m_painter.transform(QRectF(rect())); }
    // Draws the scene now: on the course only where something moved since the last time,
    // unless the whole is asked for.
    void drawNow(bool whole = false);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CoursePainter m_painter;
    QRect m_lastMoving;
    ReadingScene m_lastReading;
    bool m_lastShowedCourse = false;
};

}  // namespace korvalo
