#pragma once

#include "link/brick_link.h"
#include "link/tower/tower_finder.h"
#include "link/tower/tower_link.h"
#include "sim/virtual_brick_transport.h"  // virtualBrickNotice

#include <functional>
#include <memory>

namespace korvalo {

class VirtualBrick;

// What the game's search for its brick may be told beyond the link's timing.
struct BrickSearchSetup {
    // A port the operator named: tried first, and patiently.
    QString namedPort;
    // Called every few milliseconds while a search waits (the game lets its windows paint).
    std::function<void()> keepAlive;
    // Whether ports that appear later (a board plugged in, an emulator started) are told of.
    bool watchArrivals = true;
};

// The game's brick-link component: the brick by the first of its transports to find it (the list is
// in brick_factory.cpp): a port the operator named, a running emulator, a tower on a serial port,
// else the built-in virtual brick. A running emulator is looked for through publishFile, or where
// emulatorPublishPath() says when it is empty. madeVirtual learns of the virtual brick when it is
// made (the track window shows its robot); the brick lives as long as the component. The port a
// search finds stays open and becomes the link.
std::unique_ptr<BrickLink> createBrickLink(TowerTiming timing = {}, QString publishFile = {},
                                           std::function<void(const VirtualBrick*)> madeVirtual = {},
                                           BrickSearchSetup setup = {});

}  // namespace korvalo
