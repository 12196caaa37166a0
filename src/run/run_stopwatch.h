#pragma once

#include "common/steady_clock.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace korvalo {

// The seconds of a run, counted on a steady clock: a wall clock set back or forward (the end of
// summer time, a manual change, a time server) and midnight leave a run's time alone. The count
// steps when the wall clock's second would, because the start keeps its fraction of a second:
// a run started at hh:mm:ss.700 shows 1 after 0.3 s, as a count of wall-clock seconds does.
class RunStopwatch {
public:
    // Until the first start it counts from its making.
    explicit RunStopwatch(const SteadyClock& clock) : m_clock(clock), m_origin(clock.now()) {}

    // wallMilliseconds: the fraction of the wall clock's second at the start, 0 to 999.
    void start(int wallMilliseconds);
    // Whole seconds since the start as the wall clock would count them, less the time spent
    // paused; never negative.
    int32_t seconds() const;
    // Holds the count until resume(): the time between is not the run's. A pause while paused,
    // or a resume while not, does nothing; a start ends a pause.
    void pause();
    void resume();

private:
    std::chrono::nanoseconds counted() const;

    const SteadyClock& m_clock;
    std::chrono::nanoseconds m_origin;  // the steady time at which the start's second began
    std::optional<std::chrono::nanoseconds> m_pausedAt;
};

}  // namespace korvalo
