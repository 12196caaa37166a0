/*
 * Builds a new virtual brick per call, owned by the caller.
 */
#include "brick/brick_factory.h"

#include "brick/virtual_brick.h"

namespace korvalo {

std::unique_ptr<BrickLink> createBrickLink()
{
    return std::make_unique<VirtualBrick>();
}

}  // namespace korvalo
