// The track window on a desktop with two screens: Qt's offscreen platform, given two screens side
// by side as a window system with two monitors gives them.
#include "app/track_window.h"
#include "fakes/fake_sound.h"
#include "fakes/offscreen_screens.h"
#include "fakes/run_rig.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace korvalo;
using korvalo::test::FakeSound;
using korvalo::test::RunRig;

class TestTrackWindowScreens : public QObject {
    Q_OBJECT
private slots:
    // The first time, the hall window goes to the screen the main window is not on and fills it;
    // out of full screen it is three quarters of that screen, in its middle, and the next start
    // finds it there as it was left.
    void secondScreenIsTheHalls()
    {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        const auto named = [](const QString& name) {
            for (QScreen* screen : QGuiApplication::screens())
                if (screen->name() == name)
                    return screen;
            return static_cast<QScreen*>(nullptr);
        };
        QScreen* hall = named(QStringLiteral("hall"));
        QVERIFY(hall);
        RunRig rig;
        FakeSound sound;
        QTemporaryDir settings;
        const auto makeWindow = [&] {
            return std::make_unique<TrackWindow>(TrackWindowServices{
                rig.run, rig.joystick, sound, [] { return nullptr; }, systemSteadyClock(),
                settings.filePath("track.ini")});
        };
        QWidget main;
        main.setFixedSize(523, 472);
        main.setScreen(named(QStringLiteral("main")));
        main.move(100, 100);
        main.show();
        QCOMPARE(main.screen()->name(), QStringLiteral("main"));

        auto window = makeWindow();
        window->showAtStart(&main);
        QVERIFY(window->isFullScreen());
        QCOMPARE(window->screen(), hall);
        QTRY_COMPARE(window->geometry(), hall->geometry());

        // Where F11 brings it (the window system restores it there; a real one was tried by hand).
        const QRect available = hall->availableGeometry();
        QCOMPARE(window->normalGeometry().size(), available.size() * 3 / 4);
        QCOMPARE(window->normalGeometry().center(), available.center());
        QTest::keyClick(window.get(), Qt::Key_F11);
        QVERIFY(!window->isFullScreen());
        QCOMPARE(window->screen(), hall);
        const QRect left = window->geometry();
        window->close();
        window.reset();

        window = makeWindow();
        window->showAtStart(&main);
        QVERIFY(!window->isFullScreen());
        QCOMPARE(window->screen(), hall);
        QTRY_COMPARE(window->geometry(), left);
    }
};

int main(int argc, char* argv[])
{
    // Two screens side by side, the second a 1080p one.
    QTemporaryDir folder;
    if (!korvalo::test::useOffscreenScreens(folder, {{"main", QRect(0, 0, 1600, 1000)},
                                                     {"hall", QRect(1600, 0, 1920, 1080)}}))
        return 1;
    QApplication app(argc, argv);
    TestTrackWindowScreens test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_track_window_screens.moc"
