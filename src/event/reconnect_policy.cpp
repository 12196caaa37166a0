/*
 * Spaces out repeated tries: retryLater() sets a due time, the timer wakes checkDue(), and that
 * either emits retryDue() or sleeps for the rest.
 */
#include "reconnect_policy.h"

#include <algorithm>

namespace korvalo {

ReconnectPolicy::ReconnectPolicy(ReconnectTiming timing, std::shared_ptr<SteadyClock> clock, QObject* parent)
    : QObject(parent), m_timing(timing), m_clock(std::move(clock))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ReconnectPolicy::checkDue);
}

void ReconnectPolicy::retryLater()
{
    m_due = m_clock->now() + m_wait;
    m_timer.start(m_wait);
    // The default waits run 250, 500, 1000, 2000, 4000 and then 5000 ms.
    m_wait = std::min(m_wait * 2, m_timing.longestRetry);
}

void ReconnectPolicy::succeeded()
{
    m_wait = m_timing.firstRetry;
}

void ReconnectPolicy::checkDue()
{
    if (!m_due)
        return;
    const auto now = m_clock->now();
    if (now < *m_due) {
        // Qt's coarse timers may wake a little early.
        m_timer.start(std::chrono::ceil<std::chrono::milliseconds>(*m_due - now));
        return;
    }
    // Cleared before the signal, since a receiver may call retryLater() from it and set a new due
    // time.
    m_due.reset();
    m_timer.stop();
    emit retryDue();
}

}  // namespace korvalo
