// korvalo-hall --event, the real program against the private PostgreSQL: a run a stand sends
// reaches /api/standings, pushed by the server's NOTIFY.
#include "private_store.h"
#include "event/event_connection.h"
#include "event/event_schema.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace korvalo;
using korvalo::test::freshStore;
using korvalo::test::kStoreWait;

// Runs the hall and the scores tool as separate processes on one fresh database. The test writes
// runs straight into the tables, where a stand's sender would, and then polls the hall over HTTP
// until the change shows.
class TestEventHall : public QObject {
    Q_OBJECT

private:
    // Stores a one-minute run that finishes now, so a later call gives a newer run. Points are the
    // score less the 60 seconds: a score of 45 is stored with -15 points, and its entry begins
    // "045  ". The insert is skipped when ensureEvent fails.
    static bool insertRun(PGconn* pg, const QString& event, const QString& stand, int score, const QString& name)
    {
        QString error;
        const bool done = ensureEvent(pg, event, stand, &error)
                          && execute(pg,
                                     "INSERT INTO runs (run_id, event, stand, started_at, finished_at, seconds, points,"
                                     " score, name, street, town, entry) VALUES (gen_random_uuid(), $1, $2,"
                                     " now() - interval '1 minute', now(), 60, $3 - 60, $3, $4, 'Dorpsstraat 1', 'Ede',"
                                     " $5)",
                                     {sqlText(event), sqlText(stand), QByteArray::number(score), sqlText(name),
                                      QStringLiteral("%1  %2 Dorpsstraat 1 Ede").arg(score, 3, 10, QChar(u'0')).arg(name).toUtf8()},
                                     &error);
        if (!done)
            qWarning() << error;
        return done;
    }

    // Fetches the standings once; `url` must end in a slash. A timeout or a reply that is not a
    // JSON object gives an empty object, whose "runs" reads as 0, so the callers' polling simply
    // tries again.
    static QJsonObject standings(QNetworkAccessManager& network, const QString& url)
    {
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url + QStringLiteral("api/standings"))));
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, kStoreWait))
            return {};
        // The reply is deleted from the event loop, so reading it on the next line is still valid.
        reply->deleteLater();
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

private slots:
    void runReachesPage()
    {
        const QString store = freshStore("korvalo_hall_event");
        QVERIFY(!store.isEmpty());
        QString error;
        const PgConnection pg = connectToStore(store, &error);
        QVERIFY2(pg, qPrintable(error));
        QVERIFY(insertRun(pg.get(), QStringLiteral("Clubdag"), QStringLiteral("Hal"), 45, QStringLiteral("Anna de Vries")));
        QVERIFY(insertRun(pg.get(), QStringLiteral("Schooldag"), QStringLiteral("Hal"), 10, QStringLiteral("Dirk Bos")));

        // Two events and none named: the hall says which there are, and serves nothing.
        QProcess refused;
        // Port 0 lets the system pick a free port, so the test cannot collide with another server.
        refused.start(QStringLiteral(KORVALO_HALL_PATH), {"--event", store, "--listen", "127.0.0.1:0"});
        QVERIFY(refused.waitForFinished(kStoreWait));
        QCOMPARE(refused.exitCode(), 1);
        QVERIFY2(refused.readAllStandardError().contains("Schooldag"), "the events are named");

        QProcess hall;
        hall.start(QStringLiteral(KORVALO_HALL_PATH),
                   {"--event", store, "--event-name", "Clubdag", "--listen", "127.0.0.1:0"});
        // Also ends the wait when the hall quits early, so the check below fails at once with its
        // error output.
        QVERIFY(QTest::qWaitFor([&] { return hall.canReadLine() || hall.state() == QProcess::NotRunning; }, kStoreWait));
        const QString first = QString::fromUtf8(hall.readLine()).trimmed();
        // The first line of output is the only place the chosen port is told; the capture keeps
        // the trailing slash that standings() needs.
        const QRegularExpressionMatch url = QRegularExpression(
            QStringLiteral("^korvalo-hall: the standings of the event \"Clubdag\" \\(all stands\\) are on (http://127\\.0\\.0\\.1:\\d+/)$"))
            .match(first);
        QVERIFY2(url.hasMatch(), qPrintable(first + hall.readAllStandardError()));

        QNetworkAccessManager network;
        QJsonObject shown;
        // One run, not two: Dirk's belongs to Schooldag.
        QVERIFY(QTest::qWaitFor([&] { shown = standings(network, url.captured(1)); return shown.value("runs").toInt() == 1; }, kStoreWait));
        QCOMPARE(shown.value("event").toString(), QStringLiteral("Clubdag"));

        // Another stand finishes: the page has it without a reload, short name only.
        QElapsedTimer pushed;
        // Started before the insert, so the logged time covers the insert and the polling too.
        pushed.start();
        QVERIFY(insertRun(pg.get(), QStringLiteral("Clubdag"), QStringLiteral("Tent"), 30, QStringLiteral("Cas Jansen")));
        QVERIFY(QTest::qWaitFor([&] { shown = standings(network, url.captured(1)); return shown.value("runs").toInt() == 2; }, kStoreWait));
        qInfo("the run reached /api/standings after %lld ms", pushed.elapsed());
        const QJsonArray best = shown.value("best").toArray();
        QCOMPARE(best.size(), 2);
        // Lower is better: Cas with 30 goes above Anna with 45, and as the latest finish is also
        // the newest, in place 1.
        QCOMPARE(best[0].toObject().value("name").toString(), QStringLiteral("Cas J."));
        QVERIFY(best[0].toObject().value("newest").toBool());
        QCOMPARE(shown.value("newest").toArray()[0].toObject().value("place").toInt(), 1);
        // The whole reply is searched, so a street, surname or stand name in any field fails the
        // test.
        const QByteArray json = QJsonDocument(shown).toJson();
        QVERIFY2(!json.contains("Dorpsstraat") && !json.contains("Jansen") && !json.contains("Tent"), json);

        // An erasure reaches the page too: the tool's change notifies the hall.
        QProcess erase;
        // The tool is given the full name, which the page never showed.
        erase.start(QStringLiteral(KORVALO_SCORES_PATH),
                    {"remove", "--store", store, "--name", "Clubdag", "--player", "Cas Jansen"});
        QVERIFY(erase.waitForFinished(kStoreWait));
        QCOMPARE(erase.exitCode(), 0);
        // The same hall process must drop from two runs to one, which leaves Anna first.
        QVERIFY(QTest::qWaitFor([&] { shown = standings(network, url.captured(1)); return shown.value("runs").toInt() == 1; }, kStoreWait));
        QCOMPARE(shown.value("best").toArray()[0].toObject().value("name").toString(), QStringLiteral("Anna d."));

        // Ended and waited for here, as destroying a QProcess that still runs kills it.
        hall.terminate();
        QVERIFY(hall.waitForFinished(kStoreWait));
    }
};

QTEST_GUILESS_MAIN(TestEventHall)
#include "test_event_hall.moc"
