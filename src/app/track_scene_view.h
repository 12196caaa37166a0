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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CoursePainter m_painter;
};

}  // namespace korvalo
