#include "link/tower/tower_finder.h"

#include "link/tower/tower_port.h"
#include "link/wire/wire_protocol.h"

#include <QCoreApplication>
#include <QSerialPortInfo>

#include <algorithm>
#include <vector>

namespace korvalo {

using std::chrono::milliseconds;

namespace {

// Its words for the player and the operator, in Dutch; i18n/ holds their English.
struct Words {
    Q_DECLARE_TR_FUNCTIONS(TowerLink)
};

// A silent port is greeted again this often: a board's boot loader drops what comes while it
// runs, so the greeting that counts is one sent after it has handed over to the firmware.
constexpr milliseconds kRegreetInterval{200};
// While nothing has come, the search looks this often (and lets the window paint).
constexpr milliseconds kLookInterval{5};
// Sequence number of the search's greetings; 0 is the one a board announces itself with.
constexpr quint16 kProbeSeq = 1;
constexpr quint16 kBannerSeq = 0;

QByteArray helloLine()
{
    return wire::encodeRequest(wire::Request{kProbeSeq, wire::Verb::Hello, wire::kProtocolVersion, 0, {}})
           + '\n';
}

PortVerdict openVerdict(QSerialPort::SerialPortError error, const QString& refusal)
{
    if (!refusal.isEmpty())
        return error == QSerialPort::PermissionError ? PortVerdict::Busy : PortVerdict::Refused;
    return error == QSerialPort::PermissionError ? PortVerdict::Busy : PortVerdict::Unreadable;
}

struct Probe {
    TowerCandidate candidate;
    std::unique_ptr<QSerialPort> port;
    wire::LineSplitter splitter;
    std::chrono::nanoseconds deadline{0};
    std::chrono::nanoseconds nextGreeting{0};
    bool pending = false;
    // What the port said that was not a brick's greeting; the verdict when nothing better comes.
    std::optional<PortVerdict> heard;
    QString heardDetail;
};

// Reads what the port has sent; the brick's identity once it has answered as one.
std::optional<QString> readAnswer(Probe& probe, std::chrono::nanoseconds now)
{
    for (const auto& line : probe.splitter.feed(probe.port->readAll())) {
        if (line.tooLong) {
            probe.heard = PortVerdict::Garbled;
            probe.heardDetail = QStringLiteral("line too long");
            continue;
        }
        const auto reply = wire::parseReply(line.bytes, kProbeSeq);
        if (reply.error == wire::LineError::Empty)
            continue;
        if (reply.error == wire::LineError::WrongSequence) {
            // A board that has just booted says so: greet it now rather than at the next turn.
            const auto banner = wire::parseReply(line.bytes, kBannerSeq);
            if (banner.value && banner.value->ok)
                probe.nextGreeting = now;
            // Otherwise a late reply to someone's earlier request, skipped as in an exchange.
            continue;
        }
        if (!reply.value) {
            probe.heard = PortVerdict::Garbled;
            probe.heardDetail = wire::lineErrorText(reply.error);
        } else if (reply.value->ok && reply.value->value == wire::kProtocolVersion) {
            return reply.value->text;
        } else {
            // A well-formed answer that is not ours: a brick of another version. It will not change.
            probe.heard = PortVerdict::WrongVersion;
            probe.heardDetail = reply.value->ok
                                    ? QStringLiteral("version %1").arg(reply.value->value)
                                    : reply.value->text;
            probe.pending = false;
            return std::nullopt;
        }
        // A quick port has had its one chance; a patient one may still be booting and talking
        // nonsense on the way (a boot loader at another speed), so it keeps its budget.
        if (probe.candidate.budget <= kRegreetInterval)
            probe.pending = false;
    }
    return std::nullopt;
}

}  // namespace

QStringList TowerSearch::skippedLines() const
{
    QStringList lines;
    for (const PassedPort& passed : passedOver) {
        if (!passed.refusal.isEmpty())
            lines << Words::tr("%1 overgeslagen: %2").arg(passed.port, passed.refusal);
    }
    return lines;
}

TowerSearch searchTowers(const QList<TowerCandidate>& candidates, const SteadyClock& clock,
                         const std::function<void()>& keepAlive)
{
    TowerSearch result;
    const auto start = clock.now();
    std::vector<Probe> probes;
    for (const TowerCandidate& candidate : candidates) {
        Probe probe{candidate, nullptr, {}, start + candidate.budget, start, false, {}, {}};
        QString error;
        QString refusal;
        QSerialPort::SerialPortError failure = QSerialPort::NoError;
        probe.port = openTowerPort(candidate.port, error, &refusal, &failure);
        if (!probe.port) {
            // A device that is not there, or a publish file left by an emulator that has ended,
            // is no port at all: passed over without a word.
            if (failure != QSerialPort::DeviceNotFoundError || !refusal.isEmpty())
                result.passedOver << PassedPort{candidate.port, openVerdict(failure, refusal),
                                                refusal.isEmpty() ? error : refusal, candidate.expected,
                                                refusal};
            continue;
        }
        probe.pending = true;
        probes.push_back(std::move(probe));
    }

    Probe* answered = nullptr;
    auto lastKeepAlive = start;
    while (!answered) {
        const auto now = clock.now();
        bool anyPending = false;
        bool waited = false;
        for (Probe& probe : probes) {
            if (probe.pending && now >= probe.deadline) {
                probe.pending = false;
            }
            if (!probe.pending)
                continue;
            anyPending = true;
            if (now >= probe.nextGreeting) {
                probe.nextGreeting = now + kRegreetInterval;
                if (probe.port->write(helloLine()) <= 0) {
                    probe.pending = false;
                    probe.heard = PortVerdict::Unreadable;
                    probe.heardDetail = probe.port->errorString();
                    continue;
                }
            }
            // One short wait per pass keeps the loop from spinning; the rest only look.
            probe.port->waitForReadyRead(waited ? 0 : 1);
            waited = true;
            if (probe.port->error() != QSerialPort::NoError
                && probe.port->error() != QSerialPort::TimeoutError) {
                probe.pending = false;
                probe.heard = PortVerdict::Unreadable;
                probe.heardDetail = probe.port->errorString();
                continue;
            }
            if (const auto identity = readAnswer(probe, clock.now())) {
                result.identity = *identity;
                answered = &probe;
                break;
            }
        }
        if (!anyPending)
            break;
        if (keepAlive && clock.now() - lastKeepAlive >= kLookInterval) {
            lastKeepAlive = clock.now();
            keepAlive();
        }
    }

    for (Probe& probe : probes) {
        if (&probe == answered) {
            result.port = probe.candidate.port;
            // What the brick sent after its answer (a second answer to a repeated greeting) is
            // skipped by the link's first exchange.
            result.serial = std::move(probe.port);
            continue;
        }
        if (answered && probe.pending)
            continue;  // not heard out: nothing to say about it
        result.passedOver << PassedPort{probe.candidate.port, probe.heard.value_or(PortVerdict::Silent),
                                        probe.heardDetail, probe.candidate.expected};
    }
    return result;
}

std::optional<QString> probeTowers(const QStringList& candidates, milliseconds budget,
                                   const SteadyClock& clock, QStringList* skipped)
{
    QList<TowerCandidate> list;
    for (const QString& port : candidates)
        list << TowerCandidate{port, budget, false};
    const TowerSearch search = searchTowers(list, clock);
    if (skipped)
        *skipped << search.skippedLines();
    if (!search.found())
        return std::nullopt;
    return search.port;
}

QList<TowerCandidate> systemPortCandidates(const TowerSearchTiming& timing)
{
    QList<TowerCandidate> candidates;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos) {
        // A USB serial device (an Uno's or a Nano's, an adapter's): plugged in to be used, and
        // likely to reset when opened.
        const bool usb = info.hasVendorIdentifier() || info.portName().startsWith(QLatin1String("ttyACM"))
                         || info.portName().startsWith(QLatin1String("ttyUSB"));
        candidates << TowerCandidate{info.systemLocation(), usb ? timing.patient : timing.quick, usb};
    }
    return candidates;
}

TowerSearch locateTower(const TowerSearchTiming& timing, const QString& namedPort,
                        const QString& publishFile, const SteadyClock& clock,
                        const std::function<void()>& keepAlive)
{
    QList<PassedPort> passedOver;
    auto attempt = [&](const QList<TowerCandidate>& candidates) {
        TowerSearch search = searchTowers(candidates, clock, keepAlive);
        passedOver << search.passedOver;
        search.passedOver = passedOver;
        return search;
    };
    QStringList tried;
    if (!namedPort.isEmpty()) {
        tried << namedPort;
        if (TowerSearch search = attempt({TowerCandidate{namedPort, timing.patient, true}}); search.found())
            return search;
    }
    // An emulator that has ended leaves its publish file behind, which fails to open at once.
    if (!publishFile.isEmpty()) {
        if (TowerSearch search = attempt({TowerCandidate{publishFile, timing.patient, true}});
            search.found())
            return search;
    }
    QList<TowerCandidate> ports = systemPortCandidates(timing);
    ports.removeIf([&](const TowerCandidate& candidate) { return tried.contains(candidate.port); });
    return attempt(ports);
}

}  // namespace korvalo
