#include "link/tower/tower_transports.h"

#include "link/tower/tower_finder.h"

namespace korvalo {

// The port a search found, open, until the link made for it takes it.
struct TowerTransports::Held {
    QString port;
    std::unique_ptr<QSerialPort> serial;
};

TowerTransports::TowerTransports(TowerTiming timing, QString namedPort, QString publishFile,
                                 std::function<void()> keepAlive)
    : m_timing(timing)
    , m_namedPort(std::move(namedPort))
    , m_publishFile(std::move(publishFile))
    , m_keepAlive(std::move(keepAlive))
    , m_held(std::make_shared<Held>())
{
}

namespace {

// One port, patiently, as a port meant to be a brick; none when it has no name.
QList<TowerCandidate> patiently(const QString& port, const TowerSearchTiming& timing)
{
    if (port.isEmpty())
        return {};
    return {TowerCandidate{port, timing.patient, true}};
}

}  // namespace

BrickTransport TowerTransports::namedPort() const
{
    return transport(QStringLiteral("named port"),
                     [port = m_namedPort, timing = m_timing.search](const BrickSearch&) {
                         return patiently(port, timing);
                     });
}

BrickTransport TowerTransports::emulator() const
{
    return transport(QStringLiteral("emulator"),
                     [file = m_publishFile, timing = m_timing.search](const BrickSearch&) {
                         return patiently(file, timing);
                     });
}

BrickTransport TowerTransports::serialPorts() const
{
    return transport(QStringLiteral("serial ports"),
                     [timing = m_timing.search](const BrickSearch& search) {
                         QList<TowerCandidate> ports = systemPortCandidates(timing);
                         ports.removeIf([&](const TowerCandidate& candidate) {
                             return search.tried.contains(candidate.port);
                         });
                         return ports;
                     });
}

BrickTransport TowerTransports::transport(QString name, Candidates candidates) const
{
    BrickTransport made;
    made.name = std::move(name);
    made.find = [held = m_held, keepAlive = m_keepAlive, candidates = std::move(candidates)](
                    BrickSearch& search) -> std::optional<QString> {
        // A port an earlier search found and no link took is let go.
        *held = {};
        const QList<TowerCandidate> ports = candidates(search);
        if (ports.isEmpty())
            return std::nullopt;
        for (const TowerCandidate& candidate : ports)
            search.tried << candidate.port;
        TowerSearch found = searchTowers(ports, *systemSteadyClock(), keepAlive);
        search.passedOver << found.passedOver;
        search.notices << found.skippedLines();
        if (!found.found())
            return std::nullopt;
        held->port = found.port;
        held->serial = std::move(found.serial);
        return found.port;
    };
    // Its links open every name no other transport claims: a device's or a publish file's path.
    made.make = [timing = m_timing, held = m_held] {
        auto handOver = [held](const QString& path) {
            std::unique_ptr<QSerialPort> serial;
            if (path == held->port)
                serial = std::move(held->serial);
            return serial;
        };
        return std::make_unique<TowerLink>(timing, systemSteadyClock(), std::move(handOver));
    };
    return made;
}

}  // namespace korvalo
