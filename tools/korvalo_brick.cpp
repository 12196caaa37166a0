// korvalo-brick: a brick behind a pseudo-terminal, speaking the tower protocol
// (docs/tower-protocol.md, docs/brick-emulator.md).

#include "link/brick_vocabulary.h"
#include "link/tower/emulator_publish.h"
#include "link/tower/wire_protocol.h"
#include "sim/virtual_brick.h"
#include "tools/brick_script.h"
#include "tools/brick_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace korvalo;
using namespace korvalo::emulator;
using Clock = std::chrono::steady_clock;

namespace {

volatile sig_atomic_t g_stop = 0;

// Replies waiting for a host that does not read are held up to this; well before it the emulator
// stops reading requests (one read's worth of replies must still fit), so a host that only writes
// fills no memory and only waits.
constexpr qsizetype kMaxOutgoing = 64 * 1024;
constexpr qsizetype kReadAllowance = 16 * 1024;

void onSignal(int)
{
    g_stop = 1;
}

// The master side of a fresh pty. We hold the slave open ourselves so that the master does not
// report a hang-up while no game has it open, and set it raw: no echo, no line editing.
struct Pty {
    int master = -1;
    int slave = -1;
    QString path;

    bool open()
    {
        // Non-blocking: a host that reads nothing must never hold the emulator in a write.
        master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return false;
        path = QString::fromLocal8Bit(ptsname(master));
        slave = ::open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave < 0)
            return false;
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        cfsetispeed(&raw, B115200);
        cfsetospeed(&raw, B115200);
        tcsetattr(slave, TCSANOW, &raw);
        return true;
    }

    void close()
    {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
        master = slave = -1;
    }
};

// Writes what the descriptor takes now and keeps the rest.
void flush(int fd, QByteArray& pending)
{
    while (fd >= 0 && !pending.isEmpty()) {
        const ssize_t n = ::write(fd, pending.constData(), size_t(pending.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        pending.remove(0, n);
    }
}

// The log, opened as the publish file is: never through a link, never another user's file or one
// with other names, never a pipe or device that could hold the emulator up.
bool openLog(const QString& path, QFile& log, QString& error)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = openErrorText(errno, path);
        return false;
    }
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
    if (!error.isEmpty() || !log.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                                      QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error.isEmpty())
            error = log.errorString();
        return false;
    }
    return true;
}

struct Delayed {
    Clock::time_point due;
    QByteArray line;
};


}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVALO_VERSION));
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

    // Signals are blocked except inside ppoll, so a stop can't slip in between check and wait.
    sigset_t blocked;
    sigset_t waiting;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigprocmask(SIG_BLOCK, &blocked, &waiting);
    sigdelset(&waiting, SIGINT);
    sigdelset(&waiting, SIGTERM);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    Pty pty;
    if (!pty.open()) {
        std::fprintf(stderr, "korvalo-brick: cannot open a pseudo-terminal: %s\n", strerror(errno));
        return 1;
    }
    const qint64 pid = QCoreApplication::applicationPid();
    std::optional<PublishedFile> published;
    // A brick that cannot be found is no use: a failed publish ends the emulator.
    auto publish = [&] {
        QString error;
        published = writePublishedPort(publishPath, pty.path, pid, &error);
        if (!published)
            std::fprintf(stderr, "korvalo-brick: cannot publish: %s\n", qPrintable(error));
        return published.has_value();
    };
    auto unpublish = [&] {
        // Only the file we wrote: another emulator may have published since.
        if (published)
            removePublishedPort(publishPath, *published);
        published.reset();
    };
    if (!publish()) {
        pty.close();
        return 1;
    }
    std::printf("%s\n", qPrintable(pty.path));
    std::fflush(stdout);
    std::fprintf(stderr, "korvalo-brick: serving %s on %s, published at %s\n",
                 script ? "a script" : "the virtual brick", qPrintable(pty.path),
                 qPrintable(publishPath));

    wire::LineSplitter splitter;
    QList<Delayed> delayed;
    QByteArray outgoing;
    auto send = [&](const QByteArray& line) {
        // A host that reads nothing loses replies beyond the limit, as a real brick's would be.
        if (pty.master >= 0 && outgoing.size() + line.size() <= kMaxOutgoing)
            outgoing += line;
        flush(pty.master, outgoing);
    };
    std::optional<Clock::time_point> replugAt;
    char buffer[4096];
    int status = 0;

    while (!g_stop) {
        const auto now = Clock::now();
        if (replugAt && now >= *replugAt) {
            replugAt.reset();
            if (!pty.open()) {
                std::fprintf(stderr, "korvalo-brick: cannot reopen a pseudo-terminal\n");
                status = 1;
                break;
            }
            splitter.clear();
            if (!publish()) {
                status = 1;
                break;
            }
            std::fprintf(stderr, "korvalo-brick: plugged in again on %s\n", qPrintable(pty.path));
        }
        for (auto it = delayed.begin(); it != delayed.end();) {
            if (now >= it->due) {
                send(it->line);
                it = delayed.erase(it);
            } else {
                ++it;
            }
        }

        std::optional<Clock::time_point> wake = replugAt;
        for (const Delayed& d : delayed)
            wake = wake ? std::min(*wake, d.due) : d.due;
        timespec timeout{};
        timespec* timeoutPtr = nullptr;
        if (wake) {
            const auto left = std::max(Clock::duration::zero(), *wake - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout.tv_sec = ns / 1000000000;
            timeout.tv_nsec = ns % 1000000000;
            timeoutPtr = &timeout;
        }
        // While replies wait for a host that does not read, no more requests are taken.
        const short events = short((outgoing.size() <= kMaxOutgoing - kReadAllowance ? POLLIN : 0)
                                   | (outgoing.isEmpty() ? 0 : POLLOUT));
        pollfd fd{pty.master, events, 0};
        const int ready = ppoll(&fd, pty.master >= 0 ? 1 : 0, timeoutPtr, &waiting);
        if (ready <= 0)
            continue;
        if (fd.revents & POLLOUT)
            flush(pty.master, outgoing);
        if (!(fd.revents & POLLIN))
            continue;
        const ssize_t n = ::read(pty.master, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        // The system's monotonic clock, the one every process on the machine shares, so that an
        // outside observer can set these times beside its own.
        timespec received{};
        clock_gettime(CLOCK_MONOTONIC, &received);
        const Batch batch = server.handle(splitter.feed(QByteArrayView(buffer, n)));
        if (log.isOpen()) {
            const QByteArray stamp = logTimes ? QByteArray::number(qint64(received.tv_sec)) + '.'
                                                    + QByteArray::number(received.tv_nsec / 1000)
                                                          .rightJustified(6, '0')
                                                    + ' '
                                              : QByteArray();
            for (const QString& line : batch.log)
                log.write(stamp + line.toUtf8() + '\n');
        }
        for (const Outgoing& reply : batch.replies) {
            if (reply.fault == FaultKind::Drop)
                continue;
            if (reply.fault == FaultKind::Delay)
                delayed.append(Delayed{Clock::now() + std::chrono::milliseconds(reply.ms), reply.line});
            else
                send(reply.line);
        }
        if (batch.unplug) {
            std::fprintf(stderr, "korvalo-brick: unplugged for %d ms\n", batch.unplugMs);
            unpublish();
            pty.close();
            delayed.clear();
            outgoing.clear();
            replugAt = Clock::now() + std::chrono::milliseconds(batch.unplugMs);
        }
    }
    unpublish();
    pty.close();
    return status;
}
