#include "app/form1.h"
#include "app/help_file_opener.h"
#include "app/help_viewer.h"
#include "app/help_window.h"
#include "app/qt_message_box.h"
#include "app/qt_yes_no_box.h"
#include "app/brick_factory.h"
#include "link/brick_link.h"
#include "run/error_report.h"
#include "common/clock.h"
#include "common/error_record.h"
#include "run/sdl_joystick.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[])
{
    using namespace korvalo;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvalo"));
    installFontSubstitutes();

    const QString programFolder = QCoreApplication::applicationDirPath();
    QtMessageBox messages;
    HelpWindow helpWindow;
    // Where LoadScores and SaveScores look: beside the program.
    helpWindow.setScoreFilePlace(
        QDir::toNativeSeparators(QDir(programFolder).filePath(QStringLiteral("Topscore.txt"))));
    DesktopHelpFileOpener helpOpener;
    FolderHelpViewer help(programFolder, messages, helpOpener,
                          [&helpWindow] { helpWindow.showContents(); });
    SdlJoystick joystick;
    SystemClock clock;

    QtYesNoBox questions;
    Form1 form(Form1Services{messages, help, [] { return createBrickLink(); }, joystick, clock,
                             programFolder, &questions});
    messages.setParent(&form);
    questions.setParent(&form);
    try {
        form.Form_Load();
    } catch (const Failure& failure) {
        messages.setParent(nullptr);
        messages.show(QStringLiteral("Korvalo cannot start.\n\n") + errorLine(failure.record()));
        return 1;
    }
    form.show();
    return app.exec();
}
