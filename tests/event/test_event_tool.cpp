// korvalo-scores on the event store (--store, event import), run as the operator runs it,
// against the private PostgreSQL that CTest starts.
#include "event/event_admin.h"
#include "private_store.h"
#include "event/event_connection.h"
#include "event/event_schema.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace korvalo;
using korvalo::test::freshDatabase;
using korvalo::test::storeConnection;

namespace {


struct ToolResult {
    int code = -1;
    QString out;
    QString err;
};

ToolResult tool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(KORVALO_SCORES_PATH), arguments);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

void writeList(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

class TestEventTool : public QObject {
    Q_OBJECT

private:
    // A new database with the store's tables, made by event init; its connection text.
    QString initStore(const char* name)
    {
        const QString connection = freshDatabase(name);
        if (connection.isEmpty() || tool({"event", "init", "--event", connection, "--name", "Clubdag"}).code != 0)
            return {};
        return connection;
    }

    static QString text(const QString& connection, const char* sql, const QList<QByteArray>& values = {})
    {
        QString error;
        const PgConnection pg = connectToStore(connection, &error);
        const PgResult result = pg ? execute(pg.get(), sql, values, &error) : nullptr;
        if (!result) {
            qWarning() << error;
            return QStringLiteral("(failed)");
        }
        return QString::fromUtf8(PQgetvalue(result.get(), 0, 0));
    }

    // A run as a stand sends it: the player's three texts apart.
    static void insertRun(const QString& connection, const QString& event, const QString& stand, int score,
                          const QString& name, const QString& street, const QString& town)
    {
        QString error;
        const PgConnection pg = connectToStore(connection, &error);
        QVERIFY2(pg, qPrintable(error));
        QVERIFY2(ensureEvent(pg.get(), event, stand, &error), qPrintable(error));
        const QString entry = QStringLiteral("%1  %2 %3 %4").arg(score, 3, 10, QChar(u'0')).arg(name, street, town);
        QVERIFY2(execute(pg.get(),
                         "INSERT INTO runs (run_id, event, stand, started_at, finished_at, seconds, points, score,"
                         " name, street, town, entry) VALUES (gen_random_uuid(), $1, $2, now() - interval '1 minute',"
                         " now(), 60, $3 - 60, $3, $4, $5, $6, $7)",
                         {sqlText(event), sqlText(stand), QByteArray::number(score), sqlText(name), sqlText(street),
                          sqlText(town), sqlText(entry)},
                         &error),
                 qPrintable(error));
    }

    QTemporaryDir m_folder;

private slots:
    void initTestCase()
    {
        QVERIFY2(!storeConnection().isEmpty(), "KORVALO_TEST_EVENT is not set: run the test through ctest");
        QVERIFY(m_folder.isValid());
    }

    // Lists from before the store become runs, once however often they are imported; list,
    // export and report then read the event as they read a list file.
    void importAndRead()
    {
        const QString store = initStore("korvalo_tool_import");
        QVERIFY(!store.isEmpty());
        const QString hal = m_folder.filePath(QStringLiteral("hal"));
        const QString tent = m_folder.filePath(QStringLiteral("tent"));
        QVERIFY(QDir().mkpath(hal) && QDir().mkpath(tent));
        // Two identical lines are two runs; a line without a score is none.
        writeList(hal + QStringLiteral("/Topscore.txt"),
                  "045  Zo\xeb de Vries Dorpsstraat 1 1234 AB Ede\r\n030  Bram Jansen Kerkweg 2 Ede\r\n"
                  "045  Zo\xeb de Vries Dorpsstraat 1 1234 AB Ede\r\nkoffie om 12 uur\r\n");
        writeList(tent + QStringLiteral("/Topscore.txt"), "040  Cas Smit Laan 3 Ede\r\n");
        const QStringList import{"event", "import", "--store", store, "--name", "Clubdag", "--stand", "Hal",
                                 "--stand", "Tent", hal, tent};
        ToolResult result = tool(import);
        QCOMPARE(result.code, 0);
        QVERIFY2(result.out.contains(QStringLiteral("4 runs imported")), qPrintable(result.out));
        QVERIFY2(result.err.contains(QStringLiteral("line 4")), qPrintable(result.err));
        result = tool(import);
        QCOMPARE(result.code, 0);
        QVERIFY2(result.out.contains(QStringLiteral("0 runs imported")) && result.out.contains(QStringLiteral("4 runs the store had")),
                 qPrintable(result.out));
        QCOMPARE(text(store, "SELECT count(*) FROM runs WHERE imported AND finished_at IS NULL"), QStringLiteral("4"));

        result = tool({"list", "--store", store});
        QCOMPARE(result.code, 0);
        const QStringList lines = result.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 5);
        QVERIFY2(lines[1].contains(QStringLiteral("Bram Jansen")) && lines[1].contains(QStringLiteral("Hal")), qPrintable(lines[1]));
        QVERIFY2(lines[2].contains(QStringLiteral("Cas Smit")) && lines[2].contains(QStringLiteral("Tent")), qPrintable(lines[2]));
        QVERIFY2(lines[3].contains(QStringLiteral("Zoë de Vries")), qPrintable(lines[3]));

        result = tool({"export", "--json", "--store", store, "--name", "Clubdag"});
        QCOMPARE(result.code, 0);
        const QJsonArray exported = QJsonDocument::fromJson(result.out.toUtf8()).array();
        QCOMPARE(exported.size(), 4);
        QCOMPARE(exported[3].toObject()[QStringLiteral("rank")].toInt(), 3);
        QCOMPARE(exported[3].toObject()[QStringLiteral("stand")].toString(), QStringLiteral("Hal"));

        const QString page = m_folder.filePath(QStringLiteral("uitslag.html"));
        result = tool({"report", "--store", store, "--html", page});
        QCOMPARE(result.code, 0);
        QFile html(page);
        QVERIFY(html.open(QIODevice::ReadOnly));
        const QString shown = QString::fromUtf8(html.readAll());
        QVERIFY(shown.contains(QStringLiteral("Clubdag")) && shown.contains(QStringLiteral("Zoë d.")));
        QVERIFY(!shown.contains(QStringLiteral("Dorpsstraat")));

        // Two events: the tool asks which one.
        insertRun(store, QStringLiteral("Schooldag"), QStringLiteral("Hal"), 50, QStringLiteral("Dirk"), {}, {});
        result = tool({"list", "--store", store});
        QCOMPARE(result.code, 1);
        QVERIFY2(result.err.contains(QStringLiteral("--name")) && result.err.contains(QStringLiteral("Schooldag")),
                 qPrintable(result.err));
    }

    // A player's erasure reaches every run of theirs in the event, whichever stand sent it, and
    // nobody else's; anonymise keeps the runs with the short name only.
    void erasureReachesEveryStand()
    {
        const QString store = initStore("korvalo_tool_erase");
        QVERIFY(!store.isEmpty());
        const QString anna = QStringLiteral("Anna de Vries");
        for (const char* stand : {"Hal", "Tent", "Kantine"})
            insertRun(store, QStringLiteral("Clubdag"), QLatin1String(stand), 40, anna, QStringLiteral("Dorpsstraat 1"), QStringLiteral("Ede"));
        insertRun(store, QStringLiteral("Clubdag"), QStringLiteral("Hal"), 35, QStringLiteral("Anna Bakker"), QStringLiteral("Laan 2"), QStringLiteral("Ede"));
        insertRun(store, QStringLiteral("Schooldag"), QStringLiteral("Hal"), 50, anna, QStringLiteral("Dorpsstraat 1"), QStringLiteral("Ede"));
        // A run imported from a list: its name holds the whole player text.
        writeList(m_folder.filePath(QStringLiteral("Oud.txt")), "044  Anna de Vries Dorpsstraat 1 Ede\r\n");
        QCOMPARE(tool({"event", "import", "--event", store, "--name", "Clubdag", "--stand", "Hal", m_folder.filePath(QStringLiteral("Oud.txt"))}).code, 0);

        const QString tentRun = text(store, "SELECT run_id::text FROM runs WHERE name = $1 AND stand = 'Tent'", {anna.toUtf8()});
        ToolResult result = tool({"remove", "--store", store, "--name", "Clubdag", "--player", anna});
        QCOMPARE(result.code, 0);
        QVERIFY2(result.out.contains(QStringLiteral("3 runs")) && result.out.contains(QStringLiteral("Hal, Kantine, Tent")),
                 qPrintable(result.out));
        // The imported run is named, not taken on a guess.
        QVERIFY2(result.err.contains(QStringLiteral("Anna de Vries Dorpsstraat 1 Ede")), qPrintable(result.err));
        QCOMPARE(text(store, "SELECT count(*) FROM runs WHERE name = $1", {anna.toUtf8()}), QStringLiteral("1"));  // Schooldag's
        QCOMPARE(text(store, "SELECT count(*) FROM runs WHERE event = 'Clubdag'"), QStringLiteral("2"));
        result = tool({"remove", "--store", store, "--name", "Clubdag", "--player", "Anna de Vries Dorpsstraat 1 Ede"});
        QVERIFY2(result.code == 0 && result.out.contains(QStringLiteral("1 run ")), qPrintable(result.out));
        // An erased run stays erased: the Tent's outbox sending it again (a stand that was away),
        // and the old list imported again.
        QCOMPARE(text(store,
                      "WITH sent AS (INSERT INTO runs (run_id, event, stand, started_at, finished_at, seconds, points,"
                      " score, name, street, town, entry) VALUES ($1, 'Clubdag', 'Tent', now(), now(), 60, 0, 40,"
                      " 'Anna de Vries', 'Dorpsstraat 1', 'Ede', '040  Anna de Vries Dorpsstraat 1 Ede')"
                      " ON CONFLICT (run_id) DO NOTHING RETURNING 1) SELECT count(*) FROM sent",
                      {tentRun.toUtf8()}),
                 QStringLiteral("0"));
        QCOMPARE(tool({"event", "import", "--event", store, "--name", "Clubdag", "--stand", "Hal", m_folder.filePath(QStringLiteral("Oud.txt"))}).code, 0);
        QCOMPARE(text(store, "SELECT count(*) FROM runs WHERE event = 'Clubdag'"), QStringLiteral("1"));

        // Without --name, every event; anonymise keeps the score and the short name.
        result = tool({"anonymise", "--store", store, "--player", anna});
        QCOMPARE(result.code, 0);
        QVERIFY2(result.out.contains(QStringLiteral("1 run of \"Anna de Vries\" anonymised")), qPrintable(result.out));
        QCOMPARE(text(store, "SELECT name || '|' || street || '|' || town || '|' || entry FROM runs WHERE event = 'Schooldag'"),
                 QStringLiteral("Anna d.|||050  Anna d."));
        QCOMPARE(text(store, "SELECT street FROM runs WHERE name = 'Anna Bakker'"), QStringLiteral("Laan 2"));
        result = tool({"anonymise", "--store", store});
        QVERIFY2(result.code == 0 && result.out.contains(QStringLiteral("1 run anonymised")), qPrintable(result.out));
        QCOMPARE(text(store, "SELECT count(*) FROM runs WHERE street <> '' OR town <> ''"), QStringLiteral("0"));
    }

    // Command lines that cannot work are refused before anything is touched; a password never
    // goes on the command line, nor into a message.
    void refused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        const QString secret = QStringLiteral("host=hal dbname=korvalo password=geheim");
        QTest::newRow("list, password") << QStringList{"list", "--store", secret} << QStringLiteral(".pgpass");
        QTest::newRow("remove, password") << QStringList{"remove", "--store", secret, "--player", "Anna"} << QStringLiteral(".pgpass");
        QTest::newRow("import, password") << QStringList{"event", "import", "--event", secret, "--name", "Clubdag", "x.txt"}
                                          << QStringLiteral(".pgpass");
        QTest::newRow("remove, nobody") << QStringList{"remove", "--store", "service=korvalo"} << QStringLiteral("--player");
        QTest::newRow("remove by line") << QStringList{"remove", "--store", "service=korvalo", "--line", "3"} << QStringLiteral("list file");
        QTest::newRow("store and scores") << QStringList{"list", "--store", "service=korvalo", "--scores", "x.txt"} << QStringLiteral("--scores");
        QTest::newRow("import without event") << QStringList{"event", "import", "--event", "service=korvalo", "x.txt"} << QStringLiteral("--name");
    }
    void refused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const ToolResult result = tool(arguments);
        QCOMPARE(result.code, 2);
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
        QVERIFY(!result.err.contains(QStringLiteral("geheim")) && !result.out.contains(QStringLiteral("geheim")));
    }
};

QTEST_GUILESS_MAIN(TestEventTool)
#include "test_event_tool.moc"
