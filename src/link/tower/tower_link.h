#pragma once

#include "common/steady_clock.h"
#include "link/brick_link.h"
#include "link/tower/emulator_publish.h"
#include "link/tower/wire_protocol.h"

#include <QSerialPort>
#include <QStringList>

#include <array>
#include <chrono>
#include <cstdint>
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
    // The whole of LocatePort's probing, however many ports there are.
    std::chrono::milliseconds probeBudget{150};
    // A port that went away while idle is reopened in the background: first after retryInterval,
    // then each wait twice the last, up to this.
    std::chrono::milliseconds longestRetry{8000};
};

// Opens every candidate at once, greets each, and names the first in order that answers as a
// brick within the budget. Ports that answer nothing or something else are closed and skipped;
// one that another user keeps us from (their lock, a publish file not ours) is told in skipped.
std::optional<QString> probeTowers(const QStringList& candidates, std::chrono::milliseconds budget,
                                   const SteadyClock& clock = *systemSteadyClock(),
                                   QStringList* skipped = nullptr);

// Where Qt SerialPort keeps the lock file of a device; empty when no lock folder serves.
QString serialLockFile(const QString& device);

// Who holds the serial lock file that keeps a device from being opened, as Qt SerialPort finds
// it: "locked by process 4242 (minicom) of user bob (/run/lock/LCK..ttyUSB0)". Empty when none.
QString describeSerialLock(const QString& device);

// The port of a brick: the port of an emulator that publishes in publishFile when it answers within
// the budget, else the first of the system's serial ports that does (probed all at once, the budget
// again). Ports another user keeps us from are told in skipped, as by probeTowers.
std::optional<QString> locateTower(std::chrono::milliseconds budget,
                                   const QString& publishFile = emulatorPublishPath(),
                                   const SteadyClock& clock = *systemSteadyClock(),
                                   QStringList* skipped = nullptr);

// The brick reached through a tower on a serial port, speaking the line protocol.
// Synchronous; every call is bounded by one reply timeout. A link that stops answering fails
// further calls at once and reconnects (same path, same USB device, or the emulator's new pty)
// at most twice a second.
class TowerLink final : public BrickLink {
public:
    explicit TowerLink(TowerTiming timing = {},
                       std::shared_ptr<SteadyClock> clock = systemSteadyClock());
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
    enum class State { Closed, Up, Down };

    int32_t call(wire::Verb verb, int32_t a, int32_t b = 0, const QString& text = {});
    void ensureUp();
    void connectNow();
    QString resolveDevice() const;
    wire::Reply exchange(wire::Request request);
    [[noreturn]] void missedReply();
    [[noreturn]] void goDown(int32_t number, const QString& description);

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
    std::unique_ptr<QSerialPort> m_port;
    wire::LineSplitter m_splitter;
    State m_state = State::Closed;
    QString m_path;
    // Identity of a USB device, so it is found again under another name after a replug.
    QString m_serialNumber;
    quint16 m_vendor = 0;
    quint16 m_product = 0;
    quint16 m_seq = 0;
    // The last call's reply did not come in time; the link is still taken to be up.
    bool m_missedReply = false;
    // Bytes read from the port, kept for the link's life so an exchange allocates none.
    std::array<char, 512> m_readBuffer{};
    std::chrono::nanoseconds m_nextAttempt{0};
    QString m_downReason;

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
