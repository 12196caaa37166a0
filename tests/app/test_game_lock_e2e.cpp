#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The pid that a lock file names (its first line), or 0.
qint64 lockHolder(const QString& path)
{
    return readBytes(path).split('\n').value(0).toLongLong();
}

// A copy of the game program, so that its list and lock are beside it in a folder of the test's.
bool copyGame(const QString& program)
{
    return QFile::copy(KORVALO_PATH, program)
           && QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void startGame(QProcess& game, const QString& program, const QStringList& arguments = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    game.setProcessEnvironment(environment);
    game.start(program, arguments);
    QVERIFY(game.waitForStarted());
}

void stop(QProcess& game)
{
    if (game.state() != QProcess::NotRunning) {
        game.kill();
        game.waitForFinished();
    }
}

}  // namespace

class TestGameLockEndToEnd : public QObject {
    Q_OBJECT
private slots:
    // The real game program twice on one list (a copy of the program in a folder of its own,
    // beside its list): the second ends its start-up naming the first and writes nothing. The
    // lock of a first game killed with kill -9 is taken over by the next start. SIGTERM ends the
    // second while its box waits.
    void twoGamesOnOneList()
    {
        QTemporaryDir folder;
        const QString program = folder.filePath("korvalo");
        QVERIFY(copyGame(program));
        const QString list = folder.filePath("Topscore.txt");
        const QString lock = list + ".lock";
        {
            QFile file(list);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("045  Anna de Vries Dorpsstraat 1 Ede\r\n");
        }
        const QByteArray before = readBytes(list);

        QProcess first;
        startGame(first, program);
        QTRY_COMPARE_WITH_TIMEOUT(lockHolder(lock), first.processId(), 30000);

        QProcess second;
        startGame(second, program);
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += second.readAllStandardError()).contains("Korvalo cannot start"), 30000);
        QVERIFY2(said.contains(QStringLiteral("is in gebruik bij korvalo (proces %1) sinds ")
                                   .arg(first.processId())
                                   .toUtf8()),
                 said.constData());
        QCOMPARE(readBytes(list), before);
        QStringList files = QDir(folder.path()).entryList(QDir::Files);
        files.sort();
        QCOMPARE(files, (QStringList{"Topscore.txt", "Topscore.txt.lock", "korvalo"}));
        QCOMPARE(lockHolder(lock), first.processId());
        // Its box waits for an OK; SIGTERM closes it and ends the program.
        ::kill(static_cast<pid_t>(second.processId()), SIGTERM);
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);
        QVERIFY2((said += second.readAllStandardError()).contains("korvalo: ending on signal 15"), said.constData());

        ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished());
        QVERIFY(QFile::exists(lock));

        QProcess third;
        startGame(third, program);
        QTRY_COMPARE_WITH_TIMEOUT(lockHolder(lock), third.processId(), 30000);
        stop(third);
        QCOMPARE(readBytes(list), before);
    }

    // SIGTERM (a service manager, kill, a logout) ends the real game as a closed window does:
    // it says so on standard error, exits normally and leaves no lock behind.
    void terminationSignalReleasesTheLock()
    {
        QTemporaryDir folder;
        const QString program = folder.filePath("korvalo");
        QVERIFY(copyGame(program));
        const QString lock = folder.filePath("Topscore.txt.lock");

        QProcess game;
        startGame(game, program);
        QTRY_COMPARE_WITH_TIMEOUT(lockHolder(lock), game.processId(), 30000);
        ::kill(static_cast<pid_t>(game.processId()), SIGTERM);
        QVERIFY(game.waitForFinished(30000));
        QCOMPARE(game.exitStatus(), QProcess::NormalExit);
        QCOMPARE(game.exitCode(), 0);
        QVERIFY(!QFile::exists(lock));
        const QByteArray said = game.readAllStandardError();
        QVERIFY2(said.contains("korvalo: ending on signal 15"), said.constData());
    }

    // The real game named a named pipe as its list answers at once (before, the lock's open
    // waited for a writer for ever) and makes no lock file beside it.
    void namedPipeAnsweredAtOnce()
    {
        QTemporaryDir folder;
        const QString program = folder.filePath("korvalo");
        QVERIFY(copyGame(program));
        const QString fifo = folder.filePath("scores.fifo");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QProcess game;
        startGame(game, program, {"--scores", fifo});
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += game.readAllStandardError()).contains("Korvalo cannot start"), 30000);
        QVERIFY2(said.contains("is een named pipe (FIFO), geen gewoon bestand"), said.constData());
        stop(game);
        QStringList files = QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        files.sort();
        QCOMPARE(files, (QStringList{"korvalo", "scores.fifo"}));
    }
};

QTEST_GUILESS_MAIN(TestGameLockEndToEnd)
#include "test_game_lock_e2e.moc"
