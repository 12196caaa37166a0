#pragma once

#include "scores/score_location.h"

#include <QString>

namespace korvalo {

// The game's version, as the build names it.
QString korvaloVersion();

// For an about box or the help window: the game's name and version, what it is, and where this
// start keeps the top scores and how to keep them safe.
QString aboutText(const ScoreLocation& location);

}  // namespace korvalo
