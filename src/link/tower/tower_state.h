#pragma once

#include <QString>

namespace korvalo {

// Where a tower link stands: closed by its user, up, or down and reconnecting.
enum class LinkState { Closed, Up, Down };

// Why a tower link is down; None while it is not.
enum class DownCause { None, NotOpenedYet, NoReply, PortGone, CannotOpen, NotABrick, HungUp };

// The few words that "The link to the brick is down (...); reconnecting" quotes.
QString downCauseText(DownCause cause);

}  // namespace korvalo
