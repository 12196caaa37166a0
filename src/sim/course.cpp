#include "sim/course.h"

#include <cmath>

namespace korvalo {

namespace {

// Inside the strip of tape laid along a to b: within half the width of the line through them and
// at most half the width beyond either end, so strips that meet at a corner fill it square.
bool onStrip(QPointF p, QPointF a, QPointF b, double halfWidth)
{
    const QLineF line(a, b);
    const double length = line.length();
    if (length <= 0)
        return QLineF(a, p).length() <= halfWidth;
    const QPointF along = (b - a) / length;
    const QPointF offset = p - a;
    const double s = QPointF::dotProduct(offset, along);
    const double across = offset.x() * along.y() - offset.y() * along.x();
    return s >= -halfWidth && s <= length + halfWidth && std::abs(across) <= halfWidth;
}

}  // namespace

Course::Course() = default;

bool Course::isLight(QPointF point) const
{
    if (m_startArea.contains(point))
        return true;
    for (qsizetype i = 1; i < m_centreLine.size(); ++i) {
        if (onStrip(point, m_centreLine[i - 1], m_centreLine[i], m_halfWidth))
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
