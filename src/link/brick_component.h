#pragma once

#include "link/brick_link.h"
#include "link/brick_transport.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvalo {

// The game's brick-link component: the brick by the first of its transports to find it. LocatePort
// asks each in the list's order (link/brick_transport.h); OpenPort then picks the transport that
// found the port name, and its link. Each link is made by its transport, at most once, when first
// needed.
class BrickComponent final : public BrickLink {
public:
    // Watches for ports that may be a brick appearing and calls the function given when one does;
    // it stops when the object it returns is destroyed.
    using ArrivalWatch = std::function<std::unique_ptr<QObject>(std::function<void()> arrived)>;

    explicit BrickComponent(const QList<BrickTransport>& transports, ArrivalWatch watch = {});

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
    struct Way {
        BrickTransport transport;
        std::unique_ptr<BrickLink> link;
    };
    BrickLink& link();
    Way* wayOpening(const QString& portName);
    void setNotices(const QStringList& notices);

    std::vector<Way> m_ways;
    ArrivalWatch m_watch;
    // What the last search found, and by which transport.
    QString m_foundPort;
    Way* m_foundBy = nullptr;
    BrickLink* m_active = nullptr;
    QString m_activePort;
    QStringList m_notices;
    NoticeHandler m_noticeHandler;
    std::unique_ptr<QObject> m_watcher;
};

// The notice while a search runs.
QString searchingNotice();

}  // namespace korvalo
