/*
 * Stores a run's samples in the order they are added and derives the shown pose, the trail and the
 * off-track stretches from them. Times must not go down from one add() to the next: poseAt()
 * searches by halves and trail() stops at the first sample that is too late.
 */
#include "track/run_trace.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvalo {

void RunTrace::add(const TraceSample& sample)
{
    m_samples.append(sample);
}

void RunTrace::markLastOffTrack()
{
    if (!m_samples.isEmpty())
        m_samples.last().offTrack = true;
}

Pose blendPoses(const Pose& a, const Pose& b, double t)
{
    // The remainder lies between -pi and pi: from 3.0 to -3.0 the difference of -6.0 becomes about
    // 0.28, a small turn through pi.
    const double turn = std::remainder(b.heading - a.heading, 2 * std::numbers::pi);
    return Pose{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.heading + turn * t};
}

Pose RunTrace::poseAt(qint64 ms, qint64 delayMs) const
{
    if (m_samples.isEmpty())
        return {};
    const qint64 shown = ms - delayMs;
    // Finds the first sample later than shown, so a.ms <= shown < b.ms below and the division is
    // never by zero. Samples at 1000 and 1050 with shown 1030 give t = 0.6.
    const auto after = std::upper_bound(m_samples.begin(), m_samples.end(), shown,
                                        [](qint64 t, const TraceSample& s) { return t < s.ms; });
    if (after == m_samples.begin())
        return m_samples.front().pose;
    if (after == m_samples.end())
        return m_samples.back().pose;
    const TraceSample& a = *(after - 1);
    const TraceSample& b = *after;
    // Holds the earlier pose until the later sample's time, then jumps.
    if (b.ms - a.ms > kLongestBlendMs)
        return a.pose;
    return blendPoses(a.pose, b.pose, static_cast<double>(shown - a.ms) / static_cast<double>(b.ms - a.ms));
}

QPolygonF RunTrace::trail(qint64 ms, qint64 delayMs, qint64 spanMs) const
{
    QPolygonF points;
    const qint64 shown = ms - delayMs;
    for (const TraceSample& sample : m_samples) {
        if (sample.ms > shown)
            break;
        if (sample.ms >= shown - spanMs)
            points << QPointF(sample.pose.x, sample.pose.y);
    }
    if (!m_samples.isEmpty()) {
        const Pose now = poseAt(ms, delayMs);
        points << QPointF(now.x, now.y);
    }
    return points;
}

QList<QPolygonF> RunTrace::offTrackStretches() const
{
    QList<QPolygonF> stretches;
    bool open = false;
    for (const TraceSample& sample : m_samples) {
        // A poll without cost ends the stretch: costs yes, yes, no, yes give stretches of two
        // points and one.
        if (!sample.offTrack) {
            open = false;
            continue;
        }
        if (!open)
            stretches.append(QPolygonF());
        stretches.last() << sample.nose;
        open = true;
    }
    return stretches;
}

}  // namespace korvalo
