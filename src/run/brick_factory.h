#pragma once

#include "link/brick_link.h"
#include "link/tower/tower_link.h"

#include <functional>
#include <memory>

namespace korvalo {

class VirtualBrick;

// The game's brick-link component: a tower when one answers at start-up, the built-in virtual
// brick otherwise. A running emulator is looked for through publishFile, or where
// emulatorPublishPath() says when it is empty. madeVirtual learns of the virtual brick when it is
// made (the track window shows its robot); the brick lives as long as the component.
std::unique_ptr<BrickLink> createBrickLink(TowerTiming timing = {}, QString publishFile = {},
                                           std::function<void(const VirtualBrick*)> madeVirtual = {});

}  // namespace korvalo
