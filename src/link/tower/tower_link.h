#pragma once

#include "common/steady_clock.h"
#include "link/brick_link.h"
#include "link/tower/tower_exchange.h"
#include "link/tower/tower_finder.h"  // locateTower, which callers making a link use too
#include "link/tower/tower_state.h"
#include "link/wire/wire_protocol.h"

#include <QSerialPort>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class QTimer;

namespace korvalo {

struct TowerTiming {
    // Under the drive loop's 75 ms period: a tick whose reply comes late still ends, brick check
    // included, before the next tick is due (docs/tower-protocol.md, Timing and faults).
    std::chrono::milliseconds replyTimeout{60};
    // A first reconnect soon after a failure (the next tick, not the same one), then no more
    // often than twice a second.
    std::chrono::milliseconds firstRetry{50};
    std::chrono::milliseconds retryInterval{500};
    // How long LocatePort's search gives each kind of port, however many ports there are.
    TowerSearchTiming search{};
    // A port that went away while idle is reopened in the background: first after retryInterval,
    // then each wait twice the last, up to this.
    std::chrono::milliseconds longestRetry{8000};
};

// The brick reached through a tower on a serial port, speaking the line protocol.
// Synchronous; every call is bounded by one reply timeout. A link that stops answering fails
// further calls at once and reconnects (same path, same USB device, or the emulator's new pty)
// at most twice a second.
class TowerLink final : public BrickLink {
public:
    // A port that a search left open for a path, taken instead of opening it again (a board that
    // resets on open would reset twice); nothing when there is none.
    using HandOver = std::function<std::unique_ptr<QSerialPort>(const QString& path)>;

    explicit TowerLink(TowerTiming timing = {},
                       std::shared_ptr<SteadyClock> clock = systemSteadyClock(),
                       HandOver handOver = {});
    ~TowerLink() override;

    // Finds the port by locateTower(); fails when none answers.
    void LocatePort(QString& portName) override;
    // Opens and greets the port; a port that fails now is retried by later calls.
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

    // Bytes the brick sent between exchanges, read and thrown away since the port was opened.
    qint64 discardedBytes() const { return m_discarded; }

private:
    int32_t call(wire::Verb verb, int32_t a, int32_t b = 0, const QString& text = {});
    void ensureUp();
    void connectNow();
    QString resolveDevice() const;
    wire::Reply exchange(wire::Request request);
    // The reply of an exchange that got one; any other outcome fails the call.
    wire::Reply settle(const TowerExchange::Outcome& outcome);
    [[noreturn]] void missedReply();
    [[noreturn]] void goDown(DownCause cause, const QString& description);

    // Between exchanges: input is read and thrown away, a hang-up closes the port.
    void watchPort(QSerialPort* port);
    void dropPort();
    void onIdleInput();
    void drainIdleInput();
    void onPortError(quint64 serial, QSerialPort::SerialPortError error);
    void hangUp();
    void scheduleReconnect();
    void reconnectInBackground();
    void notify(const std::optional<LinkChange>& change);

    TowerTiming m_timing;
    std::shared_ptr<SteadyClock> m_clock;
    HandOver m_handOver;
    // The port LocatePort's search found, open, until OpenPort takes it.
    QString m_locatedPath;
    std::unique_ptr<QSerialPort> m_located;
    std::unique_ptr<QSerialPort> m_port;
    TowerExchange m_exchange;
    // Down from OpenPort until a greeting goes through; its cause is told once an outage.
    LinkState m_state = LinkState::Closed;
    DownCause m_downCause = DownCause::None;
    QString m_path;
    // Identity of a USB device, so it is found again under another name after a replug.
    QString m_serialNumber;
    quint16 m_vendor = 0;
    quint16 m_product = 0;
    // The last call's reply did not come in time; the link is still taken to be up.
    bool m_missedReply = false;
    std::chrono::nanoseconds m_nextAttempt{0};

    // Owns the timers and is the context of the port's connections, which die with it.
    std::unique_ptr<QObject> m_context;
    QTimer* m_drainTimer = nullptr;
    QTimer* m_reconnectTimer = nullptr;
    bool m_inCall = false;
    bool m_hangUpPending = false;
    quint64 m_portSerial = 0;  // which port a queued hang-up was meant for
    std::chrono::nanoseconds m_lastCall{0};
    std::chrono::milliseconds m_backoff{0};
    qint64 m_discarded = 0;
    qint64 m_chatter = 0;  // thrown away since the last exchange
    std::chrono::nanoseconds m_lastChatterNotice{0};
    QString m_chatterNotice;
    QStringList m_skipped;
    NoticeHandler m_noticeHandler;
};

}  // namespace korvalo
