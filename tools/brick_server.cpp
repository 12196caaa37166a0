/*
 * Answers the requests of one batch of lines and applies the faults planned for them. handle()
 * first parses the whole batch to find its last drive command, then goes through it in order,
 * logging each request, asking the fault plan and calling the brick through answer(). Corruption
 * is done here and an unplug cuts the batch short, while drops and delays are only marked on the
 * reply for the caller to carry out.
 */
#include "tools/brick_server.h"

#include "common/error_record.h"
#include "common/errors.h"
#include "link/brick_vocabulary.h"

#include <limits>

namespace korvalo::emulator {

bool isDriveCommand(const wire::Request& request)
{
    return request.verb == wire::Verb::Cmd && brick::driveValueText(request.text).has_value();
}

// Changes the last digit before the last star and leaves the rest alone: 12* becomes 13*, and 9
// becomes 8 so that it stays a digit. With no star or no such digit the first character is
// replaced, so line must not be empty.
QByteArray corrupted(QByteArray line)
{
    const qsizetype star = line.lastIndexOf('*');
    for (qsizetype i = star - 1; i >= 0; --i) {
        if (line[i] >= '0' && line[i] <= '9') {
            line[i] = line[i] == '9' ? '8' : char(line[i] + 1);
            return line;
        }
    }
    line[0] = '#';
    return line;
}

// The brick and the plan are not owned and must outlive the server; a null plan means no faults.
BrickServer::BrickServer(BrickLink& brick, QString identity, FaultPlan* faults)
    : m_brick(brick)
    , m_identity(std::move(identity))
    , m_faults(faults)
{
}

wire::Reply BrickServer::answer(const wire::Request& request)
{
    // Starts as a success with value 0 and no text, which is what the Kind and Link requests send
    // back.
    wire::Reply reply{request.seq, true, 0, {}};
    try {
        switch (request.verb) {
        case wire::Verb::Hello:
            if (request.a != wire::kProtocolVersion) {
                throw Failure(errors::kBadArgument, QStringLiteral("This brick speaks protocol version %1 only")
                                                .arg(wire::kProtocolVersion));
            }
            reply.value = wire::kProtocolVersion;
            reply.text = m_identity;
            break;
        case wire::Verb::Info:
            reply.value = m_brick.QueryInfo(request.a);
            break;
        case wire::Verb::Cmd:
            reply.value = m_brick.SendCommand(request.text, request.a, request.b);
            break;
        case wire::Verb::Kind:
            // Checked before the cast, which would turn 40000 into -25536.
            if (request.a < std::numeric_limits<int16_t>::min()
                || request.a > std::numeric_limits<int16_t>::max())
                throw Failure(errors::kBadArgument, QStringLiteral("Brick kind out of range"));
            m_brick.SetBrickKind(static_cast<int16_t>(request.a));
            break;
        case wire::Verb::LinkA:
            m_brick.SetLinkValueA(request.a);
            break;
        case wire::Verb::LinkB:
            m_brick.SetLinkValueB(request.a);
            break;
        }
    } catch (const Failure& failure) {
        reply = wire::Reply{request.seq, false, failure.record().number, failure.record().description};
    }
    return reply;
}

Batch BrickServer::handle(const QList<wire::LineSplitter::Line>& lines)
{
    QList<wire::Parsed<wire::Request>> received;
    int lastDrive = -1;
    for (const auto& line : lines) {
        auto parsed = line.tooLong ? wire::Parsed<wire::Request>{std::nullopt, wire::LineError::TooLong}
                                   : wire::parseRequest(line.bytes);
        if (parsed.error == wire::LineError::Empty)
            continue;
        if (parsed.value && isDriveCommand(*parsed.value))
            lastDrive = received.size();
        received.append(parsed);
    }
    Batch batch;
    for (int i = 0; i < received.size(); ++i) {
        if (!received[i].value) {
            // Not answered: nothing in it can be trusted, the sequence number included.
            batch.log << QStringLiteral("? ") + wire::lineErrorText(received[i].error);
            continue;
        }
        const wire::Request& request = *received[i].value;
        batch.log << wire::describeRequest(request);
        // Asked once for every parsed request, superseded ones included, so those count towards a
        // rule's call number.
        const Planned planned = m_faults ? m_faults->next(request) : Planned{};
        wire::Reply reply;
        // For drive, info, drive in one batch, lastDrive is 2: the first is refused without
        // reaching the brick, the other two are answered. This goes before a planned failure.
        if (isDriveCommand(request) && i != lastDrive) {
            reply = wire::Reply{request.seq, false, errors::kDriveSuperseded,
                                QStringLiteral("Drive command superseded by a later one")};
        } else if (planned.failure) {
            reply = wire::Reply{request.seq, false, planned.failure->number,
                                planned.failure->description};
        } else {
            reply = answer(request);
        }
        // Replies made earlier in the batch are still returned; later requests are neither logged,
        // counted nor passed to the brick.
        if (planned.fault == FaultKind::Unplug) {
            // The request is lost with the pty, and so is everything after it.
            batch.unplug = true;
            batch.unplugMs = planned.ms;
            return batch;
        }
        QByteArray line = wire::encodeReply(reply);
        // Done before the newline is added, so the host still receives one complete line.
        if (planned.fault == FaultKind::Corrupt)
            line = corrupted(line);
        batch.replies.append(Outgoing{line + '\n', planned.fault, planned.ms});
    }
    return batch;
}

}  // namespace korvalo::emulator
