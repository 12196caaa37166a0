#include "app/about_text.h"

namespace korvalo {

QString korvaloVersion()
{
    return QStringLiteral(KORVALO_VERSION);
}

QString aboutText(const ScoreLocation& location)
{
    return QStringLiteral("Korvalo %1\n\n"
                          "A time-trial game: drive the robot brick along the track with the "
                          "joystick. Seconds plus penalty points make the score; lower is better.\n\n"
                          "%2\n"
                          "Every finished run saves the whole list. To keep it, copy that file; "
                          "to use another list, start the game with --scores FILE.")
        .arg(korvaloVersion(), describeScoreLocation(location));
}

}  // namespace korvalo
