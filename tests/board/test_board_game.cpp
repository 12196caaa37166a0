#include "app/form1.h"
#include "app/text_box.h"
#include "board/board_process.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_help_viewer.h"
#include "fakes/fake_joystick.h"
#include "fakes/fake_message_box.h"
#include "fakes/fake_steady_clock.h"
#include "fakes/list_rows.h"
#include "run/brick_factory.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace korvalo;
using korvalo::test::BoardProcess;
using korvalo::test::FakeClock;
using korvalo::test::FakeHelpViewer;
using korvalo::test::FakeJoystick;
using korvalo::test::listRows;
using korvalo::test::FakeMessageBox;

namespace {

}  // namespace

class TestBoardGame : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString missing = korvalo::test::boardMissingReason();
        if (!missing.isEmpty())
            QFAIL(qPrintable(QStringLiteral("No simulated board: %1").arg(missing)));
    }

    // The whole game against the firmware on the simulated board: it finds the board with no
    // option, starts up to "Ok", a run's drive commands reach the motor pins, the finish tape ends
    // the run, and the entry is listed and saved. Also with a board that resets when its port is
    // opened, as an Uno's or a Nano's does, and whose boot loader then drops everything for 1.5 s:
    // the game's own search waits for it and keeps the port it opened.
    void runOnTheBoardEndsInASavedEntry_data()
    {
        QTest::addColumn<bool>("resetsOnOpen");
        QTest::newRow("board") << false;
        QTest::newRow("board that resets on open") << true;
    }
    void runOnTheBoardEndsInASavedEntry()
    {
        QFETCH(bool, resetsOnOpen);
        BoardProcess board(resetsOnOpen ? QStringList{"--reset-on-open"} : QStringList{});
        QVERIFY(board.started());
        QVERIFY(board.command("volts 3000"));  // on the light track: 60, no penalty
        QTemporaryDir folder;
        FakeMessageBox messages;
        FakeHelpViewer help;
        FakeClock clock;
        // The stick held forward; each reading moves the clock on by a second.
        FakeJoystick stick;
        stick.reading = {32728, 0, true};
        auto steady = std::make_shared<korvalo::test::FakeSteadyClock>();
        stick.onRead = [&](JoystickReading&) {
            clock.now = clock.now.addSecs(1);
            steady->time += std::chrono::seconds(1);
        };
        {
            // The game's component and search, with time to spare: the board runs in real time in
            // another process, and on a busy machine its 1.5 s of boot loader took longer than the
            // game's 3 s of wall clock, and a reply longer than the game's 60 ms. The search ends at
            // the answer, so only a failing test waits the budgets out.
            const TowerTiming patient{.replyTimeout = std::chrono::milliseconds(2000),
                                      .search = {.patient = std::chrono::milliseconds(15000)}};
            const QString publish = board.publishPath;
            GameServices services{messages,
                                  [patient, publish] { return createBrickLink(patient, publish); },
                                  stick, clock, ScoreLocation::inFolder(folder.path())};
            services.steadyClock = steady;
            Game game(services);
            Form1 form(game, Form1Services{messages, help});
            const qsizetype startUp = board.events().size();
            form.Form_Load();
            form.show();
            QTRY_COMPARE(form.state().penaltyThreshold, int16_t(34));
            if (form.state().portName != board.publishPath) {
                board.pump(50);
                QStringList seen;
                for (qsizetype i = startUp; i < board.events().size(); ++i)
                    seen << QString::fromUtf8(board.events().at(i).kind + ' ' + board.events().at(i).text());
                QFAIL(qPrintable(QStringLiteral("the game drives %1: %2; the board saw: %3")
                                     .arg(form.state().portName, form.txtResult->toPlainText(), seen.join(" | "))));
            }
            // Opened once, never closed and opened again (which would reset the board again). The
            // board tells its opens only when it resets on them.
            const auto opens = [&] {
                qsizetype count = 0;
                for (qsizetype i = startUp; i < board.events().size(); ++i)
                    count += board.events().at(i).kind == "open";
                return count;
            };
            board.pump(50);
            QCOMPARE(opens(), qsizetype(resetsOnOpen ? 1 : 0));
            QVERIFY2(form.txtResult->toPlainText().endsWith(QStringLiteral("Ok")),
                     qPrintable(form.txtResult->toPlainText()));
            // The brick check's beep for a brick of kind 5.
            QVERIFY(board.waitFor("tone", startUp, [](const auto& e) { return e.text() == "523"; }));

            form.Text3->setText("An");
            form.Text4->setText("Dorpstraat 1");
            form.Text5->setText("Oord");
            QTest::mouseClick(form.CmdStart, Qt::LeftButton);
            form.TmrRefresh->stop();  // the test runs the ticks itself
            const qsizetype run = board.events().size();
            for (int tick = 0; tick < 3; ++tick)
                QMetaObject::invokeMethod(form.TmrRefresh, "timeout");
            QCOMPARE(board.motors(), QByteArray("10 200 10 200"));
            QVERIFY(board.waitFor("motors", run, [](const auto& e) { return e.text() == "10 200 10 200"; }));
            QVERIFY(form.CmdStart->isHidden());

            // The finish tape under the sensor: the next poll says so.
            QVERIFY(board.command("pulse 4500 40"));
            for (int tick = 0; tick < 3 && form.CmdStart->isHidden(); ++tick)
                QMetaObject::invokeMethod(form.TmrRefresh, "timeout");
            QVERIFY2(!form.CmdStart->isHidden(), "the run did not finish");
            QCOMPARE(listRows(form.List1), QStringList{"004  An Dorpstraat 1 Oord"});
            // The end command stops the robot and clears the finish.
            QCOMPARE(board.motors(), QByteArray("00 0 00 0"));
            QVERIFY(board.waitFor("led", run, [](const auto& e) { return e.text() == "0"; }));
        }
        QFile saved(folder.filePath("Topscore.txt"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("004  An Dorpstraat 1 Oord\r\n"));
    }
};

QTEST_MAIN(TestBoardGame)
#include "test_board_game.moc"
