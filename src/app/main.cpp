#include "app/about_text.h"
#include "app/command_line.h"
#include "app/event_stand.h"
#include "app/form1.h"
#include "app/game.h"
#include "app/help_viewer.h"
#include "app/help_window.h"
#include "app/track_window.h"
#include "common/clock.h"
#include "common/error_record.h"
#include "common/language.h"
#include "event/event_connection.h"
#include "link/brick_link.h"
#include "platform/help_file_opener.h"
#include "platform/qt_message_box.h"
#include "platform/qt_yes_no_box.h"
#include "platform/sdl_joystick.h"
#include "platform/sdl_sound.h"
#include "platform/terminal_messages.h"
#include "common/termination_signals.h"
#include "run/brick_factory.h"
#include "run/connection.h"
#include "run/error_report.h"
#include "scores/score_location.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QIcon>

#include <cstdio>
#include <cstring>

namespace {

// --help, --version and a wrong option are answered on the terminal, without a display.
int answerOnTerminal(int argc, char* argv[], const korvalo::CommandLine& commandLine)
{
    using namespace korvalo;
    QCoreApplication app(argc, argv);
    switch (commandLine.action) {
    case CommandLine::Action::Version:
        std::printf("korvalo %s\n", qPrintable(korvaloVersion()));
        return 0;
    case CommandLine::Action::Help:
        std::printf("%s\n%s\n", qPrintable(commandLineHelp()),
                    qPrintable(describeScoreLocation(scoreLocation(commandLine.scoresFile))));
        return 0;
    default:
        std::fprintf(stderr, "korvalo: %s\n\n%s", qPrintable(commandLine.error),
                     qPrintable(commandLineHelp()));
        return kUsageExitCode;
    }
}

int cannotStartEvent(korvalo::MessageBox& messages, const QString& error)
{
    qCritical().noquote() << "Korvalo cannot start: the event store:" << error;
    messages.show(QStringLiteral("Korvalo cannot start: the event store.\n\n") + error);
    return 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    using namespace korvalo;

    QCoreApplication::setApplicationName(QStringLiteral("Korvalo"));
    QCoreApplication::setApplicationVersion(korvaloVersion());
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine commandLine = parseCommandLine(arguments);
    if (commandLine.action != CommandLine::Action::Play)
        return answerOnTerminal(argc, argv, commandLine);

    QApplication app(argc, argv);
    // From here a termination signal is kept until the window can end on it.
    TerminationSignals termination;
    TerminalMessages terminal;
    // Before the first window: the game's own texts, and Qt's for its menus and buttons. Without
    // a catalogue the game still plays; the operator's terminal hears why once.
    const Language language = commandLine.language;
    for (const QString& problem : {installGameTexts(language), installQtTexts(language)}) {
        if (!problem.isEmpty())
            terminal.show(problem);
    }
    QGuiApplication::setDesktopFileName(QStringLiteral("org.korvalo.Korvalo"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.korvalo.Korvalo")));
    installFontSubstitutes();

    const QString programFolder = QCoreApplication::applicationDirPath();
    QtMessageBox messages;
    QString eventError;
    const std::optional<EventSettings> eventSetup =
        eventSettings(commandLine, defaultEventSettingsFile(), &eventError);
    if (!eventError.isEmpty())
        return cannotStartEvent(messages, eventError);
    HelpWindow helpWindow;
    const ScoreLocation scores = scoreLocation(commandLine.scoresFile);
    helpWindow.setScoreFilePlace(QDir::toNativeSeparators(scoreFilePath(scores)));
    DesktopHelpFileOpener helpOpener;
    FolderHelpViewer help(programFolder, messages, helpOpener,
                          [&helpWindow] { helpWindow.showContents(); });
    SdlJoystick joystick;
    SystemClock clock;
    // While the search for the brick waits on a board that is starting, the windows paint; what
    // the operator types or clicks waits for the search to end.
    const BrickSearchSetup searchSetup{commandLine.brickPort, [] {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }};

    QtYesNoBox questions;
    // The game in one object; the windows are views of it.
    GameServices gameServices{messages, {}, joystick, clock, scores};
    gameServices.brickSearch = searchSetup;
    gameServices.publishFile = commandLine.brickPublishFile;
    Game game(std::move(gameServices));
    Form1 form(game, Form1Services{messages, help, &questions});
    messages.setParent(&form);
    questions.setParent(&form);
    // A signal during start-up (a box waits: the list is another game's, a rescue file to tell
    // of) closes the box and ends the game before its window shows.
    bool signalledAtStart = false;
    const auto atStart = QObject::connect(&termination, &TerminationSignals::received, [&](int signal) {
        signalledAtStart = true;
        terminal.show(QStringLiteral("ending on signal %1 (%2)").arg(signal).arg(QString::fromLocal8Bit(strsignal(signal))));
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    try {
        form.Form_Load();
    } catch (const Failure& failure) {
        messages.setParent(nullptr);
        // Also on the terminal, for an operator who started the game from one.
        qCritical().noquote() << "Korvalo cannot start:" << errorLine(failure.record());
        messages.show(QCoreApplication::translate("main", "Korvalo kan niet starten.")
                      + QStringLiteral("\n\n") + errorLine(failure.record()));
        return 1;
    }
    QObject::disconnect(atStart);
    if (signalledAtStart)
        return 1;
    // The event store, when the command line or event.conf turns it on: a connection that
    // cannot be used (or an outbox another game holds) ends the start, so that no stand plays an
    // event believing it sends.
    if (eventSetup) {
        if (!game.startEvent(*eventSetup, &eventError)) {
            messages.setParent(nullptr);
            return cannotStartEvent(messages, eventError);
        }
        terminal.show(QStringLiteral("event %1, stand %2, store %3")
                          .arg(eventSetup->event, eventSetup->stand, connectionForLog(eventSetup->connection)));
    }
    SdlSound sound;
    TrackWindow track(TrackWindowServices{game.session(), game.joystick(), sound,
                                          [&game] { return game.virtualBrick(); },
                                          systemSteadyClock(), QString(), game.event()});
    track.setStartFullScreen(commandLine.fullscreen);
    QObject::connect(&form, &Form1::linkNoticeChanged, &track, &TrackWindow::setLinkNote);
    QObject::connect(&track, &TrackWindow::searchRequested, &game.session(), &RunSession::searchAgain);
    QObject::connect(&track, &TrackWindow::voidRequested, &form, &Form1::escapePressed);
    QObject::connect(&form, &Form1::trackWindowRequested, &track, [&track, &form] { track.reopen(&form); });
    // Ended by a signal, the game ends as a closed window does: scores whose save failed are tried
    // once more, the list's lock goes; what it has to say goes to standard error.
    QObject::connect(&termination, &TerminationSignals::received, &form, [&form, &terminal](int signal) {
        terminal.show(QStringLiteral("ending on signal %1 (%2)")
                          .arg(signal)
                          .arg(QString::fromLocal8Bit(strsignal(signal))));
        form.closeOnSignal(terminal);
        QCoreApplication::quit();
    });
    // One line on standard error for an operator at a terminal (or a service's journal): where the
    // link goes, and how the connection went.
    RunSession& session = game.session();
    QObject::connect(&session, &RunSession::brickConnected, &form, [&session, &terminal] {
        terminal.show(connectionLine(session.state().portName, session.status().text()));
    });
    form.show();
    track.showAtStart(&form);
    return app.exec();
}
