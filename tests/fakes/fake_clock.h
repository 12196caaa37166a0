/*
 * A clock that stands at noon until a test sets now.
 */
#pragma once

#include "common/clock.h"

namespace korvalo::test {

class FakeClock : public Clock {
public:
    QTime now{12, 0, 0};
    QTime currentTime() const override { return now; }
};

}  // namespace korvalo::test
