// The event store under load and faults: simulated stands (processes, each with its own
// EventSender and outbox folder) finish their runs into one private PostgreSQL, which is stopped
// and started again in the middle, while one stand is killed (SIGKILL) mid-send and started
// again (its outbox sends what the server had not confirmed). At the end the store must hold every
// run exactly once; the bench fails loudly otherwise. It measures the store's runs per second,
// the outbox's drain time after the restart, and send()'s time on the stand's thread (the
// finish's added latency).
//
//   bench_event_load [--stands 20] [--runs 500] [--interval-ms 20] [--outage-at-ms 4000]
//                    [--outage-ms 2000] [--kill-stand 7] [--kill-at-run 150] [--folder DIR]
//
// The server is started with scripts/test-postgres.sh in DIR (default: a new folder under the
// current one, so that the outboxes' fsync reaches a real disk) and removed at the end.
#include "event/event_connection.h"
#include "event/event_schema.h"
#include "event/event_sender.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace korvalo;

namespace {

const QString kEvent = QStringLiteral("Belasting");

QString standName(int stand)
{
    return QStringLiteral("Stand%1").arg(stand, 2, 10, QChar(u'0'));
}

// A name-based id: the same stand and index give the same UUID in any process. A restarted stand
// thus repeats the id of a run it sends again, and check() can work out the id of each run without
// being told.
QUuid runId(int stand, int index)
{
    static const QUuid kBench = QUuid::fromString(u"0b6f2a1e-7c43-4d5a-8e9f-3a2b1c0d9e8f");
    return QUuid::createUuidV5(kBench, standName(stand) + u'/' + QString::number(index));
}

// Flushed line by line because a stand's standard output is a pipe to the bench, where buffered
// lines would reach readStand() late and delay the kill.
void print(const QString& line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// ---- a stand: sends its runs from `from` on, one each interval, then waits for its outbox to drain.
int standMain(const QStringList& arguments)
{
    const int stand = arguments.value(0).toInt();
    const QString connection = arguments.value(1);
    const QString folder = arguments.value(2);
    const int runs = arguments.value(3).toInt();
    const int interval = arguments.value(4).toInt();
    int next = arguments.value(5).toInt();

    EventSender sender;
    QString error;
    if (!sender.start({connection, kEvent, standName(stand), folder}, &error)) {
        std::fprintf(stderr, "stand %d: %s\n", stand, qPrintable(error));
        return 1;
    }
    std::vector<qint64> latencies;
    latencies.reserve(runs);
    // Called from both the timer and stateChanged, since the last run can be confirmed before or
    // after the timer notices that none is left. It ends the stand when all runs are handed over,
    // the sender is connected and nothing waits in the outbox.
    const auto finishIfDrained = [&] {
        if (next < runs || sender.state().kind != EventState::Kind::Connected || sender.state().waiting > 0)
            return;
        QStringList values;
        // The latencies are printed at the end, so those of a process that is killed are lost; the
        // restarted stand reports its own.
        for (const qint64 ns : latencies)
            values << QString::number(ns);
        print(QStringLiteral("lat ") + values.join(u','));
        print(QStringLiteral("done"));
        QCoreApplication::quit();
    };
    QObject::connect(&sender, &EventSender::stateChanged, finishIfDrained);
    QTimer pace;
    pace.setInterval(interval);
    QObject::connect(&pace, &QTimer::timeout, [&] {
        if (next >= runs) {
            pace.stop();
            finishIfDrained();
            return;
        }
        EventRun run;
        run.runId = runId(stand, next);
        run.finishedAt = QDateTime::currentDateTimeUtc();
        run.startedAt = run.finishedAt.addSecs(-75);
        run.seconds = 75;
        // Points run from 0 to 399, so the score stays within 75 to 474, three digits. Stand 7,
        // run 10: (370 + 77) % 400 = 47 points, score 122.
        run.points = (next * 37 + stand * 11) % 400;
        run.score = run.seconds + run.points;
        run.name = QStringLiteral("Speler %1-%2").arg(stand).arg(next);
        run.street = QStringLiteral("Dorpsstraat %1").arg(next);
        run.town = QStringLiteral("Ede");
        // Stand 7, run 10 gives "122  Speler 7-10 Dorpsstraat 10 Ede". The name carries stand and
        // index, so no two runs share an entry; check() counts distinct entries on that ground.
        run.entry = QStringLiteral("%1  %2 %3 %4").arg(run.score, 3, 10, QChar(u'0')).arg(run.name, run.street, run.town);
        QElapsedTimer clock;
        clock.start();
        const bool sent = sender.send(run, &error);
        latencies.push_back(clock.nsecsElapsed());
        if (!sent) {
            std::fprintf(stderr, "stand %d: run %d not sent: %s\n", stand, next, qPrintable(error));
            QCoreApplication::exit(1);
            return;
        }
        // Printed after send() has accepted the run. A kill between the two makes the restarted
        // stand send this index once more, under the same run id.
        print(QStringLiteral("sent %1").arg(next));
        ++next;
    });
    pace.start();
    return QCoreApplication::exec();
}

// ---- the bench: the server, the stands, the faults and the figures.

struct Options {
    // Times are in milliseconds. killStand must be below stands and killAtRun below runs:
    // otherwise no kill takes place and check() reports a failure.
    int stands = 20;
    int runs = 500;
    int interval = 20;
    int outageAt = 4000;
    int outageFor = 2000;
    int killStand = 7;
    int killAtRun = 150;
    QString folder;
};

// Blocks until the script ends, up to three minutes. In the bench, no timer fires and no stand's
// output is read in the meantime; the stands themselves keep running.
bool postgres(const QString& folder, const QString& command)
{
    QProcess script;
    script.start(QStringLiteral("bash"), {QStringLiteral(KORVALO_TEST_POSTGRES_SCRIPT), command, folder});
    if (!script.waitForFinished(180000) || script.exitCode() != 0) {
        std::fprintf(stderr, "test-postgres.sh %s: %s\n", qPrintable(command), script.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Sorts its own copy and rounds to the nearest index: with 5 values and a share of 0.5, 0.5 * 4 +
// 0.5 = 2.5 gives index 2. The result is in milliseconds, from nanoseconds; no values give 0.
double percentile(std::vector<qint64> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(share * double(values.size() - 1) + 0.5));
    return double(values[at]) / 1e6;
}

// Runs on one event loop: stand output, the outage timer and a 10 ms poll of the store take turns.
// The time members start at -1 for "not yet", and look() tells from them which phase the bench is
// in. It ends through exit(), with check()'s verdict or with 1 from fail().
class Bench : public QObject {
public:
    Bench(Options options, QString connection, QString serverFolder)
        : m_options(std::move(options)), m_connection(std::move(connection)), m_serverFolder(std::move(serverFolder))
    {
        m_sent.assign(m_options.stands, -1);
        m_stands.resize(m_options.stands);
    }

    int run()
    {
        m_clock.start();
        for (int stand = 0; stand < m_options.stands; ++stand)
            startStand(stand, 0);
        QTimer::singleShot(m_options.outageAt, this, [this] { outage(); });
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [this] { look(); });
        poll.start();
        return QCoreApplication::exec();
    }

private:
    int total() const { return m_options.stands * m_options.runs; }

    void startStand(int stand, int from)
    {
        auto process = std::make_unique<QProcess>();
        // The handlers keep the raw pointer: kill() moves the unique_ptr to m_dead, but the object
        // stays where it is.
        QProcess* p = process.get();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        connect(p, &QProcess::readyReadStandardOutput, this, [this, p, stand] { readStand(p, stand); });
        connect(p, &QProcess::finished, this, [this, p, stand](int code, QProcess::ExitStatus status) {
            // The stand that the bench killed itself counts neither as failed nor as done; its
            // successor reports the end.
            if (p->property("killed").toBool())
                return;
            // Reads what is left, the latencies among it, before the stand is counted as done, as
            // look() may then go straight to check().
            readStand(p, stand);
            if (status != QProcess::NormalExit || code != 0)
                fail(QStringLiteral("stand %1 ended with status %2").arg(stand).arg(code));
            ++m_standsDone;
            look();
        });
        // Starts this same program in its stand role. The outbox folder depends on the stand's
        // number alone, so a restarted stand finds the unsent runs of the killed one.
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--stand-child"), QString::number(stand), m_connection,
                  QDir(m_options.folder).filePath(QStringLiteral("outbox-%1").arg(stand)), QString::number(m_options.runs),
                  QString::number(m_options.interval), QString::number(from)});
        m_stands[stand] = std::move(process);
    }

    void readStand(QProcess* p, int stand)
    {
        while (p->canReadLine()) {
            const QByteArray line = p->readLine().trimmed();
            if (line.startsWith("sent ")) {
                m_sent[stand] = line.mid(5).toInt();
                if (m_firstSend < 0)
                    m_firstSend = m_clock.elapsed();
                // Lines are taken one by one, so the exact index is met even when several arrive
                // together.
                if (stand == m_options.killStand && m_sent[stand] == m_options.killAtRun && !m_killed)
                    kill(stand);
            } else if (line.startsWith("lat ")) {
                for (const QByteArray& value : line.mid(4).split(','))
                    if (!value.isEmpty())
                        m_latencies.push_back(value.toLongLong());
            }
        }
    }

    // SIGKILL while the stand sends one run each interval (its thread mid-insert or about to be),
    // then the stand again on the same outbox, from the run after the last it said it sent.
    void kill(int stand)
    {
        m_killed = true;
        QProcess* p = m_stands[stand].get();
        // Set before the kill, because waitForFinished() can deliver finished() before it returns
        // and the handler looks for this mark.
        p->setProperty("killed", true);
        p->kill();
        p->waitForFinished(10000);
        m_killedAt = m_clock.elapsed();
        print(QStringLiteral("%1 ms: stand %2 killed after run %3, started again").arg(m_killedAt).arg(stand).arg(m_sent[stand]));
        // Kept instead of deleted: this call comes from readStand(), which goes on using the
        // object, inside a signal that same object emitted.
        m_dead.push_back(std::move(m_stands[stand]));
        startStand(stand, m_sent[stand] + 1);
    }

    void outage()
    {
        print(QStringLiteral("%1 ms: server stopping (%2 runs finished)").arg(m_clock.elapsed()).arg(finished()));
        if (!postgres(m_serverFolder, QStringLiteral("stop")))
            fail(QStringLiteral("the server could not be stopped"));
        // The old connection died with the server; with it gone, storeCount() connects anew.
        m_pg.reset();
        // Taken once the stop is complete, so the reported downtime is the pause plus the time the
        // start script needs.
        m_stopped = m_clock.elapsed();
        QTimer::singleShot(m_options.outageFor, this, [this] {
            if (!postgres(m_serverFolder, QStringLiteral("start")))
                fail(QStringLiteral("the server could not be started"));
            m_restarted = m_clock.elapsed();
            // All runs reported so far, from the start of the bench, and not the unsent ones
            // alone. Lines written while the start script blocked the loop are not read yet and so
            // not in it.
            m_backlog = finished();
            print(QStringLiteral("%1 ms: server back after %2 ms down; %3 runs finished so far")
                      .arg(m_restarted).arg(m_restarted - m_stopped).arg(m_backlog));
        });
    }

    // m_sent holds indexes from 0: a stand at -1 adds 0 runs, one at 149 adds 150.
    int finished() const
    {
        int sum = 0;
        for (const int sent : m_sent)
            sum += sent + 1;
        return sum;
    }

    // Keeps one connection across calls. A failed connect or query drops it and gives -1, so that
    // a later call tries again; the timeout bounds how long a connect holds up the event loop.
    int storeCount()
    {
        QString error;
        if (!m_pg)
            m_pg = connectToStore(m_connection + QStringLiteral(" connect_timeout=1"), &error);
        const PgResult result = m_pg ? execute(m_pg.get(), "SELECT count(*) FROM runs", {}, &error) : nullptr;
        if (!result) {
            m_pg.reset();
            return -1;
        }
        return QByteArray(PQgetvalue(result.get(), 0, 0)).toInt();
    }

    void look()
    {
        if (m_restarted < 0 && m_stopped >= 0)
            return;  // the server is down
        const int stored = storeCount();
        if (stored < 0)
            return;
        if (m_restarted < 0)
            m_storedBeforeStop = stored;
        else if (m_resumed < 0 && stored > m_storedBeforeStop)
            m_resumed = m_clock.elapsed();  // the first stand has connected again
        // Both sides are totals. With 3900 runs stored before the stop and 5800 finished at the
        // restart, the backlog counts as drained when the store reaches 5800; newer runs count
        // too.
        if (m_restarted >= 0 && m_drained < 0 && stored >= m_backlog) {
            m_drained = m_clock.elapsed();
            print(QStringLiteral("%1 ms: the backlog of %2 runs is in the store, %3 ms after the restart")
                      .arg(m_drained).arg(m_backlog).arg(m_drained - m_restarted));
        }
        if (stored >= total() && m_allStored < 0)
            m_allStored = m_clock.elapsed();
        // Waits for the restart as well, so a short bench does not end before its outage is over.
        if (m_standsDone == m_options.stands && m_allStored >= 0 && m_restarted >= 0)
            QCoreApplication::exit(check());
    }

    int check()
    {
        QString error;
        // One row of five figures. The inner query counts stands with a wrong number of runs, but
        // a stand with no rows at all has no group there; the distinct stand count catches that
        // one.
        const PgResult counts = m_pg ? execute(m_pg.get(),
                                               "SELECT count(*), count(DISTINCT run_id), count(DISTINCT (stand, entry)),"
                                               " count(DISTINCT stand),"
                                               " (SELECT count(*) FROM (SELECT stand FROM runs GROUP BY stand"
                                               "  HAVING count(*) <> $1) AS wrong)"
                                               " FROM runs WHERE event = $2",
                                               {QByteArray::number(m_options.runs), sqlText(kEvent)}, &error)
                                     : nullptr;
        if (!counts) {
            fail(QStringLiteral("cannot count the runs: %1").arg(error));
            return 1;
        }
        const auto value = [&](int column) { return QByteArray(PQgetvalue(counts.get(), 0, column)).toInt(); };
        const int rows = value(0), ids = value(1), distinct = value(2), stands = value(3), wrong = value(4);
        // Every run the stands made, by its id: none lost.
        int missing = 0;
        for (int stand = 0; stand < m_options.stands; ++stand) {
            for (int index = 0; index < m_options.runs; ++index) {
                const PgResult found = execute(m_pg.get(), "SELECT 1 FROM runs WHERE run_id = $1",
                                               {runId(stand, index).toString(QUuid::WithoutBraces).toUtf8()}, &error);
                missing += !found || PQntuples(found.get()) != 1;
            }
        }
        print(QStringLiteral("store: %1 runs, %2 run ids, %3 distinct entries, %4 stands, %5 stands without "
                             "exactly %6, %7 runs missing")
                  .arg(rows).arg(ids).arg(distinct).arg(stands).arg(wrong).arg(m_options.runs).arg(missing));
        const double seconds = double(m_allStored - m_firstSend) / 1000.0;
        print(QStringLiteral("runs per second into the store: %1 (%2 runs in %3 s from the first send, outage included)")
                  .arg(total() / seconds, 0, 'f', 0).arg(total()).arg(seconds, 0, 'f', 2));
        // The rate leaves out the time to the first arrival: 1900 runs between 300 and 775 ms
        // after the restart are 1900 * 1000 / 475 = 4000 a second. The 1 ms floor avoids a
        // division by zero when both times fall in one look().
        if (m_drained >= 0)
            print(QStringLiteral("outbox drain after the restart: %1 ms for a backlog of %2 runs (%3 of them not "
                                 "in the store at the stop); the first run arrived %4 ms after the restart, then "
                                 "%5 runs per second")
                      .arg(m_drained - m_restarted)
                      .arg(m_backlog)
                      .arg(m_backlog - m_storedBeforeStop)
                      .arg(m_resumed - m_restarted)
                      .arg((m_backlog - m_storedBeforeStop) * 1000.0 / double(std::max<qint64>(1, m_drained - m_resumed)),
                           0, 'f', 0));
        print(QStringLiteral("send() on the stand's thread over %1 runs: median %2 ms, p99 %3 ms, max %4 ms")
                  .arg(m_latencies.size())
                  .arg(percentile(m_latencies, 0.5), 0, 'f', 3)
                  .arg(percentile(m_latencies, 0.99), 0, 'f', 3)
                  .arg(percentile(m_latencies, 1.0), 0, 'f', 3));
        // Each count is blind to some errors of the others, so all must agree. m_killed is among
        // them because without the kill the fault was not tried.
        if (rows != total() || ids != total() || distinct != total() || stands != m_options.stands || wrong != 0
            || missing != 0 || !m_killed) {
            fail(QStringLiteral("the store does not hold every run exactly once"));
            return 1;
        }
        print(QStringLiteral("OK: %1 runs, none doubled, none lost").arg(total()));
        return 0;
    }

    // exit() merely asks the event loop to end; the code after a call still runs, so callers that
    // must stop return themselves.
    void fail(const QString& why)
    {
        std::fprintf(stderr, "bench_event_load: FAILED: %s\n", qPrintable(why));
        m_failed = true;
        QCoreApplication::exit(1);
    }

    Options m_options;
    QString m_connection;
    QString m_serverFolder;
    QElapsedTimer m_clock;
    std::vector<std::unique_ptr<QProcess>> m_stands;
    std::vector<std::unique_ptr<QProcess>> m_dead;
    std::vector<int> m_sent;  // each stand's last run sent (-1: none)
    std::vector<qint64> m_latencies;
    PgConnection m_pg;
    int m_standsDone = 0;
    bool m_killed = false;
    bool m_failed = false;
    qint64 m_firstSend = -1, m_killedAt = -1, m_stopped = -1, m_restarted = -1, m_drained = -1, m_allStored = -1;
    int m_backlog = 0;
    int m_storedBeforeStop = 0;
    qint64 m_resumed = -1;
};

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    // Handled before the parser, which knows no such option and would end the stand with an error.
    if (arguments.value(1) == QStringLiteral("--stand-child"))
        return standMain(arguments.mid(2));

    QCommandLineParser parser;
    const auto number = [](const char* name) {
        return QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("N"));
    };
    const QCommandLineOption stands = number("stands"), runs = number("runs"), interval = number("interval-ms"),
                             outageAt = number("outage-at-ms"), outageFor = number("outage-ms"),
                             killStand = number("kill-stand"), killAtRun = number("kill-at-run");
    const QCommandLineOption folder(QStringLiteral("folder"), QString(), QStringLiteral("DIR"));
    parser.addOptions({stands, runs, interval, outageAt, outageFor, killStand, killAtRun, folder});
    parser.process(app);
    Options options;
    for (const auto& [option, field] : {std::pair{&stands, &options.stands}, std::pair{&runs, &options.runs},
                                        std::pair{&interval, &options.interval}, std::pair{&outageAt, &options.outageAt},
                                        std::pair{&outageFor, &options.outageFor},
                                        std::pair{&killStand, &options.killStand},
                                        std::pair{&killAtRun, &options.killAtRun}}) {
        if (parser.isSet(*option))
            *field = parser.value(*option).toInt();
    }
    QTemporaryDir temporary(QDir::current().filePath(QStringLiteral("bench-event-load-XXXXXX")));
    options.folder = parser.isSet(folder) ? parser.value(folder) : temporary.path();
    QDir().mkpath(options.folder);
    // The server runs as another user when the bench runs as root: it must reach its folder.
    QFile::setPermissions(options.folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                              | QFileDevice::ReadOther | QFileDevice::ExeOther);
    // Must be absolute: libpq takes a host as a socket folder when it begins with a slash.
    const QString serverFolder = QDir(options.folder).absoluteFilePath(QStringLiteral("server"));
    print(QStringLiteral("%1 stands x %2 runs, one each %3 ms; server down at %4 ms for %5 ms; stand %6 killed "
                         "after run %7; outboxes in %8")
              .arg(options.stands).arg(options.runs).arg(options.interval).arg(options.outageAt)
              .arg(options.outageFor).arg(options.killStand).arg(options.killAtRun).arg(options.folder));

    if (!postgres(serverFolder, QStringLiteral("setup")))
        return 1;
    const QString connection = QStringLiteral("host=%1/cluster/socket user=postgres dbname=korvalo_test").arg(serverFolder);
    int status = 1;
    {
        // This block closes the connection and destroys the bench, stands included, before the
        // teardown takes the server away.
        QString error;
        const PgConnection pg = connectToStore(connection, &error);
        // Insists on a schema created by this very call, so a store left from an earlier use is
        // refused and the counts start from zero.
        if (!pg || migrateSchema(pg.get()).kind != SchemaOutcome::Kind::Created
            || !ensureEvent(pg.get(), kEvent, QString(), &error)) {
            std::fprintf(stderr, "bench_event_load: the store: %s\n", qPrintable(error));
        } else {
            Bench bench(options, connection, serverFolder);
            status = bench.run();
        }
    }
    postgres(serverFolder, QStringLiteral("teardown"));
    return status;
}
