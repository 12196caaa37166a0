#include "app/form1.h"
#include "app/help_viewer.h"
#include "app/text_box.h"
#include "fakes/emulator_process.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_help_viewer.h"
#include "fakes/fake_joystick.h"
#include "fakes/fake_message_box.h"
#include "fakes/fake_steady_clock.h"
#include "fakes/fake_yes_no_box.h"
#include "fakes/list_rows.h"
#include "run/brick_factory.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace korvalo;
using korvalo::test::listRows;
using korvalo::test::EmulatorProcess;
using korvalo::test::FakeClock;
using korvalo::test::FakeHelpViewer;
using korvalo::test::FakeJoystick;
using korvalo::test::FakeMessageBox;
using korvalo::test::FakeYesNoBox;

namespace {

// On a loaded machine the emulator may take longer than the game's 1 s to answer the search,
// and longer than its 60 ms to answer a call.
const TowerTiming kPatient{.replyTimeout = std::chrono::milliseconds(1000),
                           .search = {.quick = std::chrono::milliseconds(3000),
                                      .patient = std::chrono::milliseconds(3000)}};

}  // namespace

class TestTowerGameEndToEnd : public QObject {
    Q_OBJECT
private slots:
    // The whole game against the emulator program over a pty: it finds the emulator through the
    // publish file it is given, a run with a scripted stick reaches the finish the script
    // reports, and the entry is listed and saved.
    void runOverThePtyEndsInASavedEntry()
    {
        QTemporaryDir folder;
        EmulatorProcess emulator("poll 50 x3\npoll 20\npoll 130\n");
        QVERIFY(emulator.isRunning());
        const QString publish = emulator.publishPath;

        FakeMessageBox messages;
        FakeHelpViewer help;
        FakeClock clock;
        auto steady = std::make_shared<korvalo::test::FakeSteadyClock>();
        // The stick held forward; each reading moves the clocks on by a second, so the run's
        // seconds show.
        FakeJoystick stick;
        stick.reading = {32728, 0, true};
        stick.onRead = [&](JoystickReading&) {
            clock.now = clock.now.addSecs(1);
            steady->time += std::chrono::seconds(1);
        };
        // The publish file comes as --brick-publish passes it, and wins over the variable, which
        // here points nowhere.
        qputenv("KORVALO_BRICK_PUBLISH", folder.filePath("nobody.port").toLocal8Bit());
        {
            GameServices services{messages, [publish] { return createBrickLink(kPatient, publish); },
                                  stick, clock, ScoreLocation::inFolder(folder.path())};
            services.steadyClock = steady;
            Game game(services);
            Form1 form(game, Form1Services{messages, help});
            form.Form_Load();
            form.show();
            QTRY_COMPARE(form.state().penaltyThreshold, int16_t(34));
            QCOMPARE(form.state().portName, publish);
            form.Text3->setText("An");
            form.Text4->setText("Dorpstraat 1");
            form.Text5->setText("Oord");
            QTest::mouseClick(form.CmdStart, Qt::LeftButton);
            form.TmrRefresh->stop();  // the test runs the ticks itself
            for (int tick = 0; tick < 10 && form.CmdStart->isHidden(); ++tick)
                QMetaObject::invokeMethod(form.TmrRefresh, "timeout");
            QVERIFY2(!form.CmdStart->isHidden(), "the run did not finish");
            // 5 seconds and 10 points for the 20; the finish tick's own penalty (130 - 101 = 29)
            // comes after the score is taken.
            QCOMPARE(listRows(form.List1).size(), 1);
            QCOMPARE(listRows(form.List1).value(0), QStringLiteral("015  An Dorpstraat 1 Oord"));
        }
        QFile saved(folder.filePath("Topscore.txt"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("015  An Dorpstraat 1 Oord\r\n"));

        const QStringList lines = emulator.log();
        QStringList run;
        for (int tick = 0; tick < 5; ++tick)
            run << "CMD 2 0 setv 31,2,51" << "CMD 2 0 poll 0,21";
        run << "CMD 2 0 out 1,7";
        QCOMPARE(lines.mid(lines.size() - run.size()), run);

        QVERIFY(emulator.stop());
    }

    // The tower unplugged for a second and a half mid-run: the failing ticks write their error
    // lines without a single box, and as soon as the port is back the run goes on to its finish,
    // where the operator is told how long the brick was silent and keeps the run.
    void outageWritesNoBoxAndTheRunGoesOn()
    {
        QTemporaryDir folder;
        EmulatorProcess emulator("poll 50 x20\npoll 130\nunplug \"poll 0,21\" 5 1500\n");
        QVERIFY(emulator.isRunning());
        FakeMessageBox messages;
        FakeHelpViewer help;
        FakeClock clock;
        FakeJoystick stick;
        stick.reading = {32728, 0, true};
        FakeYesNoBox questions;
        questions.answer = false;  // Nee: the run with its outage counts
        Game game(GameServices{messages, [] { return createBrickLink(kPatient); }, stick, clock,
                               ScoreLocation::inFolder(folder.path())});
        Form1 form(game, Form1Services{messages, help, &questions});
        QStringList status;
        connect(form.txtResult, &QPlainTextEdit::textChanged,
                [&] { status << form.txtResult->toPlainText(); });
        form.Form_Load();
        form.show();
        QTRY_COMPARE(form.state().penaltyThreshold, int16_t(34));
        QCOMPARE(form.state().portName, emulator.publishPath);
        form.Text3->setText("An");
        form.Text4->setText("Dorpstraat 1");
        form.Text5->setText("Oord");
        status.clear();
        QTest::mouseClick(form.CmdStart, Qt::LeftButton);

        QTRY_VERIFY_WITH_TIMEOUT(!form.CmdStart->isHidden(), 20000);
        QCOMPARE(messages.shown, QStringList());
        QVERIFY2(status.size() >= 2, qPrintable(status.join('|')));
        QCOMPARE(questions.asked.size(), 1);
        QVERIFY2(questions.asked.value(0).startsWith(status.takeLast()), qPrintable(questions.asked.value(0)));
        QVERIFY(questions.asked.value(0).startsWith("Let op: de brick gaf tijdens deze rit "));
        for (const QString& line : status)
            QVERIFY2(line.startsWith("Error 8004020") || line == "Ok", qPrintable(line));
        QCOMPARE(listRows(form.List1).size(), 1);
        const QStringList log = emulator.log();
        QCOMPARE(log.count("CMD 2 0 poll 0,21"), 21);  // 20 of 50 (one lost with the pty), the finish
        QCOMPARE(log.last(), "CMD 2 0 out 1,7");
        QVERIFY(emulator.stop());
    }
};

QTEST_MAIN(TestTowerGameEndToEnd)
#include "test_tower_game_e2e.moc"
