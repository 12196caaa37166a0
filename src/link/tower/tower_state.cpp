#include "link/tower/tower_state.h"

namespace korvalo {

QString downCauseText(DownCause cause)
{
    switch (cause) {
    case DownCause::None: break;
    case DownCause::NotOpenedYet: return QStringLiteral("not opened yet");
    case DownCause::NoReply: return QStringLiteral("no reply");
    case DownCause::PortGone: return QStringLiteral("port gone");
    case DownCause::CannotOpen: return QStringLiteral("cannot open the port");
    case DownCause::NotABrick: return QStringLiteral("not a brick");
    case DownCause::HungUp: return QStringLiteral("the brick hung up");
    }
    return {};
}

}  // namespace korvalo
