#pragma once

#include "link/brick_link.h"
#include "link/wire/wire_protocol.h"
#include "tools/brick_script.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace korvalo::emulator {


struct Outgoing {
    QByteArray line;  // with its terminator
    FaultKind fault = FaultKind::None;
    int ms = 0;
};

struct Batch {
    QStringList log;  // one line per request received, in order
    QList<Outgoing> replies;
    bool unplug = false;
    int unplugMs = 0;
};

// The brick side of the protocol: answers requests from a BrickLink (the virtual brick or a
// script), with the faults a script plans. No I/O of its own.
class BrickServer {
public:
    BrickServer(BrickLink& brick, QString identity, FaultPlan* faults = nullptr);

    // Everything read at once is one batch: of several drive commands in it only the last is
    // carried out; the earlier ones are answered as superseded. A drive is never queued.
    Batch handle(const QList<wire::LineSplitter::Line>& lines);

    wire::Reply answer(const wire::Request& request);

private:
    BrickLink& m_brick;
    QString m_identity;
    FaultPlan* m_faults;
};

bool isDriveCommand(const wire::Request& request);

// The reply line made unreadable as a value: one digit changed after the checksum was taken.
QByteArray corrupted(QByteArray line);

}  // namespace korvalo::emulator
