#include "common/clock.h"

namespace korvalo {

QTime SystemClock::currentTime() const
{
    return QTime::currentTime();
}

int32_t secondOfDay(const Clock& clock)
{
    const QTime now = clock.currentTime();
    return (now.hour() * 60 + now.minute()) * 60 + now.second();
}

}  // namespace korvalo
