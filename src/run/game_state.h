#pragma once

#include "link/brick_link.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace korvalo {

// The game's variables that the handlers share; they live as long as the window, which shows them.
struct GameState {
    std::unique_ptr<BrickLink> brickLink;
    QString portName;
    int32_t startSecond = 0;
    int16_t penaltyThreshold = 0;
    // The kind the last brick check found, 0 before one has.
    int32_t brickKind = 0;
    // The run's numbers, shown in LblTijd and LblPunt: the seconds of the last tick and the points.
    int32_t elapsedSeconds = 0;
    double points = 0;
    // The status box's own line, as the handlers last wrote it; the link's notice shows below it.
    QString resultText;
};

}  // namespace korvalo
