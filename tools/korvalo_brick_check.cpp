// korvalo-brick-check: checks a brick without the game, at a terminal (korvalo-brick-check --help).
// It finds the board as the game does, tells what it is, shows the live sensor reading and the
// finish, drives each wheel from the keys and runs the calibration; what is wrong it says plainly.

#include "common/error_record.h"
#include "common/language.h"
#include "link/brick_vocabulary.h"
#include "link/tower/emulator_publish.h"
#include "link/tower/tower_finder.h"
#include "link/tower/tower_link.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <optional>
#include <termios.h>
#include <unistd.h>

using namespace korvalo;
using std::chrono::milliseconds;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitNoBrick = 1;
constexpr int kExitUsage = 2;
// The sensor is read this often; a drive key holds for this long (the terminal's key repeat
// keeps it going while the key is held).
constexpr int kPollMs = 100;
// About six ticks of kPollMs. It has to outlast the pause before a held key starts repeating, or
// the wheel would stop briefly after the first press.
constexpr int kDriveHoldMs = 600;
// A reading that has not moved by a single step for this long, while the robot was moved or
// driven, means a sensor that is not connected (or not powered).
constexpr int kStuckMs = 10000;

void print(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

QString verdictText(const PassedPort& passed, const TowerSearchTiming& timing)
{
    // No default case, so a compiler can warn when PortVerdict gains a value that has no text
    // here; the empty string after the switch covers only a value outside those listed.
    switch (passed.verdict) {
    case PortVerdict::Silent:
        return QStringLiteral("no answer within %1 ms (a board that resets on open may need longer; "
                              "is the firmware flashed, at 115200 baud?)")
            .arg((passed.expected ? timing.patient : timing.quick).count());
    case PortVerdict::WrongVersion:
        return QStringLiteral("answers, but with another protocol version (%1): flash this firmware")
            .arg(passed.detail);
    case PortVerdict::Garbled:
        return QStringLiteral("answers something that is not a brick's reply (%1): wrong speed, or "
                              "another program on the board")
            .arg(passed.detail);
    case PortVerdict::Busy:
        return QStringLiteral("in use, or no permission (%1): close other serial programs; is your "
                              "user in the dialout group?")
            .arg(passed.detail.isEmpty() ? QStringLiteral("the system refused it") : passed.detail);
    case PortVerdict::Refused:
        return QStringLiteral("refused: %1").arg(passed.detail);
    case PortVerdict::Unreadable:
        return QStringLiteral("cannot be opened: %1").arg(passed.detail);
    }
    return {};
}

// Standard input in raw mode while the check runs, restored on every way out.
class RawTerminal {
public:
    RawTerminal()
    {
        // Fails when standard input is no terminal; m_active then stays false and restore()
        // changes nothing.
        if (tcgetattr(STDIN_FILENO, &m_saved) != 0)
            return;
        termios raw = m_saved;
        // Without ICANON a key arrives at once, not after Enter; without ECHO it does not print
        // into the status line.
        raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
        // With both at 0, read() on the terminal returns straight away with what there is, so it
        // does not hold up the event loop.
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        m_active = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~RawTerminal() { restore(); }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;
    // May run twice: interactive() calls it before its last newline and the destructor calls it
    // again, when m_active is already false.
    void restore()
    {
        if (m_active)
            tcsetattr(STDIN_FILENO, TCSANOW, &m_saved);
        m_active = false;
    }

private:
    termios m_saved{};
    bool m_active = false;
};

struct Wheels {
    const char* name;
    brick::DriveCode code;
};

// The drive each key selects: motor code 1 the right wheel, 2 the left, 3 both; direction 2
// forward, 0 backward.
std::optional<Wheels> wheelsForKey(char key)
{
    // Each pair is motor, then direction: 'q' gives {2, 2}, left and forward; 'd' gives {1, 0},
    // right and backward. Capitals match nothing, so with Caps Lock on the keys do not drive.
    switch (key) {
    case 'q': return Wheels{"left wheel forward", {2, 2}};
    case 'a': return Wheels{"left wheel backward", {2, 0}};
    case 'e': return Wheels{"right wheel forward", {1, 2}};
    case 'd': return Wheels{"right wheel backward", {1, 0}};
    case 'w': return Wheels{"both wheels forward", {3, 2}};
    case 's': return Wheels{"both wheels backward", {3, 0}};
    default: return std::nullopt;
    }
}

// Sent on a tick when no drive key holds, and once more on leaving; drive() compares with it to
// tell standing still from motion.
const brick::DriveCode kStop{4, 2};

// The requests of the check over one link, with the memory needed to notice a dead sensor. drive()
// records that the robot was set moving, and readingLine() feeds each decoded reading to
// trackStuck(), which combines the two. A Failure from the link passes through to the caller. The
// link is referenced, not owned, and must outlive this object.
class Check {
public:
    explicit Check(TowerLink& link) : m_link(link) {}

    int32_t command(const QString& text) { return m_link.SendCommand(text, brick::kCommandArg2, 0); }

    // One line: the reading, the finish, the drive.
    QString readingLine()
    {
        const int32_t value = command(brick::pollCommand());
        const std::optional<brick::Poll> poll = brick::decodePoll(value);
        if (!poll)
            return QStringLiteral("poll value %1 is no reading (the brick's program?)").arg(value);
        trackStuck(poll->reading);
        // Fixed widths keep the line from jumping: 87 is padded to four characters, and "no " is
        // as long as "YES".
        return QStringLiteral("reading %1  finish %2").arg(poll->reading, 4).arg(poll->finished ? "YES" : "no ");
    }

    void trackStuck(int32_t reading)
    {
        // The first reading and any change, even by one, start the clock afresh. With 512 first
        // read at 0 s and unchanged since, the test below first holds at 10 s, provided a wheel
        // was driven; the message then comes once per run.
        if (!m_stuckClock.isValid() || reading != m_lastReading) {
            m_lastReading = reading;
            m_stuckClock.start();
            return;
        }
        if (!m_stuckTold && m_driven && m_stuckClock.elapsed() >= kStuckMs) {
            m_stuckTold = true;
            print(QStringLiteral("\nThe sensor reading has stayed at %1 for %2 s while the robot moved: "
                                 "is the sensor connected to A0 and powered?\n")
                      .arg(reading)
                      .arg(kStuckMs / 1000));
        }
    }

    void drive(const brick::DriveCode& code)
    {
        // Sent before m_driven is set: if the link throws, the robot does not count as driven.
        command(brick::driveCommand(brick::encodeDrive(code)));
        if (!(code == kStop))
            m_driven = true;
    }

private:
    TowerLink& m_link;
    int32_t m_lastReading = -1;
    QElapsedTimer m_stuckClock;
    bool m_stuckTold = false;
    bool m_driven = false;
};

QString failureText(const Failure& failure)
{
    const ErrorRecord record = failure.record();
    // The cast to unsigned shows the number as its bit pattern: -1 becomes FFFFFFFF.
    return QStringLiteral("%1 (error %2)")
        .arg(record.description, QString::number(static_cast<uint32_t>(record.number), 16).toUpper());
}

// Two event sources share the locals here: a drive key changes only what should be driven, and the
// tick sends the drive and reads the sensor. Both run on this thread inside exec(), so no locking
// is needed, and the references the lambdas hold stay valid because exec() returns before the
// locals go.
int interactive(Check& check)
{
    RawTerminal terminal;
    print(QStringLiteral("\nKeys: q/a left wheel forward/backward, e/d right wheel, w/s both, space stop,\n"
                         "      c calibrate, x quit. Move the sensor over the track and the floor.\n"));
    std::optional<Wheels> driving;
    QElapsedTimer sinceKey;
    bool calibrating = false;
    int calibrationStep = 0;
    int code = kExitOk;

    QTimer tick;
    QSocketNotifier keys(STDIN_FILENO, QSocketNotifier::Read);
    // Stops both sources first, so no further tick sends a drive or a poll once leaving is
    // decided.
    auto quit = [&](int exitCode) {
        code = exitCode;
        tick.stop();
        keys.setEnabled(false);
        QCoreApplication::quit();
    };
    // Runs once per Enter while `calibrating` holds: step 0 takes the dark level and moves to step
    // 1, which takes the light level and ends it. A refusal ends it at either step, and the next
    // 'c' begins with dark again.
    auto calibrate = [&] {
        const bool dark = calibrationStep == 0;
        try {
            const int32_t raw = check.command(dark ? QStringLiteral("cal dark") : QStringLiteral("cal light"));
            print(QStringLiteral("\n%1 level taken: raw %2.\n").arg(dark ? "Dark" : "Light").arg(raw));
        } catch (const Failure& failure) {
            print(QStringLiteral("\nThe brick refused the calibration: %1\n").arg(failureText(failure)));
            calibrating = false;
            return;
        }
        if (dark) {
            calibrationStep = 1;
            print(QStringLiteral("Now hold the sensor over the light track and press Enter.\n"));
        } else {
            calibrating = false;
            print(QStringLiteral("Calibrated: the brick keeps both levels.\n"));
        }
    };
    // One read can bring several keys, as with fast repeats; they are taken in order. What exceeds
    // the 16 bytes makes the notifier fire again.
    QObject::connect(&keys, &QSocketNotifier::activated, [&] {
        char buffer[16];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            quit(kExitOk);  // end of input
            return;
        }
        for (ssize_t i = 0; i < count; ++i) {
            const char key = buffer[i];
            // Until calibration ends, Enter is the one key that counts; 'x' and the drive keys are
            // dropped here.
            if (calibrating) {
                if (key == '\n' || key == '\r')
                    calibrate();
                continue;
            }
            // The codes are those of Esc, Ctrl+C and Ctrl+D. Arrow keys send a sequence that
            // starts with Esc, so they end the check too.
            if (key == 'x' || key == 0x1b || key == 0x03 || key == 0x04) {
                quit(kExitOk);
                return;
            }
            if (key == 'c') {
                driving.reset();
                calibrating = true;
                calibrationStep = 0;
                print(QStringLiteral("\nCalibration: hold the sensor over the dark floor and press Enter.\n"));
            } else if (key == ' ') {
                driving.reset();
            } else if (const auto wheels = wheelsForKey(key)) {
                // Each repeat of the key restarts the hold time; a key that selects nothing leaves
                // the current drive running.
                driving = wheels;
                sinceKey.start();
            }
        }
    });
    // A failure is told once, on a line of its own, until the brick answers again: the link
    // reconnects by itself, as in the game.
    QString lastFailure;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (calibrating)
            return;
        try {
            // The hold is tested before sending: a key last seen 590 ms ago is still driven, one
            // last seen 690 ms ago gives way to the stop. Until then the drive is sent again on
            // each tick, because the brick stops by itself when none comes.
            if (driving && sinceKey.elapsed() > kDriveHoldMs)
                driving.reset();
            check.drive(driving ? driving->code : kStop);
            // The carriage return overwrites the previous line and the escape sequence clears to
            // its end, so a shorter text such as "stopped" leaves nothing of "both wheels
            // backward".
            print(QStringLiteral("\r%1  drive: %2\x1b[K")
                      .arg(check.readingLine(), QLatin1String(driving ? driving->name : "stopped")));
            lastFailure.clear();
        } catch (const Failure& failure) {
            if (failureText(failure) != lastFailure) {
                lastFailure = failureText(failure);
                print(QStringLiteral("\nThe brick did not answer: %1\n").arg(lastFailure));
            }
        }
    });
    tick.start(kPollMs);
    QCoreApplication::exec();
    // The last tick may have left a wheel turning, so a stop is sent after the loop has ended.
    try {
        check.drive(kStop);
    } catch (const Failure&) {
        // Leaving anyway; the brick stops by itself when no drive command comes.
    }
    terminal.restore();
    print(QStringLiteral("\n"));
    return code;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvalo-brick-check"));
    // The link's texts are the game's, Dutch first; this tool speaks English.
    korvalo::installGameTexts(korvalo::Language::English);
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVALO_VERSION));
    std::signal(SIGPIPE, SIG_IGN);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Checks a Korvalo brick without the game: finds it as the game does, shows its "
                       "sensor reading and finish, drives each wheel from the keys and runs its "
                       "calibration."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("port"),
                                 QStringLiteral("The serial port to check first (for example /dev/ttyACM0)."),
                                 QStringLiteral("[PORT]"));
    parser.addOption({QStringLiteral("publish"),
                      QStringLiteral("Finds a running brick emulator through <file> (default: as the game)."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("once"),
                      QStringLiteral("Reports the brick and one reading, then ends (also when standard "
                                     "input is not a terminal).")});
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "korvalo-brick-check: %s\n", qPrintable(parser.errorText()));
        return kExitUsage;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        print(parser.helpText());
        return kExitOk;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        print(QStringLiteral("korvalo-brick-check %1\n").arg(QCoreApplication::applicationVersion()));
        return kExitOk;
    }
    if (parser.positionalArguments().size() > 1) {
        std::fprintf(stderr, "korvalo-brick-check: one port at most\n");
        return kExitUsage;
    }
    const QString port = parser.positionalArguments().value(0);
    const QString publish =
        parser.isSet(QStringLiteral("publish")) ? parser.value(QStringLiteral("publish")) : emulatorPublishPath();

    const TowerTiming timing;
    print(port.isEmpty() ? QStringLiteral("Looking for the brick on every serial port, as the game does "
                                          "(up to %1 s for a board that resets)...\n")
                               .arg(timing.search.patient.count() / 1000)
                         : QStringLiteral("Looking for the brick on %1 (up to %2 s)...\n")
                               .arg(port)
                               .arg(timing.search.patient.count() / 1000));
    TowerSearch search = locateTower(timing.search, port, publish);
    for (const PassedPort& passed : search.passedOver) {
        // Silent ports are left out unless expected, since a computer can have many serial ports
        // with nothing behind them.
        if (passed.expected || passed.verdict != PortVerdict::Silent)
            print(QStringLiteral("  %1: %2\n").arg(passed.port, verdictText(passed, timing.search)));
    }
    if (!search.found()) {
        print(QStringLiteral("No brick found.\n"));
        if (search.passedOver.isEmpty() || port.isEmpty())
            print(QStringLiteral("Is the board plugged in (see dmesg for a new ttyACM or ttyUSB), and the "
                                 "firmware flashed (docs/build-a-brick.md)?\n"));
        return kExitNoBrick;
    }
    print(QStringLiteral("Found the brick on %1: %2\n").arg(search.port, search.identity));

    // The link gets the serial object the search came back with, and for that port alone; another
    // path gives null. The callback refers to `search`, which is declared earlier and so outlives
    // the link.
    TowerLink link(timing, systemSteadyClock(), [&search](const QString& path) {
        return path == search.port ? std::move(search.serial) : nullptr;
    });
    Check check(link);
    try {
        link.OpenPort(search.port);
        const int32_t kind = link.QueryInfo(brick::kSelectorBrickKind);
        const int32_t status = link.QueryInfo(brick::kSelectorLinkStatus);
        print(QStringLiteral("Kind %1, status %2\n").arg(kind).arg(brick::linkStatusText(status)));
        for (const QString& setUp : brick::sensorSetUpCommands())
            check.command(setUp);
        if (parser.isSet(QStringLiteral("once")) || !isatty(STDIN_FILENO)) {
            print(check.readingLine().trimmed() + u'\n');
            return kExitOk;
        }
    } catch (const Failure& failure) {
        print(QStringLiteral("The brick answered the greeting, then: %1\n").arg(failureText(failure)));
        return kExitNoBrick;
    }
    return interactive(check);
}
