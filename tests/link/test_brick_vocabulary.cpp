#include "link/brick_vocabulary.h"

#include <QTest>

using namespace korvalo;

class TestBrickVocabulary : public QObject {
    Q_OBJECT
private slots:
    // The drive value and its two codes are one rule: every value the game can send decodes to
    // the codes that made it, and values that no codes make are refused.
    void driveValue_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("motor");
        QTest::addColumn<int>("direction");
        QTest::newRow("33 back, right wheel") << 33 << true << 1 << 0;
        QTest::newRow("34 back, left wheel") << 34 << true << 2 << 0;
        QTest::newRow("35 back, both") << 35 << true << 3 << 0;
        QTest::newRow("36 stop") << 36 << true << 4 << 0;
        QTest::newRow("49 forward, right wheel") << 49 << true << 1 << 2;
        QTest::newRow("50 forward, left wheel") << 50 << true << 2 << 2;
        QTest::newRow("51 forward, both") << 51 << true << 3 << 2;
        QTest::newRow("52 stop, forward code") << 52 << true << 4 << 2;
        QTest::newRow("32 no motor code") << 32 << false << 0 << 0;
        QTest::newRow("37 motor code 5") << 37 << false << 0 << 0;
        QTest::newRow("41 direction code 1") << 41 << false << 0 << 0;
        QTest::newRow("57 direction code 3") << 57 << false << 0 << 0;
        QTest::newRow("negative") << -15 << false << 0 << 0;
    }
    void driveValue()
    {
        QFETCH(int, value);
        QFETCH(bool, valid);
        QFETCH(int, motor);
        QFETCH(int, direction);
        const std::optional<brick::DriveCode> code = brick::decodeDrive(value);
        QCOMPARE(code.has_value(), valid);
        if (!valid)
            return;
        QCOMPARE(code->motorCode, motor);
        QCOMPARE(code->directionCode, direction);
        QCOMPARE(brick::encodeDrive(*code), value);
    }

    // A poll value carries the reading and the finish: the run, the virtual brick and the hall
    // screen read it alike.
    void pollValue_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("carries");
        QTest::addColumn<int>("reading");
        QTest::addColumn<bool>("finished");
        QTest::newRow("negative: none") << -3 << false << 0 << false;
        QTest::newRow("0: none") << 0 << false << 0 << false;
        QTest::newRow("1") << 1 << true << 1 << false;
        QTest::newRow("50") << 50 << true << 50 << false;
        QTest::newRow("101 is still a reading") << 101 << true << 101 << false;
        QTest::newRow("102 is the finish with 1") << 102 << true << 1 << true;
        QTest::newRow("151 finish with 50") << 151 << true << 50 << true;
    }
    void pollValue()
    {
        QFETCH(int, value);
        QFETCH(bool, carries);
        QFETCH(int, reading);
        QFETCH(bool, finished);
        const std::optional<brick::Poll> poll = brick::decodePoll(value);
        QCOMPARE(poll.has_value(), carries);
        if (!carries)
            return;
        QCOMPARE(poll->reading, reading);
        QCOMPARE(poll->finished, finished);
        QCOMPARE(brick::encodePoll(*poll), value);
    }

    // Only a reading under the threshold costs points; at the threshold it does not.
    void penalty_data()
    {
        QTest::addColumn<int>("reading");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<bool>("costs");
        QTest::newRow("under") << 33 << 34 << true;
        QTest::newRow("at") << 34 << 34 << false;
        QTest::newRow("above") << 80 << 34 << false;
        QTest::newRow("threshold 0 charges nothing") << 1 << 0 << false;
        QTest::newRow("a high threshold charges all") << 100 << 101 << true;
    }
    void penalty()
    {
        QFETCH(int, reading);
        QFETCH(int, threshold);
        QFETCH(bool, costs);
        QCOMPARE(brick::costsPenalty(reading, threshold), costs);
    }

    // The drive command carries its value after the prefix, and only a drive command has one.
    void driveCommand()
    {
        QCOMPARE(brick::driveCommand(51), QStringLiteral("setv 31,2,51"));
        QCOMPARE(brick::driveValueText(brick::driveCommand(36)), QStringLiteral("36"));
        QCOMPARE(brick::driveValueText(brick::pollCommand()), std::nullopt);
        QCOMPARE(brick::driveValueText(QStringLiteral("setv 31,2")), std::nullopt);
    }

    // The beep depends on the kind; the check and the bricks agree on what a beep is.
    void beep()
    {
        QCOMPARE(brick::beepCommand(5), QStringLiteral("sound 25"));
        QCOMPARE(brick::beepCommand(6), QStringLiteral("sound 3"));
        QCOMPARE(brick::beepCommand(7), QStringLiteral("sound 3"));
        QVERIFY(brick::isBeepCommand(QStringLiteral("sound 25")));
        QVERIFY(brick::isBeepCommand(QStringLiteral("sound 3")));
        QVERIFY(!brick::isBeepCommand(QStringLiteral("sound 2")));
    }
};

QTEST_MAIN(TestBrickVocabulary)
#include "test_brick_vocabulary.moc"
