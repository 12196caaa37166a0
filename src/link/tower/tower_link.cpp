#include "link/tower/tower_link.h"

#include "common/error_record.h"
#include "common/errors.h"
#include "common/help_file.h"
#include "link/tower/emulator_publish.h"

#include <QDebug>
#include <QSerialPortInfo>

#include <algorithm>

namespace korvalo {

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

int msUntil(const SteadyClock& clock, nanoseconds deadline)
{
    const auto left = std::chrono::ceil<milliseconds>(deadline - clock.now()).count();
    return static_cast<int>(std::max<int64_t>(left, 0));
}

const QString& portGoneText()
{
    static const QString text = QStringLiteral("The brick's port has gone away (unplugged?)");
    return text;
}

// Failures of the link itself name the game's help, which explains them, so their error line
// comes without the "No Err.HelpFile" box: an outage fails every tick, and a box a tick would
// stop the stand. What the brick itself answers (ERR) passes on as it came.
Failure linkFailure(int32_t number, const QString& description)
{
    return Failure(number, description, gameHelpFile());
}

// Why the link is down, in the few words that "reconnecting" lines quote.
QString downReason(int32_t number)
{
    switch (number) {
    case errors::kTowerNoReply: return QStringLiteral("no reply");
    case errors::kTowerPortGone: return QStringLiteral("port gone");
    case errors::kTowerCannotOpen: return QStringLiteral("cannot open the port");
    case errors::kTowerNotABrick: return QStringLiteral("not a brick");
    default: return QStringLiteral("not opened yet");
    }
}

// The system's words for a port that would not open are long and in its own language; the status
// line gets one of these, standard error the system's words.
QString openFailureReason(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError: return QStringLiteral("no such device");
    case QSerialPort::PermissionError: return QStringLiteral("no permission, or in use");
    case QSerialPort::UnsupportedOperationError: return QStringLiteral("not a serial port");
    default: return QStringLiteral("the system refused it");
    }
}

// 115200 8N1, no flow control. The modem lines are left alone: a pseudo-terminal has none.
std::unique_ptr<QSerialPort> openSerial(const QString& device, QString& error,
                                        QString* reason = nullptr)
{
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(device);
    port->setBaudRate(QSerialPort::Baud115200);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    if (!port->open(QIODevice::ReadWrite)) {
        error = port->errorString();
        if (reason)
            *reason = openFailureReason(port->error());
        return nullptr;
    }
    // Whatever a device sent before we came is no answer to us.
    port->clear(QSerialPort::Input);
    return port;
}

QString deviceOf(const QString& candidate)
{
    if (isPublishFile(candidate))
        return readPublishedPort(candidate).value_or(QString());
    return candidate;
}

QByteArray helloLine(quint16 seq)
{
    return wire::encodeRequest(wire::Request{seq, wire::Verb::Hello, wire::kProtocolVersion, 0, {}})
           + '\n';
}

}  // namespace

QStringList towerCandidates(const QString& publishFile)
{
    QStringList candidates;
    // A running emulator's port first: it was published on purpose, and the first candidate
    // that answers ends the probing at once instead of waiting out silent ports before it.
    if (readPublishedPort(publishFile))
        candidates << publishFile;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports)
        candidates << info.systemLocation();
    return candidates;
}

std::optional<QString> probeTowers(const QStringList& candidates, milliseconds budget,
                                   const SteadyClock& clock)
{
    enum class Outcome { Pending, Answered, Failed };
    struct Probe {
        QString candidate;
        std::unique_ptr<QSerialPort> port;
        wire::LineSplitter splitter;
        Outcome outcome = Outcome::Pending;
    };
    constexpr quint16 kProbeSeq = 1;
    const auto deadline = clock.now() + budget;

    std::vector<Probe> probes;
    for (const QString& candidate : candidates) {
        Probe probe{candidate, nullptr, {}, Outcome::Failed};
        const QString device = deviceOf(candidate);
        QString error;
        if (!device.isEmpty())
            probe.port = openSerial(device, error);
        if (probe.port && probe.port->write(helloLine(kProbeSeq)) > 0)
            probe.outcome = Outcome::Pending;
        probes.push_back(std::move(probe));
    }

    auto decided = [&]() -> std::optional<std::optional<QString>> {
        for (const Probe& probe : probes) {
            if (probe.outcome == Outcome::Answered)
                return std::optional<QString>(probe.candidate);
            if (probe.outcome == Outcome::Pending)
                return std::nullopt;
        }
        return std::optional<QString>();
    };

    while (true) {
        if (auto result = decided())
            return *result;
        if (clock.now() >= deadline)
            break;
        bool waited = false;
        for (Probe& probe : probes) {
            if (probe.outcome != Outcome::Pending)
                continue;
            // One short wait per pass keeps the loop from spinning; the rest only look.
            probe.port->waitForReadyRead(waited ? 0 : 1);
            waited = true;
            if (probe.port->error() != QSerialPort::NoError
                && probe.port->error() != QSerialPort::TimeoutError) {
                probe.outcome = Outcome::Failed;
                continue;
            }
            for (const auto& line : probe.splitter.feed(probe.port->readAll())) {
                const auto reply = wire::parseReply(line.bytes, kProbeSeq);
                if (reply.error == wire::LineError::Empty)
                    continue;
                const bool brick = reply.value && reply.value->ok
                                   && reply.value->value == wire::kProtocolVersion;
                probe.outcome = brick ? Outcome::Answered : Outcome::Failed;
                break;
            }
        }
    }
    // Out of time: an answer from a later port still counts; silent ones are given up.
    for (const Probe& probe : probes) {
        if (probe.outcome == Outcome::Answered)
            return probe.candidate;
    }
    return std::nullopt;
}

std::optional<QString> locateTower(milliseconds budget, const QString& publishFile,
                                   const SteadyClock& clock)
{
    // A running emulator's port alone first: it was published on purpose, it answers within a
    // millisecond, and listing the system's ports (a walk through sysfs) and waiting out silent
    // ones would cost far more. Only when it does not answer are the system's ports probed.
    if (readPublishedPort(publishFile)) {
        if (auto found = probeTowers({publishFile}, budget, clock))
            return found;
    }
    QStringList ports;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos)
        ports << info.systemLocation();
    return probeTowers(ports, budget, clock);
}

TowerLink::TowerLink(TowerTiming timing, std::shared_ptr<SteadyClock> clock)
    : m_timing(timing)
    , m_clock(std::move(clock))
{
}

TowerLink::~TowerLink() = default;

void TowerLink::LocatePort(QString& portName)
{
    const auto found = locateTower(m_timing.probeBudget, emulatorPublishPath(), *m_clock);
    if (!found)
        throw linkFailure(errors::kTowerNoneFound, QStringLiteral("No tower answers on any serial port"));
    portName = *found;
}

void TowerLink::OpenPort(QString portName)
{
    m_port.reset();
    m_path = portName;
    m_serialNumber.clear();
    m_vendor = m_product = 0;
    m_state = State::Down;
    m_downReason = downReason(0);
    m_nextAttempt = m_clock->now() + m_timing.retryInterval;
    connectNow();
}

void TowerLink::ClosePort()
{
    m_port.reset();
    m_state = State::Closed;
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
            QStringLiteral("The command cannot be sent: only 1 to %1 printable ASCII characters")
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
    ensureUp();
    const wire::Reply reply = exchange(wire::Request{0, verb, a, b, text});
    if (!reply.ok)
        throw Failure(reply.value, reply.text);
    return reply.value;
}

void TowerLink::ensureUp()
{
    switch (m_state) {
    case State::Up:
        return;
    case State::Closed:
        failNotOpen();
    case State::Down:
        if (m_clock->now() < m_nextAttempt) {
            throw linkFailure(errors::kTowerLinkDown,
                              QStringLiteral("The link to the brick is down (%1); reconnecting")
                                  .arg(m_downReason));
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
        QString error = QStringLiteral("no such device");
        QString reason = error;
        if (!device.isEmpty())
            m_port = openSerial(device, error, &reason);
        if (!m_port) {
            const QString description = QStringLiteral("Cannot open the brick's port (%1)").arg(reason);
            // Once an outage, not at every attempt.
            if (m_downReason != downReason(errors::kTowerCannotOpen))
                writeFailureDetail(errors::kTowerCannotOpen, description, m_path + QStringLiteral(": ") + error);
            m_downReason = downReason(errors::kTowerCannotOpen);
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
        m_splitter.clear();
    }
    wire::Reply reply;
    try {
        reply = exchange(wire::Request{0, wire::Verb::Hello, wire::kProtocolVersion, 0, {}});
    } catch (const Failure& failure) {
        if (failure.record().number != errors::kTowerCorruptReply)
            throw;
        reply = wire::Reply{0, false, 0, failure.record().description};
    }
    if (!reply.ok || reply.value != wire::kProtocolVersion) {
        m_port.reset();
        const QString description =
            QStringLiteral("The port answers, but not as a brick of protocol version %1")
                .arg(wire::kProtocolVersion);
        if (m_downReason != downReason(errors::kTowerNotABrick))
            writeFailureDetail(errors::kTowerNotABrick, description, m_path);
        m_downReason = downReason(errors::kTowerNotABrick);
        throw linkFailure(errors::kTowerNotABrick, description);
    }
    if (m_state == State::Down && m_downReason != downReason(0))
        qInfo().noquote() << QStringLiteral("The link to the brick is back: %1").arg(m_path);
    m_state = State::Up;
    m_missedReply = false;
}

QString TowerLink::resolveDevice() const
{
    if (isPublishFile(m_path))
        return readPublishedPort(m_path).value_or(QString());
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
    // Anything still waiting is stale: a late answer to a request that already timed out. What
    // is not read yet is skipped by its sequence number; flushing the port instead (tcflush)
    // costs milliseconds now and then. Skipped, not read: readAll() allocates a buffer of the
    // port's whole read chunk, and this runs twice a tick.
    m_port->skip(m_port->bytesAvailable());
    m_splitter.clear();

    request.seq = ++m_seq;
    QByteArray line = wire::encodeRequest(request);
    line += '\n';
    const auto deadline = m_clock->now() + m_timing.replyTimeout;
    if (m_port->write(line) != line.size())
        goDown(errors::kTowerPortGone, portGoneText());
    while (m_port->bytesToWrite() > 0) {
        if (!m_port->waitForBytesWritten(msUntil(*m_clock, deadline))) {
            if (m_port->error() == QSerialPort::ResourceError)
                goDown(errors::kTowerPortGone, portGoneText());
            goDown(errors::kTowerNoReply, QStringLiteral("No reply from the brick: the port takes no data"));
        }
    }
    // What the port has read so far, line by line; the reply to this request, if it is there.
    auto received = [&]() -> std::optional<wire::Reply> {
        while (true) {
            const qint64 count = m_port->read(m_readBuffer.data(), m_readBuffer.size());
            if (count <= 0)
                return std::nullopt;
            for (const auto& line : m_splitter.feed(QByteArrayView(m_readBuffer.data(), count))) {
                if (line.tooLong) {
                    throw linkFailure(errors::kTowerCorruptReply,
                                      QStringLiteral("Corrupted reply from the brick (line too long)"));
                }
                const auto parsed = wire::parseReply(line.bytes, request.seq);
                if (parsed.value) {
                    m_missedReply = false;
                    return parsed.value;
                }
                if (parsed.error == wire::LineError::Empty
                    || parsed.error == wire::LineError::WrongSequence)
                    continue;
                throw linkFailure(errors::kTowerCorruptReply,
                                  QStringLiteral("Corrupted reply from the brick (%1)")
                                      .arg(wire::lineErrorText(parsed.error)));
            }
        }
    };
    while (true) {
        if (auto reply = received())
            return *reply;
        if (m_port->error() == QSerialPort::ResourceError)
            goDown(errors::kTowerPortGone, portGoneText());
        const int left = msUntil(*m_clock, deadline);
        if (left <= 0) {
            // The port reads the device only inside a wait: one last look that does not block,
            // so a reply already waiting in the kernel is taken, not counted as lost.
            m_port->waitForReadyRead(0);
            if (auto reply = received())
                return *reply;
            missedReply();
        }
        m_port->waitForReadyRead(left);
    }
}

void TowerLink::missedReply()
{
    const QString description = QStringLiteral("No reply from the brick within %1 ms")
                                    .arg(m_timing.replyTimeout.count());
    // One late reply costs its own call only: the link stays up, the late reply is skipped by
    // its sequence number when it comes, and the next call (the brick check the failed tick
    // runs) shows whether the brick still answers. A second miss in a row takes the link down.
    if (m_state == State::Up && !m_missedReply) {
        m_missedReply = true;
        throw linkFailure(errors::kTowerNoReply, description);
    }
    goDown(errors::kTowerNoReply, description);
}

void TowerLink::goDown(int32_t number, const QString& description)
{
    if (number == errors::kTowerPortGone)
        m_port.reset();
    if (m_state == State::Up) {
        m_nextAttempt = m_clock->now() + m_timing.firstRetry;
        writeFailureDetail(number, description, m_path);
    }
    m_state = State::Down;
    m_downReason = downReason(number);
    throw linkFailure(number, description);
}

}  // namespace korvalo
