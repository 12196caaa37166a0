#pragma once

#include "event_outbox.h"
#include "event_run.h"
#include "reconnect_policy.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

namespace korvalo {

// What a stand needs to take part in an event.
struct EventSettings {
    QString connection;    // a libpq connection text without a password (see event_connection.h)
    QString event;         // the event's name in the store
    QString stand;         // this stand's name (the host name, unless the operator names it)
    QString outboxFolder;  // empty: EventOutbox::defaultFolder()
};

// The store as the stand's devices line shows it.
struct EventState {
    enum class Kind {
        Off,          // no event store
        Connecting,   // started, no answer yet
        Connected,    // the server takes runs; `waiting` are on their way
        Unreachable,  // the server cannot be reached (reason); `waiting` are kept in the outbox
    } kind = Kind::Off;
    int waiting = 0;  // runs in the outbox the server has not confirmed
    QString reason;   // Unreachable: libpq's message, or what the store lacks

    friend bool operator==(const EventState&, const EventState&) = default;
};

// The devices line's Dutch text: "uit", "verbinden…", "verbonden", "3 runs wachten",
// "geen verbinding, 3 runs wachten".
QString eventStatusText(const EventState& state);

class SendWorker;

// Sends the stand's finished runs to the event store. send() writes the run to the outbox and
// syncs it (the only disk work on the caller's thread), then hands it to a thread of the
// sender's own, which owns its connection to the server: the finish, a tick or the window never
// waits for the network. While the server is away the runs stay in the outbox and the thread
// tries again (ReconnectTiming: after 0.25 s, doubling to 5 s); they are sent when it is back, and after a
// restart of the game. The store keeps a run once, however often it arrives.
// Made and used on the GUI thread; stateChanged arrives there.
class EventSender : public QObject {
    Q_OBJECT
public:
    explicit EventSender(ReconnectTiming timing = {}, QObject* parent = nullptr);
    ~EventSender() override;  // stops the thread (waits for a statement in flight)

    // Opens the outbox and starts sending what it holds. False, with the reason (a connection
    // text with a password, an outbox that cannot be opened), when it cannot start: the state
    // stays Off. Call once.
    bool start(const EventSettings& settings, QString* error);

    // Writes the run to the outbox (synced to the disk) and queues it for the server. An empty
    // event or stand in the run is the sender's; a run that names another, or has no run id, is
    // refused. False, with the reason, when the run is refused or the outbox could not take it:
    // the run is not sent then either.
    bool send(const EventRun& run, QString* error);

    EventState state() const { return m_state; }
    // What opening the outbox set aside (a damaged line), for the operator to see.
    QStringList outboxNotes() const;

signals:
    void stateChanged(const korvalo::EventState& state);

private:
    void takeState(const korvalo::EventState& state);

    ReconnectTiming m_timing;
    EventSettings m_settings;
    std::unique_ptr<EventOutbox> m_outbox;
    QThread m_thread;
    SendWorker* m_worker = nullptr;
    EventState m_state;
};

}  // namespace korvalo

Q_DECLARE_METATYPE(korvalo::EventState)
