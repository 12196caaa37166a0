#include "link/tower/tower_link.h"

#include "common/error_record.h"
#include "common/errors.h"
#include "common/help_file.h"
#include "link/brick_vocabulary.h"
#include "link/tower/emulator_publish.h"
#include "link/tower/tower_port.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSerialPortInfo>
#include <QTimer>

#include <algorithm>

namespace korvalo {

namespace {

// Its words for the player and the operator, in Dutch; i18n/ holds their English.
struct Words {
    Q_DECLARE_TR_FUNCTIONS(TowerLink)
};

using std::chrono::milliseconds;

QString portGoneText()
{
    return Words::tr("De poort van de brick is weg (losgetrokken?)");
}

// Input between exchanges is thrown away in batches, so a brick that never stops sending costs
// little time.
constexpr milliseconds kIdleDrainDelay{50};
// Less than this is late replies, not worth a word; more is told at most once a second.
constexpr qint64 kChatterWorthTelling = 1024;
constexpr milliseconds kChatterNoticeInterval{1000};
// A run's own calls reconnect; the background waits while they are coming.
constexpr milliseconds kCallsRecent{1000};

// Failures of the link, and the brick's own ERR replies, name the game's help, which explains
// them, so their error line comes without the "No Err.HelpFile" box: an outage (or a faulty brick
// that refuses every request) fails every tick, and a box a tick would stop the stand. The brick's
// number and description pass on as they came.
Failure linkFailure(int32_t number, const QString& description)
{
    return Failure(number, description, gameHelpFile());
}

// A call made while the link is down and no reconnect is due yet.
Failure linkDownFailure(DownCause cause)
{
    return linkFailure(errors::kTowerLinkDown,
                       Words::tr("Geen verbinding met de brick (%1); opnieuw verbinden")
                           .arg(downCauseText(cause)));
}

// What a call fails with when the link goes down for this cause.
int32_t failureNumber(DownCause cause)
{
    switch (cause) {
    case DownCause::NoReply: return errors::kTowerNoReply;
    case DownCause::PortGone: return errors::kTowerPortGone;
    case DownCause::CannotOpen: return errors::kTowerCannotOpen;
    case DownCause::NotABrick: return errors::kTowerNotABrick;
    default: return errors::kTowerLinkDown;
    }
}

// The system's words for a port that would not open are long and in its own language; the status
// line gets one of these, standard error the system's words.
QString openFailureReason(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError: return Words::tr("dat apparaat bestaat niet");
    case QSerialPort::PermissionError: return Words::tr("geen toestemming, of in gebruik");
    case QSerialPort::UnsupportedOperationError: return Words::tr("geen seriële poort");
    default: return Words::tr("het systeem weigert");
    }
}

// Marks a call in progress: what the port reads and reports then is the call's to deal with.
class CallScope {
public:
    explicit CallScope(bool& flag) : m_flag(flag), m_outer(flag) { m_flag = true; }
    ~CallScope() { m_flag = m_outer; }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    bool& m_flag;
    bool m_outer;
};

}  // namespace

TowerLink::TowerLink(TowerTiming timing, std::shared_ptr<SteadyClock> clock, HandOver handOver)
    : m_timing(timing)
    , m_clock(std::move(clock))
    , m_handOver(std::move(handOver))
    , m_exchange(m_clock)
    , m_context(std::make_unique<QObject>())
    , m_backoff(timing.retryInterval)
{
    m_drainTimer = new QTimer(m_context.get());
    m_drainTimer->setSingleShot(true);
    m_drainTimer->setInterval(kIdleDrainDelay);
    QObject::connect(m_drainTimer, &QTimer::timeout, m_context.get(), [this] { drainIdleInput(); });
    m_reconnectTimer = new QTimer(m_context.get());
    m_reconnectTimer->setSingleShot(true);
    QObject::connect(m_reconnectTimer, &QTimer::timeout, m_context.get(),
                     [this] { reconnectInBackground(); });
}

TowerLink::~TowerLink()
{
    dropPort();
}

void TowerLink::LocatePort(QString& portName)
{
    TowerSearch search = locateTower(m_timing.search, {}, emulatorPublishPath(), *m_clock);
    if (search.skippedLines() != m_skipped) {
        m_skipped = search.skippedLines();
        notify(std::nullopt);
    }
    if (!search.found())
        throw linkFailure(errors::kTowerNoneFound,
                          Words::tr("Op geen enkele seriële poort antwoordt een tower"));
    portName = search.port;
    m_locatedPath = search.port;
    m_located = std::move(search.serial);
}

void TowerLink::OpenPort(QString portName)
{
    const CallScope scope(m_inCall);
    dropPort();
    m_reconnectTimer->stop();
    m_backoff = m_timing.retryInterval;
    m_discarded = m_chatter = 0;
    m_chatterNotice.clear();
    m_path = portName;
    m_serialNumber.clear();
    m_vendor = m_product = 0;
    m_state = LinkState::Down;
    m_downCause = DownCause::NotOpenedYet;
    m_nextAttempt = m_clock->now() + m_timing.retryInterval;
    connectNow();
}

void TowerLink::ClosePort()
{
    dropPort();
    m_reconnectTimer->stop();
    m_state = LinkState::Closed;
    m_downCause = DownCause::None;
}

int32_t TowerLink::QueryInfo(int selector)
{
    return call(wire::Verb::Info, selector);
}

int32_t TowerLink::SendCommand(const QString& command, int32_t arg2, int32_t arg3,
                               const std::optional<QVariant>&)
{
    // The fourth argument is only ever an empty value: there is nothing of it to send.
    if (command.isEmpty() || command.size() > wire::kMaxCommandLength
        || wire::wireSafe(command) != command) {
        const QString description =
            Words::tr("De opdracht kan niet worden verstuurd: alleen 1 tot %1 afdrukbare ASCII-tekens")
                .arg(wire::kMaxCommandLength);
        writeFailureDetail(errors::kTowerUnsendable, description,
                           QLatin1Char('"') + wire::wireSafe(command.left(wire::kMaxCommandLength + 1))
                               + QLatin1Char('"'));
        throw Failure(errors::kTowerUnsendable, description);
    }
    return call(wire::Verb::Cmd, arg2, arg3, command);
}

void TowerLink::SetBrickKind(int16_t kind)
{
    call(wire::Verb::Kind, kind);
}

void TowerLink::SetLinkValueA(int value)
{
    call(wire::Verb::LinkA, value);
}

void TowerLink::SetLinkValueB(int value)
{
    call(wire::Verb::LinkB, value);
}

int32_t TowerLink::call(wire::Verb verb, int32_t a, int32_t b, const QString& text)
{
    const CallScope scope(m_inCall);
    m_lastCall = m_clock->now();
    m_chatter = 0;
    ensureUp();
    const wire::Reply reply = exchange(wire::Request{0, verb, a, b, text});
    if (!reply.ok)
        throw linkFailure(reply.value, reply.text);
    return reply.value;
}

void TowerLink::ensureUp()
{
    switch (m_state) {
    case LinkState::Up:
        return;
    case LinkState::Closed:
        failNotOpen();
    case LinkState::Down:
        if (m_clock->now() < m_nextAttempt) {
            throw linkDownFailure(m_downCause);
        }
        m_nextAttempt = m_clock->now() + m_timing.retryInterval;
        connectNow();
        return;
    }
}

void TowerLink::connectNow()
{
    if (!m_port) {
        const QString device = resolveDevice();
        QString error = Words::tr("dat apparaat bestaat niet");
        QSerialPort::SerialPortError code = QSerialPort::DeviceNotFoundError;
        if (m_located && m_locatedPath == m_path)
            m_port = std::move(m_located);
        else if (m_handOver)
            m_port = m_handOver(m_path);
        m_located.reset();
        if (!m_port && !device.isEmpty())
            m_port = openTowerPort(device, error, nullptr, &code);
        if (!m_port) {
            scheduleReconnect();
            const QString description =
                Words::tr("De poort van de brick gaat niet open (%1)").arg(openFailureReason(code));
            // Once an outage, not at every attempt.
            if (m_downCause != DownCause::CannotOpen)
                writeFailureDetail(errors::kTowerCannotOpen, description, m_path + QStringLiteral(": ") + error);
            m_downCause = DownCause::CannotOpen;
            throw linkFailure(errors::kTowerCannotOpen, description);
        }
        // An emulator is found again through its publish file; the identity of a USB device is
        // worth the walk through the system's ports that QSerialPortInfo makes.
        if (m_serialNumber.isEmpty() && !isPublishFile(m_path)) {
            const QSerialPortInfo info(*m_port);
            m_serialNumber = info.serialNumber();
            m_vendor = info.vendorIdentifier();
            m_product = info.productIdentifier();
        }
        watchPort(m_port.get());
    }
    const auto greeting = m_exchange.run(
        *m_port, wire::Request{0, wire::Verb::Hello, wire::kProtocolVersion, 0, {}}, m_timing.replyTimeout);
    // A corrupt line is an answer too, just not a brick's.
    if (greeting.fault != TowerExchange::Fault::Corrupt)
        settle(greeting);
    if (greeting.fault != TowerExchange::Fault::None || !greeting.reply.ok
        || greeting.reply.value != wire::kProtocolVersion) {
        dropPort();
        const QString description =
            Words::tr("De poort antwoordt, maar niet als een brick met protocolversie %1")
                .arg(wire::kProtocolVersion);
        if (m_downCause != DownCause::NotABrick)
            writeFailureDetail(errors::kTowerNotABrick, description, m_path);
        m_downCause = DownCause::NotABrick;
        throw linkFailure(errors::kTowerNotABrick, description);
    }
    if (m_state == LinkState::Down && m_downCause != DownCause::NotOpenedYet)
        qInfo().noquote() << QStringLiteral("The link to the brick is back: %1").arg(m_path);
    m_state = LinkState::Up;
    m_downCause = DownCause::None;
    m_missedReply = false;
    m_reconnectTimer->stop();
    m_backoff = m_timing.retryInterval;
}

QString TowerLink::resolveDevice() const
{
    if (isPublishFile(m_path))
        return m_path;  // opened through its checks
    if (!m_serialNumber.isEmpty()) {
        const auto ports = QSerialPortInfo::availablePorts();
        for (const QSerialPortInfo& info : ports) {
            if (info.serialNumber() == m_serialNumber && info.vendorIdentifier() == m_vendor
                && info.productIdentifier() == m_product)
                return info.systemLocation();
        }
    }
    return m_path;
}

wire::Reply TowerLink::exchange(wire::Request request)
{
    return settle(m_exchange.run(*m_port, request, m_timing.replyTimeout));
}

wire::Reply TowerLink::settle(const TowerExchange::Outcome& outcome)
{
    switch (outcome.fault) {
    case TowerExchange::Fault::None:
        m_missedReply = false;
        return outcome.reply;
    case TowerExchange::Fault::PortGone:
        goDown(DownCause::PortGone, portGoneText());
    case TowerExchange::Fault::TakesNoData:
        goDown(DownCause::NoReply, Words::tr("Geen antwoord van de brick: de poort neemt geen gegevens aan"));
    case TowerExchange::Fault::NoReply:
        missedReply();
    case TowerExchange::Fault::Corrupt:
        break;
    }
    throw linkFailure(errors::kTowerCorruptReply,
                      Words::tr("Verminkt antwoord van de brick (%1)").arg(outcome.corruption));
}

void TowerLink::missedReply()
{
    const QString description = Words::tr("Geen antwoord van de brick binnen %1 ms")
                                    .arg(m_timing.replyTimeout.count());
    // One late reply costs its own call only: the link stays up, the late reply is skipped by
    // its sequence number when it comes, and the next call (the brick check the failed tick
    // runs) shows whether the brick still answers. A second miss in a row takes the link down.
    if (m_state == LinkState::Up && !m_missedReply) {
        m_missedReply = true;
        throw linkFailure(errors::kTowerNoReply, description);
    }
    goDown(DownCause::NoReply, description);
}

void TowerLink::goDown(DownCause cause, const QString& description)
{
    const int32_t number = failureNumber(cause);
    if (cause == DownCause::PortGone) {
        dropPort();
        scheduleReconnect();
    }
    if (m_state == LinkState::Up) {
        m_nextAttempt = m_clock->now() + m_timing.firstRetry;
        writeFailureDetail(number, description, m_path);
    }
    m_state = LinkState::Down;
    m_downCause = cause;
    throw linkFailure(number, description);
}

QString TowerLink::linkNotice() const
{
    QStringList lines = m_skipped;
    if (!m_chatterNotice.isEmpty())
        lines << m_chatterNotice;
    return lines.join(u'\n');
}

void TowerLink::setNoticeHandler(NoticeHandler handler)
{
    m_noticeHandler = std::move(handler);
}

void TowerLink::notify(const std::optional<LinkChange>& change)
{
    if (m_noticeHandler)
        m_noticeHandler(change);
}

void TowerLink::watchPort(QSerialPort* port)
{
    const quint64 serial = ++m_portSerial;
    QObject::connect(port, &QSerialPort::readyRead, m_context.get(), [this] { onIdleInput(); });
    QObject::connect(port, &QSerialPort::errorOccurred, m_context.get(),
                     [this, serial](QSerialPort::SerialPortError error) { onPortError(serial, error); });
}

void TowerLink::dropPort()
{
    if (m_port)
        QObject::disconnect(m_port.get(), nullptr, m_context.get(), nullptr);
    m_port.reset();
    m_drainTimer->stop();
}

void TowerLink::onIdleInput()
{
    // Inside a call the exchange reads for itself; between calls the input waits a moment and is
    // then thrown away in one go.
    if (!m_inCall && !m_drainTimer->isActive())
        m_drainTimer->start();
}

void TowerLink::drainIdleInput()
{
    if (m_inCall || !m_port)
        return;
    const qint64 thrown = m_port->readAll().size();
    m_discarded += thrown;
    m_chatter += thrown;
    const auto now = m_clock->now();
    if (m_chatter >= kChatterWorthTelling && now - m_lastChatterNotice >= kChatterNoticeInterval) {
        m_lastChatterNotice = now;
        m_chatterNotice = Words::tr("De brick stuurde %1 bytes waar niemand om vroeg; die zijn weggegooid")
                              .arg(m_discarded);
        notify(std::nullopt);
    }
}

void TowerLink::onPortError(quint64 serial, QSerialPort::SerialPortError error)
{
    // A hang-up shows as reads that fail or find the end: the port's notifier would fire again at
    // once, for ever, so the port is closed. Not from within the port's own signal, though.
    if (m_inCall || serial != m_portSerial || !m_port || m_hangUpPending
        || !portLost(error))
        return;
    m_hangUpPending = true;
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, serial] {
            m_hangUpPending = false;
            if (serial == m_portSerial && m_port && !m_inCall)
                hangUp();
        },
        Qt::QueuedConnection);
}

void TowerLink::hangUp()
{
    dropPort();
    const bool wasUp = m_state == LinkState::Up;
    m_state = LinkState::Down;
    m_downCause = DownCause::HungUp;
    m_nextAttempt = m_clock->now() + m_timing.retryInterval;
    m_backoff = m_timing.retryInterval;
    scheduleReconnect();
    if (wasUp) {
        notify(LinkChange{linkDownFailure(m_downCause).record(), 0});
    }
}

void TowerLink::scheduleReconnect()
{
    if (m_state != LinkState::Closed && !m_reconnectTimer->isActive())
        m_reconnectTimer->start(m_backoff);
}

void TowerLink::reconnectInBackground()
{
    // Only a port that went away is reopened here; while a run's calls are coming they do it.
    if (m_state != LinkState::Down || m_port)
        return;
    if (m_clock->now() - m_lastCall < kCallsRecent) {
        m_reconnectTimer->start(m_backoff);
        return;
    }
    const CallScope scope(m_inCall);
    try {
        m_nextAttempt = m_clock->now() + m_timing.retryInterval;
        connectNow();
        notify(LinkChange{std::nullopt, brick::kStatusReady});
    } catch (const Failure&) {
        // A port that opened but did not greet is not kept: the next try opens it afresh.
        if (m_state != LinkState::Up)
            dropPort();
        m_backoff = std::min(m_backoff * 2, m_timing.longestRetry);
        m_reconnectTimer->start(m_backoff);
    }
}

}  // namespace korvalo
