#pragma once

#include "link/brick_link.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace korvalo {

// The game's brick-link component: a tower when one answers, the built-in virtual brick otherwise.
// LocatePort decides by probing; OpenPort then picks the link that the port name belongs to. The
// links themselves are made by the caller's factories, each at most once, when first needed.
class BrickComponent final : public BrickLink {
public:
    // Finds the port of an answering tower, or nothing; tells in skipped, one line a port, why a
    // port that might have been the brick was passed over.
    using Prober = std::function<std::optional<QString>(QStringList& skipped)>;
    using LinkFactory = std::function<std::unique_ptr<BrickLink>()>;

    BrickComponent(Prober prober, LinkFactory makeTower, LinkFactory makeVirtual);

    void LocatePort(QString& portName) override;
    void OpenPort(QString portName) override;
    void ClosePort() override;
    int32_t QueryInfo(int selector) override;
    int32_t SendCommand(const QString& command, int32_t arg2, int32_t arg3,
                        const std::optional<QVariant>& extra = std::nullopt) override;
    void SetBrickKind(int16_t kind) override;
    void SetLinkValueA(int value) override;
    void SetLinkValueB(int value) override;
    QString linkNotice() const override;
    void setNoticeHandler(NoticeHandler handler) override;

private:
    BrickLink& link();

    Prober m_prober;
    LinkFactory m_makeTower;
    LinkFactory m_makeVirtual;
    std::unique_ptr<BrickLink> m_tower;
    std::unique_ptr<BrickLink> m_virtual;
    BrickLink* m_active = nullptr;
    QStringList m_skipped;
    NoticeHandler m_noticeHandler;
};

}  // namespace korvalo
