#pragma once

#include "link/brick_transport.h"

#include <QList>
#include <QString>

#include <functional>

namespace korvalo {

class VirtualBrick;

// The built-in virtual brick as the last way to the brick: it is always there, under the port name
// brick::virtualBrickPort(), and its notice says why the game drives it. madeVirtual learns of the
// brick when it is made (the track window shows its robot).
BrickTransport virtualBrickTransport(std::function<void(const VirtualBrick*)> madeVirtual = {});

// The line under the status when the game drives the virtual brick although ports that were meant
// to be a brick were there (or another user kept us from one): which, and why each was passed
// over, "Virtuele brick, geen robot: /dev/ttyACM0 antwoordt niet". Empty when there were none.
QString virtualBrickNotice(const QList<PassedPort>& passedOver);

}  // namespace korvalo
