/*
 * Hands BrickComponent three functions: one probes the tower candidates, one makes a TowerLink,
 * one makes a VirtualBrick. timing is captured by copy, so they can outlive the call.
 */
#include "app/brick_factory.h"

#include "link/brick_component.h"
#include "link/tower/tower_link.h"
#include "sim/virtual_brick.h"

namespace korvalo {

std::unique_ptr<BrickLink> createBrickLink(TowerTiming timing)
{
    return std::make_unique<BrickComponent>(
        [timing](QStringList& skipped) {
            return probeTowers(towerCandidates(&skipped), timing.probeBudget, *systemSteadyClock(),
                               &skipped);
        },
        [timing] { return std::make_unique<TowerLink>(timing); },
        [] { return std::make_unique<VirtualBrick>(); });
}

}  // namespace korvalo
