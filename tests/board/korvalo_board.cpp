// korvalo-board: the open brick's firmware on a simulated ATmega328P board, its USB serial line on a
// pseudo-terminal published as the brick emulator publishes (so the game finds it by itself), its
// sensor, button and outputs on standard input and output for tests.
//
// Standard output, one event a line; <us> is simulated time in microseconds since power-on:
//   pty <path>                        first: the pty the board's serial line is on
//   motors <us> <L> <duty> <R> <duty> a change of the motor driver's inputs; L and R are the two
//                                     direction pins (IN1 IN2) of a wheel, e.g. "10 200 00 0"
//   tone <us> <hz>                    the buzzer starts a tone, or stops (0)
//   led <us> <0|1>
//   rx <us>                           a line's LF went into the board's UART
//   tx <us>                           the board sent a line's LF
//   reset <us>                        the chip reset (the watchdog)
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
#include <QFile>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <poll.h>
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

int usage(const char* message)
{
    std::fprintf(stderr, "%s\nUsage: korvalo-board --firmware FILE.elf [--publish FILE]\n", message);
    return 2;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QString firmwarePath;
    QString publishPath = emulatorPublishPath();
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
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
    const QString ptyPath = QString::fromLocal8Bit(ptsname(master));
    const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    cfsetispeed(&raw, B115200);
    cfsetospeed(&raw, B115200);
    tcsetattr(slave, TCSANOW, &raw);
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
        pollfd fds[2] = {{master, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        timespec timeout{};
        if (ahead > std::chrono::microseconds(0) && toPty.isEmpty())
            timeout.tv_nsec = long(std::chrono::duration_cast<std::chrono::nanoseconds>(ahead).count());
        if (timeout.tv_nsec >= 1000000000L)
            timeout = {1, 0};
        ppoll(fds, 2, &timeout, nullptr);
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
