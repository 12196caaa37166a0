#include "app/form1.h"
#include "app/help_viewer.h"
#include "app/qt_message_box.h"
#include "app/brick_factory.h"
#include "link/brick_link.h"
#include "run/error_report.h"
#include "common/clock.h"
#include "common/error_record.h"
#include "run/sdl_joystick.h"
#include "scores/score_location.h"

#include <QApplication>
#include <QDebug>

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

    Form1 form(Form1Services{messages, help, [] { return createBrickLink(); }, joystick, clock,
                             defaultScoreFolder()});
    messages.setParent(&form);
    try {
        form.Form_Load();
    } catch (const Failure& failure) {
        messages.setParent(nullptr);
        // Also on the terminal, for an operator who started the game from one.
        qCritical().noquote() << "Korvalo cannot start:" << errorLine(failure.record());
        messages.show(QStringLiteral("Korvalo cannot start.\n\n") + errorLine(failure.record()));
        return 1;
    }
    form.show();
    return app.exec();
}
