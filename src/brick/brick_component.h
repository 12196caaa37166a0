#pragma once

#include "brick/brick_link.h"
#include "brick/tower_link.h"
#include "brick/virtual_brick.h"

#include <functional>
#include <memory>

namespace korvalo {

// The game's brick-link component: a tower when one answers, the built-in virtual brick otherwise.
// LocatePort decides by probing; OpenPort then picks the link that the port name belongs to.
class BrickComponent final : public BrickLink {
public:
    // Finds the port of an answering tower, or nothing; towerCandidates() probed by default.
    using Prober = std::function<std::optional<QString>()>;

    explicit BrickComponent(TowerTiming timing = {}, Prober prober = {});

    void LocatePort(QString& portName) override;
    void OpenPort(QString portName) override;
    void ClosePort() override;
    int32_t QueryInfo(int selector) override;
    int32_t SendCommand(const QString& command, int32_t arg2, int32_t arg3,
                        const std::optional<QVariant>& extra = std::nullopt) override;
    void SetBrickKind(int16_t kind) override;
    void SetLinkValueA(int value) override;
    void SetLinkValueB(int value) override;

    // The link in use since OpenPort, if any.
    BrickLink* active() const { return m_active; }

private:
    BrickLink& link();

    TowerTiming m_timing;
    Prober m_prober;
    std::unique_ptr<TowerLink> m_tower;
    std::unique_ptr<VirtualBrick> m_virtual;
    BrickLink* m_active = nullptr;
};

}  // namespace korvalo
