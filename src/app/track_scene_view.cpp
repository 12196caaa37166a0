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

void TrackSceneView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (showsCourse)
        m_painter.paint(painter, QRectF(rect()), course);
    else
        paintReadingScene(painter, QRectF(rect()), reading);
}

}  // namespace korvalo
