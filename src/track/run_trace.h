#pragma once

#include "sim/course.h"

#include <QList>
#include <QPointF>
#include <QPolygonF>

namespace korvalo {

// The robot's way through one run as the track window saw it: one sample per poll, with the
// light sensor's spot and whether that poll cost points.
struct TraceSample {
    qint64 ms = 0;  // steady milliseconds when the poll was answered
    Pose pose;
    QPointF nose;
    bool offTrack = false;
};

class RunTrace {
public:
    // Samples further apart than this are not blended: the robot was put back, or the run paused.
    static constexpr qint64 kLongestBlendMs = 250;

    void clear() { m_samples.clear(); }
    void add(const TraceSample& sample);
    // The last sample cost points.
    void markLastOffTrack();

    bool isEmpty() const { return m_samples.isEmpty(); }
    const QList<TraceSample>& samples() const { return m_samples; }

    // The pose to show at `ms`: where the robot was `delayMs` earlier, blended between the two
    // samples around that time, so a display faster than the polls moves smoothly. Before the
    // first sample the first pose, after the last the last.
    Pose poseAt(qint64 ms, qint64 delayMs) const;
    // The axle's way over the `spanMs` before the shown pose, oldest first, ending at it.
    QPolygonF trail(qint64 ms, qint64 delayMs, qint64 spanMs) const;
    // The light sensor's way over each stretch of consecutive polls that cost points.
    QList<QPolygonF> offTrackStretches() const;

private:
    QList<TraceSample> m_samples;
};

// Blends two poses: positions along the straight line, heading the short way round.
Pose blendPoses(const Pose& a, const Pose& b, double t);

}  // namespace korvalo
