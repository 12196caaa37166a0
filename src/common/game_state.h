#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace korvalo {

class BrickLink;

// The window's variables that the handlers share; they live as long as the window.
// shared_ptr because common/ sits below brick/ and must not need the complete type.
struct GameState {
    std::shared_ptr<BrickLink> brickLink;
    QString portName;
    int32_t startSecond = 0;
    int16_t penaltyThreshold = 0;
};

}  // namespace korvalo
