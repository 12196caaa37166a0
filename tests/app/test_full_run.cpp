#include "app/form1.h"
#include "app/help_viewer.h"
#include "app/text_box.h"
#include "fakes/course_hand.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_help_viewer.h"
#include "fakes/fake_message_box.h"
#include "fakes/fake_steady_clock.h"
#include "fakes/game_window.h"
#include "fakes/list_rows.h"
#include "fakes/virtual_sticks.h"
#include "platform/sdl_joystick.h"
#include "run/drive_rules.h"
#include "sim/virtual_brick.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>

using namespace korvalo;
using korvalo::test::listRows;
using namespace std::chrono_literals;
using korvalo::test::CourseHand;
using korvalo::test::FakeClock;
using korvalo::test::FakeHelpViewer;
using korvalo::test::FakeMessageBox;
using korvalo::test::FakeSteadyClock;
using korvalo::test::VirtualPad;
using korvalo::test::VirtualStick;

namespace {

// The keys a player holds for a stick position: Up to go ahead, Left or Right to turn as well.
QList<Qt::Key> keysFor(const JoystickReading& stick)
{
    const Drive drive = driveFor(stick);
    QList<Qt::Key> keys;
    if (drive.dy > 50)
        keys << Qt::Key_Up;
    if (drive.dx < -150)
        keys << Qt::Key_Left;
    if (drive.dx > 150)
        keys << Qt::Key_Right;
    return keys;
}

}  // namespace

class TestFullRun : public QObject {
    Q_OBJECT
private slots:
    // A run driven to the finish on the virtual brick ends with its entry in the list and in the
    // score file, and the next start reads it back; whichever way the player drives: a plain
    // stick, a pad's d-pad, or the arrow keys typed into the window with no stick at all. The
    // game reads stick and pad through the real SDL layer; the hand steers along the course's
    // centre line, and both clocks move on by one tick's 75 ms at each tick.
    void runToTheFinish_data()
    {
        QTest::addColumn<QString>("hand");
        QTest::newRow("plain stick") << "stick";
        QTest::newRow("pad's d-pad") << "pad";
        QTest::newRow("arrow keys, no stick") << "keys";
    }
    void runToTheFinish()
    {
        QFETCH(QString, hand);
        QTemporaryDir folder;
        FakeMessageBox messages;
        FakeHelpViewer help;
        FakeClock clock;
        auto steady = std::make_shared<FakeSteadyClock>();
        SdlJoystick sdl;
        std::unique_ptr<VirtualStick> stick;
        std::unique_ptr<VirtualPad> pad;
        if (hand == "stick")
            stick = std::make_unique<VirtualStick>();
        if (hand == "pad")
            pad = std::make_unique<VirtualPad>();
        VirtualBrick* brick = nullptr;
        auto makeWindow = [&] {
            GameServices services{messages, [&]() -> std::unique_ptr<BrickLink> {
                auto made = std::make_unique<VirtualBrick>(steady);
                brick = made.get();
                return made;
            }, sdl, clock, ScoreLocation::inFolder(folder.path())};
            services.steadyClock = steady;
            return std::make_unique<test::GameWindow>(services, Form1Services{messages, help});
        };

        auto game = makeWindow();
        Form1* form = &game->form;
        form->Form_Load();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QTRY_COMPARE(form->state().penaltyThreshold, int16_t(34));
        QCOMPARE(sdl.name().isEmpty(), hand == "keys");
        form->Text3->setText("An");
        form->Text4->setText("Dorpstraat 1");
        form->Text5->setText("Oord");
        QTest::mouseClick(form->CmdStart, Qt::LeftButton);
        form->TmrRefresh->stop();  // the test runs the ticks itself, on its own clocks
        QWindow* window = form->windowHandle();
        CourseHand steering;
        QList<Qt::Key> held;
        int ticks = 0;
        while (form->CmdStart->isHidden() && ticks < 1600) {
            const JoystickReading wanted = steering.stickFor(*brick);
            if (stick) {
                stick->setOnGameScale(wanted.x, wanted.y);
            } else {
                const QList<Qt::Key> keys = keysFor(wanted);
                if (pad) {
                    QStringList dpad;
                    for (Qt::Key key : keys)
                        dpad << (key == Qt::Key_Up ? "up" : key == Qt::Key_Left ? "left" : "right");
                    pad->set(0, 0, dpad.join(u'+'));
                } else {
                    for (Qt::Key key : held) {
                        if (!keys.contains(key))
                            QTest::keyRelease(window, key);
                    }
                    for (Qt::Key key : keys) {
                        if (!held.contains(key))
                            QTest::keyPress(window, key);
                    }
                    held = keys;
                }
            }
            steady->time += 75ms;
            clock.now = clock.now.addMSecs(75);
            QMetaObject::invokeMethod(form->TmrRefresh, "timeout");
            ++ticks;
        }
        QVERIFY2(!form->CmdStart->isHidden(), "the run did not finish");

        const QString entry = QStringLiteral("%1  An Dorpstraat 1 Oord")
                                  .arg(form->LblTijd->text().toInt() + form->LblPunt->text().toInt(),
                                       3, 10, QLatin1Char('0'));
        QCOMPARE(listRows(form->List1).size(), 1);
        QCOMPARE(listRows(form->List1).value(0), entry);
        QFile file(folder.filePath("Topscore.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), entry.toLatin1() + "\r\n");
        game.reset();

        auto restartedGame = makeWindow();
        Form1* restarted = &restartedGame->form;
        restarted->Form_Load();
        QCOMPARE(listRows(restarted->List1).size(), 1);
        QCOMPARE(listRows(restarted->List1).value(0), entry);
    }
};

QTEST_MAIN(TestFullRun)
#include "test_full_run.moc"
