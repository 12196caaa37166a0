#include "app/about_text.h"

#include <QCoreApplication>

namespace korvalo {

namespace {

// Its words for the player and the operator, in Dutch; i18n/ holds their English.
struct Words {
    Q_DECLARE_TR_FUNCTIONS(About)
};

}  // namespace

QString korvaloVersion()
{
    return QStringLiteral(KORVALO_VERSION);
}

QString aboutText(const ScoreLocation& location)
{
    return Words::tr(
               "Korvalo %1\n\n"
               "Een tijdrit: stuur de robot met de joystick over de baan. Seconden plus strafpunten "
               "geven de score; lager is beter.\n\n"
               "%2\n"
               "Elke uitgereden rit bewaart de hele lijst. Kopieer dat bestand om hem te bewaren; "
               "start het spel met --scores BESTAND voor een andere lijst.")
        .arg(korvaloVersion(), describeScoreLocation(location));
}

}  // namespace korvalo
