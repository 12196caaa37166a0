// korvalo-hall --event, the real program against the private PostgreSQL: a run a stand sends
// reaches /api/standings, pushed by the server's NOTIFY.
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

namespace {

constexpr int kWait = 60000;  // generous: a busy machine only makes things later

QString baseConnection()
{
    return qEnvironmentVariable("KORVALO_TEST_EVENT");
}

}  // namespace

class TestEventHall : public QObject {
    Q_OBJECT

private:
    QString freshStore(const char* name)
    {
        QString error;
        const PgConnection admin = connectToStore(baseConnection(), &error);
        if (!admin)
            return {};
        const QByteArray drop = QByteArray("DROP DATABASE IF EXISTS ") + name + " WITH (FORCE)";
        const QByteArray create = QByteArray("CREATE DATABASE ") + name;
        if (!execute(admin.get(), drop.constData(), {}, &error) || !execute(admin.get(), create.constData(), {}, &error))
            return {};
        const QString connection = baseConnection() + QStringLiteral(" dbname=") + QLatin1String(name);
        const PgConnection pg = connectToStore(connection, &error);
        if (!pg || migrateSchema(pg.get()).kind != SchemaOutcome::Kind::Created)
            return {};
        return connection;
    }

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

    static QJsonObject standings(QNetworkAccessManager& network, const QString& url)
    {
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url + QStringLiteral("api/standings"))));
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, kWait))
            return {};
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
        refused.start(QStringLiteral(KORVALO_HALL_PATH), {"--event", store, "--listen", "127.0.0.1:0"});
        QVERIFY(refused.waitForFinished(kWait));
        QCOMPARE(refused.exitCode(), 1);
        QVERIFY2(refused.readAllStandardError().contains("Schooldag"), "the events are named");

        QProcess hall;
        hall.start(QStringLiteral(KORVALO_HALL_PATH),
                   {"--event", store, "--event-name", "Clubdag", "--listen", "127.0.0.1:0"});
        QVERIFY(QTest::qWaitFor([&] { return hall.canReadLine() || hall.state() == QProcess::NotRunning; }, kWait));
        const QString first = QString::fromUtf8(hall.readLine()).trimmed();
        const QRegularExpressionMatch url = QRegularExpression(
            QStringLiteral("^korvalo-hall: the standings of the event \"Clubdag\" \\(all stands\\) are on (http://127\\.0\\.0\\.1:\\d+/)$"))
            .match(first);
        QVERIFY2(url.hasMatch(), qPrintable(first + hall.readAllStandardError()));

        QNetworkAccessManager network;
        QJsonObject shown;
        QVERIFY(QTest::qWaitFor([&] { shown = standings(network, url.captured(1)); return shown.value("runs").toInt() == 1; }, kWait));
        QCOMPARE(shown.value("event").toString(), QStringLiteral("Clubdag"));

        // Another stand finishes: the page has it without a reload, short name only.
        QElapsedTimer pushed;
        pushed.start();
        QVERIFY(insertRun(pg.get(), QStringLiteral("Clubdag"), QStringLiteral("Tent"), 30, QStringLiteral("Cas Jansen")));
        QVERIFY(QTest::qWaitFor([&] { shown = standings(network, url.captured(1)); return shown.value("runs").toInt() == 2; }, kWait));
        qInfo("the run reached /api/standings after %lld ms", pushed.elapsed());
        const QJsonArray best = shown.value("best").toArray();
        QCOMPARE(best.size(), 2);
        QCOMPARE(best[0].toObject().value("name").toString(), QStringLiteral("Cas J."));
        QVERIFY(best[0].toObject().value("newest").toBool());
        QCOMPARE(shown.value("newest").toArray()[0].toObject().value("place").toInt(), 1);
        const QByteArray json = QJsonDocument(shown).toJson();
        QVERIFY2(!json.contains("Dorpsstraat") && !json.contains("Jansen") && !json.contains("Tent"), json);

        // An erasure reaches the page too: the tool's change notifies the hall.
        QProcess erase;
        erase.start(QStringLiteral(KORVALO_SCORES_PATH),
                    {"remove", "--store", store, "--name", "Clubdag", "--player", "Cas Jansen"});
        QVERIFY(erase.waitForFinished(kWait));
        QCOMPARE(erase.exitCode(), 0);
        QVERIFY(QTest::qWaitFor([&] { shown = standings(network, url.captured(1)); return shown.value("runs").toInt() == 1; }, kWait));
        QCOMPARE(shown.value("best").toArray()[0].toObject().value("name").toString(), QStringLiteral("Anna d."));

        hall.terminate();
        QVERIFY(hall.waitForFinished(kWait));
    }
};

QTEST_GUILESS_MAIN(TestEventHall)
#include "test_event_hall.moc"
