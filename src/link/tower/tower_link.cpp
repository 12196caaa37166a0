#include "link/tower/tower_link.h"

#include "common/error_record.h"
#include "common/errors.h"
#include "common/help_file.h"
#include "link/brick_vocabulary.h"
#include "link/tower/emulator_publish.h"

#include <QDebug>
#include <QFile>
#include <QLockFile>
#include <QSerialPortInfo>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <sys/stat.h>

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

// The most of what the brick sends that waits unread: between exchanges it is thrown away, and
// past this the port stops reading, so the sender waits instead of our memory filling.
constexpr qint64 kHeldInputCap = 16 * 1024;
// Input between exchanges is thrown away in batches, so a brick that never stops sending costs
// little time.
constexpr milliseconds kIdleDrainDelay{50};
// Less than this is late replies, not worth a word; more is told at most once a second.
constexpr qint64 kChatterWorthTelling = 1024;
constexpr milliseconds kChatterNoticeInterval{1000};
// A run's own calls reconnect; the background waits while they are coming.
constexpr milliseconds kCallsRecent{1000};

// Failures of the link itself name the game's help, which explains them, so their error line
// comes without the "No Err.HelpFile" box: an outage fails every tick, and a box a tick would
// stop the stand. What the brick itself answers (ERR) passes on as it came.
Failure linkFailure(int32_t number, const QString& description)
{
    return Failure(number, description, gameHelpFile());
}

// A port whose reads fail or find the end has hung up (unplugged, or the emulator's pty closed);
// the port would signal it again at once, for ever.
bool portLost(QSerialPort::SerialPortError error)
{
    return error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
}

// A call made while the link is down and no reconnect is due yet.
Failure linkDownFailure(const QString& reason)
{
    return linkFailure(errors::kTowerLinkDown,
                       QStringLiteral("The link to the brick is down (%1); reconnecting").arg(reason));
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
                                        QSerialPort::SerialPortError* code = nullptr)
{
    auto port = std::make_unique<QSerialPort>();
    port->setReadBufferSize(kHeldInputCap);
    port->setPortName(device);
    port->setBaudRate(QSerialPort::Baud115200);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    if (!port->open(QIODevice::ReadWrite)) {
        error = port->errorString();
        if (code)
            *code = port->error();
        return nullptr;
    }
    // Whatever a device sent before we came is no answer to us.
    port->clear(QSerialPort::Input);
    return port;
}

// Opens a device as named, or the pty a publish file names: checked on a descriptor of its own
// first, then confirmed to be the very device the serial port opened by its path. Where someone
// else may be keeping us out (a lock, a publish file not as it must be), refusal says how; failure
// is the serial port's error where it would not open.
std::unique_ptr<QSerialPort> openPort(const QString& target, QString& error, QString* refusal,
                                      QSerialPort::SerialPortError* failure = nullptr)
{
    QSerialPort::SerialPortError ignored = QSerialPort::NoError;
    QSerialPort::SerialPortError& code = failure ? *failure : ignored;
    // A lock of the user's own (another program of theirs, another game) is theirs to know of; one
    // another user holds may be meant to keep the game from its brick, and is told.
    auto lockRefusal = [&](const QString& device) {
        struct stat info {};
        if (refusal && code == QSerialPort::PermissionError
            && ::lstat(QFile::encodeName(serialLockFile(device)).constData(), &info) == 0
            && info.st_uid != getuid())
            *refusal = describeSerialLock(device);
    };
    if (!isPublishFile(target)) {
        auto port = openSerial(target, error, &code);
        if (!port)
            lockRefusal(target);
        return port;
    }
    QString why;
    const std::optional<CheckedPty> pty = readPublishedPort(target, &why);
    if (!pty) {
        code = QSerialPort::DeviceNotFoundError;
        error = why.isEmpty() ? QStringLiteral("no brick emulator runs") : why;
        if (refusal)
            *refusal = why;
        return nullptr;
    }
    auto port = openSerial(pty->path(), error, &code);
    if (!port) {
        lockRefusal(pty->path());
        return nullptr;
    }
    if (!pty->sameDevice(port->handle())) {
        error = QStringLiteral("%1 changed while it was being opened").arg(pty->path());
        if (refusal)
            *refusal = error;
        return nullptr;
    }
    return port;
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

QByteArray helloLine(quint16 seq)
{
    return wire::encodeRequest(wire::Request{seq, wire::Verb::Hello, wire::kProtocolVersion, 0, {}})
           + '\n';
}

}  // namespace

QString serialLockFile(const QString& device)
{
    // The folders Qt SerialPort looks in, in its order: the first readable one that holds the
    // file, or may hold it, is where the lock lives.
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(u'/', u'_');
    const QStringList folders = {
        QStringLiteral("/var/lock"), QStringLiteral("/etc/locks"),
        QStringLiteral("/var/spool/locks"), QStringLiteral("/var/spool/uucp"),
        QStringLiteral("/tmp"), QStringLiteral("/var/tmp"), QStringLiteral("/var/lock/lockdev"),
        QStringLiteral("/run/lock"), QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
    for (const QString& folder : folders) {
        const QByteArray folderName = QFile::encodeName(folder);
        const QString path = folder + QStringLiteral("/LCK..") + name;
        struct stat info {};
        if (::access(folderName.constData(), R_OK) == 0
            && (::lstat(QFile::encodeName(path).constData(), &info) == 0
                || ::access(folderName.constData(), W_OK) == 0))
            return path;
    }
    return {};
}

QString describeSerialLock(const QString& device)
{
    const QString path = serialLockFile(device);
    struct stat info {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    qint64 pid = 0;
    QString host;
    QString program;
    QLockFile(path).getLockInfo(&pid, &host, &program);
    // The program's name is the lock holder's own text: shown short and printable only.
    const QString named =
        program.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(wire::wireSafe(program.left(64)));
    return QStringLiteral("locked by process %1%2 of %3 (%4)")
        .arg(pid)
        .arg(named, userText(info.st_uid), path);
}

std::optional<QString> probeTowers(const QStringList& candidates, milliseconds budget,
                                   const SteadyClock& clock, QStringList* skipped)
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
        QString error;
        QString refusal;
        probe.port = openPort(candidate, error, &refusal);
        if (!probe.port && skipped && !refusal.isEmpty())
            *skipped << QStringLiteral("Skipped %1: %2").arg(candidate, refusal);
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
                // As in an exchange: a late reply to someone's earlier request is skipped.
                if (reply.error == wire::LineError::Empty
                    || reply.error == wire::LineError::WrongSequence)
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
                                   const SteadyClock& clock, QStringList* skipped)
{
    // A running emulator's port alone first: it was published on purpose, it answers within a
    // millisecond, and listing the system's ports (a walk through sysfs) and waiting out silent
    // ones would cost far more. Only when it does not answer are the system's ports probed.
    // A publish file left by an emulator that has ended fails to open at once, quietly.
    if (auto found = probeTowers({publishFile}, budget, clock, skipped))
        return found;
    QStringList ports;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos)
        ports << info.systemLocation();
    return probeTowers(ports, budget, clock, skipped);
}

TowerLink::TowerLink(TowerTiming timing, std::shared_ptr<SteadyClock> clock)
    : m_timing(timing)
    , m_clock(std::move(clock))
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
    QStringList skipped;
    const auto found = locateTower(m_timing.probeBudget, emulatorPublishPath(), *m_clock, &skipped);
    if (skipped != m_skipped) {
        m_skipped = skipped;
        notify(std::nullopt);
    }
    if (!found)
        throw linkFailure(errors::kTowerNoneFound, QStringLiteral("No tower answers on any serial port"));
    portName = *found;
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
    m_state = State::Down;
    m_downReason = downReason(0);
    m_nextAttempt = m_clock->now() + m_timing.retryInterval;
    connectNow();
}

void TowerLink::ClosePort()
{
    dropPort();
    m_reconnectTimer->stop();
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
    const CallScope scope(m_inCall);
    m_lastCall = m_clock->now();
    m_chatter = 0;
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
            throw linkDownFailure(m_downReason);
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
        QSerialPort::SerialPortError code = QSerialPort::DeviceNotFoundError;
        if (!device.isEmpty())
            m_port = openPort(device, error, nullptr, &code);
        if (!m_port) {
            scheduleReconnect();
            const QString description =
                QStringLiteral("Cannot open the brick's port (%1)").arg(openFailureReason(code));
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
        watchPort(m_port.get());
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
        dropPort();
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
            if (portLost(m_port->error()))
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
        if (portLost(m_port->error()))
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
    if (number == errors::kTowerPortGone) {
        dropPort();
        scheduleReconnect();
    }
    if (m_state == State::Up) {
        m_nextAttempt = m_clock->now() + m_timing.firstRetry;
        writeFailureDetail(number, description, m_path);
    }
    m_state = State::Down;
    m_downReason = downReason(number);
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
        m_chatterNotice = QStringLiteral("The brick sent %1 bytes nobody asked for; they were thrown away")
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
    const bool wasUp = m_state == State::Up;
    m_state = State::Down;
    m_downReason = QStringLiteral("the brick hung up");
    m_nextAttempt = m_clock->now() + m_timing.retryInterval;
    m_backoff = m_timing.retryInterval;
    scheduleReconnect();
    if (wasUp) {
        notify(LinkChange{linkDownFailure(m_downReason).record(), 0});
    }
}

void TowerLink::scheduleReconnect()
{
    if (m_state != State::Closed && !m_reconnectTimer->isActive())
        m_reconnectTimer->start(m_backoff);
}

void TowerLink::reconnectInBackground()
{
    // Only a port that went away is reopened here; while a run's calls are coming they do it.
    if (m_state != State::Down || m_port)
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
        if (m_state != State::Up)
            dropPort();
        m_backoff = std::min(m_backoff * 2, m_timing.longestRetry);
        m_reconnectTimer->start(m_backoff);
    }
}

}  // namespace korvalo
