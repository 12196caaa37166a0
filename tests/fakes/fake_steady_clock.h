#pragma once

#include "common/steady_clock.h"

#include <chrono>

namespace korvalo::test {

// A steady clock that moves only when the test moves it.
class FakeSteadyClock : public SteadyClock {
public:
    // Far from zero, so no code can lean on a zero start.
    std::chrono::nanoseconds time = std::chrono::seconds(1000);
    std::chrono::nanoseconds now() const override { return time; }
};

}  // namespace korvalo::test
