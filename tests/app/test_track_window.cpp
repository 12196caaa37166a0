#include "app/fit_label.h"
#include "app/page_code_view.h"
#include "app/track_scene_view.h"
#include "app/track_window.h"
#include "common/number_text.h"
#include "fakes/course_hand.h"
#include "fakes/fake_sound.h"
#include "fakes/fake_steady_clock.h"
#include "fakes/run_rig.h"
#include "link/brick_vocabulary.h"
#include "sim/virtual_brick.h"
#include "track/ranking.h"
#include "track/track_layout.h"

#include <QSignalSpy>
#include <QAccessible>
#include <QFile>
#include <QNetworkInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace korvalo;
using namespace std::chrono_literals;
using korvalo::test::CourseHand;
using korvalo::test::FakeSound;
using korvalo::test::FakeSteadyClock;
using korvalo::test::RunRig;

namespace {

// The track window over the run rig. With a virtual brick, the rig drives it: every tick moves
// both clocks by 75 ms and the hand steers along the course.
struct TrackRig {
    RunRig rig;
    // The rig's own steady clock, which counts the run's seconds, shared with the brick and the
    // window (not owned).
    std::shared_ptr<FakeSteadyClock> steady{std::shared_ptr<void>(), &rig.steady};
    VirtualBrick* brick = nullptr;
    CourseHand hand;
    FakeSound sound;
    QTemporaryDir settingsFolder;
    std::unique_ptr<TrackWindow> window;

    explicit TrackRig(bool virtualBrick = true, const QStringList& entries = {})
    {
        if (virtualBrick) {
            auto made = std::make_unique<VirtualBrick>(steady);
            brick = made.get();
            rig.state.brickLink = std::move(made);
            rig.state.portName = brick::virtualBrickPort();
            brick->OpenPort(rig.state.portName);
            brick->SendCommand(QStringLiteral("sent 1,3"), brick::kCommandArg2, 0);
            rig.joystick.onRead = [this](JoystickReading& reading) {
                steady->time += 75ms;
                rig.clock.now = rig.clock.now.addMSecs(75);
                brick->update();
                reading = hand.stickFor(*brick);
            };
        } else {
            rig.state.portName = QStringLiteral("/dev/ttyUSB0");
            rig.state.brickKind = 5;
            rig.joystick.onRead = [this](JoystickReading&) { steady->time += 75ms; };
        }
        rig.scores.prepend(entries);
        window = makeWindow();
    }

    std::unique_ptr<TrackWindow> makeWindow()
    {
        return std::make_unique<TrackWindow>(TrackWindowServices{
            rig.run, rig.joystick, sound, [this] { return static_cast<const VirtualBrick*>(brick); },
            steady, settingsFolder.filePath("track.ini")});
    }

    void start()
    {
        rig.run.StartRun();
        rig.TmrRefresh.stop();  // the test runs the ticks on its own clocks
    }
    void ticks(int count)
    {
        for (int i = 0; i < count && !rig.startShown; ++i)
            rig.run.RefreshTick();
    }
    bool runToFinish()
    {
        for (int i = 0; i < 2000 && !rig.startShown; ++i)
            rig.run.RefreshTick();
        return rig.startShown;
    }
    // The list is ranked on another thread: what the window shows is read once that is done.
    FitLabel* label(const QString& name) const
    {
        if (!QTest::qWaitFor([this] { return window->tableSettled(); }, 5000))
            qWarning("the list's ranking did not end within 5 s");
        return window->findChild<FitLabel*>(name);
    }
    QString text(const QString& name) const { return label(name)->fittedText(); }
    QStringList row(int i) const
    {
        const QString n = QString::number(i);
        return {text("rowPlace" + n), text("rowName" + n), text("rowScore" + n)};
    }
    bool highlighted(int i) const { return label("rowBand" + QString::number(i))->backdrop().alpha() > 0; }
};

int redPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() > 150 && c.green() < 100 && c.blue() < 100;
        }
    return count;
}

void collectNames(QAccessibleInterface* node, QStringList& names)
{
    if (!node)
        return;
    names << node->text(QAccessible::Name);
    for (int i = 0; i < node->childCount(); ++i)
        collectNames(node->child(i), names);
}

}  // namespace

class TestTrackWindow : public QObject {
    Q_OBJECT
private slots:
    // The robot is drawn where the simulation has it, blended between polls, with the run's
    // numbers as the game holds them.
    void robotFollowsTheRun()
    {
        TrackRig t;
        t.window->resize(1280, 720);
        t.window->show();
        t.start();
        t.ticks(60);
        QVERIFY(!t.rig.startShown);
        // 30 ms after the last poll the pose shown lies 30/75 of the way from the poll before.
        const Pose last = t.brick->pose();
        t.rig.run.RefreshTick();
        const Pose next = t.brick->pose();
        QVERIFY(t.window->isAnimating());
        t.steady->time += 30ms;
        t.window->drawFrame();
        const Pose shown = t.window->scene()->course.robot;
        const Pose expected = blendPoses(last, next, 0.4);
        QVERIFY(std::abs(shown.x - expected.x) < 0.01 && std::abs(shown.y - expected.y) < 0.01);

        t.steady->time += 45ms;
        t.window->drawFrame();
        QCOMPARE(t.window->scene()->course.robot.x, next.x);
        const QImage image = t.window->scene()->grab().toImage();
        const QPointF robot = t.window->scene()->courseTransform().map(QPointF(next.x, next.y));
        QCOMPARE(image.pixelColor(robot.toPoint()), CoursePainter::robotColour());
        QVERIFY(t.window->scene()->showsCourse);
        QVERIFY(t.window->scene()->course.trail.size() > 10);

        QCOMPARE(t.text("timeValue"), integerText(t.rig.state.elapsedSeconds));
        QCOMPARE(t.text("pointsValue"), QStringLiteral("0"));
        QVERIFY(!t.window->isAnimating());  // there until the next poll: nothing moves
    }

    // Before any run the window shows what the connection chose: the course with the robot at
    // the start once the virtual brick is driven, the threshold once it is set.
    void showsTheBrickChosenAtStartUp()
    {
        TrackRig t(true);
        t.rig.state.portName.clear();
        t.window = t.makeWindow();
        t.window->show();
        QVERIFY(!t.window->scene()->showsCourse);
        t.rig.state.portName = brick::virtualBrickPort();
        QTRY_VERIFY(t.window->scene()->showsCourse);
        QCOMPARE(t.window->scene()->course.robot.x, 0.0);
        QVERIFY(!t.window->isAnimating());
    }

    // Moved or sized, the window is remembered without waiting to be closed.
    void savesSoonAfterAMove()
    {
        TrackRig t(false);
        t.window->showAtStart();
        t.window->resize(720, 480);
        QTRY_VERIFY(QFile::exists(t.settingsFolder.filePath("track.ini")));
        auto next = t.makeWindow();
        next->showAtStart();
        QCOMPARE(next->size(), QSize(720, 480));
    }

    // A charge marks the stretch, ticks a sound and flashes the points, which then fade.
    void chargesAreMarked()
    {
        TrackRig t;
        t.window->resize(1280, 720);
        t.window->show();
        t.hand.offCourse = 30;
        t.start();
        for (int i = 0; i < 400 && t.rig.state.points == 0; ++i)
            t.rig.run.RefreshTick();
        QVERIFY(t.rig.state.points > 0);
        t.window->drawFrame();
        QCOMPARE(t.sound.played, QList<SoundCue>{SoundCue::Charge});
        QCOMPARE(t.text("pointsValue"), QString::number(brick::kPenaltyPoints));
        QVERIFY(redPixels(t.label("pointsValue")->grab().toImage()) > 50);
        QCOMPARE(t.window->scene()->course.offTrack.size(), 1);

        t.steady->time += std::chrono::milliseconds(TrackWindow::kFlashMs);
        t.window->drawFrame();
        QCOMPARE(redPixels(t.label("pointsValue")->grab().toImage()), 0);

        // Muted, further charges make no sound. The robot drives on beside the track, so the
        // start of the marked stretch lies well behind it.
        t.sound.muted = true;
        t.ticks(25);
        QVERIFY(t.rig.state.points > brick::kPenaltyPoints);
        t.steady->time += 75ms;
        t.window->drawFrame();
        const QList<QPolygonF> marks = t.window->scene()->course.offTrack;
        QCOMPARE(marks.size(), 1);
        const QImage scene = t.window->scene()->grab().toImage();
        const QColor mark = scene.pixelColor(
            t.window->scene()->courseTransform().map(marks.front().front()).toPoint());
        QVERIFY2(mark.red() > 180 && mark.green() < 100, qPrintable(mark.name()));
        QCOMPARE(t.sound.played.size(), 1);
    }

    // At the finish: the score, its place among all scores, the chime, the robot left at the
    // finish and the new entry highlighted, held until the next Start.
    void finishShowsScoreAndPlace()
    {
        TrackRig t(true, {"030  Anna de Vries Dorpsstraat 1 1234 AB Ede", "900  Bob Bakker Laan 2 Oord",
                          "geen score", "9999  Zed"});
        t.window->show();
        t.start();
        QVERIFY(t.runToFinish());
        const FinishedRun run = t.rig.finished.value(0);
        QVERIFY(run.score > 30 && run.score < 900);
        QCOMPARE(t.text("scoreValue"), integerText(run.score));
        QCOMPARE(t.text("place"), QStringLiteral("2e van 4"));
        QCOMPARE(t.text("banner"), QStringLiteral("Volgende speler"));
        QCOMPARE(t.sound.played.last(), SoundCue::Finish);

        QCOMPARE(t.row(0), (QStringList{"1.", "Anna d.", "30"}));
        // The name box alone names this session's runs: "An", not the street's initial.
        QCOMPARE(t.row(1), (QStringList{"2.", "An", integerText(run.score)}));
        QCOMPARE(t.row(2), (QStringList{"3.", "Bob B.", "900"}));
        QCOMPARE(t.row(3), (QStringList{"4.", "Zed", "9999"}));
        QCOMPARE(t.row(4), (QStringList{"", "", ""}));
        QVERIFY(t.highlighted(1));
        QVERIFY(!t.highlighted(0) && !t.highlighted(2));

        t.steady->time += 2s;
        t.window->drawFrame();
        QVERIFY(t.window->scene()->course.robot.x > 400);
        QVERIFY(!t.window->isAnimating());

        t.rig.joystick.stickName = "Gamepad F310";
        t.rig.run.StartRun();
        t.window->drawFrame();
        QCOMPARE(t.text("scoreValue"), QString());
        QCOMPARE(t.text("place"), QString());
        QVERIFY(t.window->scene()->course.trail.isEmpty());
        QVERIFY(t.window->scene()->course.robot.x < 1);
    }

    // The hall shows the result the moment the finish is seen, while the main window's
    // congratulation (by its own rule, kept) may still wait; its words fit the place.
    void resultAtOnce_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("box");
        QTest::addColumn<QString>("words");
        QTest::newRow("best of all") << QStringList{"045  Bob B", "050  Cor C"} << true << "Nieuwe topscore!";
        QTest::newRow("first in an empty list") << QStringList{} << false << "Nieuwe topscore!";
        QTest::newRow("beats only the last entry")
            << QStringList{"010  A", "020  B", "030  C", "099  Zed"} << true << "4e van 5";
        QTest::newRow("shares the best score") << QStringList{"040  Ann", "050  Bo"} << true << "1e van 3";
        QTest::newRow("last, no box") << QStringList{"010  A", "020  B"} << false << "3e van 3";
    }
    void resultAtOnce()
    {
        QFETCH(QStringList, entries);
        QFETCH(bool, box);
        QFETCH(QString, words);
        TrackRig t(false, entries);
        t.rig.run.setPlayer(Player{"Jan", "Kerkstraat 4", "Oord"});
        if (words == "3e van 3")
            t.rig.link->setDefault("SendCommand(poll 0,21)", 20);  // points make it the worst
        QStringList atBox;
        t.rig.messages.onShow = [&](const QString&) {
            atBox << t.text("timeValue") << t.text("scoreValue") << t.text("place") << t.row(0).value(1);
        };
        t.start();
        t.rig.steady.time += 40s;
        t.rig.link->answer("SendCommand(poll 0,21)", 135);
        t.ticks(1);
        QVERIFY(t.rig.startShown);
        QCOMPARE(t.rig.messages.shown.size(), box ? 1 : 0);
        const QString score = integerText(t.rig.finished.value(0).score);
        if (box) {
            QCOMPARE(atBox.mid(0, 3), (QStringList{"40", score, words}));
            if (words == "Nieuwe topscore!")
                QCOMPARE(atBox.value(3), QStringLiteral("Jan"));  // the table has it already
        }
        QCOMPARE(t.text("scoreValue"), score);
        QCOMPARE(t.text("place"), words);
        QCOMPARE(t.sound.played.count(SoundCue::Finish), 1);
    }

    // A run voided in the main window stops the window's run: no score, no chime, no endless
    // animation; the next Start begins afresh.
    void voidedRunStops()
    {
        TrackRig t;
        t.window->show();
        t.hand.offCourse = 30;
        t.start();
        t.ticks(60);
        QVERIFY(t.window->isAnimating());
        t.rig.TmrRefresh.start();  // running, as the game's own timer would be
        t.rig.run.VoidRun();
        QVERIFY(t.rig.startShown);
        t.steady->time += 2s;
        t.window->drawFrame();
        QVERIFY(!t.window->isAnimating());
        QCOMPARE(t.text("scoreValue"), QString());
        QCOMPARE(t.text("place"), QStringLiteral("Rit afgebroken"));
        QCOMPARE(t.text("banner"), QStringLiteral("Volgende speler"));
        QVERIFY(!t.sound.played.contains(SoundCue::Finish));
        QCOMPARE(t.window->scene()->course.offTrack.size(), 1);

        t.start();
        t.window->drawFrame();
        QVERIFY(t.window->isAnimating());
        QVERIFY(t.window->scene()->course.offTrack.isEmpty());
    }

    // A run started without a stick says where the place comes at the finish that the arrow keys
    // drive, until the run ends, and its stick pad names the keyboard, not a missing stick; with
    // a stick it says nothing there.
    void keysDriveWithoutAStick()
    {
        TrackRig t(false);
        t.start();
        QCOMPARE(t.text("place"), QStringLiteral("Stuur met de pijltjestoetsen"));
        t.ticks(3);
        QCOMPARE(t.text("place"), QStringLiteral("Stuur met de pijltjestoetsen"));
        t.window->drawFrame();
        QVERIFY(t.window->scene()->reading.keysDrive);
        t.rig.TmrRefresh.start();
        t.rig.run.VoidRun();
        QCOMPARE(t.text("place"), QStringLiteral("Rit afgebroken"));
        t.rig.joystick.stickName = "Gamepad F310";
        t.start();
        QCOMPARE(t.text("place"), QString());
        t.ticks(1);
        t.window->drawFrame();
        QVERIFY(!t.window->scene()->reading.keysDrive);
    }

    // A new entry below the best ten shows in the last row with its place until the next run
    // starts; the best ten stay.
    void newestBelowTheBestTen()
    {
        QStringList entries;
        for (int i = 0; i < 12; ++i)
            entries << QStringLiteral("%1  Speler%2 X").arg(i, 3, 10, QLatin1Char('0')).arg(i);
        TrackRig t(true, entries);
        t.start();
        QVERIFY(t.runToFinish());
        QCOMPARE(t.text("place"), QStringLiteral("13e van 13"));
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(t.row(i).value(1), QStringLiteral("Speler%1 X.").arg(i));
            QVERIFY(!t.highlighted(i));
        }
        QCOMPARE(t.row(10).value(0), QStringLiteral("13."));
        QVERIFY(t.highlighted(10));

        t.start();
        QVERIFY(QTest::qWaitFor([&] { return t.window->tableSettled(); }, 5000));
        QCOMPARE(t.row(10), (QStringList{"", "", ""}));
        QVERIFY(!t.highlighted(10));
    }

    // Exactly the best ten when no new entry is on show below them.
    void tenRowsWithoutANewEntry()
    {
        QStringList entries;
        for (int i = 0; i < 12; ++i)
            entries << QStringLiteral("%1  Speler%2 X").arg(i, 3, 10, QLatin1Char('0')).arg(i);
        TrackRig t(false, entries);
        QCOMPARE(t.row(9), (QStringList{"10.", "Speler9 X.", "9"}));
        QCOMPARE(t.row(10), (QStringList{"", "", ""}));
    }

    // Read from 5 m on a 1080p screen that the window fills: the rows, the place and the state
    // line are drawn at 60 px or more, the run's digits larger, during a run and between runs.
    void legibleAtFiveMetres_data()
    {
        QTest::addColumn<bool>("running");
        QTest::newRow("between runs") << false;
        QTest::newRow("during a run") << true;
    }
    void legibleAtFiveMetres()
    {
        QFETCH(bool, running);
        QStringList entries;
        for (int i = 0; i < 60; ++i)
            entries << QStringLiteral("%1  Annemarie%2 van Dorp Laan 1 Ede").arg(i + 20, 3, 10, QLatin1Char('0')).arg(i);
        TrackRig t(false, entries);
        t.rig.run.setPlayer(Player{"Wilhelmina de Groot", "Laan 1", "Ede"});
        t.window->resize(1920, 1080);
        t.window->show();
        if (running)
            t.start();
        QCOMPARE(t.text("banner"), running ? QStringLiteral("Wilhelmina") : QStringLiteral("Volgende speler"));
        const auto px = [&](const QString& name) { return t.label(name)->font().pixelSize(); };
        QStringList small;
        for (int i = 0; i < TrackLayout::kBestRows; ++i)
            for (const QString cell : {"rowPlace", "rowName", "rowScore"})
                if (px(cell + QString::number(i)) < 60)
                    small << cell + QString::number(i);
        if (px("banner") < 60)
            small << "banner";
        for (const QString words : {"Nieuwe topscore!", "60e van 60", "Rit afgebroken"}) {
            t.label("place")->setFittedText(words);
            if (px("place") < 60)
                small << words;
        }
        QVERIFY2(small.isEmpty(), qPrintable(small.join(", ")));
        t.label("timeValue")->setFittedText("123");
        QVERIFY(px("timeValue") > px("rowName0") + 30);
        qInfo("row %d px (box %d), place %d, state line %d, digits %d", px("rowName0"),
              t.label("rowName0")->height(), px("place"), px("banner"), px("timeValue"));
    }

    // The table follows the list: a loaded list marks nothing, each added entry becomes the newest.
    void tableFollowsTheList()
    {
        TrackRig t(false);
        QCOMPARE(t.row(0), (QStringList{"", "", ""}));
        t.rig.scores.prepend({"050  Cor Claes", "0-5  Eva Bos Kade 1", "tekst zonder score"});
        QCOMPARE(t.row(0), (QStringList{"1.", "Eva B.", "-5"}));
        QCOMPARE(t.row(1), (QStringList{"2.", "Cor C.", "50"}));
        QCOMPARE(t.row(2), (QStringList{"", "", ""}));
        QVERIFY(!t.highlighted(0) && !t.highlighted(1));
        t.rig.scores.add("050  Bea Smit");  // ties keep the list's order
        QCOMPARE(t.row(1), (QStringList{"2.", "Cor C.", "50"}));
        QCOMPARE(t.row(2), (QStringList{"2.", "Bea S.", "50"}));
        QVERIFY(t.highlighted(2));
        t.rig.scores.add("001  Al");
        QCOMPARE(t.row(1), (QStringList{"2.", "Al", "1"}));
        QVERIFY(t.highlighted(1) && !t.highlighted(2));
    }

    // While the brick does not answer, the seconds go on with the run's clock, the state line
    // and the devices line say the connection is gone, in the warning colour; then the player's
    // name comes back.
    void outageShows()
    {
        TrackRig t(false);
        t.start();
        t.ticks(3);
        QCOMPARE(t.text("banner"), QStringLiteral("An"));
        const QColor calm = t.label("devices")->palette().color(QPalette::WindowText);
        for (int i = 0; i < 40; ++i)
            t.rig.link->fail("SendCommand(setv 31,2,36)", 0x80040205, "no answer");
        t.ticks(40);  // 3 s
        QCOMPARE(t.text("timeValue"), t.rig.LblTijd);
        QCOMPARE(t.text("timeValue"), QStringLiteral("3"));
        QCOMPARE(t.text("banner"), QStringLiteral("Geen verbinding met de brick"));
        QVERIFY(t.text("devices").startsWith("brick op /dev/ttyUSB0, type 5: geen verbinding"));
        QVERIFY(t.label("devices")->palette().color(QPalette::WindowText) != calm);
        t.ticks(1);
        QCOMPARE(t.text("banner"), QStringLiteral("An"));
        QVERIFY(t.text("devices").startsWith("brick op /dev/ttyUSB0, type 5  "));
    }

    // Without a known position the light reading and the stick are shown.
    void towerShowsTheReading()
    {
        TrackRig t(false);
        t.window->show();
        t.rig.joystick.reading = JoystickReading{65535, 0, true};
        t.start();
        t.ticks(3);
        t.window->drawFrame();
        const TrackSceneView* scene = t.window->scene();
        QVERIFY(!scene->showsCourse);
        QCOMPARE(scene->reading.reading, std::optional<int>(50));
        QCOMPARE(scene->reading.threshold, 34);
        QCOMPARE(scene->reading.stick, std::optional<QPointF>(QPointF(1, 0)));
        QCOMPARE(scene->accessibleDescription(), QStringLiteral("lichtmeting 50, drempel 34"));
        t.rig.link->setDefault("SendCommand(poll 0,21)", 101 + 20);
        t.rig.run.RefreshTick();
        t.window->drawFrame();
        QCOMPARE(scene->reading.reading, std::optional<int>(20));
    }

    // Frames are drawn only while something shown moves: a hidden window draws none, the light
    // reading one per poll, after the tick; the course at the screen's rate while the robot moves.
    void framesOnlyWhileSomethingMoves_data()
    {
        QTest::addColumn<bool>("virtualBrick");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("still");  // the stick at rest: the robot stands
        QTest::addColumn<int>("frames");  // after three ticks, each followed by its events
        QTest::addColumn<bool>("animating");
        QTest::newRow("course, hidden") << true << false << false << 0 << false;
        QTest::newRow("reading, hidden") << false << false << false << 0 << false;
        QTest::newRow("reading, shown: one per poll") << false << true << false << 3 << false;
        QTest::newRow("course, shown: the robot moves") << true << true << false << -1 << true;
        QTest::newRow("course, shown: the robot stands") << true << true << true << 3 << false;
    }
    void framesOnlyWhileSomethingMoves()
    {
        QFETCH(bool, virtualBrick);
        QFETCH(bool, shown);
        QFETCH(bool, still);
        QFETCH(int, frames);
        QFETCH(bool, animating);
        TrackRig t(virtualBrick);
        if (still) {
            t.rig.joystick.onRead = [&t](JoystickReading& reading) {
                t.steady->time += 75ms;
                t.brick->update();
                reading = JoystickReading{kStickCentre, kStickCentre, true};
            };
        }
        if (shown) {
            t.window->show();
            QCoreApplication::processEvents();
        }
        t.start();
        t.rig.run.RefreshTick();  // the first poll puts the robot on the trace
        t.steady->time += 75ms;   // and the frames it brought are over
        QCoreApplication::processEvents();
        t.window->drawFrame();
        const int before = t.window->framesDrawn();
        for (int i = 0; i < 3; ++i) {
            t.rig.run.RefreshTick();
            QCoreApplication::processEvents();
        }
        if (frames >= 0)
            QCOMPARE(t.window->framesDrawn() - before, frames);
        QCOMPARE(t.window->isAnimating(), animating);
        // The numbers follow the run whether or not anything is drawn.
        QCOMPARE(t.text("timeValue"), integerText(t.rig.state.elapsedSeconds));
    }

    // The devices line names the brick and what drives it, the stick as it comes and goes beside
    // the keys; M mutes.
    void devicesLine()
    {
        TrackRig t(false);
        const QString dot = QStringLiteral("  \u00b7  ");
        t.rig.joystick.stickName = "Gamepad F310";
        QTRY_COMPARE(t.text("devices"), "brick op /dev/ttyUSB0, type 5" + dot + "Gamepad F310 en toetsenbord"
                                            + dot + "geluid aan (M)");
        t.rig.joystick.stickName.clear();
        t.rig.state.portName = brick::virtualBrickPort();
        QTRY_COMPARE(t.text("devices"), "virtuele brick" + dot + "toetsenbord" + dot + "geluid aan (M)");
        QTest::keyClick(t.window.get(), Qt::Key_M);
        QVERIFY(t.sound.muted);
        QCOMPARE(t.text("devices"), "virtuele brick" + dot + "toetsenbord" + dot + "geluid uit (M)");
        const QColor calm = t.window->findChild<QWidget*>("devices")->palette().color(QPalette::WindowText);
        // The virtual brick standing in for a brick that was looked for: the notice, which names it
        // and why, in one line (a line for each port passed over), in a warning colour.
        t.window->setLinkNote("Virtuele brick, geen robot: /dev/ttyACM0 is bezet\nSkipped /dev/ttyACM0: "
                              "locked by process 7 (minicom) of user bob\n");
        QCOMPARE(t.text("devices"), "Virtuele brick, geen robot: /dev/ttyACM0 is bezet; Skipped /dev/ttyACM0: "
                                    "locked by process 7 (minicom) of user bob"
                                        + dot + "toetsenbord" + dot + "geluid uit (M)");
        QVERIFY(t.window->findChild<QWidget*>("devices")->palette().color(QPalette::WindowText) != calm);
        t.window->setLinkNote(QString());
        QCOMPARE(t.text("devices"), "virtuele brick" + dot + "toetsenbord" + dot + "geluid uit (M)");
        QCOMPARE(t.window->findChild<QWidget*>("devices")->palette().color(QPalette::WindowText), calm);
    }

    // F11 and Escape change the full-screen state, F5 asks for a search; no key reaches the game.
    void keys()
    {
        TrackRig t(false);
        t.window->show();
        QTest::keyClick(t.window.get(), Qt::Key_F11);
        QVERIFY(t.window->isFullScreen());
        QTest::keyClick(t.window.get(), Qt::Key_Escape);
        QVERIFY(!t.window->isFullScreen());
        QTest::keyClick(t.window.get(), Qt::Key_F11);
        QTest::keyClick(t.window.get(), Qt::Key_F11);
        QVERIFY(!t.window->isFullScreen());
        for (int key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_S, Qt::Key_Up})
            QTest::keyClick(t.window.get(), Qt::Key(key));
        QVERIFY(!t.rig.TmrRefresh.isActive());
        QVERIFY(t.rig.startShown);
        QCOMPARE(t.rig.state.elapsedSeconds, 0);
        // F5 asks for a new search for the brick.
        QSignalSpy search(t.window.get(), &TrackWindow::searchRequested);
        QTest::keyClick(t.window.get(), Qt::Key_F5);
        QCOMPARE(search.size(), 1);
    }

    // korvalo-hall serving this game's list on the network: between runs the hall window shows
    // the page's address as a QR code that a phone reads; during a run the course has the room;
    // when korvalo-hall ends, or is killed and leaves its notice behind, the code goes.
    void pageCodeWhileTheHallServesTheList()
    {
        QHostAddress network;
        for (const QHostAddress& address : QNetworkInterface::allAddresses())
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
                network = address;
        if (network.isNull())
            QSKIP("This computer has no network address for korvalo-hall to serve on.");
        QTemporaryDir runtime;
        const QByteArray previousRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", previousRuntime); });

        TrackRig t;
        t.window->resize(1280, 720);
        t.window->show();
        auto* code = t.window->findChild<PageCodeView*>(QStringLiteral("pageCode"));
        QVERIFY(code);
        QVERIFY(code->isHidden());
        QProcess hall;
        const auto serve = [&] {
            hall.start(QStringLiteral(KORVALO_HALL_PATH),
                       {"--scores", t.rig.folder.path(), "--listen", network.toString() + QStringLiteral(":0")});
            if (!QTest::qWaitFor([&] { return hall.canReadLine() || hall.state() == QProcess::NotRunning; }, 20000))
                return QString();
            return QRegularExpression(QStringLiteral(" are on (http://\\S+)$"))
                .match(QString::fromUtf8(hall.readLine()).trimmed())
                .captured(1);
        };
        const QString url = serve();
        QVERIFY2(!url.isEmpty(), hall.readAllStandardError());
        QTRY_VERIFY_WITH_TIMEOUT(!code->isHidden(), 20000);
        QCOMPARE(code->url(), url);
        QVERIFY(code->codeRect().width() >= 200);  // at 1280 x 720, large enough for a phone at a few steps

        QTemporaryDir folder;
        const QString png = folder.filePath(QStringLiteral("code.png"));
        QVERIFY(code->grab().save(png));
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
        QVERIFY2(zbar.waitForFinished(60000), "zbarimg (Debian: zbar-tools) did not run");
        QCOMPARE(zbar.readAllStandardOutput().trimmed(), url.toUtf8());

        t.start();
        QVERIFY(code->isHidden());
        t.rig.TmrRefresh.start();  // running, as the game's own timer would be
        t.rig.run.VoidRun();
        QTRY_VERIFY(!code->isHidden());

        hall.terminate();
        QVERIFY(hall.waitForFinished(20000));
        QTRY_VERIFY_WITH_TIMEOUT(code->isHidden(), 20000);
        QCOMPARE(QDir(runtime.filePath(QStringLiteral("korvalo"))).entryList(QDir::Files), QStringList());

        QVERIFY(!serve().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!code->isHidden(), 20000);
        hall.kill();  // no chance to take its notice away
        QVERIFY(hall.waitForFinished(20000));
        QTRY_VERIFY_WITH_TIMEOUT(code->isHidden(), 20000);
    }

    // The first time on a one-screen desktop the main window goes to the screen's left edge and
    // this window takes the rest of the screen beside it; closed, it opens again as it was left.
    void opensLargeAndReopens()
    {
        TrackRig t(false);
        QWidget main;
        main.setFixedSize(523, 472);
        main.show();
        const QRect available = main.screen()->availableGeometry();
        main.move(available.center() - main.rect().center());
        t.window->showAtStart(&main);
        QVERIFY(t.window->isVisible());
        QCOMPARE(main.frameGeometry().left(), available.left());
        QCOMPARE(t.window->geometry().right(), available.right());
        QCOMPARE(t.window->height(), available.height());
        t.window->resize(available.width() * 3 / 4, available.height() * 3 / 4);
        const QSize left = t.window->size();
        t.window->close();
        QVERIFY(!t.window->isVisible());
        t.window->reopen(&main);
        QVERIFY(t.window->isVisible());
        QCOMPARE(t.window->size(), left);
    }

    // Size and full-screen state come back at the next start, full screen on the main window's
    // screen at the next run; the command line's full screen wins.
    void remembersItsPlace()
    {
        TrackRig t(false);
        t.window->showAtStart();
        t.window->resize(700, 450);
        t.window->close();
        t.window = t.makeWindow();
        t.window->showAtStart();
        QCOMPARE(t.window->size(), QSize(700, 450));
        QVERIFY(!t.window->isFullScreen());
        QTest::keyClick(t.window.get(), Qt::Key_F11);
        t.window.reset();
        t.window = t.makeWindow();
        t.window->showAtStart();
        QVERIFY(!t.window->isFullScreen());
        t.start();
        QVERIFY(t.window->isFullScreen());
        QTest::keyClick(t.window.get(), Qt::Key_F11);
        QCOMPARE(t.window->size(), QSize(700, 450));
        t.window.reset();
        t.window = t.makeWindow();
        t.window->setStartFullScreen(true);
        t.window->showAtStart();
        QVERIFY(t.window->isFullScreen());
    }

    // Screen readers get every text of the window, a long name whole even where it is cut short.
    void accessibleTexts()
    {
        TrackRig t(true, {"030  Annemarie-Wilhelmina-Theodora-Gerarda van Dorp", "900  Bob"});
        t.window->resize(640, 400);
        t.window->show();
        t.start();
        QVERIFY(t.runToFinish());
        QVERIFY(QTest::qWaitFor([&] { return t.window->tableSettled(); }, 5000));
        QStringList names;
        collectNames(QAccessible::queryAccessibleInterface(t.window.get()), names);
        for (const QString& expected :
             {QStringLiteral("Seconden"), QStringLiteral("Strafpunten"), QStringLiteral("Score"),
              QStringLiteral("Top 10 (lager is beter)"), QStringLiteral("2e van 3"), QStringLiteral("Bob"),
              QStringLiteral("Annemarie-Wilhelmina-Theodora-Gerarda v."), QStringLiteral("Baan"),
              t.text("devices"), t.text("timeValue"), integerText(t.rig.finished.value(0).score)})
            QVERIFY2(names.contains(expected), qPrintable(expected));
        QVERIFY(t.label("rowName0")->text() != t.label("rowName0")->fittedText());
    }

    // At every size and shape, the longest texts fit their boxes and stay inside the window.
    void scalesWithoutClipping_data()
    {
        QTest::addColumn<QSize>("size");
        for (QSize size : {QSize(320, 200), QSize(640, 360), QSize(1024, 768), QSize(1920, 1080),
                           QSize(3840, 2160), QSize(600, 1000), QSize(2560, 600)})
            QTest::addRow("%dx%d", size.width(), size.height()) << size;
    }
    void scalesWithoutClipping()
    {
        QFETCH(QSize, size);
        TrackRig t(false, {"-32768  Wolfeschlegelsteinhausenbergerdorff Junior", "32767  W W"});
        t.rig.state.elapsedSeconds = 86399;
        t.rig.state.points = 99990;
        t.rig.joystick.stickName = "Sony Interactive Entertainment Wireless Controller Touchpad";
        t.window->setLinkNote("geen antwoord van /dev/ttyUSB0 en /dev/ttyUSB1");
        t.rig.run.StartRun();
        t.rig.TmrRefresh.stop();
        t.label("scoreValue")->setFittedText("-32768");
        t.label("place")->setFittedText(placeText(32767, 32767));
        t.window->resize(size);
        t.window->show();
        const QRect inside = t.window->rect();
        for (FitLabel* label : t.window->findChildren<FitLabel*>()) {
            QVERIFY2(label->textFits(), qPrintable(label->objectName() + ": " + label->text()));
            QVERIFY2(inside.contains(label->geometry()), qPrintable(label->objectName()));
            QVERIFY(!label->geometry().intersects(t.window->scene()->geometry()));
        }
        QVERIFY(inside.contains(t.window->scene()->geometry()));
        // Numbers are never cut short, only names and the devices line are.
        for (const char* number : {"timeValue", "pointsValue", "scoreValue", "place", "rowScore0"})
            QCOMPARE(t.label(number)->text(), t.label(number)->fittedText());
    }
};

QTEST_MAIN(TestTrackWindow)
#include "test_track_window.moc"
