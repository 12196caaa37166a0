#include "link/tower/tower_exchange.h"

#include "link/tower/tower_port.h"

#include <QSerialPort>

#include <algorithm>

namespace korvalo {

namespace {

int msUntil(const SteadyClock& clock, std::chrono::nanoseconds deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock.now()).count();
    return static_cast<int>(std::max<int64_t>(left, 0));
}

TowerExchange::Outcome failed(TowerExchange::Fault fault)
{
    return TowerExchange::Outcome{fault, {}, {}};
}

// A serial port tells a hang-up by its error and stays open; another device by closing.
bool deviceLost(const QIODevice& device)
{
    if (const auto* serial = qobject_cast<const QSerialPort*>(&device))
        return portLost(serial->error());
    return !device.isOpen();
}

}  // namespace

TowerExchange::TowerExchange(std::shared_ptr<SteadyClock> clock)
    : m_clock(std::move(clock))
{
}

TowerExchange::Outcome TowerExchange::run(QIODevice& port, wire::Request request,
                                          std::chrono::milliseconds timeout)
{
    // Anything still waiting is stale: a late answer to a request that already timed out. It is
    // read into the link's own buffer and dropped (flushing the port instead, tcflush, costs
    // milliseconds now and then; readAll() would allocate a buffer of the port's whole read chunk,
    // and this runs twice a tick). When it ends inside a line, the rest of that line is still to
    // come: it is taken for a fragment, not for a corrupt reply.
    bool midLine = m_splitter.hasPending();
    while (port.bytesAvailable() > 0) {
        const qint64 count = port.read(m_readBuffer.data(), m_readBuffer.size());
        if (count <= 0)
            break;
        midLine = m_readBuffer[size_t(count - 1)] != '\n';
    }
    if (midLine)
        m_splitter.resync();
    else
        m_splitter.clear();

    // 0 is never a request's: a board announces itself with it when it boots.
    if (++m_seq == 0)
        m_seq = 1;
    request.seq = m_seq;
    QByteArray line = wire::encodeRequest(request);
    line += '\n';
    const auto deadline = m_clock->now() + timeout;
    if (port.write(line) != line.size())
        return failed(Fault::PortGone);
    while (port.bytesToWrite() > 0) {
        if (!port.waitForBytesWritten(msUntil(*m_clock, deadline)))
            return failed(deviceLost(port) ? Fault::PortGone : Fault::TakesNoData);
    }
    // What the port has read so far, line by line; the reply to this request, if it is there.
    auto received = [&]() -> std::optional<Outcome> {
        // A device that closed (a socket hung up) has nothing more to read.
        if (!port.isOpen())
            return std::nullopt;
        while (true) {
            const qint64 count = port.read(m_readBuffer.data(), m_readBuffer.size());
            if (count <= 0)
                return std::nullopt;
            for (const auto& line : m_splitter.feed(QByteArrayView(m_readBuffer.data(), count))) {
                if (line.tooLong && line.fragment)
                    continue;
                if (line.tooLong)
                    return Outcome{Fault::Corrupt, {}, wire::lineErrorText(wire::LineError::TooLong)};
                const auto parsed = wire::parseReply(line.bytes, request.seq);
                if (parsed.value)
                    return Outcome{Fault::None, *parsed.value, {}};
                if (parsed.error == wire::LineError::Empty
                    || parsed.error == wire::LineError::WrongSequence || line.fragment)
                    continue;
                return Outcome{Fault::Corrupt, {}, wire::lineErrorText(parsed.error)};
            }
        }
    };
    while (true) {
        if (auto outcome = received())
            return *outcome;
        if (deviceLost(port))
            return failed(Fault::PortGone);
        const int left = msUntil(*m_clock, deadline);
        if (left <= 0) {
            // The port reads the device only inside a wait: one last look that does not block,
            // so a reply already waiting in the kernel is taken, not counted as lost.
            port.waitForReadyRead(0);
            if (auto outcome = received())
                return *outcome;
            return failed(Fault::NoReply);
        }
        port.waitForReadyRead(left);
    }
}

}  // namespace korvalo
