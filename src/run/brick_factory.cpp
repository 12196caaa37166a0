#include "run/brick_factory.h"

#include "link/brick_component.h"
#include "link/tower/emulator_publish.h"
#include "link/tower/port_arrivals.h"
#include "link/tower/tower_transports.h"

namespace korvalo {

namespace {

// Every way to the brick, in the order the search tries them: the first to find it is taken.
QList<BrickTransport> brickTransports(const TowerTransports& tower,
                                      std::function<void(const VirtualBrick*)> madeVirtual)
{
    return {
        tower.namedPort(),
        tower.emulator(),
        tower.serialPorts(),
        // A new way to the brick (a board on the network, over TCP) is one line here, above the
        // virtual brick, and one file beside its link that returns its BrickTransport: how it
        // finds the brick, the port names it opens (a form of their own, "tcp:host:port"; the
        // tower takes every name no transport claims), the link it makes.
        virtualBrickTransport(std::move(madeVirtual)),  // always answers: the last
    };
}

}  // namespace

std::unique_ptr<BrickLink> createBrickLink(TowerTiming timing, QString publishFile,
                                           std::function<void(const VirtualBrick*)> madeVirtual,
                                           BrickSearchSetup setup)
{
    if (publishFile.isEmpty())
        publishFile = emulatorPublishPath();
    BrickComponent::ArrivalWatch watch;
    if (setup.watchArrivals) {
        watch = [publishFile](std::function<void()> arrived) -> std::unique_ptr<QObject> {
            return std::make_unique<PortArrivals>(publishFile, std::move(arrived));
        };
    }
    const TowerTransports tower(timing, setup.namedPort, publishFile, setup.keepAlive);
    return std::make_unique<BrickComponent>(brickTransports(tower, std::move(madeVirtual)),
                                            std::move(watch));
}

}  // namespace korvalo
