// The game as main.cpp builds it, both windows, with a careful player's hand on SDL's virtual
// joystick: it types a name, presses Start and drives the virtual brick to the finish in real
// time. For looking at the track window under Xvfb and for the README's screenshots.
// Usage: track_demo FOLDER [--stray]   (FOLDER holds Topscore.txt; --stray leaves the track once)

#include "app/form1.h"
#include "app/help_viewer.h"
#include "app/help_window.h"
#include "app/text_box.h"
#include "app/track_window.h"
#include "common/clock.h"
#include "fakes/course_hand.h"
#include "fakes/virtual_sticks.h"
#include "platform/help_file_opener.h"
#include "platform/qt_message_box.h"
#include "platform/sdl_joystick.h"
#include "platform/sdl_sound.h"
#include "run/brick_factory.h"
#include "sim/virtual_brick.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <SDL.h>

int main(int argc, char* argv[])
{
    using namespace korvalo;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvalo"));
    installFontSubstitutes();
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: track_demo FOLDER [--stray]\n");
        return 2;
    }
    const QString folder = args[1];
    const bool stray = args.contains(QStringLiteral("--stray"));

    QtMessageBox messages;
    HelpWindow helpWindow;
    DesktopHelpFileOpener helpOpener;
    FolderHelpViewer help(folder, messages, helpOpener, [&helpWindow] { helpWindow.showContents(); });
    SdlJoystick joystick;
    test::VirtualStick stick;  // a plain stick: the hand gives raw positions
    SystemClock clock;

    // The game's own search: the virtual brick when no tower or emulator answers.
    Game game(GameServices{messages, {}, joystick, clock, ScoreLocation::inFolder(folder)});
    Form1 form(game, Form1Services{messages, help});
    messages.setParent(&form);
    form.Form_Load();
    SdlSound sound;
    TrackWindow track(TrackWindowServices{game.session(), joystick, sound,
                                          [&game] { return game.virtualBrick(); }, systemSteadyClock(),
                                          folder + QStringLiteral("/track.ini")});
    form.show();
    track.showAtStart(&form);

    test::CourseHand hand;
    QElapsedTimer since;
    since.start();
    QTimer steer;
    QObject::connect(&steer, &QTimer::timeout, &steer, [&] {
        const VirtualBrick* virtualBrick = game.virtualBrick();
        if (!virtualBrick || form.CmdStart->isVisible())
            return;
        const qint64 ms = since.elapsed();
        hand.offCourse = stray && ms >= 12000 && ms < 13500 ? 24 : 0;
        const JoystickReading reading = hand.stickFor(*virtualBrick);
        stick.setOnGameScale(reading.x, reading.y);
    });
    steer.start(20);

    // Once the connection sequence has said "Ok": the player's name and address, then Start.
    QTimer::singleShot(2500, &form, [&] {
        form.Text3->setText(QStringLiteral("Sanne de Wit"));
        form.Text4->setText(QStringLiteral("Molenweg 12"));
        form.Text5->setText(QStringLiteral("4321 XY Dorp"));
        since.restart();
        form.CmdStart->click();
    });
    return app.exec();
}
