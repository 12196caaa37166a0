#pragma once

#include "brick/brick_context.h"

#include <cstdint>

namespace korvalo {

// Number of the failure for a brick kind other than 5, 6 and 7 (docs/errors.md).
constexpr int32_t kUnknownBrickKindError = static_cast<int32_t>(0x80040301u);

// The brick check: kind, status, beep when ready, "Ok"/"Not ready", link values. Reports its own
// failures through ReportError and always returns normally. The Test button, the connection
// sequence and a failing tick run it alike.
void CheckBrick(const BrickContext& context);

// Tells the link the brick kind; throws Failure for a kind it does not know.
void SelectBrickKind(const BrickContext& context, int32_t kind);

// The six sensor set-up commands; the first failure ends it and passes to the caller.
void ConfigureSensors(const BrickContext& context);

}  // namespace korvalo
