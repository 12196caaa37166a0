#pragma once

#include "brick/brick_link.h"

#include <memory>

namespace korvalo {

// The game's default brick-link component: the built-in virtual brick, since no tower is looked
// for yet.
std::unique_ptr<BrickLink> createBrickLink();

}  // namespace korvalo
