#include "common/termination_signals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace korvalo;

namespace {

bool isDefault(int signalNumber)
{
    struct sigaction action {};
    sigaction(signalNumber, nullptr, &action);
    return action.sa_handler == SIG_DFL;
}

}  // namespace

class TestTerminationSignals : public QObject {
    Q_OBJECT
private slots:
    // SIGTERM and SIGINT reach the GUI thread as a Qt signal; the first puts both back to their
    // default, so that a second one ends the program at once.
    void told_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void told()
    {
        QFETCH(int, signalNumber);
        TerminationSignals termination;
        QSignalSpy received(&termination, &TerminationSignals::received);
        QVERIFY(!isDefault(SIGTERM) && !isDefault(SIGINT));
        ::raise(signalNumber);
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toInt(), signalNumber);
        QVERIFY(isDefault(SIGTERM) && isDefault(SIGINT));
    }

    // Before anything reads the first signal, a second one ends the process by that signal.
    void secondSignalEndsAtOnce()
    {
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            TerminationSignals termination;
            ::raise(SIGTERM);
            ::raise(SIGTERM);
            _exit(0);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), SIGTERM);
    }

    // Once gone, the signals have their default disposition again.
    void restoredWhenGone()
    {
        {
            TerminationSignals termination;
            QVERIFY(!isDefault(SIGTERM));
        }
        QVERIFY(isDefault(SIGTERM) && isDefault(SIGINT));
    }
};

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "test_termination_signals.moc"
