#pragma once

#include <QString>

namespace korvalo {

// The folder whose score file the game and korvalo-scores use when none is named: the folder
// that holds the program. The one place that decides it.
QString defaultScoreFolder();

}  // namespace korvalo
