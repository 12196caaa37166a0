// The emulator program against another local user and a host that misbehaves: links and folders
// planted where it publishes and logs, a publish that fails, SIGTERM in every state it can be in.

#include "fakes/emulator_process.h"
#include "fakes/other_user.h"
#include "link/wire/wire_protocol.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace korvalo;
using korvalo::test::EmulatorProcess;
using korvalo::test::OtherUser;

namespace {

// How a run of the emulator went: it either published and served (then it was stopped) or ended.
struct Outcome {
    bool served = false;
    int exitCode = -1;
    QString output;
    QString errors;
};

Outcome runEmulator(const QStringList& args, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(EmulatorProcess::program(), args);
    Outcome outcome;
    QElapsedTimer waited;
    waited.start();
    while (!process.canReadLine() && process.state() != QProcess::NotRunning
           && waited.elapsed() < 5000)
        process.waitForReadyRead(50);
    outcome.served = process.state() == QProcess::Running && process.canReadLine();
    if (outcome.served)
        process.terminate();
    process.waitForFinished(5000);
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    outcome.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return outcome;
}

// The environment of a user with no runtime folder, whose temporary folder is tmp.
QProcessEnvironment withoutRuntimeFolder(const QString& tmp)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.remove(QStringLiteral("KORVALO_BRICK_PUBLISH"));
    environment.insert(QStringLiteral("TMPDIR"), tmp);
    return environment;
}

struct FileState {
    QByteArray content;
    mode_t mode = 0;
    uid_t owner = 0;
    bool operator==(const FileState&) const = default;
};

FileState stateOf(const QString& path)
{
    FileState state;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        state.content = file.readAll();
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
        state.mode = info.st_mode;
        state.owner = info.st_uid;
    }
    return state;
}

QByteArray requestLine(quint16 seq)
{
    return wire::encodeRequest(wire::Request{seq, wire::Verb::Info, 3, 0, {}}) + '\n';
}

}  // namespace

class TestEmulatorAttacks : public QObject {
    Q_OBJECT
private slots:
    // Links, files and folders another user planted where the emulator publishes or logs are never
    // followed or written: the emulator refuses them with the reason and ends with status 1, or
    // replaces a planted link by its own file; the file or folder a link points at stays as it was.
    void refusesWhatAnotherUserPlanted_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<bool>("serves");
        QTest::addColumn<QString>("error");
        QTest::newRow("link at the log") << "log link" << false << "cannot write %log: it is a symbolic link";
        QTest::newRow("their file at the log")
            << "log file" << false << "cannot write %log: it belongs to %user";
        QTest::newRow("link at the publish file") << "publish link" << true << "";
        QTest::newRow("their folder as the default folder")
            << "folder" << false << "cannot publish: cannot use the folder %folder: it belongs to %user";
        QTest::newRow("link as the default folder")
            << "folder link" << false << "cannot publish: cannot use the folder %folder: it is a symbolic link";
    }
    void refusesWhatAnotherUserPlanted()
    {
        QFETCH(QString, planted);
        QFETCH(bool, serves);
        QFETCH(QString, error);
        const OtherUser other;
        if (!other.available())
            QSKIP(qPrintable(other.whyNot()));
        QTemporaryDir base;
        ::chmod(QFile::encodeName(base.path()).constData(), 0711);
        const QString shared = base.filePath("shared");
        QVERIFY(::mkdir(QFile::encodeName(shared).constData(), 0777) == 0);
        ::chmod(QFile::encodeName(shared).constData(), 01777);
        // What a planted link points at: a file and a folder of root's.
        const QString victim = base.filePath("victim");
        QFile victimFile(victim);
        QVERIFY(victimFile.open(QIODevice::WriteOnly));
        victimFile.write("precious\n");
        victimFile.close();
        ::chmod(QFile::encodeName(victim).constData(), 0644);
        const QString victimFolder = base.filePath("victim-folder");
        QVERIFY(::mkdir(QFile::encodeName(victimFolder).constData(), 0755) == 0);
        const FileState before = stateOf(victim);

        const QString log = shared + "/brick.log";
        const QString publish = shared + "/brick.port";
        const QString folder = shared + QStringLiteral("/korvalo-brick-%1").arg(getuid());
        QStringList args;
        const QByteArray victimName = QFile::encodeName(victim);
        const QByteArray victimFolderName = QFile::encodeName(victimFolder);
        const QByteArray logName = QFile::encodeName(log);
        const QByteArray publishName = QFile::encodeName(publish);
        const QByteArray folderName = QFile::encodeName(folder);
        bool done = false;
        if (planted == "log link") {
            done = other.run([&] { return ::symlink(victimName.constData(), logName.constData()) == 0; });
            args << "--log" << log << "--publish" << base.filePath("brick.port");
        } else if (planted == "log file") {
            done = other.run([&] {
                const int fd = ::open(logName.constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                return fd >= 0 && ::close(fd) == 0;
            });
            args << "--log" << log << "--publish" << base.filePath("brick.port");
        } else if (planted == "publish link") {
            done = other.run([&] { return ::symlink(victimName.constData(), publishName.constData()) == 0; });
            args << "--publish" << publish;
        } else if (planted == "folder") {
            done = other.run([&] { return ::mkdir(folderName.constData(), 0777) == 0; });
        } else {
            done = other.run([&] { return ::symlink(victimFolderName.constData(), folderName.constData()) == 0; });
        }
        QVERIFY(done);

        const Outcome outcome = runEmulator(args, withoutRuntimeFolder(shared));
        QCOMPARE(outcome.served, serves);
        if (serves) {
            QCOMPARE(outcome.exitCode, 0);
            QVERIFY(!QFileInfo(publish).isSymLink());
        } else {
            QCOMPARE(outcome.exitCode, 1);
            QVERIFY(outcome.output.isEmpty());
            error.replace("%log", log).replace("%user", other.name()).replace("%folder", folder);
            QCOMPARE(outcome.errors.trimmed(), "korvalo-brick: " + error);
        }
        QCOMPARE(stateOf(victim), before);
        QVERIFY(QDir(victimFolder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }

    // A file another user made at the publish path in a sticky folder cannot be replaced by a user
    // who is not root: the emulator says whose it is and ends, status 1, instead of claiming to serve.
    void publishPathTakenByAnotherUser()
    {
        const OtherUser attacker(0);
        const OtherUser player(1);
        if (!attacker.available() || !player.available())
            QSKIP(qPrintable(attacker.whyNot()));
        QTemporaryDir base;
        ::chmod(QFile::encodeName(base.path()).constData(), 0711);
        const QString shared = base.filePath("shared");
        QVERIFY(::mkdir(QFile::encodeName(shared).constData(), 0777) == 0);
        ::chmod(QFile::encodeName(shared).constData(), 01777);
        const QByteArray publish = QFile::encodeName(shared + "/brick.port");
        QVERIFY(attacker.run([&] {
            const int fd = ::open(publish.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            return fd >= 0 && ::close(fd) == 0;
        }));
        // The emulator runs as the player, its standard output and error into a pipe.
        int output[2];
        QVERIFY(pipe(output) == 0);
        const OtherUser::Started emulator =
            player.exec(EmulatorProcess::program(), {"--publish", QString::fromLocal8Bit(publish)}, output[1]);
        const pid_t child = emulator.pid;
        ::close(output[1]);
        if (child < 0)
            ::close(output[0]);
        QVERIFY2(child > 0, qPrintable(emulator.failure));
        QByteArray said;
        char buffer[512];
        ssize_t n = 0;
        while ((n = ::read(output[0], buffer, sizeof buffer)) > 0)
            said.append(buffer, n);
        ::close(output[0]);
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 1);
        QCOMPARE(QString::fromLocal8Bit(said).trimmed(),
                 QStringLiteral("korvalo-brick: cannot publish: %1 is there already and belongs to %2")
                     .arg(QString::fromLocal8Bit(publish), attacker.name()));
    }

    // A publish that fails says so and ends the emulator with status 1, before it claims to serve.
    void failedPublishEndsTheEmulator()
    {
        QTemporaryDir base;
        const QString open = base.filePath("open");
        QVERIFY(::mkdir(QFile::encodeName(open).constData(), 0777) == 0);
        ::chmod(QFile::encodeName(open).constData(), 0777);
        const Outcome outcome = runEmulator({"--publish", open + "/brick.port"},
                                            QProcessEnvironment::systemEnvironment());
        QVERIFY(!outcome.served);
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY(outcome.output.isEmpty());
        QCOMPARE(outcome.errors.trimmed(),
                 "korvalo-brick: cannot publish: cannot use the folder " + open
                     + ": others may write it and it is not sticky");
    }

    // SIGTERM ends the emulator by itself, status 0, its publish file removed, whatever it is doing:
    // waiting for a host, serving a quiet one, holding a delayed reply, unplugged, or with replies
    // piled up for a host that reads nothing. (How fast: bench_hostile_peers.)
    void endsOnSigtermInEveryState_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("requests");  // 0: no host; -1: as many as it takes without reading
        QTest::newRow("no host") << QString() << 0;
        QTest::newRow("quiet host") << QString() << 1;
        QTest::newRow("reply delayed") << "delay INFO 1 10000\n" << 1;
        QTest::newRow("unplugged") << "unplug INFO 1 10000\n" << 1;
        QTest::newRow("host reads nothing") << QString() << -1;
    }
    void endsOnSigtermInEveryState()
    {
        QFETCH(QString, script);
        QFETCH(int, requests);
        EmulatorProcess emulator(script, false);
        QVERIFY(emulator.isRunning());
        int host = -1;
        if (requests != 0) {
            host = ::open(QFile::encodeName(emulator.ptyPath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            QVERIFY(host >= 0);
        }
        qint64 sent = 0;
        quint16 seq = 0;
        QElapsedTimer filling;
        filling.start();
        // A host that only writes: first the emulator's replies pile up, then it stops reading and
        // the requests pile up too, until the host cannot write any more.
        int refusedInARow = 0;
        while (host >= 0 && (requests < 0 ? refusedInARow < 20 : seq < requests)
               && filling.elapsed() < 10000) {
            const QByteArray line = requestLine(++seq);
            const ssize_t n = ::write(host, line.constData(), size_t(line.size()));
            if (n > 0) {
                sent += n;
                refusedInARow = 0;
            } else if (errno == EAGAIN) {
                ++refusedInARow;
                QThread::msleep(10);
            }
        }
        if (requests < 0)
            QVERIFY2(refusedInARow >= 20, qPrintable(QString::number(sent)));
        QTest::qWait(100);
        QElapsedTimer stopping;
        stopping.start();
        QVERIFY(emulator.stop());
        qInfo() << "ended" << stopping.elapsed() << "ms after SIGTERM; the host wrote" << sent << "bytes";
        if (host >= 0)
            ::close(host);
    }
};

QTEST_MAIN(TestEmulatorAttacks)
#include "test_emulator_attacks.moc"
