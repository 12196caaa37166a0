#pragma once

#include "brick/brick_link.h"

#include <memory>

namespace korvalo {

// The game's default brick-link component.
std::unique_ptr<BrickLink> createBrickLink();

}  // namespace korvalo
