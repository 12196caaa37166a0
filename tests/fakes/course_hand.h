#pragma once

#include "run/drive_rules.h"
#include "run/joystick.h"
#include "sim/virtual_brick.h"

#include <QMap>

#include <cmath>
#include <numbers>

namespace korvalo::test {

// A careful player's hand for the virtual brick: steers the robot along the course's centre line
// from corner to corner, giving the stick position that makes the wanted drive value. offCourse
// aims that many centimetres to the left of the line, to leave the track on purpose.
class CourseHand {
public:
    double offCourse = 0;

    CourseHand()
    {
        for (uint32_t x = 0; x <= 65535; x += 1024) {
            for (uint32_t y = 0; y <= 65535; y += 1024) {
                const int16_t value = driveFor(JoystickReading{x, y, true}).driveValue;
                if (!m_positions.contains(value))
                    m_positions.insert(value, JoystickReading{x, y, true});
            }
        }
    }

    // The stick for the brick's present pose.
    JoystickReading stickFor(const VirtualBrick& brick)
    {
        const QList<QPointF> corners = brick.course().centreLine();
        const Pose p = brick.pose();
        if (std::hypot(corners[m_next].x() - p.x, corners[m_next].y() - p.y) < 4
            && m_next + 1 < corners.size())
            ++m_next;
        QPointF aim = corners[m_next];
        const QPointF from = corners[m_next - 1];
        const QPointF way = aim - from;
        const double length = std::hypot(way.x(), way.y());
        if (length > 0)
            aim += QPointF(-way.y(), way.x()) / length * offCourse;
        const double error = std::remainder(std::atan2(aim.y() - p.y, aim.x() - p.x) - p.heading,
                                            2 * std::numbers::pi);
        return m_positions.value(error > 0.12 ? 49 : error < -0.12 ? 50 : 51);
    }

    // Back to the first stretch, for the next run.
    void restart() { m_next = 1; }

private:
    QMap<int16_t, JoystickReading> m_positions;
    qsizetype m_next = 1;
};

}  // namespace korvalo::test
