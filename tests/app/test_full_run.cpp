#include "app/form1.h"
#include "app/help_viewer.h"
#include "app/text_box.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_help_viewer.h"
#include "fakes/fake_message_box.h"
#include "fakes/fake_steady_clock.h"
#include "fakes/list_rows.h"
#include "platform/sdl_joystick.h"
#include "run/drive_rules.h"
#include "run/joystick.h"
#include "sim/virtual_brick.h"

#include <QFile>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <SDL.h>

#include <cmath>
#include <numbers>

using namespace korvalo;
using korvalo::test::listRows;
using namespace std::chrono_literals;
using korvalo::test::FakeClock;
using korvalo::test::FakeHelpViewer;
using korvalo::test::FakeMessageBox;

using korvalo::test::FakeSteadyClock;

namespace {

// A player's hand on SDL's virtual joystick: steers the virtual robot along the course's centre
// line, and moves both clocks on by one tick's 75 ms at each reading (the tick reads the stick
// first). The game reads the stick through the real SDL layer.
class SteeringStick : public Joystick {
public:
    SteeringStick(FakeSteadyClock& steady, FakeClock& clock) : m_steady(steady), m_clock(clock)
    {
        m_index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 0, 0);
        m_handle = SDL_JoystickOpen(m_index);
        // A stick position for each drive value the hand uses: turn left, turn right, ahead.
        for (uint32_t x = 0; x <= 65535; x += 1024) {
            for (uint32_t y = 0; y <= 65535; y += 1024) {
                const int16_t value = driveFor(JoystickReading{x, y, true}).driveValue;
                if (!m_positions.contains(value))
                    m_positions.insert(value, JoystickReading{x, y, true});
            }
        }
    }
    ~SteeringStick() override
    {
        SDL_JoystickClose(m_handle);
        SDL_JoystickDetachVirtual(m_index);
    }
    VirtualBrick* brick = nullptr;

    JoystickReading read() override
    {
        m_steady.time += 75ms;
        m_clock.now = m_clock.now.addMSecs(75);
        const QList<QPointF> corners = brick->course().centreLine();
        const Pose p = brick->pose();
        if (std::hypot(corners[m_next].x() - p.x, corners[m_next].y() - p.y) < 4
            && m_next + 1 < corners.size())
            ++m_next;
        const QPointF aim = corners[m_next];
        const double error =
            std::remainder(std::atan2(aim.y() - p.y, aim.x() - p.x) - p.heading, 2 * std::numbers::pi);
        const JoystickReading hand = m_positions.value(error > 0.12 ? 49 : error < -0.12 ? 50 : 51);
        SDL_JoystickSetVirtualAxis(m_handle, 0, static_cast<Sint16>(int(hand.x) - 32768));
        SDL_JoystickSetVirtualAxis(m_handle, 1, static_cast<Sint16>(int(hand.y) - 32768));
        return m_sdl.read();
    }

private:
    SdlJoystick m_sdl;  // first: it starts SDL's joystick layer
    int m_index = -1;
    SDL_Joystick* m_handle = nullptr;
    FakeSteadyClock& m_steady;
    FakeClock& m_clock;
    QMap<int16_t, JoystickReading> m_positions;
    qsizetype m_next = 1;
};

}  // namespace

class TestFullRun : public QObject {
    Q_OBJECT
private slots:
    // A run driven to the finish on the virtual brick ends with its entry in the list and in the
    // score file, and the next start reads it back.
    void runToTheFinish()
    {
        QTemporaryDir folder;
        FakeMessageBox messages;
        FakeHelpViewer help;
        FakeClock clock;
        auto steady = std::make_shared<FakeSteadyClock>();
        SteeringStick stick(*steady, clock);
        auto makeWindow = [&] {
            Form1Services services{messages, help, [&]() -> std::unique_ptr<BrickLink> {
                auto brick = std::make_unique<VirtualBrick>(steady);
                stick.brick = brick.get();
                return brick;
            }, stick, clock, ScoreLocation::inFolder(folder.path())};
            services.steadyClock = steady;
            return std::make_unique<Form1>(services);
        };

        auto form = makeWindow();
        form->Form_Load();
        form->show();
        QTRY_COMPARE(form->state().penaltyThreshold, int16_t(34));
        form->Text3->setText("An");
        form->Text4->setText("Dorpstraat 1");
        form->Text5->setText("Oord");
        QTest::mouseClick(form->CmdStart, Qt::LeftButton);
        form->TmrRefresh->stop();  // the test runs the ticks itself, on its own clocks
        int ticks = 0;
        while (form->CmdStart->isHidden() && ticks < 1600) {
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
        form.reset();

        auto restarted = makeWindow();
        restarted->Form_Load();
        QCOMPARE(listRows(restarted->List1).size(), 1);
        QCOMPARE(listRows(restarted->List1).value(0), entry);
    }
};

QTEST_MAIN(TestFullRun)
#include "test_full_run.moc"
