#pragma once

#include "brick/brick_context.h"

#include <QString>

#include <cstdint>

namespace korvalo {

// The text shown for a link status code.
QString linkStatusText(int32_t code);

void FindBrickPort(const BrickContext& context);
void OpenBrickPort(const BrickContext& context);
void ShowBrickStatus(const BrickContext& context);

// The connection sequence run once when the window is first shown: find, open, status, check,
// sensors, then the penalty threshold 34. Only a failure that reaches it ends it early.
void runConnectionSequence(const BrickContext& context);

// At program end: close the port whether or not it was ever opened; a failure does not stop the exit.
void closeBrickPort(GameState& state);

}  // namespace korvalo
