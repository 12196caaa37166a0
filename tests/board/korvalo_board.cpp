// korvalo-board: the open brick's firmware on a simulated ATmega328P board, its USB serial line on a
// pseudo-terminal published as the brick emulator publishes (so the game finds it by itself), its
// sensor, button and outputs on standard input and output for tests.
//
//   korvalo-board --firmware FILE.elf [--publish FILE] [--reset-on-open[=MS]]
//
// --reset-on-open makes it a board whose USB serial chip resets it when a program opens its port,
// as the modem lines do on the common boards: each time a program opens the pty while no other has
// it open, the chip resets, and for MS milliseconds (1500 when not given) its boot loader listens,
// so every byte sent to it is lost and nothing comes back; then the firmware starts again (and
// sends its banner). While no program has the pty open, what the board sends is lost, as on a USB
// serial line nobody listens to. Without the option the board never resets on open, as with the
// capacitor on RESET (docs/build-a-brick.md).
//
// Standard output, one event a line; <us> is simulated time in microseconds since power-on:
//   pty <path>                        first: the pty the board's serial line is on
//   motors <us> <L> <duty> <R> <duty> a change of the motor driver's inputs; L and R are the two
//                                     direction pins (IN1 IN2) of a wheel, e.g. "10 200 00 0"
//   tone <us> <hz>                    the buzzer starts a tone, or stops (0)
//   led <us> <0|1>
//   rx <us>                           a line's LF went into the board's UART
//   tx <us>                           the board sent a line's LF
//   reset <us>                        the chip reset (the watchdog, or an open with --reset-on-open)
//   open <us>, close <us>             with --reset-on-open: the first program opened the pty, the
//                                     last one closed it
//   boot <us>                         with --reset-on-open: the boot loader's wait is over, the
//                                     firmware starts
//   ok <us> <command>                 a command from standard input is done
// Standard input, one command a line:
//   volts <millivolts>   the light sensor's voltage on ADC0
//   button <0|1>         the calibration button pressed (1) or released (0)
//   wait <ms>            answers "ok" once that much simulated time has passed
//   pulse <millivolts> <ms>  the sensor at that voltage for that long, then back; "ok" after
//   state                the outputs now, as motors, tone and led lines
//   hang                 the firmware hangs with interrupts off
//   quit

#include "board/simulated_board.h"
#include "link/tower/emulator_publish.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace korvalo;
using namespace korvalo::board;
using Clock = std::chrono::steady_clock;

namespace {

volatile sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

// 100 us of simulated time between services of the pty and the control channel.
constexpr uint64_t kSliceCycles = 1600;
// How far the simulation may fall behind the wall clock and still catch up.
constexpr std::chrono::microseconds kMaxLag{2000};
// 20 ms: the firmware is up and listening.
constexpr uint64_t kStartCycles = 320000;
constexpr uint64_t kCyclesPerMs = 16000;
// The boot loader's wait after a reset on open: the common boot loaders listen a second or so.
constexpr int kDefaultBootLoaderMs = 1500;
constexpr int kLongestBootLoaderMs = 60000;

int usage(const char* message)
{
    std::fprintf(stderr,
                 "%s\nUsage: korvalo-board --firmware FILE.elf [--publish FILE] [--reset-on-open[=MS]]\n",
                 message);
    return 2;
}

// The pty's side a program opens, as a serial port is found: raw, 115200 baud.
void makeRaw(int slave)
{
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    cfsetispeed(&raw, B115200);
    cfsetospeed(&raw, B115200);
    tcsetattr(slave, TCSANOW, &raw);
}

// Every open and close of the pty's slave side by a program, however brief, in order: inotify on
// its device node. The master's hang-up flag shows only whether the slave is open at the moment
// the board looks (and not at all before its first open), so a program that closes the port and
// opens it again between two looks would go unseen; and it needs the board's own slave closed.
class OpenWatch {
public:
    explicit OpenWatch(const QByteArray& path)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0 && inotify_add_watch(m_fd, path.constData(), IN_OPEN | IN_CLOSE) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    int fd() const { return m_fd; }
    // +1 for an open, -1 for a close, since the last call.
    QList<int> changes()
    {
        QList<int> changes;
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN)
                    changes << 1;
                if (event->mask & IN_CLOSE)
                    changes << -1;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return changes;
    }

private:
    int m_fd;
};

// How many descriptors of other processes are open on the character device: every process's
// /proc/PID/fd, the board's own left out.
int openersOf(dev_t device)
{
    int count = 0;
    const QString own = QString::number(QCoreApplication::applicationPid());
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : processes) {
        if (pid == own || !pid.front().isDigit())
            continue;
        const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
        for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
            struct stat info {};
            if (::stat(QFile::encodeName(fds + u'/' + fd).constData(), &info) == 0 && S_ISCHR(info.st_mode)
                && info.st_rdev == device)
                ++count;
        }
    }
    return count;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QString firmwarePath;
    QString publishPath = emulatorPublishPath();
    std::optional<int> bootLoaderMs;  // set: the board resets when its port is opened
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--reset-on-open") {
            bootLoaderMs = kDefaultBootLoaderMs;
            continue;
        }
        if (args[i].startsWith("--reset-on-open=")) {
            bool ok = false;
            bootLoaderMs = args[i].section('=', 1).toInt(&ok);
            if (!ok || *bootLoaderMs < 0 || *bootLoaderMs > kLongestBootLoaderMs)
                return usage("--reset-on-open takes the boot loader's wait in milliseconds, 0 to 60000.");
            continue;
        }
        if (i + 1 >= args.size())
            return usage("Missing value after an option.");
        if (args[i] == "--firmware")
            firmwarePath = args[++i];
        else if (args[i] == "--publish")
            publishPath = args[++i];
        else
            return usage("Unknown option.");
    }
    if (firmwarePath.isEmpty())
        return usage("No firmware given.");

    SimulatedBoard board;
    QString error;
    if (!board.load(firmwarePath, error)) {
        std::fprintf(stderr, "korvalo-board: %s\n", qPrintable(error));
        return 1;
    }

    // The master side of a fresh pty, non-blocking; the slave stays open here too, so a game that
    // closes its side causes no hang-up.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::fprintf(stderr, "korvalo-board: cannot open a pseudo-terminal: %s\n", strerror(errno));
        return 1;
    }
    const QByteArray slavePath = ptsname(master);
    const QString ptyPath = QString::fromLocal8Bit(slavePath);
    const int slave = ::open(slavePath.constData(), O_RDWR | O_NOCTTY);
    makeRaw(slave);
    // Made after the board's own open, so it sees only other programs'.
    std::optional<OpenWatch> openWatch;
    if (bootLoaderMs) {
        openWatch.emplace(slavePath);
        if (openWatch->fd() < 0) {
            std::fprintf(stderr, "korvalo-board: cannot watch %s for opens: %s\n", slavePath.constData(),
                         strerror(errno));
            return 1;
        }
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    auto say = [&](const QByteArray& line) {
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
    auto stamp = [&] { return QByteArray::number(qulonglong(board.microseconds())); };

    QByteArray toPty;
    board.onByte = [&](uint8_t byte) {
        toPty.append(char(byte));
        if (byte == '\n')
            say("tx " + stamp());
    };
    board.onByteFed = [&](uint8_t byte) {
        if (byte == '\n')
            say("rx " + stamp());
    };
    Outputs shown;
    auto show = [&](const Outputs& out, uint64_t microseconds, bool all) {
        const QByteArray at = QByteArray::number(qulonglong(microseconds));
        auto wheel = [](bool in1, bool in2, int duty) {
            return QByteArray(in1 ? "1" : "0") + (in2 ? "1" : "0") + ' ' + QByteArray::number(duty);
        };
        if (all || out.leftIn1 != shown.leftIn1 || out.leftIn2 != shown.leftIn2 || out.leftDuty != shown.leftDuty
            || out.rightIn1 != shown.rightIn1 || out.rightIn2 != shown.rightIn2
            || out.rightDuty != shown.rightDuty) {
            say("motors " + at + ' ' + wheel(out.leftIn1, out.leftIn2, out.leftDuty) + ' '
                 + wheel(out.rightIn1, out.rightIn2, out.rightDuty));
        }
        if (all || out.toneHz != shown.toneHz)
            say("tone " + at + ' ' + QByteArray::number(out.toneHz));
        if (all || out.led != shown.led)
            say("led " + at + ' ' + (out.led ? "1" : "0"));
        shown = out;
    };
    board.onOutputs = [&](const Outputs& out, uint64_t microseconds) { show(out, microseconds, false); };
    board.onReset = [&] { say("reset " + stamp()); };

    // The firmware sets its UART up first thing; a greeting before that would be lost, so the
    // port is published once the board has started.
    if (!board.runUntil(kStartCycles)) {
        std::fprintf(stderr, "korvalo-board: the simulated core stopped\n");
        return 1;
    }
    QString publishError;
    const std::optional<PublishedFile> published =
        writePublishedPort(publishPath, ptyPath, QCoreApplication::applicationPid(), &publishError);
    if (!published)
        std::fprintf(stderr, "korvalo-board: cannot publish at %s: %s\n", qPrintable(publishPath),
                     qPrintable(publishError));
    say("pty " + ptyPath.toLocal8Bit());

    // With --reset-on-open: how many descriptors other programs hold on the pty, and whether the
    // board is in the boot loader after the reset the first of them made. inotify tells every open
    // and close in order, but merges an open that follows another unread open into one event (a
    // game that checks a pty and then opens it does just that), and closes likewise; so the events
    // give the order, and /proc the count after them.
    int programs = 0;
    bool bootLoader = false;
    struct stat slaveInfo {};
    fstat(slave, &slaveInfo);
    auto opened = [&] {
        // What the board sent before was for nobody; the open resets the chip, however brief.
        toPty.clear();
        say("open " + stamp());
        board.reset(uint64_t(*bootLoaderMs) * kCyclesPerMs);
        bootLoader = true;
    };
    auto closed = [&] {
        say("close " + stamp());
        // Gone with the port: what nobody read, and the settings the last program made.
        tcflush(slave, TCIFLUSH);
        makeRaw(slave);
    };
    auto followOpens = [&] {
        QList<int> changes = openWatch->changes();
        if (changes.isEmpty())
            return;
        // The count must come after every event it is matched with: look again until no event
        // came in while /proc was read.
        int now = 0;
        for (;;) {
            now = openersOf(slaveInfo.st_rdev);
            const QList<int> more = openWatch->changes();
            if (more.isEmpty())
                break;
            changes += more;
        }
        // An open is told a moment before the opener's descriptor shows in /proc.
        int counted = programs;
        for (const int change : changes)
            counted = std::max(0, counted + change);
        for (int look = 0; look < 10 && now < counted && changes.back() > 0; ++look) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            now = openersOf(slaveInfo.st_rdev);
        }
        for (qsizetype i = 0; i < changes.size(); ++i) {
            if (changes[i] > 0) {
                if (programs++ == 0)
                    opened();
            } else if (programs > 0) {
                // The last event is judged by the count itself; one before it by the events.
                const bool last = i + 1 == changes.size();
                programs = last ? now : programs - 1;
                if (programs == 0)
                    closed();
            }
        }
        if (programs > 0 && now == 0)
            closed();  // closes that were merged into one
        programs = now;
    };
    QByteArray control;
    std::optional<std::pair<uint64_t, QByteArray>> waiting;  // the cycle a "wait" ends at
    std::optional<std::pair<uint64_t, int>> pulse;  // the cycle a pulse ends at, the voltage after
    int millivolts = 0;
    auto start = Clock::now();
    const uint64_t startCycle = board.cycle();
    char buffer[512];
    int status = 0;
    bool quit = false;

    auto runCommand = [&](const QByteArray& line) {
        const QList<QByteArray> words = line.simplified().split(' ');
        const QByteArray& verb = words.value(0);
        if (verb == "pulse" && words.size() == 3) {
            bool voltsOk = false;
            bool msOk = false;
            const int pulseVolts = words[1].toInt(&voltsOk);
            const int pulseMs = words[2].toInt(&msOk);
            if (voltsOk && msOk && pulseMs >= 0) {
                board.setSensorMillivolts(pulseVolts);
                pulse = {board.cycle() + uint64_t(pulseMs) * 16000, millivolts};
                waiting = {pulse->first, line.simplified()};
                return;
            }
        }
        bool ok = words.size() == 2;
        const int value = ok ? words[1].toInt(&ok) : 0;
        if (verb == "volts" && ok) {
            millivolts = value;
            board.setSensorMillivolts(value);
        } else if (verb == "button" && ok) {
            board.setButton(value != 0);
        } else if (verb == "wait" && ok && value >= 0) {
            waiting = {board.cycle() + uint64_t(value) * 16000, line.simplified()};
            return;
        } else if (verb == "state" && words.size() == 1) {
            show(shown, board.microseconds(), true);
        } else if (verb == "hang" && words.size() == 1) {
            if (!board.hang()) {
                say("error " + stamp() + " hang: the firmware has no _exit");
                return;
            }
        } else if (verb == "quit" && words.size() == 1) {
            quit = true;
        } else {
            say("error " + stamp() + " unknown command: " + line.simplified());
            return;
        }
        say("ok " + stamp() + ' ' + line.simplified());
    };

    while (!g_stop && !quit) {
        if (bootLoader && !board.held()) {
            bootLoader = false;
            say("boot " + stamp());
        }
        if (!board.runUntil(board.cycle() + kSliceCycles)) {
            std::fprintf(stderr, "korvalo-board: the simulated core stopped\n");
            status = 1;
            break;
        }
        if (pulse && board.cycle() >= pulse->first) {
            board.setSensorMillivolts(pulse->second);
            pulse.reset();
        }
        if (waiting && board.cycle() >= waiting->first) {
            say("ok " + stamp() + ' ' + waiting->second);
            waiting.reset();
        }
        // Keep to the wall clock: the host's timeouts are real time, the firmware's simulated.
        // Never ahead of it; and when the machine was too busy to keep up, the lag is written off
        // rather than made up in a burst, in which the fail-safe would stop the motors between
        // two drive commands the host sent in time.
        const auto simulated = std::chrono::microseconds((board.cycle() - startCycle) / 16);
        auto ahead = simulated - std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
        if (ahead < -kMaxLag) {
            start -= ahead + kMaxLag;
            ahead = -kMaxLag;
        }
        pollfd fds[3] = {{master, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0},
                         {openWatch ? openWatch->fd() : -1, POLLIN, 0}};
        timespec timeout{};
        if (ahead > std::chrono::microseconds(0) && toPty.isEmpty())
            timeout.tv_nsec = long(std::chrono::duration_cast<std::chrono::nanoseconds>(ahead).count());
        if (timeout.tv_nsec >= 1000000000L)
            timeout = {1, 0};
        ppoll(fds, 3, &timeout, nullptr);
        // An open comes before anything the program sends: it is seen first.
        if (openWatch)
            followOpens();
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0)
                board.send(QByteArrayView(buffer, n));
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n == 0)
                quit = true;  // the test that drives us is gone
            if (n > 0)
                control.append(buffer, n);
            qsizetype newline;
            while ((newline = control.indexOf('\n')) >= 0) {
                runCommand(control.left(newline));
                control.remove(0, newline + 1);
            }
        }
        if (openWatch && programs == 0)
            toPty.clear();  // nobody listens
        if (!toPty.isEmpty()) {
            const ssize_t n = ::write(master, toPty.constData(), size_t(toPty.size()));
            if (n > 0)
                toPty.remove(0, n);
        }
    }
    if (published)
        removePublishedPort(publishPath, *published);
    ::close(slave);
    ::close(master);
    return status;
}
