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
        QCOMPARE(code->motor, motor);
        QCOMPARE(code->direction, direction);
        QCOMPARE(brick::encodeDrive(*code), value);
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
