/*
 * Forwards link calls to a tower link or a virtual brick, whichever OpenPort chose last by port
 * name. Each of the two is created on first use and then kept, so switching back finds the same
 * object. Before the first OpenPort, ClosePort does nothing, the status query answers 3, and the
 * other forwarded calls throw kTowerNotOpen.
 */
#include "brick/brick_component.h"

#include "common/error_record.h"

namespace korvalo {

BrickComponent::BrickComponent(TowerTiming timing, Prober prober)
    : m_timing(timing)
    , m_prober(std::move(prober))
{
    // The default prober captures a copy of the budget, not this object, so it does not depend on
    // the component's address.
    if (!m_prober) {
        m_prober = [budget = m_timing.probeBudget] {
            return probeTowers(towerCandidates(), budget);
        };
    }
}

void BrickComponent::LocatePort(QString& portName)
{
    // With no tower found, the name becomes the virtual brick's label, the very text OpenPort
    // compares against.
    portName = m_prober().value_or(VirtualBrick::portLabel());
}

void BrickComponent::OpenPort(QString portName)
{
    // The old link is closed first, even when the same one is about to be opened again.
    if (m_active)
        m_active->ClosePort();
    if (portName == VirtualBrick::portLabel()) {
        if (!m_virtual)
            m_virtual = std::make_unique<VirtualBrick>();
        m_active = m_virtual.get();
    } else {
        if (!m_tower)
            m_tower = std::make_unique<TowerLink>(m_timing);
        m_active = m_tower.get();
    }
    // A tower that fails to open stays chosen: later calls reconnect to it.
    m_active->OpenPort(portName);
}

void BrickComponent::ClosePort()
{
    // m_active stays set, so later calls still go to the closed link and get its own answer.
    if (m_active)
        m_active->ClosePort();
}

int32_t BrickComponent::QueryInfo(int selector)
{
    // Before any port is open the status is "Not opened", as the virtual brick says too.
    if (!m_active && selector == 3)
        return 3;
    return link().QueryInfo(selector);
}

int32_t BrickComponent::SendCommand(const QString& command, int32_t arg2, int32_t arg3,
                                    const std::optional<QVariant>& extra)
{
    return link().SendCommand(command, arg2, arg3, extra);
}

void BrickComponent::SetBrickKind(int16_t kind)
{
    link().SetBrickKind(kind);
}

void BrickComponent::SetLinkValueA(int value)
{
    link().SetLinkValueA(value);
}

void BrickComponent::SetLinkValueB(int value)
{
    link().SetLinkValueB(value);
}

BrickLink& BrickComponent::link()
{
    if (!m_active)
        throw Failure(kTowerNotOpen, QStringLiteral("The port to the brick is not open"));
    return *m_active;
}

}  // namespace korvalo
