#include "link/tower/tower_finder.h"

#include "link/tower/tower_port.h"
#include "link/tower/wire_protocol.h"

#include <QSerialPortInfo>

#include <vector>

namespace korvalo {

using std::chrono::milliseconds;

namespace {

QByteArray helloLine(quint16 seq)
{
    return wire::encodeRequest(wire::Request{seq, wire::Verb::Hello, wire::kProtocolVersion, 0, {}})
           + '\n';
}

}  // namespace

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
        probe.port = openTowerPort(candidate, error, &refusal);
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

}  // namespace korvalo
