#pragma once

#include "run/brick_context.h"

#include <cstdint>

namespace korvalo {

// The brick check: kind, status, beep when ready, "Ok"/"Not ready", link values. Reports its own
// failures through ReportError and always returns normally. The Test button, the connection
// sequence and a failing tick run it alike.
void CheckBrick(const BrickContext& context);

// Tells the link the brick kind; throws Failure for a kind it does not know.
void SelectBrickKind(const BrickContext& context, int32_t kind);

// The six sensor set-up commands; the first failure ends it and passes to the caller.
void ConfigureSensors(const BrickContext& context);

}  // namespace korvalo
