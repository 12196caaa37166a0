#pragma once

#include <QString>

#include <cstdint>

namespace korvalo {

// The game's help: the file the Help button shows, and the name that a failure carries when the
// help explains it (such a failure writes its error line without the "No Err.HelpFile" box).
inline QString gameHelpFile()
{
    return QStringLiteral("Tevro.hlp");
}

// The help command that opens a help file at its contents topic.
constexpr int16_t kHelpContents = 3;

}  // namespace korvalo
