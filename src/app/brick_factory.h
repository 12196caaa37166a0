#pragma once

#include "link/brick_link.h"
#include "link/tower/tower_link.h"

#include <memory>

namespace korvalo {

// The game's brick-link component: a tower when one answers at start-up, the built-in virtual
// brick otherwise. A running emulator is looked for through publishFile, or where
// emulatorPublishPath() says when it is empty.
std::unique_ptr<BrickLink> createBrickLink(TowerTiming timing = {}, QString publishFile = {});

}  // namespace korvalo
