#pragma once

#include <chrono>
#include <memory>

namespace korvalo {

// A monotonic time source, behind a seam so the virtual brick's simulation can be stepped by tests.
class SteadyClock {
public:
    virtual ~SteadyClock() = default;
    virtual std::chrono::nanoseconds now() const = 0;
};

// std::chrono::steady_clock.
std::shared_ptr<SteadyClock> systemSteadyClock();

}  // namespace korvalo
