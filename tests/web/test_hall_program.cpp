/*
 * Runs the built korvalo-hall as a separate process and checks it from outside, by its exit
 * status, its two output streams and an HTTP request. Runs expected to end by themselves go
 * through runHall, which waits for the end and hands back a Run. The run that serves is driven
 * directly through a QProcess, because its start-up lines must be read while it is still running.
 * There the system picks the port, so the test learns the real one from the first printed line and
 * uses it for what follows.
 */
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kWait = 60000;  // generous: a busy machine only makes things later

// The -1 stays when the program did not start, did not end in time or crashed, so such a run
// matches none of the expected statuses 0, 1 and 2.
struct Run {
    int exitCode = -1;
    QByteArray out, err;
};

Run runHall(const QStringList& arguments)
{
    QProcess hall;
    hall.start(QStringLiteral(KORVALO_HALL_PATH), arguments);
    Run run;
    // False on a timeout and also when the program could not be started. Leaving here destroys the
    // QProcess, which kills a program still running.
    if (!hall.waitForFinished(kWait))
        return run;
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is mapped to -1.
    run.exitCode = hall.exitStatus() == QProcess::NormalExit ? hall.exitCode() : -1;
    run.out = hall.readAllStandardOutput();
    run.err = hall.readAllStandardError();
    return run;
}

}  // namespace

class TestHallProgram : public QObject {
    Q_OBJECT
private slots:
    // What the program answers without serving, and the status it ends with.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");  // on standard output for 0, else on standard error
        QTest::newRow("version") << QStringList{"--version"} << 0 << QStringLiteral("korvalo-hall " KORVALO_VERSION);
        QTest::newRow("help") << QStringList{"--help"} << 0 << QStringLiteral("--listen <address>");
        // Status 2 is expected for a command line that is refused; startUpFailures expects 1 where
        // the options are well formed but the start fails.
        QTest::newRow("unknown option") << QStringList{"--events", "x"} << 2 << QStringLiteral("Unknown option 'events'");
        QTest::newRow("a list and the store") << QStringList{"--scores", "a", "--event", "service=korvalo"} << 2
                                              << QStringLiteral("--event and --scores");
        QTest::newRow("an event name alone") << QStringList{"--event-name", "Clubdag"} << 2
                                             << QStringLiteral("--event-name goes with --event");
        QTest::newRow("a password") << QStringList{"--event", "host=hal password=geheim"} << 2 << QStringLiteral(".pgpass");
        QTest::newRow("an argument") << QStringList{"list.txt"} << 2 << QStringLiteral("Unexpected argument 'list.txt'");
        QTest::newRow("a name, not an address") << QStringList{"--listen", "hall.local:80"} << 2
                                                << QStringLiteral("'hall.local:80' is none");
        QTest::newRow("no connections") << QStringList{"--max-connections", "0"} << 2
                                        << QStringLiteral("--max-connections takes a number from 1 up");
        QTest::newRow("two lists") << QStringList{"--scores", "a", "--scores", "b"} << 2
                                   << QStringLiteral("--scores takes one value");
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        const Run run = runHall(arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(QString::fromUtf8(exitCode == 0 ? run.out : run.err).contains(says), run.out + run.err);
    }

    // A list that is there but cannot be read, and an address that cannot be served on, end the
    // start-up with the reason.
    void startUpFailures()
    {
        QTemporaryDir folder;
        // The folder is new and "nowhere" is never made, so the link exists while its target does
        // not.
        QVERIFY(QFile::link(folder.filePath("nowhere"), folder.filePath("Topscore.txt")));
        Run run = runHall({"--scores", folder.filePath("Topscore.txt"), "--listen", "127.0.0.1:0"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("is a link to nothing, not a plain file"), run.err);
        QVERIFY(run.out.isEmpty());

        // Keeps its port occupied until the end of the test, so the program started below cannot
        // bind it.
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
        // other.txt does not exist either, yet the expected error is about the port: a list that
        // is simply absent must not end the start-up.
        run = runHall({"--scores", folder.filePath("other.txt"), "--listen",
                       QStringLiteral("127.0.0.1:%1").arg(taken.serverPort())});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("cannot serve on 127.0.0.1 port %1").arg(taken.serverPort()).toUtf8()),
                 run.err);
    }

    // At start-up one line says which list is served where; on loopback it says how to open it to
    // the network. The address it names serves the standings.
    void startUpLine()
    {
        QTemporaryDir folder;
        QFile list(folder.filePath("event.txt"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("045  Anna de Vries Dorpsstraat 1\r\n");
        list.close();
        QProcess hall;
        hall.start(QStringLiteral(KORVALO_HALL_PATH),
                   {"--scores", list.fileName(), "--listen", "127.0.0.1:0", "--title", "Open dag"});
        // Waiting for the process's end as well makes a failed start show at once instead of after
        // the whole kWait; the line read is then empty and the match below fails.
        QVERIFY(QTest::qWaitFor([&] { return hall.canReadLine() || hall.state() == QProcess::NotRunning; }, kWait));
        const QString first = QString::fromUtf8(hall.readLine()).trimmed();
        // Capture 1 is the list's path, 2 the whole address with its closing slash, to which the
        // request below appends its path, and 3 the port alone, needed for the second line.
        const QRegularExpressionMatch url = QRegularExpression(
            QStringLiteral("^korvalo-hall: the standings of (.+) are on (http://127\\.0\\.0\\.1:(\\d+)/)$")).match(first);
        QVERIFY2(url.hasMatch(), qPrintable(first));
        QCOMPARE(url.captured(1), list.fileName());
        QVERIFY(QTest::qWaitFor([&] { return hall.canReadLine(); }, kWait));
        QCOMPARE(QString::fromUtf8(hall.readLine()).trimmed(),
                 QStringLiteral("korvalo-hall: only this computer can open it; --listen 0.0.0.0:%1 opens it to the "
                                "computer's networks.").arg(url.captured(3)));

        QNetworkAccessManager network;
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url.captured(2) + QStringLiteral("api/standings"))));
        QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, kWait));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        const QByteArray json = reply->readAll();
        // "Anna de Vries Dorpsstraat 1" must come out as "Anna d.", and the --title text as the
        // event.
        QVERIFY2(json.contains("\"name\":\"Anna d.\"") && json.contains("\"event\":\"Open dag\""), json);
        reply->deleteLater();

        hall.terminate();
        // The same QProcess is started again below, which works only once the first run has ended.
        QVERIFY(hall.waitForFinished(kWait));
        QVERIFY(hall.readAllStandardError().isEmpty());

        // A folder stands for the list in it, found without regard to case.
        QVERIFY(list.rename(folder.filePath("topscore.TXT")));
        hall.start(QStringLiteral(KORVALO_HALL_PATH), {"--scores", folder.path(), "--listen", "127.0.0.1:0"});
        QVERIFY(QTest::qWaitFor([&] { return hall.canReadLine() || hall.state() == QProcess::NotRunning; }, kWait));
        // A successful rename also changes list.fileName(), so the line must name topscore.TXT as
        // it is spelled on disk.
        QVERIFY2(hall.readLine().startsWith("korvalo-hall: the standings of " + QFile::encodeName(list.fileName()) + " are on"),
                 hall.readAllStandardError());
        hall.terminate();
        QVERIFY(hall.waitForFinished(kWait));
    }
};

QTEST_GUILESS_MAIN(TestHallProgram)
#include "test_hall_program.moc"
