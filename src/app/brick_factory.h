#pragma once

#include "link/brick_link.h"
#include "link/tower/tower_link.h"

#include <functional>
#include <memory>

namespace korvalo {

class VirtualBrick;

// The game's brick-link component: a tower when one answers at start-up, the built-in virtual
// brick otherwise. madeVirtual learns of the virtual brick when it is made (the track window
// shows its robot); the brick lives as long as the component.
std::unique_ptr<BrickLink> createBrickLink(TowerTiming timing = {},
                                           std::function<void(const VirtualBrick*)> madeVirtual = {});

}  // namespace korvalo
