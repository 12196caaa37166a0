#include "run/brick_factory.h"

#include "link/brick_component.h"
#include "link/tower/emulator_publish.h"
#include "link/tower/tower_link.h"
#include "sim/virtual_brick.h"

namespace korvalo {

std::unique_ptr<BrickLink> createBrickLink(TowerTiming timing, QString publishFile,
                                           std::function<void(const VirtualBrick*)> madeVirtual)
{
    return std::make_unique<BrickComponent>(
        [timing, publishFile](QStringList& skipped) {
            return locateTower(timing.probeBudget,
                               publishFile.isEmpty() ? emulatorPublishPath() : publishFile,
                               *systemSteadyClock(), &skipped);
        },
        [timing] { return std::make_unique<TowerLink>(timing); },
        [madeVirtual] {
            auto brick = std::make_unique<VirtualBrick>();
            if (madeVirtual)
                madeVirtual(brick.get());
            return brick;
        });
}

}  // namespace korvalo
