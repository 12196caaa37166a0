// Round trips of the tower link over a pty to the real emulator, beside the raw pty round trip;
// the longest tick on a dead link; LocatePort's probing with no tower. Figures: docs/PERFORMANCE.md.

#include "common/error_record.h"
#include "fakes/emulator_process.h"
#include "link/tower/emulator_publish.h"
#include "link/tower/tower_link.h"
#include "link/wire/wire_protocol.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSerialPortInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace korvalo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kCalls = 10000;

// Sorts the caller's vector in place, so anything that depends on the order of the samples must be
// read before the call. It needs at least one sample, because back() is taken.
void report(const char* what, std::vector<double>& us)
{
    std::sort(us.begin(), us.end());
    // The index is q times the count, cut to a whole number and held to the last element: of 10000
    // samples p99 is us[9900], of 80 it is us[79], which is also the maximum.
    const auto at = [&](double q) { return us[std::min(us.size() - 1, size_t(q * us.size()))]; };
    std::printf("%-38s n=%zu  median %7.1f us  p99 %7.1f us  max %8.1f us\n", what, us.size(),
                at(0.5), at(0.99), us.back());
}

double since(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// One line out and the same line back through a raw pty, echoed by a thread at the master.
void rawPty()
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    termios raw{};
    tcgetattr(slave, &raw);
    // In raw mode the terminal layer neither echoes the line, nor waits for a newline, nor
    // translates line ends, so the time measured is that of the bytes alone.
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    std::atomic<bool> done = false;
    // The master is opened blocking, so this thread sleeps in read between lines and sees the flag
    // only after a read returns.
    std::thread echo([&] {
        char buffer[256];
        while (!done) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0)
                (void)!write(master, buffer, size_t(n));
        }
    });
    const char line[] = "12 CMD 2 0 poll 0,21*6B\n";
    std::vector<double> us;
    char buffer[256];
    for (int i = 0; i < kCalls; ++i) {
        const auto start = Clock::now();
        (void)!write(slave, line, sizeof line - 1);
        size_t got = 0;
        // The echo may come back in pieces, so reads are added up until the whole line has
        // returned.
        while (got < sizeof line - 1) {
            const ssize_t n = read(slave, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got += size_t(n);
        }
        us.push_back(since(start));
    }
    // The flag must be set before the extra newline is written: the newline wakes a thread blocked
    // in read, which then finds the flag set. The other way round it could block again and join
    // would never return.
    done = true;
    (void)!write(slave, "\n", 1);
    echo.join();
    close(slave);
    close(master);
    report("raw pty round trip", us);
}

void emulatorRoundTrip()
{
    korvalo::test::EmulatorProcess process({}, false);
    TowerLink link;
    link.OpenPort(process.publishPath);
    std::vector<double> query;
    std::vector<double> drive;
    int failures = 0;
    for (int i = 0; i < kCalls; ++i) {
        try {
            auto start = Clock::now();
            link.QueryInfo(3);
            // Each sample is stored right after its call, so a drive command that fails still
            // leaves the query before it counted. A call that throws adds no sample, and the n
            // printed for each series shows how many succeeded.
            query.push_back(since(start));
            start = Clock::now();
            link.SendCommand(QStringLiteral("setv 31,2,36"), 2, 0);
            drive.push_back(since(start));
        } catch (const Failure& failure) {
            ++failures;
            // The pause after a failure falls outside both measurements, so it lengthens the run
            // but not the figures.
            QThread::msleep(600);
        }
    }
    std::printf("failed calls: %d\n", failures);
    report("tower link QueryInfo(3), emulator", query);
    report("tower link drive command, emulator", drive);
    link.ClosePort();
}

// A port that takes requests and answers nothing: every tick makes the game's calls (drive, poll,
// then the brick check's first query) at the 75 ms pace. With `greet`, the port answers the
// opening greeting first, as a brick that falls silent in the middle of a run.
void deadLinkTicks(QTemporaryDir& dir, bool greet)
{
    // Non-blocking, so that the greeter thread can keep checking its flag and the drain loop below
    // ends once nothing is left to read.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    grantpt(master);
    unlockpt(master);
    const QString publish = dir.filePath("silent.port");
    writePublishedPort(publish, QString::fromLocal8Bit(ptsname(master)),
                       QCoreApplication::applicationPid());
    // Without `greet` the flag starts out true and the thread ends without reading anything.
    std::atomic<bool> greeted = !greet;
    std::thread greeter([&] {
        QByteArray received;
        while (!greeted) {
            char buffer[256];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0)
                received.append(buffer, n);
            if (const qsizetype end = received.indexOf('\n'); end >= 0) {
                // The reply has to carry the request's own sequence number; a line that does not
                // parse is answered under 0.
                const auto hello = wire::parseRequest(QByteArrayView(received).first(end));
                const QByteArray reply =
                    wire::encodeReply(wire::Reply{hello.value ? hello.value->seq : quint16(0), true,
                                                  wire::kProtocolVersion, {}})
                    + '\n';
                (void)!write(master, reply.constData(), size_t(reply.size()));
                // One reply is all the port ever gives: the thread ends here and every later
                // request stays unanswered.
                greeted = true;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    TowerLink link;
    try {
        link.OpenPort(publish);
    } catch (const Failure&) {
    }
    // Ends the greeter even when no complete line ever reached it; otherwise join would wait
    // forever.
    greeted = true;
    greeter.join();
    std::vector<double> us;
    for (int i = 0; i < 80; ++i) {
        const auto start = Clock::now();
        try {
            link.SendCommand(QStringLiteral("setv 31,2,36"), 2, 0);
            link.SendCommand(QStringLiteral("poll 0,21"), 2, 0, QVariant());
        } catch (const Failure&) {
            // Reached as soon as either command throws, so a tick whose drive fails skips the poll
            // and goes straight to the query. The sample covers all the waiting of that tick.
            try {
                link.QueryInfo(6);
            } catch (const Failure&) {
            }
        }
        us.push_back(since(start));
        char drain[4096];
        // Takes the unanswered requests off the pty, so that they do not pile up in its buffer
        // over the 80 ticks and hold up later writes.
        while (read(master, drain, sizeof drain) > 0) {
        }
        QThread::msleep(75);
    }
    close(master);
    // Read before report sorts the vector, after which front() would be the shortest tick instead
    // of the first.
    const double first = us.front();
    const std::string what = std::string(greet ? "tick, brick falls silent" : "tick on a dead link")
                             + " (timeout " + std::to_string(TowerTiming{}.replyTimeout.count()) + " ms)";
    report(what.c_str(), us);
    if (greet)
        std::printf("%-38s %.1f ms\n", "  its first failing tick", first / 1000);
}

void probeWithoutTowers(QTemporaryDir& dir)
{
    // A name of its own in the shared folder: deadLinkTicks has already published silent.port
    // there, and nothing here creates this file.
    qputenv("KORVALO_BRICK_PUBLISH", dir.filePath("nobody.port").toLocal8Bit());
    std::vector<double> us;
    for (int i = 0; i < 20; ++i) {
        const auto start = Clock::now();
        locateTower(TowerTiming{}.search);
        us.push_back(since(start));
    }
    std::printf("(%d serial ports listed on this machine)\n",
                int(QSerialPortInfo::availablePorts().size()));
    report("LocatePort probing, no tower", us);
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Line buffering puts out each figure as it is ready, even when the output goes to a pipe or
    // file.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir dir;
    rawPty();
    emulatorRoundTrip();
    deadLinkTicks(dir, false);
    deadLinkTicks(dir, true);
    probeWithoutTowers(dir);
    return 0;
}
