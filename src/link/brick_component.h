#pragma once

#include "link/brick_link.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace korvalo {

// The game's brick-link component: a tower when one answers, the built-in virtual brick otherwise.
// LocatePort decides by searching; OpenPort then picks the link that the port name belongs to. The
// links themselves are made by the caller's factories, each at most once, when first needed.
class BrickComponent final : public BrickLink {
public:
    // What a search found: the port of an answering tower, or nothing; and the lines the status
    // box shows under its own about it (ports passed over, and why).
    struct Located {
        std::optional<QString> port;
        QStringList notices;
    };
    using Prober = std::function<Located()>;
    using LinkFactory = std::function<std::unique_ptr<BrickLink>()>;
    // Watches for ports that may be a brick appearing and calls the function given when one does;
    // it stops when the object it returns is destroyed.
    using ArrivalWatch = std::function<std::unique_ptr<QObject>(std::function<void()> arrived)>;

    BrickComponent(Prober prober, LinkFactory makeTower, LinkFactory makeVirtual,
                   ArrivalWatch watch = {});

    // Closes what is open, then searches. While it searches, the notice says so.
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
    void setArrivalHandler(ArrivalHandler handler) override;

private:
    BrickLink& link();
    void setNotices(const QStringList& notices);

    Prober m_prober;
    LinkFactory m_makeTower;
    LinkFactory m_makeVirtual;
    ArrivalWatch m_watch;
    std::unique_ptr<BrickLink> m_tower;
    std::unique_ptr<BrickLink> m_virtual;
    BrickLink* m_active = nullptr;
    QStringList m_notices;
    NoticeHandler m_noticeHandler;
    std::unique_ptr<QObject> m_watcher;
};

// The notice while a search runs.
QString searchingNotice();

}  // namespace korvalo
