/*
 * Answers whether a point lies on light ground and whether a move passes the finish line forwards;
 * the virtual brick asks both about its nose.
 */
#include "brick/course.h"

#include <algorithm>
#include <cmath>

namespace korvalo {

namespace {

double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double lengthSquared = QPointF::dotProduct(ab, ab);
    // Position of the nearest point, 0 at a and 1 at b; a zero-length segment uses a, avoiding a
    // division by zero. For a (0,0), b (10,0), p (14,3), t is 1.4, clamped to 1, and the distance
    // is 5.
    double t = lengthSquared > 0 ? QPointF::dotProduct(p - a, ab) / lengthSquared : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF d = p - (a + t * ab);
    return std::hypot(d.x(), d.y());
}

}  // namespace

Course::Course() = default;

bool Course::isLight(QPointF point) const
{
    if (m_startArea.contains(point))
        return true;
    for (qsizetype i = 1; i < m_centreLine.size(); ++i) {
        if (distanceToSegment(point, m_centreLine[i - 1], m_centreLine[i]) <= m_halfWidth)
            return true;
    }
    return false;
}

bool Course::crossesFinish(QPointF from, QPointF to) const
{
    if (QPointF::dotProduct(to - from, m_finishForward) <= 0)
        return false;
    return QLineF(from, to).intersects(m_finishLine, nullptr) == QLineF::BoundedIntersection;
}

}  // namespace korvalo
