/*
 * Counts a run's whole seconds from a single shifted start time, m_origin, so that seconds() needs
 * just one subtraction.
 */
#include "run/run_stopwatch.h"

#include <algorithm>
#include <limits>

namespace korvalo {

void RunStopwatch::start(int wallMilliseconds)
{
    m_origin = m_clock.now() - std::chrono::milliseconds(std::clamp(wallMilliseconds, 0, 999));
    m_pausedAt.reset();
}

void RunStopwatch::pause()
{
    if (!m_pausedAt)
        m_pausedAt = m_clock.now();
}

void RunStopwatch::resume()
{
    if (!m_pausedAt)
        return;
    // Paused from 12 s to 17 s, the origin moves 5 s later and the count resumes where it stood.
    m_origin += m_clock.now() - *m_pausedAt;
    m_pausedAt.reset();
}

int32_t RunStopwatch::seconds() const
{
    const auto now = m_pausedAt ? *m_pausedAt : m_clock.now();
    const auto whole = std::chrono::floor<std::chrono::seconds>(now - m_origin).count();
    return static_cast<int32_t>(
        std::clamp<int64_t>(whole, 0, std::numeric_limits<int32_t>::max()));
}

}  // namespace korvalo
