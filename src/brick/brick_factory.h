#pragma once

#include "brick/brick_link.h"

#include <memory>

namespace korvalo {

// The game's default brick-link component: a tower when one answers at start-up, the built-in
// virtual brick otherwise.
std::unique_ptr<BrickLink> createBrickLink();

}  // namespace korvalo
