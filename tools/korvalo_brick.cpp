// korvalo-brick: a brick behind a pseudo-terminal, speaking the tower protocol
// (docs/tower-protocol.md, docs/brick-emulator.md).

#include "common/language.h"
#include "link/brick_vocabulary.h"
#include "link/tower/emulator_publish.h"
#include "sim/virtual_brick.h"
#include "tools/brick_pty_server.h"
#include "tools/brick_script.h"
#include "tools/brick_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace korvalo;
using namespace korvalo::emulator;

namespace {

// Set just before the signal handlers are installed and cleared before `serving` is destroyed, so
// the handler finds a live server or null. Atomic because a signal can come between any two steps
// of main().
std::atomic<BrickPtyServer*> g_server = nullptr;

void onSignal(int)
{
    // Loads the pointer once, so the test and the call see the same value. Whatever stop() does
    // has to be fit for a signal handler.
    if (BrickPtyServer* server = g_server)
        server->stop();
}

// The log, opened as the publish file is: never through a link, never another user's file or one
// with other names, never a pipe or device that could hold the emulator up.
bool openLog(const QString& path, QFile& log, QString& error)
{
    // There is no O_TRUNC: until the checks below have passed, the file keeps its contents.
    // O_NOFOLLOW makes a symbolic link fail here, and O_NONBLOCK makes a FIFO without a reader
    // fail at once instead of waiting for one.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = openErrorText(errno, path);
        return false;
    }
    // Asks about the open descriptor, not the path, so the checks hold for the very file that will
    // be written even if the name is changed meanwhile. The chain ends at the first failure; only
    // a file that passed the checks before it is emptied and set back to blocking writes.
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        error = QString::fromLocal8Bit(std::strerror(errno));
    else if (!S_ISREG(info.st_mode))
        error = QStringLiteral("it is not a plain file");
    else if (info.st_uid != getuid())
        error = QStringLiteral("it belongs to ") + userText(info.st_uid);
    else if (info.st_nlink != 1)
        error = QStringLiteral("it has other names (hard links)");
    else if (::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        error = QString::fromLocal8Bit(std::strerror(errno));
    // `error` must come in empty, since it carries the verdict of the checks here. On success the
    // QFile owns the descriptor and closes it; on failure it is closed below. Unbuffered, so what
    // is logged reaches the file as it is written.
    if (!error.isEmpty() || !log.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                                      QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error.isEmpty())
            error = log.errorString();
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVALO_VERSION));
    // The link's texts are the game's, Dutch first; this tool speaks English.
    korvalo::installGameTexts(korvalo::Language::English);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serves a brick on a pseudo-terminal; prints the pty's path first."));
    const QCommandLineOption help({"h", "help"}, "Shows these options.");
    const QCommandLineOption version({"v", "version"}, "Shows the version.");
    const QCommandLineOption logOption("log", "Logs every request received to <file>.", "file");
    const QCommandLineOption logTimesOption(
        "log-times",
        "Starts each logged request with the time it was read (the system's monotonic clock, in seconds).");
    const QCommandLineOption scriptOption(
        "script", "Serves the brick <file> describes instead of the virtual brick.", "file");
    const QCommandLineOption publishOption(
        "publish", "Publishes the pty in <file> (default: " + emulatorPublishPath() + ").", "file");
    parser.addOptions({help, version, logOption, logTimesOption, scriptOption, publishOption});
    // parse() reports instead of exiting, so the tool chooses its own exit code: 2 for a wrong
    // command line, 1 for a failure later. Help and version come after this, so --help beside an
    // unknown option is still an error.
    if (!parser.parse(app.arguments()) || !parser.positionalArguments().isEmpty()) {
        const QString error = parser.positionalArguments().isEmpty()
                                  ? parser.errorText()
                                  : "Unexpected argument '" + parser.positionalArguments().constFirst() + "'.";
        std::fprintf(stderr, "korvalo-brick: %s\n\n%s", qPrintable(error), qPrintable(parser.helpText()));
        return 2;
    }
    if (parser.isSet(help)) {
        std::printf("%s", qPrintable(parser.helpText()));
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("korvalo-brick %s\n", qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    const QString logPath = parser.value(logOption);
    const bool logTimes = parser.isSet(logTimesOption);
    const QString scriptPath = parser.value(scriptOption);
    const QString publishPath = parser.isSet(publishOption) ? parser.value(publishOption) : emulatorPublishPath();

    // `brick` and the server's fault plan point into this object, so it has to live until serving
    // ends.
    std::optional<Script> script;
    if (!scriptPath.isEmpty()) {
        QFile file(scriptPath);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "korvalo-brick: cannot read %s\n", qPrintable(scriptPath));
            return 1;
        }
        QString error;
        script = parseScript(QString::fromUtf8(file.readAll()), error);
        if (!script) {
            std::fprintf(stderr, "korvalo-brick: %s: %s\n", qPrintable(scriptPath), qPrintable(error));
            return 1;
        }
    }
    VirtualBrick virtualBrick;
    virtualBrick.OpenPort(brick::virtualBrickPort());
    // The cast gives both branches of the conditional one type, a reference to the common base.
    BrickLink& brick = script ? static_cast<BrickLink&>(script->brick) : virtualBrick;
    BrickServer server(brick,
                       script ? QStringLiteral("korvalo-brick script") : QStringLiteral("korvalo-brick virtual"),
                       script ? &script->faults : nullptr);

    QFile log;
    QString logError;
    if (!logPath.isEmpty() && !openLog(logPath, log, logError)) {
        std::fprintf(stderr, "korvalo-brick: cannot write %s: %s\n", qPrintable(logPath),
                     qPrintable(logError));
        return 1;
    }

    BrickPtyServer serving(server, publishPath, [](const QString& line) {
        std::fprintf(stderr, "korvalo-brick: %s\n", qPrintable(line));
    });
    if (log.isOpen())
        serving.setLog(&log, logTimes);
    // A stop that comes while the pty is being opened and published still ends the serving cleanly.
    g_server = &serving;
    struct sigaction action {};
    action.sa_handler = onSignal;
    // Whatever the signal interrupts goes on; the serving loop's wait is woken by stop() anyway.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // With `korvalo-brick | head -1` the reader of stdout goes away; a later write then fails with
    // EPIPE instead of killing the process.
    signal(SIGPIPE, SIG_IGN);
    QString error;
    if (!serving.open(error)) {
        g_server = nullptr;
        std::fprintf(stderr, "korvalo-brick: %s\n", qPrintable(error));
        return 1;
    }

    std::printf("%s\n", qPrintable(serving.ptyPath()));
    // Stdout into a pipe is block-buffered: without the flush a program that waits for the path
    // would not get it while the tool serves.
    std::fflush(stdout);
    std::fprintf(stderr, "korvalo-brick: serving %s on %s, published at %s\n",
                 script ? "a script" : "the virtual brick", qPrintable(serving.ptyPath()),
                 qPrintable(publishPath));
    const bool served = serving.serve(error);
    // From here a signal finds null and does nothing, since `serving` is about to be destroyed.
    g_server = nullptr;
    if (!served) {
        std::fprintf(stderr, "korvalo-brick: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
