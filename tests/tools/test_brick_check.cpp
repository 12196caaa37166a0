// korvalo-brick-check, the real program: at a terminal (a pty the test holds) against the emulator
// program, and without a terminal against ports that are no brick.

#include "fakes/emulator_process.h"
#include "fakes/pty_peer.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace korvalo::test;

namespace {

// Generous: only a failing test waits it out.
constexpr int kPatienceMs = 20000;

// The program on a terminal of its own: what it prints, and keys typed at it.
class AtTerminal {
public:
    explicit AtTerminal(const QStringList& arguments)
    {
        QList<QByteArray> args{QByteArray(KORVALO_BRICK_CHECK_PATH)};
        for (const QString& argument : arguments)
            args << argument.toLocal8Bit();
        m_pid = forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_pid == 0) {
            std::vector<char*> argv;
            for (QByteArray& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~AtTerminal()
    {
        if (m_pid > 0 && !m_exited) {
            ::kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_master >= 0)
            ::close(m_master);
    }
    AtTerminal(const AtTerminal&) = delete;
    AtTerminal& operator=(const AtTerminal&) = delete;

    // Reads until the output holds text.
    bool waitFor(const QByteArray& text)
    {
        QDeadlineTimer deadline(kPatienceMs);
        while (!output.contains(text) && !deadline.hasExpired()) {
            pollfd fd{m_master, POLLIN, 0};
            if (poll(&fd, 1, 50) > 0) {
                char buffer[4096];
                const ssize_t n = ::read(m_master, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                output.append(buffer, n);
            }
        }
        return output.contains(text);
    }
    void type(const QByteArray& keys) { (void)::write(m_master, keys.constData(), size_t(keys.size())); }
    // The exit status, once it has ended; -1 when it did not.
    int exitStatus()
    {
        QDeadlineTimer deadline(kPatienceMs);
        while (!deadline.hasExpired()) {
            waitFor("\x01never");  // drains the output meanwhile, for a moment
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_exited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        return -1;
    }

    QByteArray output;

private:
    pid_t m_pid = -1;
    int m_master = -1;
    bool m_exited = false;
};

bool logHolds(const EmulatorProcess& emulator, const QString& line)
{
    QDeadlineTimer deadline(kPatienceMs);
    while (!deadline.hasExpired()) {
        if (emulator.log().contains(line))
            return true;
        QTest::qWait(20);
    }
    return false;
}

}  // namespace

class TestBrickCheck : public QObject {
    Q_OBJECT
private slots:
    // At a terminal: the greeting and kind, the live reading, a wheel driven from its key, the
    // calibration's two steps, and the wheels stopped at the end.
    void atATerminal()
    {
        EmulatorProcess emulator("poll 57\n");
        QVERIFY(emulator.isRunning());
        AtTerminal check({"--publish", emulator.publishPath});
        QVERIFY2(check.waitFor("Found the brick on " + emulator.publishPath.toLocal8Bit()), check.output);
        QVERIFY2(check.waitFor("Kind 5, status Ready"), check.output);
        QVERIFY2(check.waitFor("reading   57  finish no"), check.output);

        check.type("q");
        QVERIFY2(check.waitFor("drive: left wheel forward"), check.output);
        QVERIFY(logHolds(emulator, "CMD 2 0 setv 31,2,50"));
        check.type("e");
        QVERIFY(logHolds(emulator, "CMD 2 0 setv 31,2,49"));

        check.type("c");
        QVERIFY2(check.waitFor("over the dark floor and press Enter"), check.output);
        check.type("\r");
        QVERIFY2(check.waitFor("Dark level taken"), check.output);
        check.type("\r");
        QVERIFY2(check.waitFor("Calibrated"), check.output);
        QVERIFY(logHolds(emulator, "CMD 2 0 cal dark"));
        QVERIFY(logHolds(emulator, "CMD 2 0 cal light"));

        check.type("x");
        QCOMPARE(check.exitStatus(), 0);
        const QStringList log = emulator.log();
        QCOMPARE(log.last(), QStringLiteral("CMD 2 0 setv 31,2,52"));  // neither wheel
    }

    // Without a brick, it says what it found wrong and ends with status 1.
    void saysWhatIsWrong_data()
    {
        QTest::addColumn<PtyPeer::Greeting>("greeting");
        QTest::addColumn<QString>("said");
        QTest::newRow("version 1") << PtyPeer::Greeting::VersionOne
                                   << "answers, but with another protocol version (This brick speaks "
                                      "protocol version 1 only): flash this firmware";
        QTest::newRow("garbled") << PtyPeer::Greeting::Garbled
                                 << "answers something that is not a brick's reply";
    }
    void saysWhatIsWrong()
    {
        QFETCH(PtyPeer::Greeting, greeting);
        QFETCH(QString, said);
        PtyPeer port;
        port.greeting = greeting;
        QTemporaryDir folder;
        QProcess check;
        check.start(KORVALO_BRICK_CHECK_PATH, {"--publish", folder.filePath("none.port"), port.path});
        QVERIFY(check.waitForFinished(kPatienceMs));
        const QString out = QString::fromLocal8Bit(check.readAllStandardOutput());
        QVERIFY2(out.contains(port.path + ": " + said), qPrintable(out));
        QVERIFY2(out.contains("No brick found."), qPrintable(out));
        QCOMPARE(check.exitCode(), 1);
    }

    // Without a terminal it reports once and ends.
    void onceWithoutATerminal()
    {
        EmulatorProcess emulator("poll 130\n");
        QVERIFY(emulator.isRunning());
        QProcess check;
        check.start(KORVALO_BRICK_CHECK_PATH, {"--publish", emulator.publishPath});
        QVERIFY(check.waitForFinished(kPatienceMs));
        const QString out = QString::fromLocal8Bit(check.readAllStandardOutput());
        QVERIFY2(out.contains("reading   29  finish YES"), qPrintable(out));
        QCOMPARE(check.exitCode(), 0);
    }
};

QTEST_MAIN(TestBrickCheck)
#include "test_brick_check.moc"
