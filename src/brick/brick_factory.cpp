#include "brick/brick_factory.h"

#include "common/error_record.h"

namespace korvalo {

std::unique_ptr<BrickLink> createBrickLink()
{
    throw Failure(static_cast<int32_t>(0x80040001u), QStringLiteral("No brick link is available"));
}

}  // namespace korvalo
