#pragma once

#include "common/steady_clock.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace korvalo {

// How soon the event store is tried again: first after firstRetry, then each wait twice the last,
// up to longestRetry, until a success starts the sequence over.
struct ReconnectTiming {
    std::chrono::milliseconds firstRetry{250};
    std::chrono::milliseconds longestRetry{5000};
};

// The back-off of a worker that keeps a connection to the event store: retryLater() schedules
// the next try, retryDue says when it has come. The clock decides, the timer only wakes it, so a
// test steps a fake clock and calls checkDue() itself. Lives on the worker's thread.
class ReconnectPolicy : public QObject {
    Q_OBJECT
public:
    explicit ReconnectPolicy(ReconnectTiming timing = {},
                             std::shared_ptr<SteadyClock> clock = systemSteadyClock(),
                             QObject* parent = nullptr);

    // Schedules a try after the current wait (a try already scheduled moves there) and doubles
    // the wait for the next one, up to the longest.
    void retryLater();
    // The next retryLater() waits the first wait again. A try already scheduled still comes.
    void succeeded();

    bool pending() const { return m_due.has_value(); }
    // What the next retryLater() waits.
    std::chrono::milliseconds nextWait() const { return m_wait; }

    // Emits retryDue when the clock has reached the scheduled try; before that the timer is set
    // for the rest.
    void checkDue();

signals:
    void retryDue();

private:
    ReconnectTiming m_timing;
    std::shared_ptr<SteadyClock> m_clock;
    QTimer m_timer{this};
    std::chrono::milliseconds m_wait = m_timing.firstRetry;
    std::optional<std::chrono::nanoseconds> m_due;
};

}  // namespace korvalo
