// The event store's back-off (ReconnectPolicy), which the sender and the standings share, on a
// fake clock: no test here waits for real time.
#include "event/reconnect_policy.h"
#include "fakes/fake_steady_clock.h"

#include <QSignalSpy>
#include <QTest>

using namespace korvalo;
using namespace std::chrono_literals;

class TestEventReconnect : public QObject {
    Q_OBJECT
private slots:
    // Each failure's try comes exactly after its wait: the first wait, then twice the last up to
    // the longest, and a success starts over. `steps`: F a failure (run on to its try), S a success.
    void backOff_data()
    {
        QTest::addColumn<int>("firstMs");
        QTest::addColumn<int>("longestMs");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QList<int>>("waitsMs");

        QTest::newRow("first wait") << 250 << 5000 << "F" << QList<int>{250};
        QTest::newRow("doubling") << 250 << 5000 << "FFFF" << QList<int>{250, 500, 1000, 2000};
        QTest::newRow("cap") << 250 << 5000 << "FFFFFFF" << QList<int>{250, 500, 1000, 2000, 4000, 5000, 5000};
        QTest::newRow("reset after a success") << 250 << 5000 << "FFFSFF" << QList<int>{250, 500, 1000, 250, 500};
        QTest::newRow("success at the cap") << 250 << 5000 << "FFFFFFSF" << QList<int>{250, 500, 1000, 2000, 4000, 5000, 250};
        QTest::newRow("injected timing") << 100 << 300 << "FFFFSF" << QList<int>{100, 200, 300, 300, 100};
        QTest::newRow("longest under twice the first") << 400 << 500 << "FFF" << QList<int>{400, 500, 500};
    }
    void backOff()
    {
        QFETCH(int, firstMs);
        QFETCH(int, longestMs);
        QFETCH(QString, steps);
        QFETCH(QList<int>, waitsMs);

        const auto clock = std::make_shared<test::FakeSteadyClock>();
        ReconnectPolicy policy({std::chrono::milliseconds(firstMs), std::chrono::milliseconds(longestMs)}, clock);
        QSignalSpy due(&policy, &ReconnectPolicy::retryDue);
        QList<int> waited;
        for (const QChar step : steps) {
            if (step == u'S') {
                policy.succeeded();
                continue;
            }
            const auto failedAt = clock->time;
            const int before = int(due.count());
            policy.retryLater();
            QVERIFY(policy.pending());
            // Stepped a millisecond at a time, as a timer that wakes early would see it.
            while (due.count() == before && clock->time - failedAt < 60s) {
                policy.checkDue();
                if (due.count() == before)
                    clock->time += 1ms;
            }
            QCOMPARE(due.count(), before + 1);
            QVERIFY(!policy.pending());
            waited.append(int(std::chrono::duration_cast<std::chrono::milliseconds>(clock->time - failedAt).count()));
        }
        QCOMPARE(waited, waitsMs);
    }

    // A failure while a try is scheduled (the sender: a refused run, then the connection lost)
    // moves the try to the next wait instead of adding a second one; a success does not cancel
    // a scheduled try.
    void scheduledTry()
    {
        const auto clock = std::make_shared<test::FakeSteadyClock>();
        ReconnectPolicy policy({}, clock);
        QSignalSpy due(&policy, &ReconnectPolicy::retryDue);
        policy.retryLater();
        clock->time += 100ms;
        policy.retryLater();
        clock->time += 499ms;
        policy.checkDue();
        QCOMPARE(due.count(), 0);
        clock->time += 1ms;
        policy.succeeded();
        QVERIFY(policy.pending());
        policy.checkDue();
        policy.checkDue();
        QCOMPARE(due.count(), 1);
        QCOMPARE(policy.nextWait(), 250ms);
    }

    // The policy's own timer wakes it: once the clock has reached the try, it comes from the
    // event loop without checkDue being called.
    void timerWakes()
    {
        const auto clock = std::make_shared<test::FakeSteadyClock>();
        ReconnectPolicy policy({1ms, 1ms}, clock);
        QSignalSpy due(&policy, &ReconnectPolicy::retryDue);
        policy.retryLater();
        clock->time += 1ms;
        QTRY_COMPARE(due.count(), 1);
        QVERIFY(!policy.pending());
    }
};

QTEST_GUILESS_MAIN(TestEventReconnect)
#include "test_event_reconnect.moc"
