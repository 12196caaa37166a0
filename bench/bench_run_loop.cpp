// The pace of the 75 ms refresh timer (idle and with both cores loaded) and the CPU cost of one
// drive-loop tick against an in-process brick link and SDL's virtual joystick.
// Usage: bench_run_loop [seconds per pace phase, default 10]

#include "common/clock.h"
#include "common/message_box.h"
#include "link/brick_link.h"
#include "platform/sdl_joystick.h"
#include "run/run_session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <numeric>
#include <thread>
#include <vector>

using namespace korvalo;

namespace {

// Answers at once: the drive command with 0, the poll with a value that is charged every tick.
class InstantLink : public BrickLink {
public:
    void LocatePort(QString&) override {}
    void OpenPort(QString) override {}
    void ClosePort() override {}
    int32_t QueryInfo(int) override { return 1; }
    int32_t SendCommand(const QString& command, int32_t, int32_t,
                        const std::optional<QVariant>&) override
    {
        // The 20 stays below the penaltyThreshold of 34 that Loop sets.
        return command.startsWith(u'p') ? 20 : 0;
    }
    void SetBrickKind(int16_t) override {}
    void SetLinkValueA(int) override {}
    void SetLinkValueB(int) override {}
};

// Drops the text and returns at once, so a message cannot hold up a measured tick.
class SilentBoxes : public MessageBox {
public:
    void show(const QString&) override {}
};

// Picks the nearest rank, rounding half up: for 20,000 values, 0.99 * 19,999 + 0.5 is 19,799.51,
// so index 19,799. Needs at least one value.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

// CPU time of the calling thread alone, in microseconds. Time spent waiting or pushed off the core
// does not count.
double threadCpuMicros()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Member order matters: run is built from boxes, joystick, clock and folder, and the timer
// reference comes from run, so each must follow what it uses. Destruction goes the other way
// round.
struct Loop {
    SilentBoxes boxes;
    SystemClock clock;
    SdlJoystick joystick;
    QTemporaryDir folder;
    RunSession run{boxes, joystick, clock, ScoreLocation::inFolder(folder.path())};
    QTimer& TmrRefresh = run.refreshTimer();

    Loop()
    {
        run.state().brickLink = std::make_unique<InstantLink>();
        run.state().penaltyThreshold = 34;
        run.setPlayer(Player{"An", "Dorpstraat 1", "Oord"});
    }
};

void pace(Loop& loop, int seconds, const char* label)
{
    std::vector<double> intervals;
    QElapsedTimer watch;
    // Marks that no timeout has come yet. The first one only sets the starting point, so 13
    // timeouts give 12 intervals.
    qint64 last = -1;
    const auto connection = QObject::connect(&loop.TmrRefresh, &QTimer::timeout, &loop.TmrRefresh, [&] {
        const qint64 now = watch.nsecsElapsed();
        if (last >= 0)
            intervals.push_back(static_cast<double>(now - last) / 1e6);
        last = now;
    });
    QEventLoop events;
    QTimer::singleShot(seconds * 1000, &events, &QEventLoop::quit);
    watch.start();
    loop.run.StartRun();
    events.exec();
    loop.TmrRefresh.stop();
    // The handler refers to locals of this call, and the same timer is used again in the next
    // phase, so it must be gone before returning.
    QObject::disconnect(connection);

    const double mean = std::accumulate(intervals.begin(), intervals.end(), 0.0)
                        / static_cast<double>(intervals.size());
    std::printf("timer pace, %-13s %zu intervals: mean %.3f ms, p99 %.3f ms, worst %.3f ms\n",
                label, intervals.size(), mean, percentile(intervals, 0.99),
                *std::max_element(intervals.begin(), intervals.end()));
}

// Calls the tick directly and back to back, leaving timer and event loop out of the cost. Each
// reading is taken before it is stored, so growing the list is not charged either.
void tickCost(Loop& loop, int ticks)
{
    std::vector<double> costs;
    costs.reserve(static_cast<std::size_t>(ticks));
    for (int i = 0; i < ticks; ++i) {
        const double before = threadCpuMicros();
        loop.run.RefreshTick();
        costs.push_back(threadCpuMicros() - before);
    }
    std::printf("tick CPU cost, %d ticks: median %.1f us, p99 %.1f us, worst %.1f us\n", ticks,
                percentile(costs, 0.5), percentile(costs, 0.99),
                *std::max_element(costs.begin(), costs.end()));
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Held to at least 1, so 0 or a word still gives a phase long enough to collect intervals.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    Loop loop;
    // A stick to read, so every tick takes SDL's full path.
    SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 0, 0);

    tickCost(loop, 20000);
    pace(loop, seconds, "idle:");

    std::atomic<bool> stop = false;
    std::vector<std::thread> burners;
    // The library may report 0 when it cannot tell the number of cores, hence the floor of 2.
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i) {
        burners.emplace_back([&stop] {
            // Volatile keeps the compiler from dropping the counting as useless work.
            volatile unsigned long spin = 0;
            while (!stop.load(std::memory_order_relaxed))
                spin = spin + 1;
        });
    }
    pace(loop, seconds, "cores loaded:");
    // Must come before the joins, or they would wait forever. Relaxed order is enough, as the flag
    // guards no other data.
    stop = true;
    for (std::thread& t : burners)
        t.join();
    return 0;
}
