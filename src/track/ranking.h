#pragma once

#include "scores/hall_standing.h"

#include <QString>

namespace korvalo {

// The first word of the name box: what the hall calls the player during a run.
QString firstName(const QString& nameBox);

// "3e van 57".
QString placeText(int place, int total);
// What the hall says of a finished run's place: "Nieuwe topscore!" only for a score better than
// every other one, else its place ("1e van 57" for a best score that another run shares).
QString finishWords(const HallEntry& entry, int total);

}  // namespace korvalo
