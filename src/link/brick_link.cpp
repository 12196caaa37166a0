#include "link/brick_link.h"

#include "common/error_record.h"
#include "common/errors.h"

namespace korvalo {

void failNotOpen()
{
    throw Failure(errors::kTowerNotOpen, QStringLiteral("The port to the brick is not open"));
}

}  // namespace korvalo
