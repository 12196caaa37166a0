#include "link/tower/tower_state.h"

#include <QCoreApplication>

namespace korvalo {

namespace {

// Its words for the player and the operator, in Dutch; i18n/ holds their English.
struct Words {
    Q_DECLARE_TR_FUNCTIONS(TowerLink)
};

}  // namespace

QString downCauseText(DownCause cause)
{
    switch (cause) {
    case DownCause::None: break;
    case DownCause::NotOpenedYet: return Words::tr("nog niet geopend");
    case DownCause::NoReply: return Words::tr("geen antwoord");
    case DownCause::PortGone: return Words::tr("poort weg");
    case DownCause::CannotOpen: return Words::tr("poort gaat niet open");
    case DownCause::NotABrick: return Words::tr("geen brick");
    case DownCause::HungUp: return Words::tr("de brick verbrak de verbinding");
    }
    return {};
}

}  // namespace korvalo
