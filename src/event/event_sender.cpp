/*
 * Carries finished runs from the GUI thread to a PostgreSQL server by way of an outbox that both
 * threads use. start() checks the settings, opens the outbox and moves a worker to a thread of its
 * own; calls into the worker are queued from then on, and its states come back queued to
 * takeState(). send() appends to the outbox before it wakes the worker, so drain() finds the run
 * there. drain() confirms a run to the outbox after the server has taken it.
 */
#include "event_sender.h"

#include "event_connection.h"
#include "event_schema.h"

#include <QCoreApplication>
#include <QSocketNotifier>

namespace korvalo {

namespace {

struct Words {
    // The translation context is shared with event_standings.cpp; a new name here would cut these
    // texts off from the translations filed under the old one.
    Q_DECLARE_TR_FUNCTIONS(EventStore)
};

}  // namespace

QString eventStatusText(const EventState& state)
{
    const QString waiting = state.waiting == 1 ? Words::tr("1 run wacht") : Words::tr("%1 runs wachten").arg(state.waiting);
    switch (state.kind) {
    case EventState::Kind::Off:
        return Words::tr("uit");
    case EventState::Kind::Connecting:
        return state.waiting > 0 ? Words::tr("verbinden, %1").arg(waiting) : Words::tr("verbinden");
    case EventState::Kind::Connected:
        return state.waiting > 0 ? waiting : Words::tr("verbonden");
    case EventState::Kind::Unreachable:
        return state.waiting > 0 ? Words::tr("geen verbinding, %1").arg(waiting) : Words::tr("geen verbinding");
    }
    return {};
}

// The sender's thread: one connection, the outbox's pending runs sent in order, and a retry
// timer while the server is away.
class SendWorker : public QObject {
    Q_OBJECT
public:
    // The outbox is borrowed and must outlive the worker. m_retry is a child of the worker, so
    // moveToThread() takes it and its timer along.
    SendWorker(EventSettings settings, EventOutbox* outbox, ReconnectTiming timing)
        : m_settings(std::move(settings)), m_outbox(outbox), m_retry(timing, systemSteadyClock(), this)
    {
        connect(&m_retry, &ReconnectPolicy::retryDue, this, &SendWorker::drain);
    }
    ~SendWorker() override { disconnectStore(); }

    void drain()
    {
        // A failed connectStore() has already reported the reason and scheduled the next try
        // through lost().
        if (!m_pg && !connectStore())
            return;
        bool refused = false;
        QString reason;
        for (const EventRun& run : m_outbox->pending()) {
            // A game that closes does not wait for a long backlog: what is left stays in the outbox.
            if (QThread::currentThread()->isInterruptionRequested())
                return;
            QString error;
            if (insert(run, &error)) {
                if (!m_outbox->confirm(run.runId, &error)) {
                    // Sent but not recorded: it goes again later, and the store keeps it once.
                    refused = true;
                    reason = error;
                }
                report(EventState::Kind::Connected, {});
                continue;
            }
            // A dead connection ends the pass, since the remaining runs would fail too; a refusal
            // concerns this run alone, and the loop goes on to the next.
            if (PQstatus(m_pg.get()) == CONNECTION_BAD) {
                lost(error);
                return;
            }
            // The server refused this run (it is kept, and tried again with the next ones).
            refused = true;
            reason = error;
        }
        // Puts the last refusal's reason back, since a later run that went through has reported an
        // empty one.
        report(EventState::Kind::Connected, reason);
        // After a refusal the back-off keeps growing even though the server answers: with the
        // default timing the tries come after 250 ms, 500 ms, then 1 s. A pass without one starts
        // the waits over.
        if (refused)
            m_retry.retryLater();
        else
            m_retry.succeeded();
    }

    // A retry already scheduled is left to do the sending, so frequent finishes do not cut the
    // back-off short.
    void runAdded()
    {
        if (m_retry.pending() || (m_state.kind == EventState::Kind::Unreachable))
            report(m_state.kind, m_state.reason);  // the count grows; the retry sends it
        else
            drain();
    }

signals:
    void stateChanged(const korvalo::EventState& state);

private:
    bool connectStore()
    {
        // Off becomes Connecting, while a retry keeps Unreachable and its reason until the attempt
        // is decided, so the text does not flicker at each try.
        report(m_state.kind == EventState::Kind::Off ? EventState::Kind::Connecting : m_state.kind, m_state.reason);
        QString error;
        m_pg = connectToStore(m_settings.connection, &error, [] { return QThread::currentThread()->isInterruptionRequested(); });
        // The checks run in this order and stop at the first failure, whose text becomes the
        // reason. A connection that opened but failed a later check is closed by lost().
        if (!m_pg || !schemaIsCurrent(m_pg.get(), &error)
            || !ensureEvent(m_pg.get(), m_settings.event, m_settings.stand, &error)) {
            lost(error);
            return false;
        }
        // The server closing the connection (a restart, an administrator) shows as the socket
        // becoming readable while nothing is asked.
        m_watch = new QSocketNotifier(PQsocket(m_pg.get()), QSocketNotifier::Read, this);
        connect(m_watch, &QSocketNotifier::activated, this, [this] {
            if (!PQconsumeInput(m_pg.get()) || PQstatus(m_pg.get()) == CONNECTION_BAD) {
                // The message has to be read before lost() frees the connection it comes from.
                lost(lastError(m_pg.get()));
                return;
            }
            // This worker has no use for notifications, but libpq hands each one over to be freed,
            // and untaken ones would pile up.
            while (PGnotify* notify = PQnotifies(m_pg.get()))
                PQfreemem(notify);
        });
        report(EventState::Kind::Connected, {});
        return true;
    }

    // Leaves m_pg empty, which is how drain() knows that it must connect again.
    void disconnectStore()
    {
        delete m_watch;  // before its socket is closed
        m_watch = nullptr;
        m_pg.reset();
    }

    void lost(const QString& reason)
    {
        disconnectStore();
        report(EventState::Kind::Unreachable, reason);
        m_retry.retryLater();
    }

    // The values follow the order of the columns and of $1 to $12, so a new column means changing
    // all three. ON CONFLICT lets a run that was stored but not confirmed go again without an
    // error, and the next pass can confirm it.
    bool insert(const EventRun& run, QString* error)
    {
        // Sent in UTC, so stands in different time zones agree: 14:05:09.250 at +02:00 goes as
        // 12:05:09.250Z.
        const auto time = [](const QDateTime& at) { return at.toUTC().toString(Qt::ISODateWithMs).toUtf8(); };
        return bool(execute(m_pg.get(),
                            "INSERT INTO runs (run_id, event, stand, started_at, finished_at, seconds, points, score,"
                            " name, street, town, entry)"
                            " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)"
                            " ON CONFLICT (run_id) DO NOTHING",
                            {run.runId.toString(QUuid::WithoutBraces).toUtf8(), sqlText(run.event),
                             sqlText(run.stand), time(run.startedAt), time(run.finishedAt),
                             QByteArray::number(run.seconds), QByteArray::number(run.points),
                             QByteArray::number(run.score), sqlText(run.name), sqlText(run.street),
                             sqlText(run.town), sqlText(run.entry)},
                            error));
    }

    // Counts the pending runs anew and emits when kind, count or reason differs from the last
    // report, so callers need not check first.
    void report(EventState::Kind kind, const QString& reason)
    {
        const EventState state{kind, m_outbox->pendingCount(), reason};
        if (state == m_state)
            return;
        m_state = state;
        emit stateChanged(state);
    }

    EventSettings m_settings;
    EventOutbox* m_outbox;
    PgConnection m_pg;
    QSocketNotifier* m_watch = nullptr;
    ReconnectPolicy m_retry;
    EventState m_state;
};

EventSender::EventSender(ReconnectTiming timing, QObject* parent) : QObject(parent), m_timing(timing)
{
    // The queued stateChanged connection copies its argument through Qt's meta-type system, which
    // has to know the type.
    qRegisterMetaType<korvalo::EventState>();
    m_thread.setObjectName(QStringLiteral("event sender"));
}

// wait() must end before the members go, because the worker uses m_outbox until its thread stops.
// quit() takes effect once the running slot returns; drain() checks for the interruption between
// runs.
EventSender::~EventSender()
{
    m_thread.requestInterruption();  // a connection still being made is given up
    m_thread.quit();
    m_thread.wait();
}

bool EventSender::start(const EventSettings& settings, QString* error)
{
    if (m_worker) {
        if (error)
            *error = QStringLiteral("the event sender is running already");
        return false;
    }
    if (const auto problem = connectionProblem(settings.connection)) {
        if (error)
            *error = *problem;
        return false;
    }
    if (settings.event.trimmed().isEmpty() || settings.stand.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("the event store needs an event name and a stand name");
        return false;
    }
    const QString folder = settings.outboxFolder.isEmpty() ? EventOutbox::defaultFolder() : settings.outboxFolder;
    auto outbox = std::make_unique<EventOutbox>(folder, settings.stand, settings.event);
    if (!outbox->open(error))
        return false;
    // Stored once the outbox is open: a start that failed earlier leaves m_worker null, and send()
    // goes on refusing.
    m_outbox = std::move(outbox);
    m_settings = settings;
    // Made without a parent, since an object with one cannot be moved to another thread; the
    // thread's finished signal has it deleted.
    m_worker = new SendWorker(settings, m_outbox.get(), m_timing);
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &SendWorker::stateChanged, this, &EventSender::takeState, Qt::QueuedConnection);
    m_thread.start();
    // Queued, so the connection and its socket notifier are made on the worker's thread.
    QMetaObject::invokeMethod(m_worker, &SendWorker::drain, Qt::QueuedConnection);
    takeState({EventState::Kind::Connecting, m_outbox->pendingCount(), {}});
    return true;
}

bool EventSender::send(const EventRun& run, QString* error)
{
    if (!m_worker) {
        if (error)
            *error = QStringLiteral("the event sender is not started");
        return false;
    }
    EventRun own = run;
    // An empty name is filled in and then matches; another must be equal to the letter. At stand
    // "A" a run with an empty stand goes as "A", and one for "B" is refused.
    for (auto [field, value] : {std::pair{&own.event, &m_settings.event}, std::pair{&own.stand, &m_settings.stand}}) {
        if (field->isEmpty())
            *field = *value;
        if (*field != *value) {
            if (error)
                *error = QStringLiteral("the run is for event %1 at stand %2, the sender for %3 at %4")
                             .arg(run.event, run.stand, m_settings.event, m_settings.stand);
            return false;
        }
    }
    if (own.runId.isNull()) {
        if (error)
            *error = QStringLiteral("the run has no run id");
        return false;
    }
    if (!m_outbox->append(own, error))
        return false;
    // True means that the outbox has the run, not that the server does.
    QMetaObject::invokeMethod(m_worker, &SendWorker::runAdded, Qt::QueuedConnection);
    return true;
}

QStringList EventSender::outboxNotes() const
{
    return m_outbox ? m_outbox->notes() : QStringList();
}

// Keeps the GUI thread's own copy for state(). Repeats are dropped, such as a first Connecting
// from the worker that start() has already shown.
void EventSender::takeState(const EventState& state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
}

}  // namespace korvalo

#include "event_sender.moc"
