#pragma once

#include "common/steady_clock.h"
#include "link/wire/wire_protocol.h"

#include <QIODevice>
#include <QString>

#include <array>
#include <chrono>
#include <memory>

namespace korvalo {

// One request and its reply on an open device, bounded by a timeout: a serial port, or whatever
// else carries the lines both ways and waits (a socket). The sequence numbers go on from one
// exchange to the next, also across ports, so a late reply is never taken for a later one.
class TowerExchange {
public:
    enum class Fault {
        None,
        PortGone,     // the device failed or hung up
        TakesNoData,  // the request could not be written within the timeout
        NoReply,      // nothing answered the request within the timeout
        Corrupt,      // a line that is no reply at all: corruption says what is wrong with it
    };
    struct Outcome {
        Fault fault = Fault::None;
        wire::Reply reply;  // when fault is None
        QString corruption;
    };

    explicit TowerExchange(std::shared_ptr<SteadyClock> clock);

    // Sends the request under the next sequence number and waits for the reply to it.
    Outcome run(QIODevice& port, wire::Request request, std::chrono::milliseconds timeout);

private:
    std::shared_ptr<SteadyClock> m_clock;
    wire::LineSplitter m_splitter;
    // Kept for the link's life so an exchange allocates none.
    std::array<char, 512> m_readBuffer{};
    quint16 m_seq = 0;
};

}  // namespace korvalo
