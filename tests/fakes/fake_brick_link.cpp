/*
 * Turns link operations into a recorded text and a scripted result. An operation builds its call
 * text and hands it to take() with a general key and a more specific one. take() records the call,
 * runs onCall, then looks in the queues that answer() and fail() fill, and last in the defaults. A
 * scripted failure leaves as a thrown Failure.
 */
#include "fakes/fake_brick_link.h"

namespace korvalo::test {

void FakeBrickLink::answer(const QString& key, int32_t value)
{
    m_queues[key].enqueue(Answer{value, std::nullopt, {}});
}

void FakeBrickLink::fail(const QString& key, int32_t number, const QString& description,
                         const QString& helpFile)
{
    m_queues[key].enqueue(Answer{0, ErrorRecord{number, description, helpFile}, {}});
}

void FakeBrickLink::setDefault(const QString& key, int32_t value)
{
    m_defaults[key] = value;
}

int32_t FakeBrickLink::take(const QString& call, const QString& name, const QString& specific)
{
    calls << call;
    if (alsoRecordIn)
        *alsoRecordIn << call;
    // Runs before the lookup, so a handler can still queue the answer to this very call.
    if (onCall)
        onCall(call);
    for (const QString& key : {specific, name}) {
        auto it = m_queues.find(key);
        if (it != m_queues.end() && !it->isEmpty()) {
            // Taken off the queue before the throw, so a queued failure is used up by one call.
            const Answer a = it->dequeue();
            if (a.failure)
                throw Failure(*a.failure);
            return a.value;
        }
    }
    // Tests for the key and not for a value, so a specific default of 0 still wins over a nonzero
    // general one.
    if (m_defaults.contains(specific))
        return m_defaults.value(specific);
    return m_defaults.value(name, 0);
}

void FakeBrickLink::LocatePort(QString& portName)
{
    // When take() throws, portName keeps the caller's value.
    take(QStringLiteral("LocatePort"), QStringLiteral("LocatePort"), QStringLiteral("LocatePort"));
    portName = m_portName;
}

void FakeBrickLink::OpenPort(QString portName)
{
    const QString call = QStringLiteral("OpenPort(%1)").arg(portName);
    take(call, QStringLiteral("OpenPort"), call);
}

void FakeBrickLink::ClosePort()
{
    take(QStringLiteral("ClosePort"), QStringLiteral("ClosePort"), QStringLiteral("ClosePort"));
}

int32_t FakeBrickLink::QueryInfo(int selector)
{
    const QString call = QStringLiteral("QueryInfo(%1)").arg(selector);
    return take(call, QStringLiteral("QueryInfo"), call);
}

int32_t FakeBrickLink::SendCommand(const QString& command, int32_t arg2, int32_t arg3,
                                   const std::optional<QVariant>& extra)
{
    QString call = QStringLiteral("SendCommand(%1, %2, %3").arg(command).arg(arg2).arg(arg3);
    if (extra)
        call += extra->isValid() ? QStringLiteral(", ") + extra->toString()
                                 : QStringLiteral(", <empty>");
    call += u')';
    // The specific key leaves out the other arguments: a call recorded as "SendCommand(poll 0,21,
    // 1, 2)" is answered from "SendCommand(poll 0,21)".
    return take(call, QStringLiteral("SendCommand"),
                QStringLiteral("SendCommand(%1)").arg(command));
}

void FakeBrickLink::SetBrickKind(int16_t kind)
{
    const QString call = QStringLiteral("SetBrickKind(%1)").arg(kind);
    take(call, QStringLiteral("SetBrickKind"), call);
}

void FakeBrickLink::SetLinkValueA(int value)
{
    const QString call = QStringLiteral("SetLinkValueA(%1)").arg(value);
    take(call, QStringLiteral("SetLinkValueA"), call);
}

void FakeBrickLink::SetLinkValueB(int value)
{
    const QString call = QStringLiteral("SetLinkValueB(%1)").arg(value);
    take(call, QStringLiteral("SetLinkValueB"), call);
}

}  // namespace korvalo::test
