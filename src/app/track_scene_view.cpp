/*
 * Paints either the course or the light reading, and asks for a repaint only where something
 * changed. A caller fills in the public scene fields first, then calls drawNow(), which compares
 * them with what it last drew.
 */
#include "app/track_scene_view.h"

#include <QPainter>

namespace korvalo {

TrackSceneView::TrackSceneView(const Course& course, QWidget* parent)
    : QWidget(parent), m_painter(course)
{
    setObjectName(QStringLiteral("trackScene"));
    // Every pixel is painted each frame: Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TrackSceneView::drawNow(bool whole)
{
    whole = whole || showsCourse != m_lastShowedCourse;
    m_lastShowedCourse = showsCourse;
    if (!showsCourse) {
        if (whole || reading.reading != m_lastReading.reading || reading.threshold != m_lastReading.threshold
            || reading.stick != m_lastReading.stick)
            repaint();
        m_lastReading = reading;
        return;
    }
    const QRect moving = m_painter.movingBounds(QRectF(rect()), course);
    if (whole)
        repaint();
    else if (!(moving | m_lastMoving).isEmpty())
        repaint(moving | m_lastMoving);
    // Joined to the next frame's bounds, so that the place just left is painted over too; without
    // it a stale image would stay behind.
    m_lastMoving = moving;
}

void TrackSceneView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (showsCourse)
        m_painter.paint(painter, QRectF(rect()), course);
    else
        paintReadingScene(painter, QRectF(rect()), reading);
}

}  // namespace korvalo
