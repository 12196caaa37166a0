// The game's stands in an event, against the private PostgreSQL that CTest starts: a finish goes
// to the stand's list as before, then to the outbox and the store; each stand's track window shows
// the other's finish in the event's best ten; a server stopped mid-event loses nothing.
#include "app/command_line.h"
#include "app/event_stand.h"
#include "app/fit_label.h"
#include "app/track_window.h"
#include "private_store.h"
#include "event/event_connection.h"
#include "event/event_schema.h"
#include "fakes/fake_sound.h"
#include "fakes/run_rig.h"
#include "track/track_layout.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace korvalo;
using korvalo::test::freshDatabase;
using korvalo::test::kStoreWait;
using korvalo::test::serverCommand;
using korvalo::test::storeConnection;
using korvalo::test::FakeSound;
using korvalo::test::RunRig;

namespace {


// The store's rows for an event, one text a run: "stand|name|street|town|score|entry|run id".
QStringList storedRuns(const QString& event)
{
    QString error;
    const PgConnection pg = connectToStore(storeConnection(), &error);
    if (!pg)
        return {QStringLiteral("no store: ") + error};
    const PgResult result = execute(pg.get(),
                                    "SELECT stand, name, street, town, score, entry, run_id FROM runs"
                                    " WHERE event = $1 ORDER BY finished_at",
                                    {event.toUtf8()}, &error);
    if (!result)
        return {QStringLiteral("no runs: ") + error};
    QStringList rows;
    for (int i = 0; i < PQntuples(result.get()); ++i) {
        QStringList cells;
        for (int c = 0; c < PQnfields(result.get()); ++c)
            cells << QString::fromUtf8(PQgetvalue(result.get(), i, c));
        rows << cells.join(u'|');
    }
    return rows;
}

// One stand: the run over a scripted brick, its track window, its part in the event.
struct Stand {
    RunRig rig;
    FakeSound sound;
    QTemporaryDir folder;
    EventStand event{rig.run};
    std::unique_ptr<TrackWindow> window;
    QString error;
    bool started = false;

    Stand(const QString& eventName, const QString& stand)
    {
        started = event.start(EventSettings{storeConnection(), eventName, stand, folder.filePath("outbox")}, &error);
        window = std::make_unique<TrackWindow>(TrackWindowServices{
            rig.run, rig.joystick, sound, [] { return static_cast<const VirtualBrick*>(nullptr); },
            std::shared_ptr<SteadyClock>(std::shared_ptr<void>(), &rig.steady), folder.filePath("track.ini"),
            &event});
        window->resize(1920, 1080);
        window->show();
    }
    // A run of `seconds` from Start to the finish, in one tick.
    void finish(const Player& player, int seconds = 40)
    {
        rig.run.setPlayer(player);
        rig.link->answer("SendCommand(poll 0,21)", 102);
        rig.run.StartRun();
        rig.TmrRefresh.stop();
        rig.steady.time += std::chrono::seconds(seconds);
        rig.run.RefreshTick();
    }
    QString text(const QString& name) const { return window->findChild<FitLabel*>(name)->fittedText(); }
    QStringList eventRow(int i) const
    {
        const QString n = QString::number(i);
        return {text("eventPlace" + n), text("eventName" + n), text("eventScore" + n)};
    }
    bool eventMarked(int i) const
    {
        return window->findChild<FitLabel*>("eventBand" + QString::number(i))->backdrop().alpha() > 0;
    }
    QColor devicesColour() const
    {
        return window->findChild<FitLabel*>("devices")->palette().color(QPalette::WindowText);
    }
};

QString uniqueEvent(const char* name)
{
    return QStringLiteral("%1 %2").arg(QLatin1String(name), QUuid::createUuid().toString(QUuid::WithoutBraces).left(8));
}

}  // namespace

class TestEventGame : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(!storeConnection().isEmpty(), "KORVALO_TEST_EVENT is not set: run the test through ctest");
        QString error;
        const PgConnection pg = connectToStore(storeConnection(), &error);
        QVERIFY2(pg, qPrintable(error));
        const SchemaOutcome outcome = migrateSchema(pg.get());
        QVERIFY2(outcome.kind != SchemaOutcome::Kind::Failed, qPrintable(outcome.error));
    }

    // The command line over event.conf over the defaults; no connection, no event; a password in
    // either is refused.
    void settings_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("expected");  // connection, event, stand; empty: off
        QTest::addColumn<bool>("refused");
        const QString host = QSysInfo::machineHostName();
        QTest::newRow("nothing: off") << QStringList() << QString() << QStringList() << false;
        QTest::newRow("file without a connection: off")
            << QStringList() << "event=Clubdag\nstand=Hal A\n" << QStringList() << false;
        QTest::newRow("command line, defaults")
            << QStringList{"--event", "service=korvalo"} << QString()
            << QStringList{"service=korvalo", "korvalo", host} << false;
        QTest::newRow("file")
            << QStringList() << "connection=host=hal dbname=korvalo\nevent=Clubdag\nstand=Hal A\n"
            << QStringList{"host=hal dbname=korvalo", "Clubdag", "Hal A"} << false;
        QTest::newRow("command line wins")
            << QStringList{"--event", "service=ander", "--stand", "Hal B"}
            << "connection=service=korvalo\nevent=Clubdag\nstand=Hal A\n"
            << QStringList{"service=ander", "Clubdag", "Hal B"} << false;
        QTest::newRow("password in the file")
            << QStringList() << "connection=\"host=hal password=geheim\"\n" << QStringList() << true;
    }
    void settings()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        QFETCH(QStringList, expected);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        const QString path = dir.filePath("event.conf");
        if (!file.isNull()) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(file.toUtf8());
        }
        const CommandLine commandLine = parseCommandLine(QStringList{"korvalo"} + arguments);
        QCOMPARE(commandLine.action, CommandLine::Action::Play);
        QString error;
        const std::optional<EventSettings> settings = eventSettings(commandLine, path, &error);
        QCOMPARE(error.isEmpty(), !refused);
        if (refused)
            QVERIFY2(error.contains("pgpass") && !error.contains("geheim"), qPrintable(error));
        QCOMPARE(settings.has_value(), !expected.isEmpty());
        if (settings)
            QCOMPARE((QStringList{settings->connection, settings->event, settings->stand}), expected);
    }

    // A finish is in the stand's list as before, in the outbox before the network, then in the
    // store in full; each stand's hall window shows the other's finish among all stands, with its
    // own newest finish marked and its place in the title (a new top score while its congratulation
    // box still waits); the devices line tells the store's state.
    void twoStandsSeeEachOther()
    {
        const QString event = uniqueEvent("Clubdag");
        Stand a(event, QStringLiteral("Hal A"));
        Stand b(event, QStringLiteral("Hal B"));
        QVERIFY2(a.started && b.started, qPrintable(a.error + b.error));
        QTRY_VERIFY_WITH_TIMEOUT(a.text("devices").endsWith("event: verbonden"), kStoreWait);
        QCOMPARE(a.text("tableTitle"), QStringLiteral("Deze stand (lager is beter)"));

        // The other stand's hall shows a new top score while its congratulation box still waits
        // (a run better than the last entry of A's list gets the box).
        a.rig.scores.prepend({QStringLiteral("999  Zeno Laatst Dorp")});
        bool seenWhileBoxWaits = false;
        a.rig.messages.onShow = [&](const QString& text) {
            if (text == QLatin1String("gefeliciteerd je bent de nieuwe topscorer"))
                seenWhileBoxWaits = QTest::qWaitFor([&] { return b.eventRow(0).value(1) == "Anna d."; }, kStoreWait);
        };
        a.finish(Player{"Anna de Vries", "Lange Laan 12", "6711 AA Ede"});
        QVERIFY(seenWhileBoxWaits);
        QCOMPARE(a.rig.finishes, 1);
        const FinishedRun run = a.rig.finished.value(0);
        QVERIFY(!run.runId.isNull());
        QCOMPARE(a.rig.scores.at(0), run.entry);  // the stand's own list, as before
        // Written before the sender's thread had a chance to send it.
        bool inOutbox = false;
        for (const QFileInfo& info : QDir(a.folder.filePath("outbox")).entryInfoList({"*.outbox"})) {
            QFile file(info.filePath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            inOutbox = inOutbox || file.readAll().contains(run.runId.toString(QUuid::WithoutBraces).toUtf8());
        }
        QVERIFY(inOutbox);

        QTRY_COMPARE_WITH_TIMEOUT(b.eventRow(0), (QStringList{"1.", "Anna d.", QString::number(run.score)}), kStoreWait);
        QVERIFY(!b.eventMarked(0));
        QTRY_VERIFY_WITH_TIMEOUT(a.eventMarked(0), kStoreWait);
        QCOMPARE(a.text("eventTitle"), QStringLiteral("1e van 1, alle stands"));
        QCOMPARE(storedRuns(event),
                 (QStringList{QStringLiteral("Hal A|Anna de Vries|Lange Laan 12|6711 AA Ede|%1|%2|%3")
                                  .arg(run.score)
                                  .arg(run.entry, run.runId.toString(QUuid::WithoutBraces))}));

        b.finish(Player{"Bram Ozturk", "Kade 3", "Oord"}, 70);
        const int bScore = b.rig.finished.value(0).score;
        QVERIFY(bScore > run.score);
        QTRY_COMPARE_WITH_TIMEOUT(a.eventRow(1), (QStringList{"2.", "Bram O.", QString::number(bScore)}), kStoreWait);
        QTRY_COMPARE_WITH_TIMEOUT(b.text("eventTitle"), QStringLiteral("2e van 2, alle stands"), kStoreWait);
        QVERIFY(b.eventMarked(1) && !b.eventMarked(0));
        // Each stand's own list holds its own run only.
        QCOMPARE(a.rig.scores.rowCount(), 2);
        QCOMPARE(b.rig.scores.rowCount(), 1);
    }

    // The server stopped mid-event: the stand plays on, its devices line and status box tell the
    // runs that wait; when the server is back they are sent, once each, and the other stand
    // shows them.
    void serverStoppedLosesNothing()
    {
        const QString event = uniqueEvent("Schooldag");
        Stand a(event, QStringLiteral("Hal A"));
        Stand b(event, QStringLiteral("Hal B"));
        QVERIFY2(a.started && b.started, qPrintable(a.error + b.error));
        QTRY_VERIFY_WITH_TIMEOUT(a.text("devices").endsWith("event: verbonden"), kStoreWait);
        const QColor calm = a.devicesColour();

        serverCommand("stop");
        a.finish(Player{"Anna de Vries", "Lange Laan 12", "Ede"});
        a.finish(Player{"Cor Claes", "Kade 3", "Oord"}, 50);
        QCOMPARE(a.rig.finishes, 2);
        QTRY_VERIFY_WITH_TIMEOUT(a.text("devices").endsWith("event: geen verbinding, 2 runs wachten"), kStoreWait);
        QVERIFY(a.devicesColour() != calm);
        QVERIFY2(a.rig.status().contains("Event: geen verbinding met de event-server"), qPrintable(a.rig.status()));
        QTRY_VERIFY_WITH_TIMEOUT(b.text("eventTitle").contains("geen verbinding"), kStoreWait);

        serverCommand("start");
        QTRY_VERIFY_WITH_TIMEOUT(a.text("devices").endsWith("event: verbonden"), kStoreWait);
        QCOMPARE(a.devicesColour(), calm);
        QVERIFY2(a.rig.status().endsWith("Event: weer verbonden, alle runs zijn bij de event-server."),
                 qPrintable(a.rig.status()));
        QCOMPARE(storedRuns(event).size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(b.text("eventTitle"), QStringLiteral("Alle stands"), kStoreWait);
        QTRY_COMPARE_WITH_TIMEOUT((QStringList{b.eventRow(0).at(1), b.eventRow(1).at(1)}),
                                  (QStringList{"Anna d.", "Cor C."}), kStoreWait);
    }

    // A run the server refuses while connected is told in the status box with the server's
    // reason, kept, and sent once the server takes it.
    void refusedRunToldAndKept()
    {
        const QString event = uniqueEvent("Weigerdag");
        const auto sql = [](const char* statement) {
            QString error;
            const PgConnection pg = connectToStore(storeConnection(), &error);
            return pg && execute(pg.get(), statement, {}, &error) ? QString() : error;
        };
        QCOMPARE(sql("CREATE OR REPLACE FUNCTION refuse_test_stand() RETURNS trigger LANGUAGE plpgsql AS $$"
                     " BEGIN IF NEW.stand = 'Weigerstand' THEN RAISE EXCEPTION 'runs of this stand are refused'; END IF;"
                     " RETURN NEW; END $$"),
                 QString());
        QCOMPARE(sql("CREATE TRIGGER refuse_test_stand BEFORE INSERT ON runs FOR EACH ROW EXECUTE FUNCTION refuse_test_stand()"),
                 QString());
        Stand a(event, QStringLiteral("Weigerstand"));
        QVERIFY2(a.started, qPrintable(a.error));
        QTRY_VERIFY_WITH_TIMEOUT(a.text("devices").endsWith("event: verbonden"), kStoreWait);
        a.finish(Player{"Anna de Vries", "Lange Laan 12", "Ede"});
        QTRY_VERIFY2_WITH_TIMEOUT(a.rig.status().contains("Event: de event-server weigert runs ("), qPrintable(a.rig.status()), kStoreWait);
        QVERIFY2(a.rig.status().contains("runs of this stand are refused")
                     && a.rig.status().endsWith("1 run wacht in de outbox en wordt opnieuw geprobeerd."),
                 qPrintable(a.rig.status()));
        QCOMPARE(a.text("devices").section(QStringLiteral("event: "), 1), QStringLiteral("1 run wacht"));
        const QColor refused = a.devicesColour();
        QCOMPARE(sql("DROP TRIGGER refuse_test_stand ON runs"), QString());
        QCOMPARE(sql("DROP FUNCTION refuse_test_stand()"), QString());
        QTRY_VERIFY_WITH_TIMEOUT(a.text("devices").endsWith("event: verbonden"), kStoreWait);
        QVERIFY(a.devicesColour() != refused);  // the warning colour while it was refused
        QVERIFY2(a.rig.status().endsWith("Event: weer verbonden, alle runs zijn bij de event-server."),
                 qPrintable(a.rig.status()));
        QCOMPARE(storedRuns(event).size(), 1);
    }

    // Between runs both tables read from across the hall at 1080p; during a run the course has
    // the room and the event's table waits.
    void legibleWithTheEvent()
    {
        Stand a(uniqueEvent("Zaal"), QStringLiteral("Hal A"));
        QVERIFY2(a.started, qPrintable(a.error));
        QStringList small;
        for (int i = 0; i < TrackLayout::kBestRows; ++i)
            for (const QString cell : {"rowPlace", "rowName", "rowScore", "eventPlace", "eventName", "eventScore"}) {
                auto* label = a.window->findChild<FitLabel*>(cell + QString::number(i));
                label->setFittedText(cell.endsWith("Place") ? "10." : cell.endsWith("Name") ? "Annemarie v." : "123");
                if (label->font().pixelSize() < 60)
                    small << cell + QString::number(i);
            }
        QVERIFY2(small.isEmpty(), qPrintable(small.join(", ")));
        // The two tables side by side, titles included, none over the other.
        const auto box = [&a](const char* name) { return a.window->findChild<FitLabel*>(name)->geometry(); };
        QVERIFY(box("tableTitle").right() < box("eventTitle").left());
        QVERIFY(box("rowScore0").right() < box("eventPlace0").left());
        QCOMPARE(box("rowBand0").top(), box("eventBand0").top());
        QVERIFY(a.window->findChild<FitLabel*>("eventName0")->isVisible());
        a.rig.run.StartRun();
        a.rig.TmrRefresh.stop();
        QVERIFY(!a.window->findChild<FitLabel*>("eventName0")->isVisible());
        QVERIFY(!a.window->findChild<FitLabel*>("eventTitle")->isVisible());
    }

    // A server the stand cannot use is told in the status box with the reason, which says what
    // to do when the database lacks the event's tables; the devices line says "geen verbinding".
    void unusableStoreIsTold()
    {
        const QString empty = freshDatabase("korvalo_game_empty");
        QVERIFY(!empty.isEmpty());
        RunRig rig;
        QTemporaryDir folder;
        EventStand event{rig.run};
        QString error;
        QVERIFY2(event.start(EventSettings{empty, QStringLiteral("Clubdag"), QStringLiteral("Hal"), folder.filePath("outbox")}, &error),
                 qPrintable(error));
        QTRY_VERIFY2_WITH_TIMEOUT(rig.status().contains(QStringLiteral("Event: de event-server is niet te gebruiken (the event "
                                                                       "store has no schema yet: run korvalo-scores event init).")),
                                  qPrintable(rig.status()), kStoreWait);
        QCOMPARE(eventStatusText(event.state()), QStringLiteral("geen verbinding"));
    }

    // Without an event the window has no event table, the devices line no event, and a finish
    // goes nowhere but the list.
    void withoutAnEventNothingChanges()
    {
        RunRig rig;
        FakeSound sound;
        QTemporaryDir folder;
        TrackWindow window(TrackWindowServices{rig.run, rig.joystick, sound,
                                               [] { return static_cast<const VirtualBrick*>(nullptr); },
                                               std::shared_ptr<SteadyClock>(std::shared_ptr<void>(), &rig.steady),
                                               folder.filePath("track.ini")});
        QVERIFY(!window.findChild<FitLabel*>("eventTitle"));
        QVERIFY(!window.findChild<FitLabel*>("eventName0"));
        QCOMPARE(window.findChild<FitLabel*>("tableTitle")->fittedText(), QStringLiteral("Top 10 (lager is beter)"));
        QVERIFY(!window.findChild<FitLabel*>("devices")->fittedText().contains("event"));
    }
};

QTEST_MAIN(TestEventGame)
#include "test_event_game.moc"
