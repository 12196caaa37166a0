/*
 * Turns the rows of the runs table into a ranking and carries it to the GUI thread. The worker
 * connects, LISTENs and then queries, in that order; after that a notification, a run to follow or
 * a due retry leads back to refresh(). query() builds a whole new standing, publish() sends it
 * off, and take() keeps the GUI's copy and passes on changes. The worker's m_standing remembers
 * the followed run across queries and lost connections.
 */
#include "event_standings.h"

#include "event_connection.h"
#include "event_schema.h"

#include "common/number_text.h"
#include "scores/score_ranking.h"

#include <QCoreApplication>
#include <QSocketNotifier>

namespace korvalo {

namespace {

struct Words {
    Q_DECLARE_TR_FUNCTIONS(EventStore)
};

}  // namespace

QString eventPlaceText(int place, int total)
{
    return Words::tr("%1e van %2, alle stands").arg(integerText(place), integerText(total));
}

class StandingsWorker : public QObject {
    Q_OBJECT
public:
    StandingsWorker(QString connection, QString event, int count, int newestCount, ReconnectTiming timing)
        : m_connection(std::move(connection))
        , m_event(std::move(event))
        , m_count(count)
        , m_newestCount(newestCount)
        , m_retry(timing, systemSteadyClock(), this)
    {
        connect(&m_retry, &ReconnectPolicy::retryDue, this, &StandingsWorker::refresh);
    }
    ~StandingsWorker() override { disconnectStore(); }

    // The place goes back to 0 until a query finds the run. The id stays in m_standing, so later
    // refreshes look for it too.
    void follow(const QUuid& runId)
    {
        m_standing.followed = runId;
        m_standing.followedPlace = 0;
        refresh();
    }

    // Asks the server for the standings (connecting first when there is no connection).
    void refresh()
    {
        if (!m_pg && !connectStore())
            return;
        // Notifications that came in with a query's answer were read from the socket with it:
        // its notifier does not fire for them, so they are taken here.
        do {
            QString error;
            if (!query(&error)) {
                // A statement that fails on a working connection leaves that connection and its
                // LISTEN in place. Either way the last known standings go out, marked as not live.
                if (PQstatus(m_pg.get()) == CONNECTION_BAD)
                    lost(error);
                else
                    publish(false, error);
                return;
            }
        } while (takeNotifications());
        // Reached once a query ends with no notification of this event waiting: five runs
        // announced during one query cost one more query, and a single publish.
        publish(true, {});
    }

signals:
    void standingChanged(const korvalo::EventStanding& standing);

private:
    bool connectStore()
    {
        QString error;
        // LISTEN comes before the first query, so a run stored between the two is still announced;
        // the other way round it could be missed.
        m_pg = connectToStore(m_connection, &error, [] { return QThread::currentThread()->isInterruptionRequested(); });
        // The channel's name is ours, never the operator's text.
        if (!m_pg || !execute(m_pg.get(), "LISTEN korvalo_runs", {}, &error)) {
            lost(error);
            return false;
        }
        // The waits start over as soon as LISTEN works, so the next loss is retried after the
        // first wait.
        m_retry.succeeded();
        m_watch = new QSocketNotifier(PQsocket(m_pg.get()), QSocketNotifier::Read, this);
        connect(m_watch, &QSocketNotifier::activated, this, &StandingsWorker::readSocket);
        return true;
    }

    void readSocket()
    {
        // A readable socket can mean data or a closed connection; reading the input shows which,
        // and gives PQnotifies() what it hands out.
        if (!PQconsumeInput(m_pg.get()) || PQstatus(m_pg.get()) == CONNECTION_BAD) {
            lost(lastError(m_pg.get()));
            return;
        }
        if (takeNotifications())
            refresh();
    }

    // Whether a run of this event came in since the last look.
    bool takeNotifications()
    {
        bool ours = false;
        while (PGnotify* notify = PQnotifies(m_pg.get())) {
            // The payload is compared with the event's name. The loop runs on after a match,
            // because the rest must be taken and freed as well.
            ours = ours || QString::fromUtf8(notify->extra) == m_event;
            PQfreemem(notify);
        }
        return ours;
    }

    // Fills a new standing and stores it at the very end, so a failing statement leaves the last
    // known one whole.
    bool query(QString* error)
    {
        // A lower score is better. The window functions see the event's runs before LIMIT cuts
        // them: scores 10, 12, 12, 15 give places 1, 2, 2, 4, and with a limit of 2 the total is
        // still 4 and the second row still shared. finished_at and run_id settle the order within
        // a tie.
        const PgResult best = execute(
            m_pg.get(),
            "SELECT place, score, name, stand, shared, total, run_id FROM ("
            "  SELECT rank() OVER (ORDER BY score) AS place, score, name, stand, finished_at, run_id,"
            "         count(*) OVER (PARTITION BY score) > 1 AS shared, count(*) OVER () AS total"
            "  FROM runs WHERE event = $1) AS ranked"
            " ORDER BY score, finished_at, run_id LIMIT $2",
            {m_event.toUtf8(), QByteArray::number(m_count)}, error);
        if (!best)
            return false;
        EventStanding standing;
        standing.followed = m_standing.followed;
        const auto text = [&](int row, int column) { return QString::fromUtf8(PQgetvalue(best.get(), row, column)); };
        QList<QString> bestIds;
        for (int row = 0; row < PQntuples(best.get()); ++row) {
            standing.best.append({text(row, 0).toInt(), text(row, 1).toInt(), shortPlayerName(text(row, 2)),
                                  text(row, 3), text(row, 4) == QStringLiteral("t")});
            // The rows carry the same total; without rows it stays 0.
            standing.total = text(row, 5).toInt();
            bestIds.append(text(row, 6));
        }
        if (m_newestCount > 0) {
            // Places are worked out in the inner query, so runs without a finish time count in the
            // ranking although the outer WHERE leaves them out. The time comes as whole
            // milliseconds, ready for fromMSecsSinceEpoch().
            const PgResult newest = execute(
                m_pg.get(),
                "SELECT place, score, name, stand, shared, (extract(epoch FROM finished_at) * 1000)::bigint, run_id FROM ("
                "  SELECT rank() OVER (ORDER BY score) AS place, score, name, stand, finished_at, received_at,"
                "         run_id, count(*) OVER (PARTITION BY score) > 1 AS shared"
                "  FROM runs WHERE event = $1) AS ranked"
                " WHERE finished_at IS NOT NULL ORDER BY finished_at DESC, received_at DESC, run_id LIMIT $2",
                {m_event.toUtf8(), QByteArray::number(m_newestCount)}, error);
            if (!newest)
                return false;
            const auto field = [&](int row, int column) {
                return QString::fromUtf8(PQgetvalue(newest.get(), row, column));
            };
            for (int row = 0; row < PQntuples(newest.get()); ++row) {
                // bestIds runs parallel to standing.best, so the index found is the row there, or
                // -1 for a run below the cut.
                standing.newest.append({{field(row, 0).toInt(), field(row, 1).toInt(), shortPlayerName(field(row, 2)),
                                         field(row, 3), field(row, 4) == QStringLiteral("t")},
                                        QDateTime::fromMSecsSinceEpoch(field(row, 5).toLongLong()),
                                        int(bestIds.indexOf(field(row, 6)))});
            }
        }
        if (!standing.followed.isNull()) {
            // One more than the number of lower scores, which agrees with rank(): among 10, 12,
            // 12, 15 a run of 12 has one below it and gets place 2. This also finds runs that fall
            // outside the best list.
            const PgResult place = execute(
                m_pg.get(),
                "SELECT (SELECT count(*) FROM runs AS o WHERE o.event = r.event AND o.score < r.score) + 1"
                " FROM runs AS r WHERE r.run_id = $1 AND r.event = $2",
                {standing.followed.toString(QUuid::WithoutBraces).toUtf8(), m_event.toUtf8()}, error);
            if (!place)
                return false;
            if (PQntuples(place.get()) == 1)
                standing.followedPlace = QByteArray(PQgetvalue(place.get(), 0, 0)).toInt();
        }
        m_standing = standing;
        return true;
    }

    void disconnectStore()
    {
        delete m_watch;  // before its socket is closed
        m_watch = nullptr;
        m_pg.reset();
    }

    // m_standing keeps the lists already fetched, so they can stay on show until a retry succeeds.
    void lost(const QString& reason)
    {
        disconnectStore();
        publish(false, reason);
        m_retry.retryLater();
    }

    // Emits even when nothing changed; take() drops the repeats.
    void publish(bool live, const QString& reason)
    {
        m_standing.live = live;
        m_standing.reason = reason;
        emit standingChanged(m_standing);
    }

    QString m_connection;
    QString m_event;
    int m_count;
    int m_newestCount;
    PgConnection m_pg;
    QSocketNotifier* m_watch = nullptr;
    ReconnectPolicy m_retry;
    EventStanding m_standing;
};

EventStandings::EventStandings(ReconnectTiming timing, QObject* parent) : QObject(parent), m_timing(timing)
{
    // Needed for the queued standingChanged connection, which copies the standing from one thread
    // to the other.
    qRegisterMetaType<korvalo::EventStanding>();
    m_thread.setObjectName(QStringLiteral("event standings"));
}

// The worker is deleted on its own thread as that finishes, so its connection and notifier are
// gone when wait() returns.
EventStandings::~EventStandings()
{
    m_thread.requestInterruption();  // a connection still being made is given up
    m_thread.quit();
    m_thread.wait();
}

bool EventStandings::start(const QString& connection, const QString& event, int count, QString* error,
                           int newestCount)
{
    if (m_worker) {
        if (error)
            *error = QStringLiteral("the event standings are followed already");
        return false;
    }
    if (const auto problem = connectionProblem(connection)) {
        if (error)
            *error = *problem;
        return false;
    }
    // A count of 0 or less becomes 1: the total comes with the rows, so at least one must be asked
    // for. A newestCount of 0 skips the query for the newest finishes.
    m_worker = new StandingsWorker(connection, event, std::max(count, 1), std::max(newestCount, 0), m_timing);
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &StandingsWorker::standingChanged, this, &EventStandings::take, Qt::QueuedConnection);
    m_thread.start();
    QMetaObject::invokeMethod(m_worker, &StandingsWorker::refresh, Qt::QueuedConnection);
    return true;
}

void EventStandings::followRun(const QUuid& runId)
{
    // The id is copied into a call that runs on the worker's thread, where m_standing may be
    // changed. Before start() there is no worker, and the id is not kept.
    if (m_worker)
        QMetaObject::invokeMethod(m_worker, [worker = m_worker, runId] { worker->follow(runId); }, Qt::QueuedConnection);
}

void EventStandings::take(const EventStanding& standing)
{
    if (standing == m_standing)
        return;
    m_standing = standing;
    emit standingChanged(standing);
}

}  // namespace korvalo

#include "event_standings.moc"
