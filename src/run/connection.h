#pragma once

#include "run/brick_context.h"

#include <QString>

#include <cstdint>

namespace korvalo {

// The penalty threshold that a completed connection sequence sets.
constexpr int16_t kStartPenaltyThreshold = 34;

void FindBrickPort(const BrickContext& context);
void OpenBrickPort(const BrickContext& context);
void ShowBrickStatus(const BrickContext& context);

// The connection sequence run once when the window is first shown: find, open, status, check,
// sensors, then the penalty threshold. Only a failure that reaches it ends it early.
void runConnectionSequence(const BrickContext& context);

// The one line the game writes on standard error once the connection sequence has run: where its
// link goes (a port, or the virtual brick standing in) and what the status box said.
QString connectionLine(const QString& portName, const QString& status);

// At program end: close the port whether or not it was ever opened; a failure does not stop the exit.
void closeBrickPort(GameState& state);

}  // namespace korvalo
