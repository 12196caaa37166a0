/*
 * Turns the local time into whole seconds since midnight, dropping milliseconds: 01:02:03 gives
 * 3723.
 */
#include "common/clock.h"

namespace korvalo {

QTime SystemClock::currentTime() const
{
    return QTime::currentTime();
}

int32_t secondOfDay(const Clock& clock)
{
    return secondOfDay(clock.currentTime());
}

int32_t secondOfDay(QTime time)
{
    return (time.hour() * 60 + time.minute()) * 60 + time.second();
}

}  // namespace korvalo
