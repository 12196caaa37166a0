#include "brick/brick_factory.h"

#include "brick/brick_component.h"

namespace korvalo {

std::unique_ptr<BrickLink> createBrickLink()
{
    return std::make_unique<BrickComponent>();
}

}  // namespace korvalo
