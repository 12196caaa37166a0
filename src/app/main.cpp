#include "app/form1.h"
#include "app/help_viewer.h"
#include "app/qt_message_box.h"
#include "app/brick_factory.h"
#include "app/track_window.h"
#include "link/brick_link.h"
#include "run/error_report.h"
#include "common/clock.h"
#include "common/error_record.h"
#include "run/sdl_joystick.h"
#include "track/sdl_sound.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    using namespace korvalo;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvalo"));
    installFontSubstitutes();

    const QString programFolder = QCoreApplication::applicationDirPath();
    QtMessageBox messages;
    FolderHelpViewer help(programFolder, messages);
    SdlJoystick joystick;
    SystemClock clock;

    const VirtualBrick* virtualBrick = nullptr;
    Form1 form(Form1Services{messages, help,
                             [&virtualBrick] {
                                 return createBrickLink({}, [&virtualBrick](const VirtualBrick* made) {
                                     virtualBrick = made;
                                 });
                             },
                             joystick, clock, programFolder});
    messages.setParent(&form);
    try {
        form.Form_Load();
    } catch (const Failure& failure) {
        messages.setParent(nullptr);
        messages.show(QStringLiteral("Korvalo cannot start.\n\n") + errorLine(failure.record()));
        return 1;
    }
    SdlSound sound;
    TrackWindow track(TrackWindowServices{form.state(), form.scores(), form.run(), joystick, sound,
                                          [&virtualBrick] { return virtualBrick; }, form.TmrRefresh,
                                          systemSteadyClock(), QString()});
    form.show();
    track.showAtStart(&form);
    return app.exec();
}
