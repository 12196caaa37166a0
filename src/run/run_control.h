#pragma once

#include "brick/brick_context.h"
#include "run/run_controls.h"

#include <cstdint>
#include <functional>

namespace korvalo {

class Clock;
class Joystick;

// Number of the failure for penalty points whose caption is not a number.
constexpr int32_t kPointsNotANumberError = static_cast<int32_t>(0x80040501u);

// Starting a run, the 75 ms drive loop, the brick poll with its penalties, and the threshold.
class RunControl {
public:
    RunControl(RunControls controls, BrickContext context, Joystick& joystick, const Clock& clock,
               std::function<void()> finishRun);

    // Click of CmdStart.
    void StartRun();
    // Timer event of TmrRefresh. A tick that falls due while a tick or a handler run through
    // runBetweenTicks is in progress is skipped, not made up.
    void RefreshTick();
    // The last step of a tick; its failures pass to the caller.
    void PollBrick();
    // Click of Text6: its number becomes penaltyThreshold; any other text changes nothing.
    void Text6_Click();

    // Runs another control's handler so that no tick falls inside it, even while it waits in a
    // modal box (whose event loop lets the timer fire).
    void runBetweenTicks(const std::function<void()>& handler);

private:
    void chargePenalty();

    RunControls m_controls;
    BrickContext m_context;
    Joystick& m_joystick;
    const Clock& m_clock;
    std::function<void()> m_finishRun;
    bool m_busy = false;
};

}  // namespace korvalo
