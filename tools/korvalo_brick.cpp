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
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace korvalo;
using namespace korvalo::emulator;
using Clock = std::chrono::steady_clock;

namespace {

volatile sig_atomic_t g_stop = 0;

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
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return false;
        path = QString::fromLocal8Bit(ptsname(master));
        slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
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

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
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
    if (!logPath.isEmpty()) {
        log.setFileName(logPath);
        if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            std::fprintf(stderr, "korvalo-brick: cannot write %s\n", qPrintable(logPath));
            return 1;
        }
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
    auto publish = [&] {
        if (!writePublishedPort(publishPath, pty.path, pid))
            std::fprintf(stderr, "korvalo-brick: cannot publish at %s\n", qPrintable(publishPath));
    };
    auto unpublish = [&] {
        // Only our own file: another emulator may have published since.
        if (readPublishedPort(publishPath) == pty.path)
            QFile::remove(publishPath);
    };
    publish();
    std::printf("%s\n", qPrintable(pty.path));
    std::fflush(stdout);
    std::fprintf(stderr, "korvalo-brick: serving %s on %s, published at %s\n",
                 script ? "a script" : "the virtual brick", qPrintable(pty.path),
                 qPrintable(publishPath));

    wire::LineSplitter splitter;
    QList<Delayed> delayed;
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
            publish();
            std::fprintf(stderr, "korvalo-brick: plugged in again on %s\n", qPrintable(pty.path));
        }
        for (auto it = delayed.begin(); it != delayed.end();) {
            if (now >= it->due) {
                if (pty.master >= 0)
                    writeAll(pty.master, it->line);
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
        pollfd fd{pty.master, POLLIN, 0};
        const int ready = ppoll(&fd, pty.master >= 0 ? 1 : 0, timeoutPtr, &waiting);
        if (ready <= 0 || !(fd.revents & POLLIN))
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
                writeAll(pty.master, reply.line);
        }
        if (batch.unplug) {
            std::fprintf(stderr, "korvalo-brick: unplugged for %d ms\n", batch.unplugMs);
            unpublish();
            pty.close();
            delayed.clear();
            replugAt = Clock::now() + std::chrono::milliseconds(batch.unplugMs);
        }
    }
    unpublish();
    pty.close();
    return status;
}
