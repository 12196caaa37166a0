#pragma once

#include "scores/hall_standing.h"

#include <QString>

namespace korvalo {

// "3e van 57".
QString placeText(int place, int total);

}  // namespace korvalo
