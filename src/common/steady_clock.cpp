/*
 * Gives the whole process one shared clock, built on the first call, whose times are useful only
 * as differences and never as dates.
 */
#include "common/steady_clock.h"

namespace korvalo {

namespace {

class SystemSteadyClock final : public SteadyClock {
public:
    std::chrono::nanoseconds now() const override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
};

}  // namespace

std::shared_ptr<SteadyClock> systemSteadyClock()
{
    static const std::shared_ptr<SteadyClock> clock = std::make_shared<SystemSteadyClock>();
    return clock;
}

}  // namespace korvalo
