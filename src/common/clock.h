#pragma once

#include <QTime>

#include <cstdint>

namespace korvalo {

// The local time of day, behind a seam so tests can stand at any second (midnight included).
class Clock {
public:
    virtual ~Clock() = default;
    virtual QTime currentTime() const = 0;
};

class SystemClock final : public Clock {
public:
    QTime currentTime() const override;
};

// (hour * 60 + minute) * 60 + second, from one reading of the clock.
int32_t secondOfDay(const Clock& clock);
int32_t secondOfDay(QTime time);

constexpr int32_t kSecondsPerDay = 86400;

}  // namespace korvalo
