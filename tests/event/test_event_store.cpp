// The event store against a real PostgreSQL (scripts/test-postgres.sh, started by CTest): the
// schema's migrations, the outbox, the sender through an outage, the standings' NOTIFY, and
// korvalo-scores event init.
#include "private_store.h"
#include "event/event_connection.h"
#include "event/event_outbox.h"
#include "event/event_schema.h"
#include "event/event_sender.h"
#include "event/event_standings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace korvalo;
using korvalo::test::freshDatabase;
using korvalo::test::freshStore;
using korvalo::test::kStoreWait;
using korvalo::test::serverCommand;
using korvalo::test::storeConnection;

namespace {


EventRun makeRun(const QString& stand, int score, const QString& name, const QString& event = QStringLiteral("Clubdag"))
{
    EventRun run;
    run.runId = QUuid::createUuid();
    run.event = event;
    run.stand = stand;
    run.finishedAt = QDateTime::currentDateTimeUtc();
    run.startedAt = run.finishedAt.addSecs(-60);
    run.seconds = 60;
    run.points = score - 60;
    run.score = score;
    run.name = name;
    run.street = QStringLiteral("Dorpsstraat 1");
    run.town = QStringLiteral("1234 AB Ede");
    run.entry = QStringLiteral("%1  %2 %3 %4").arg(score, 3, 10, QChar(u'0')).arg(name, run.street, run.town);
    return run;
}

}  // namespace

class TestEventStore : public QObject {
    Q_OBJECT

private:

    static int count(const QString& connection, const char* sql, const QList<QByteArray>& values = {})
    {
        QString error;
        const PgConnection pg = connectToStore(connection, &error);
        const PgResult result = pg ? execute(pg.get(), sql, values, &error) : nullptr;
        if (!result) {
            qWarning() << error;
            return -1;
        }
        return QByteArray(PQgetvalue(result.get(), 0, 0)).toInt();
    }

    QTemporaryDir m_folder;

private slots:
    void initTestCase()
    {
        QVERIFY2(!storeConnection().isEmpty(), "KORVALO_TEST_EVENT is not set: run the test through ctest");
        QString error;
        QVERIFY2(connectToStore(storeConnection(), &error), qPrintable(error));
        QVERIFY(m_folder.isValid());
    }

    void passwordInConnectionRefused_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<bool>("refused");
        QTest::newRow("key=value") << QStringLiteral("host=hal dbname=korvalo password=geheim") << true;
        QTest::newRow("quoted") << QStringLiteral("host=hal password='ge heim'") << true;
        QTest::newRow("URI user:password") << QStringLiteral("postgresql://anna:geheim@hal/korvalo") << true;
        QTest::newRow("URI parameter") << QStringLiteral("postgresql://hal/korvalo?password=geheim") << true;
        QTest::newRow("service") << QStringLiteral("service=korvalo") << false;
        QTest::newRow("URI sslmode") << QStringLiteral("postgresql://anna@hal/korvalo?sslmode=verify-full") << false;
    }
    void passwordInConnectionRefused()
    {
        QFETCH(QString, connection);
        QFETCH(bool, refused);
        const auto problem = connectionProblem(connection);
        QCOMPARE(problem.has_value(), refused);
        if (refused)
            QVERIFY2(problem->contains(QStringLiteral(".pgpass")), qPrintable(*problem));
        QVERIFY(!connectionForLog(connection).contains(QStringLiteral("geheim")));
        QString error;
        QVERIFY(bool(connectToStore(connection, &error)) == false || !refused);
        EventSender sender;
        if (refused) {
            QVERIFY(!sender.start({connection, QStringLiteral("Clubdag"), QStringLiteral("Hal"), m_folder.path()}, &error));
            QVERIFY(!error.contains(QStringLiteral("geheim")));
            QCOMPARE(sender.state().kind, EventState::Kind::Off);
        }
    }

    void migrations()
    {
        const QString connection = freshDatabase("korvalo_migrations");
        QVERIFY(!connection.isEmpty());
        QString error;
        const PgConnection pg = connectToStore(connection, &error);
        QVERIFY2(pg, qPrintable(error));
        QVERIFY(!schemaIsCurrent(pg.get(), &error));
        QVERIFY(error.contains(QStringLiteral("event init")));

        SchemaOutcome outcome = migrateSchema(pg.get());
        QCOMPARE(outcome.kind, SchemaOutcome::Kind::Created);
        QCOMPARE(outcome.to, eventSchemaVersion());
        QVERIFY(schemaIsCurrent(pg.get(), &error));
        outcome = migrateSchema(pg.get());
        QCOMPARE(outcome.kind, SchemaOutcome::Kind::Current);

        // A later program's migration on top of this one's.
        std::vector<const char*> later(eventMigrations().begin(), eventMigrations().end());
        later.push_back("ALTER TABLE runs ADD COLUMN lane integer");
        outcome = migrateSchema(pg.get(), later);
        QCOMPARE(outcome.kind, SchemaOutcome::Kind::Upgraded);
        QCOMPARE(outcome.from, eventSchemaVersion());
        QCOMPARE(outcome.to, eventSchemaVersion() + 1);
        QCOMPARE(count(connection, "SELECT count(*) FROM information_schema.columns WHERE column_name = 'lane'"), 1);

        // Now this program is the older one: it changes nothing and says so.
        outcome = migrateSchema(pg.get());
        QCOMPARE(outcome.kind, SchemaOutcome::Kind::Newer);
        QVERIFY(outcome.error.contains(QStringLiteral("newer")));
        QVERIFY(!schemaIsCurrent(pg.get(), &error));
        QCOMPARE(count(connection, "SELECT max(version) FROM schema_version"), eventSchemaVersion() + 1);

        // A migration that fails leaves the version it found.
        const PgConnection other = connectToStore(freshDatabase("korvalo_migrations_bad"), &error);
        QVERIFY(other);
        later = {eventMigrations()[0], "ALTER TABLE nothing ADD COLUMN x integer"};
        outcome = migrateSchema(other.get(), later);
        QCOMPARE(outcome.kind, SchemaOutcome::Kind::Failed);
        QVERIFY(outcome.error.contains(QStringLiteral("migration 2")));
        QVERIFY(!schemaIsCurrent(other.get(), &error));
        QVERIFY(error.contains(QStringLiteral("no schema")));
    }

    void toolInit()
    {
        const QString connection = freshDatabase("korvalo_tool");
        QVERIFY(!connection.isEmpty());
        const auto tool = [](const QStringList& arguments, QString* output = nullptr) {
            QProcess process;
            process.start(QStringLiteral(KORVALO_SCORES_PATH), arguments);
            process.waitForFinished(60000);
            if (output)
                *output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
            return process.exitCode();
        };
        QString output;
        const QStringList init{QStringLiteral("event"), QStringLiteral("init"), QStringLiteral("--event"), connection};
        QCOMPARE(tool(init + QStringList{QStringLiteral("--name"), QStringLiteral("Clubdag Ede")}, &output), 0);
        QVERIFY2(output.contains(QStringLiteral("version %1").arg(eventSchemaVersion())), qPrintable(output));
        QCOMPARE(count(connection, "SELECT count(*) FROM events WHERE name = 'Clubdag Ede'"), 1);
        QCOMPARE(tool(init, &output), 0);
        QVERIFY2(output.contains(QStringLiteral("up to date")), qPrintable(output));

        QCOMPARE(count(connection, "INSERT INTO schema_version (version) VALUES (99) RETURNING version"), 99);
        QCOMPARE(tool(init, &output), 1);
        QVERIFY2(output.contains(QStringLiteral("newer")), qPrintable(output));

        QCOMPARE(tool({QStringLiteral("event"), QStringLiteral("init"), QStringLiteral("--event"),
                       connection + QStringLiteral(" password=geheim")}, &output), 2);
        QVERIFY2(output.contains(QStringLiteral(".pgpass")) && !output.contains(QStringLiteral("geheim")), qPrintable(output));
    }

    // Sent twice, by one sender or from two outboxes (a stand's outbox copied to a spare
    // machine), a run is kept once.
    void insertIsIdempotent()
    {
        const QString connection = freshStore("korvalo_idempotent");
        QVERIFY(!connection.isEmpty());
        QTemporaryDir hal;
        QTemporaryDir spare;
        EventSender first;
        EventSender second;
        QString error;
        QVERIFY2(first.start({connection, QStringLiteral("Clubdag"), QStringLiteral("Hal"), hal.path()}, &error), qPrintable(error));
        QVERIFY2(second.start({connection, QStringLiteral("Clubdag"), QStringLiteral("Hal"), spare.path()}, &error), qPrintable(error));
        EventRun run = makeRun(QString(), 45, QStringLiteral("Zoë Ågård"));  // the sender's stand
        QVERIFY(first.send(run, &error));
        run.stand = QStringLiteral("Hal");
        QVERIFY(first.send(run, &error));
        QVERIFY(second.send(run, &error));
        QTRY_COMPARE_WITH_TIMEOUT(first.state(), (EventState{EventState::Kind::Connected, 0, {}}), kStoreWait);
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), (EventState{EventState::Kind::Connected, 0, {}}), kStoreWait);
        QCOMPARE(count(connection, "SELECT count(*) FROM runs"), 1);
        // Full UTF-8, as typed.
        QCOMPARE(count(connection, "SELECT count(*) FROM runs WHERE name = $1 AND entry = $2",
                       {run.name.toUtf8(), run.entry.toUtf8()}), 1);
        QCOMPARE(eventStatusText(first.state()), QStringLiteral("verbonden"));
        QCOMPARE(count(connection, "SELECT count(*) FROM runs WHERE stand = 'Hal'"), 1);
        // A run of another stand is not this sender's to send.
        QVERIFY(!second.send(makeRun(QStringLiteral("Tent"), 46, QStringLiteral("Bram")), &error));
        QVERIFY(error.contains(QStringLiteral("Tent")) && error.contains(QStringLiteral("Hal")));
    }

    // A game killed after a finish and before the server had the run: the run goes out at the
    // next start, and the killed game's lock is taken over.
    void outboxSurvivesCrash()
    {
        const QString connection = freshStore("korvalo_crash");
        QVERIFY(!connection.isEmpty());
        QTemporaryDir folder;
        const QUuid runId = QUuid::createUuid();
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KORVALO_TEST_CHILD_STAND"), folder.path());
        environment.insert(QStringLiteral("KORVALO_TEST_CHILD_RUN"), runId.toString());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForStarted());
        QByteArray said;  // QTRY evaluates the condition once more at its end: keep what was read
        QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains("finished")
                                     || child.state() == QProcess::NotRunning,
                                 kStoreWait);
        QCOMPARE(child.state(), QProcess::Running);

        // While it runs, a second game on the same outbox is refused.
        QString error;
        EventOutbox other(folder.path(), QStringLiteral("Hal"), QStringLiteral("Clubdag"));
        QVERIFY(!other.open(&error));
        QVERIFY(error.contains(QStringLiteral("in use")));
        child.kill();
        QVERIFY(child.waitForFinished());

        {
            EventSender sender;
            QVERIFY2(sender.start({connection, QStringLiteral("Clubdag"), QStringLiteral("Hal"), folder.path()}, &error),
                     qPrintable(error));
            QTRY_COMPARE_WITH_TIMEOUT(sender.state(), (EventState{EventState::Kind::Connected, 0, {}}), kStoreWait);
        }
        QCOMPARE(count(connection, "SELECT count(*) FROM runs WHERE run_id = $1",
                       {runId.toString(QUuid::WithoutBraces).toUtf8()}), 1);
        // All confirmed: the next start empties the outbox.
        const EventOutbox reopened(folder.path(), QStringLiteral("Hal"), QStringLiteral("Clubdag"));
        const QString outboxPath = reopened.outboxPath();
        QVERIFY(QFile(outboxPath).size() > 0);
        QVERIFY(QFile(reopened.sentPath()).size() > 0);
        {
            EventSender restarted;
            QVERIFY(restarted.start({connection, QStringLiteral("Clubdag"), QStringLiteral("Hal"), folder.path()}, &error));
            QCOMPARE(restarted.state().waiting, 0);
        }
        QCOMPARE(QFile(outboxPath).size(), 0);
        QCOMPARE(QFile(reopened.sentPath()).size(), 0);
    }

    // Confirmed runs leave the outbox at the next open (both files emptied); while the game runs
    // the files only grow, and a run confirmed is no longer pending.
    void outboxEmptiedAtOpen()
    {
        QTemporaryDir folder;
        QString error;
        {
            EventOutbox outbox(folder.path(), QStringLiteral("Hal"), QStringLiteral("Clubdag"));
            QVERIFY(outbox.open(&error));
            QList<QUuid> ids;
            for (int i = 0; i < 3; ++i) {
                const EventRun run = makeRun(QStringLiteral("Hal"), 40 + i, QStringLiteral("Anna"));
                QVERIFY(outbox.append(run, &error));
                ids.append(run.runId);
            }
            for (const QUuid& id : ids)
                QVERIFY(outbox.confirm(id, &error));
            QCOMPARE(outbox.pendingCount(), 0);
            QVERIFY(QFile(outbox.outboxPath()).size() > 0);
            QVERIFY(outbox.append(makeRun(QStringLiteral("Hal"), 30, QStringLiteral("Bram")), &error));
        }
        EventOutbox again(folder.path(), QStringLiteral("Hal"), QStringLiteral("Clubdag"));
        QVERIFY(again.open(&error));
        QCOMPARE(again.pendingCount(), 1);  // Bram's, never confirmed
        QCOMPARE(again.pending().value(0).name, QStringLiteral("Bram"));
    }

    // A power cut in the middle of an append: the cut-off line is kept aside, the runs before it
    // are sent, and the outbox takes new runs on a line of their own.
    void damagedLastLine()
    {
        QTemporaryDir folder;
        const EventRun whole = makeRun(QStringLiteral("Hal"), 50, QStringLiteral("Anna"));
        const EventRun cut = makeRun(QStringLiteral("Hal"), 51, QStringLiteral("Bram"));
        QString error;
        QString path;
        {
            EventOutbox outbox(folder.path(), QStringLiteral("Hal"), QStringLiteral("Clubdag"));
            QVERIFY(outbox.open(&error));
            QVERIFY(outbox.append(whole, &error));
            QVERIFY(outbox.append(cut, &error));
            path = outbox.outboxPath();
        }
        QFile file(path);
        QVERIFY(file.resize(file.size() - 20));
        const EventRun later = makeRun(QStringLiteral("Hal"), 52, QStringLiteral("Cas"));
        {
            EventOutbox outbox(folder.path(), QStringLiteral("Hal"), QStringLiteral("Clubdag"));
            QVERIFY2(outbox.open(&error), qPrintable(error));
            QCOMPARE(outbox.pendingCount(), 1);
            QCOMPARE(outbox.pending().first(), whole);
            QCOMPARE(outbox.notes().size(), 1);
            QVERIFY(outbox.notes().first().contains(QStringLiteral("afgebroken")));
            QFile damaged(outbox.damagedPath());
            QVERIFY(damaged.open(QIODevice::ReadOnly));
            QVERIFY(damaged.readAll().contains(cut.runId.toString(QUuid::WithoutBraces).toLatin1()));
            QVERIFY(outbox.append(later, &error));
        }
        EventOutbox outbox(folder.path(), QStringLiteral("Hal"), QStringLiteral("Clubdag"));
        QVERIFY(outbox.open(&error));
        QCOMPARE(outbox.pending(), (QList<EventRun>{whole, later}));
        QVERIFY(outbox.notes().isEmpty());
    }

    // The server stopped mid-event: the stand keeps its runs and says so; when the server is
    // back the outbox drains, and nothing is doubled.
    void serverAwayAndBack()
    {
        const QString connection = freshStore("korvalo_outage");
        QVERIFY(!connection.isEmpty());
        QTemporaryDir folder;
        EventSender sender;
        QString error;
        QVERIFY(sender.start({connection, QStringLiteral("Clubdag"), QStringLiteral("Hal"), folder.path()}, &error));
        QVERIFY(sender.send(makeRun(QStringLiteral("Hal"), 40, QStringLiteral("Anna")), &error));
        QTRY_COMPARE_WITH_TIMEOUT(sender.state(), (EventState{EventState::Kind::Connected, 0, {}}), kStoreWait);

        serverCommand(QStringLiteral("stop"));
        for (int score : {41, 42, 43})
            QVERIFY(sender.send(makeRun(QStringLiteral("Hal"), score, QStringLiteral("Bram")), &error));
        QTRY_COMPARE_WITH_TIMEOUT(sender.state().kind, EventState::Kind::Unreachable, kStoreWait);
        QTRY_COMPARE_WITH_TIMEOUT(sender.state().waiting, 3, kStoreWait);
        QCOMPARE(eventStatusText(sender.state()), QStringLiteral("geen verbinding, 3 runs wachten"));
        QVERIFY(!sender.state().reason.isEmpty());

        serverCommand(QStringLiteral("start"));
        QTRY_COMPARE_WITH_TIMEOUT(sender.state(), (EventState{EventState::Kind::Connected, 0, {}}), kStoreWait);
        QCOMPARE(count(connection, "SELECT count(*) FROM runs"), 4);
        QCOMPARE(count(connection, "SELECT count(DISTINCT score) FROM runs"), 4);
    }

    // Runs left in the outbox of another stand's or event's name (the game started under another
    // name since) are told when an outbox opens, with the start that sends them.
    void runsWaitingUnderAnotherName()
    {
        QTemporaryDir folder;
        QString error;
        {
            EventOutbox earlier(folder.path(), QStringLiteral("pc-17"), QStringLiteral("korvalo"));
            QVERIFY(earlier.open(&error));
            QVERIFY(earlier.append(makeRun(QStringLiteral("pc-17"), 40, QStringLiteral("Anna"), QStringLiteral("korvalo")), &error));
            QVERIFY(earlier.append(makeRun(QStringLiteral("pc-17"), 41, QStringLiteral("Bram"), QStringLiteral("korvalo")), &error));
            const EventRun sent = makeRun(QStringLiteral("pc-17"), 42, QStringLiteral("Cor"), QStringLiteral("korvalo"));
            QVERIFY(earlier.append(sent, &error));
            QVERIFY(earlier.confirm(sent.runId, &error));
        }
        {
            EventOutbox other(folder.path(), QStringLiteral("Tent"), QStringLiteral("Clubdag"));
            QVERIFY(other.open(&error));
            QVERIFY(other.append(makeRun(QStringLiteral("Tent"), 43, QStringLiteral("Dirk")), &error));
        }
        EventOutbox now(folder.path(), QStringLiteral("Hal"), QStringLiteral("Clubdag"));
        QVERIFY(now.open(&error));
        QStringList notes = now.notes();
        notes.sort();
        QCOMPARE(notes, (QStringList{QStringLiteral("1 run van stand \"Tent\" in event \"Clubdag\" wacht nog in een outbox; een "
                                                    "start met --stand \"Tent\" --event-name \"Clubdag\" stuurt hem."),
                                     QStringLiteral("2 runs van stand \"pc-17\" in event \"korvalo\" wachten nog in een "
                                                    "outbox; een start met --stand \"pc-17\" --event-name \"korvalo\" stuurt ze.")}));
    }

    // A server that takes the connection and never answers (a host whose network went half away):
    // the sender and the standings say they are connecting, and ending them (the game closing)
    // gives the connection up at once instead of waiting out its connect_timeout.
    void closingDoesNotWaitForASilentServer()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QString connection = QStringLiteral("host=127.0.0.1 port=%1 user=korvalo dbname=korvalo connect_timeout=600")
                                       .arg(silent.serverPort());
        QTemporaryDir folder;
        auto sender = std::make_unique<EventSender>();
        auto standings = std::make_unique<EventStandings>();
        QString error;
        QVERIFY2(sender->start({connection, QStringLiteral("Clubdag"), QStringLiteral("Hal"), folder.path()}, &error),
                 qPrintable(error));
        QVERIFY2(standings->start(connection, QStringLiteral("Clubdag"), 10, &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), kStoreWait);
        QTRY_COMPARE_WITH_TIMEOUT(sender->state().kind, EventState::Kind::Connecting, kStoreWait);
        QVERIFY(sender->send(makeRun(QStringLiteral("Hal"), 40, QStringLiteral("Anna")), &error));

        QElapsedTimer closing;
        closing.start();
        sender.reset();
        standings.reset();
        // Far less than the 600 s the connection would wait for: the threads gave it up.
        QVERIFY2(closing.elapsed() < 60000, qPrintable(QString::number(closing.elapsed())));
        // The run is kept for the next start.
        EventOutbox outbox(folder.path(), QStringLiteral("Hal"), QStringLiteral("Clubdag"));
        QVERIFY(outbox.open(&error));
        QCOMPARE(outbox.pendingCount(), 1);
    }

    void statusText_data()
    {
        QTest::addColumn<EventState>("state");
        QTest::addColumn<QString>("text");
        using Kind = EventState::Kind;
        QTest::newRow("off") << EventState{Kind::Off, 0, {}} << QStringLiteral("uit");
        QTest::newRow("connected") << EventState{Kind::Connected, 0, {}} << QStringLiteral("verbonden");
        QTest::newRow("one on its way") << EventState{Kind::Connected, 1, {}} << QStringLiteral("1 run wacht");
        QTest::newRow("on their way") << EventState{Kind::Connected, 12, {}} << QStringLiteral("12 runs wachten");
        QTest::newRow("unreachable") << EventState{Kind::Unreachable, 0, QStringLiteral("x")} << QStringLiteral("geen verbinding");
        QTest::newRow("unreachable, kept")
            << EventState{Kind::Unreachable, 2, QStringLiteral("x")} << QStringLiteral("geen verbinding, 2 runs wachten");
    }
    void statusText()
    {
        QFETCH(EventState, state);
        QFETCH(QString, text);
        QCOMPARE(eventStatusText(state), text);
    }

    // A database without the store's tables takes nothing: the stand keeps its runs and says why.
    void storeWithoutSchema()
    {
        const QString connection = freshDatabase("korvalo_bare");
        QVERIFY(!connection.isEmpty());
        QTemporaryDir folder;
        EventSender sender;
        QString error;
        QVERIFY(sender.start({connection, QStringLiteral("Clubdag"), QStringLiteral("Hal"), folder.path()}, &error));
        QVERIFY(sender.send(makeRun(QStringLiteral("Hal"), 40, QStringLiteral("Anna")), &error));
        QTRY_VERIFY_WITH_TIMEOUT(sender.state().kind == EventState::Kind::Unreachable && sender.state().waiting == 1, kStoreWait);
        QVERIFY2(sender.state().reason.contains(QStringLiteral("event init")), qPrintable(sender.state().reason));

        // Once the operator runs event init, the run goes.
        const PgConnection pg = connectToStore(connection, &error);
        QVERIFY(pg);
        QCOMPARE(migrateSchema(pg.get()).kind, SchemaOutcome::Kind::Created);
        QTRY_COMPARE_WITH_TIMEOUT(sender.state(), (EventState{EventState::Kind::Connected, 0, {}}), kStoreWait);
        QCOMPARE(count(connection, "SELECT count(*) FROM runs"), 1);
    }

    // One stand's finish reaches another stand's standings through NOTIFY, with short names only.
    void notifyReachesStandings()
    {
        const QString connection = freshStore("korvalo_notify");
        QVERIFY(!connection.isEmpty());
        QTemporaryDir folder;
        EventStandings standings;
        QSignalSpy changed(&standings, &EventStandings::standingChanged);
        QString error;
        QVERIFY(standings.start(connection, QStringLiteral("Clubdag"), 10, &error));
        QTRY_VERIFY_WITH_TIMEOUT(standings.standing().live, kStoreWait);
        QCOMPARE(standings.standing().total, 0);

        EventSender tent;
        QVERIFY(tent.start({connection, QStringLiteral("Clubdag"), QStringLiteral("Tent"), folder.path()}, &error));
        const EventRun anna = makeRun(QStringLiteral("Tent"), 45, QStringLiteral("Anna de Vries"));
        EventRun bram = makeRun(QStringLiteral("Tent"), 45, QStringLiteral("Bram"));
        bram.finishedAt = anna.finishedAt.addSecs(1);  // equal scores: the earlier finish first
        const EventRun cas = makeRun(QStringLiteral("Tent"), 30, QStringLiteral("Cas Jansen"));
        // Another event's run is not in these standings.
        const EventRun elsewhere = makeRun(QStringLiteral("Tent"), 10, QStringLiteral("Dirk"), QStringLiteral("Schooldag"));
        for (const EventRun& run : {anna, bram, cas})
            QVERIFY(tent.send(run, &error));
        standings.followRun(bram.runId);
        QTRY_COMPARE_WITH_TIMEOUT(standings.standing().total, 3, kStoreWait);
        const EventStanding standing = standings.standing();
        QCOMPARE(standing.best,
                 (QList<EventStandingEntry>{{1, 30, QStringLiteral("Cas J."), QStringLiteral("Tent"), false},
                                            {2, 45, QStringLiteral("Anna d."), QStringLiteral("Tent"), true},
                                            {2, 45, QStringLiteral("Bram"), QStringLiteral("Tent"), true}}));
        QTRY_COMPARE_WITH_TIMEOUT(standings.standing().followedPlace, 2, kStoreWait);
        QCOMPARE(eventPlaceText(standings.standing().followedPlace, standings.standing().total),
                 QStringLiteral("2e van 3, alle stands"));

        QTemporaryDir schoolFolder;
        EventSender school;
        QVERIFY(school.start({connection, QStringLiteral("Schooldag"), QStringLiteral("Tent"), schoolFolder.path()}, &error));
        QVERIFY(school.send(elsewhere, &error));
        QTRY_COMPARE_WITH_TIMEOUT(school.state(), (EventState{EventState::Kind::Connected, 0, {}}), kStoreWait);
        const EventRun dirk = makeRun(QStringLiteral("Tent"), 20, QStringLiteral("Dirk"));
        QVERIFY(tent.send(dirk, &error));
        QTRY_COMPARE_WITH_TIMEOUT(standings.standing().total, 4, kStoreWait);
        QCOMPARE(standings.standing().best.first().name, QStringLiteral("Dirk"));
        QCOMPARE(standings.standing().followedPlace, 3);

        // The listening connection lost and made again: what happened meanwhile shows.
        serverCommand(QStringLiteral("stop"));
        QTRY_VERIFY_WITH_TIMEOUT(!standings.standing().live, kStoreWait);
        serverCommand(QStringLiteral("start"));
        QVERIFY(tent.send(makeRun(QStringLiteral("Tent"), 25, QStringLiteral("Eva")), &error));
        QTRY_VERIFY_WITH_TIMEOUT(standings.standing().live && standings.standing().total == 5, kStoreWait);
    }
};

// The child the crash test kills: a stand whose server is out of reach finishes a run, says so
// on standard output, and waits to be killed.
int runChildStand(const QString& folder, const QString& runId)
{
    EventSender sender;
    QString error;
    EventRun run = makeRun(QStringLiteral("Hal"), 50, QStringLiteral("Anna de Vries"));
    run.runId = QUuid::fromString(runId);
    if (!sender.start({QStringLiteral("host=/nonexistent-folder dbname=none"), QStringLiteral("Clubdag"),
                       QStringLiteral("Hal"), folder},
                      &error)
        || !sender.send(run, &error)) {
        qCritical("%s", qPrintable(error));
        return 1;
    }
    std::fputs("finished\n", stdout);
    std::fflush(stdout);
    return QCoreApplication::exec();
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("KORVALO_TEST_CHILD_STAND"))
        return runChildStand(qEnvironmentVariable("KORVALO_TEST_CHILD_STAND"), qEnvironmentVariable("KORVALO_TEST_CHILD_RUN"));
    TestEventStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_event_store.moc"
