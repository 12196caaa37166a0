// The hall window beside the operator's form: where it opens on one screen or two, and how it
// follows the run on the form's screen (Qt's offscreen platform, one 1280x800 screen, no window
// manager, as on a kiosk desktop).
#include "app/hall_placement.h"
#include "app/track_window.h"
#include "fakes/fake_sound.h"
#include "fakes/offscreen_screens.h"
#include "fakes/run_rig.h"

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace korvalo;
using korvalo::test::FakeSound;
using korvalo::test::RunRig;

namespace {

const QSize kForm(523, 472);
const QSize kMinimum(320, 200);

ScreenArea screen(const QString& name, const QRect& geometry, int panel = 0)
{
    return ScreenArea{name, geometry, geometry.adjusted(0, panel, 0, 0)};
}

}  // namespace

Q_DECLARE_METATYPE(korvalo::SavedHallPlace)

class TestHallPlacement : public QObject {
    Q_OBJECT
private slots:
    // On the form's one screen the form goes to the left edge and the hall takes the rest beside
    // it, or its kept size: a full screen chosen waits for a run, and a kept place that lies over
    // the form moves beside it. A second screen is the hall's.
    void placement_data()
    {
        QTest::addColumn<QList<ScreenArea>>("screens");
        QTest::addColumn<SavedHallPlace>("saved");
        QTest::addColumn<int>("screen");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<bool>("shares");

        const ScreenArea hd = screen("main", QRect(0, 0, 1920, 1080), 30);
        const ScreenArea kiosk = screen("main", QRect(0, 0, 1280, 800));
        const ScreenArea small = screen("main", QRect(0, 0, 1024, 768));
        const ScreenArea hall = screen("hall", QRect(1920, 0, 1920, 1080));
        QTest::newRow("1080p, first start") << QList{hd} << SavedHallPlace{} << 0
                                            << QRect(523 + kHallGap, 30, 1920 - 523 - kHallGap, 1050)
                                            << false << true;
        QTest::newRow("1280x800, first start") << QList{kiosk} << SavedHallPlace{} << 0
                                               << QRect(539, 0, 741, 800) << false << true;
        QTest::newRow("1024x768, first start") << QList{small} << SavedHallPlace{} << 0
                                               << QRect(539, 0, 485, 768) << false << true;
        QTest::newRow("one screen, full screen kept")
            << QList{kiosk} << SavedHallPlace{QString("main"), QRect(600, 100, 500, 400), true} << 0
            << QRect(600, 100, 500, 400) << false << true;
        QTest::newRow("one screen, kept over the form")
            << QList{hd} << SavedHallPlace{QString("main"), QRect(960, 240, 960, 600), false} << 0
            << QRect(960, 240, 960, 600) << false << true;
        QTest::newRow("one screen, kept on the form")
            << QList{kiosk} << SavedHallPlace{QString("main"), QRect(100, 100, 600, 400), false} << 0
            << QRect(539, 100, 600, 400) << false << true;
        QTest::newRow("screen gone, kept place on the form's")
            << QList{kiosk} << SavedHallPlace{QString("hall"), QRect(0, 0, 1920, 1080), true} << 0
            << QRect(539, 0, 741, 800) << false << true;
        QTest::newRow("two screens, first start")
            << QList{hd, hall} << SavedHallPlace{} << 1 << QRect(2160, 135, 1440, 810) << true << false;
        QTest::newRow("two screens, kept")
            << QList{hd, hall} << SavedHallPlace{QString("hall"), QRect(10, 10, 800, 600), true} << 1
            << QRect(1930, 10, 800, 600) << true << false;
    }
    void placement()
    {
        QFETCH(QList<ScreenArea>, screens);
        QFETCH(SavedHallPlace, saved);
        const QRect formFrame(QPoint(400, 300), kForm);
        const HallPlace place = placeHall(screens, 0, formFrame, saved, kMinimum);
        QTEST(place.screen, "screen");
        QTEST(place.geometry, "geometry");
        QTEST(place.fullScreen, "fullScreen");
        QTEST(place.sharesMainScreen, "shares");
        QCOMPARE(place.mainWindowAt.has_value(), place.sharesMainScreen);
        if (place.sharesMainScreen) {
            const QRect available = screens[0].available;
            const QRect form(*place.mainWindowAt, kForm);
            QVERIFY(available.contains(form));
            QVERIFY2(!form.intersects(place.geometry) || place.geometry.width() == kMinimum.width(),
                     "the hall lies over the form");
            QVERIFY(available.contains(place.geometry));
        }
    }

    // On one 1280x800 screen the real windows: the form whole in sight beside the hall; full
    // screen, once chosen with F11, only during a run, the form on top again after it; Escape
    // in the hall during a run asks to void it, between runs it leaves full screen.
    void oneScreen()
    {
        QScreen* only = QGuiApplication::primaryScreen();
        QCOMPARE(only->geometry(), QRect(0, 0, 1280, 800));
        RunRig rig;
        FakeSound sound;
        QTemporaryDir settings;
        QWidget form;
        form.setFixedSize(kForm);
        form.move(only->availableGeometry().center() - form.rect().center());
        form.show();
        const auto makeWindow = [&] {
            return std::make_unique<TrackWindow>(TrackWindowServices{
                rig.run, rig.joystick, sound, [] { return nullptr; }, systemSteadyClock(),
                settings.filePath("track.ini")});
        };
        auto hall = makeWindow();
        hall->showAtStart(&form);
        QVERIFY(!hall->isFullScreen());
        QTRY_VERIFY(only->geometry().contains(form.frameGeometry()));
        QVERIFY(!form.frameGeometry().intersects(hall->frameGeometry()));

        QTest::keyClick(hall.get(), Qt::Key_F11);
        QVERIFY(hall->isFullScreen());
        QTest::keyClick(hall.get(), Qt::Key_Escape);  // no run: out of full screen
        QVERIFY(!hall->isFullScreen());
        QTest::keyClick(hall.get(), Qt::Key_F11);
        hall.reset();

        hall = makeWindow();
        hall->showAtStart(&form);
        QVERIFY(!hall->isFullScreen());  // chosen, but no run is on
        QVERIFY(!form.frameGeometry().intersects(hall->frameGeometry()));
        QSignalSpy voids(hall.get(), &TrackWindow::voidRequested);
        rig.run.StartRun();
        QVERIFY(hall->isFullScreen());
        QTest::keyClick(hall.get(), Qt::Key_Escape);
        QCOMPARE(voids.size(), 1);
        QVERIFY(hall->isFullScreen());
        rig.run.VoidRun();
        QVERIFY(!hall->isFullScreen());
        QVERIFY(!form.frameGeometry().intersects(hall->frameGeometry()));

        // At the finish the hall steps aside before the congratulation's box can open on the form.
        bool asideAtScore = false;
        connect(&rig.run, &RunSession::runScored, hall.get(), [&] { asideAtScore = !hall->isFullScreen(); });
        rig.run.StartRun();
        QVERIFY(hall->isFullScreen());
        rig.link->answer("SendCommand(poll 0,21)", 150);
        rig.run.RefreshTick();
        QCOMPARE(rig.finishes, 1);
        QVERIFY(asideAtScore);

        // A hall closed during a run stays closed when it ends.
        rig.run.StartRun();
        QVERIFY(hall->isFullScreen());
        hall->close();
        rig.run.VoidRun();
        QVERIFY(!hall->isVisible());
    }
};

int main(int argc, char* argv[])
{
    QTemporaryDir folder;
    if (!korvalo::test::useOffscreenScreens(folder, {{"main", QRect(0, 0, 1280, 800)}}))
        return 1;
    QApplication app(argc, argv);
    TestHallPlacement test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_hall_placement.moc"
