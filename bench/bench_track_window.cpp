// The drive loop's pace with the track window open and animating, against the same loop with the
// window closed, and the cost of one frame of the track window.
// Usage: bench_track_window [seconds per pace phase, default 10] [width height, default 1920 1080]
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise (xcb under Xvfb
// includes the X server's share of drawing).

#include "app/track_window.h"
#include "common/clock.h"
#include "common/message_box.h"
#include "fakes/course_hand.h"
#include "link/brick_vocabulary.h"
#include "run/run_session.h"
#include "scores/score_list.h"
#include "sim/virtual_brick.h"
#include "track/sound_cues.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <numeric>
#include <vector>

using namespace korvalo;

namespace {

class SilentBoxes : public MessageBox {
public:
    void show(const QString&) override {}
};

class NoSound : public SoundCues {
public:
    void play(SoundCue) override {}
    void setMuted(bool) override {}
    bool isMuted() const override { return false; }
    bool isAvailable() const override { return false; }
};

// The hand of korvalo::test::CourseHand on the stick, straying off the track now and then so that
// charges and their flashes are part of the load.
class HandStick : public Joystick {
public:
    const VirtualBrick* brick = nullptr;
    test::CourseHand hand;
    int reads = 0;
    JoystickReading read() override
    {
        hand.offCourse = (++reads / 80) % 3 == 2 ? 22 : 0;
        return hand.stickFor(*brick);
    }
};

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

double threadCpuMicros()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

struct Game {
    SilentBoxes boxes;
    SystemClock clock;
    HandStick stick;
    QTemporaryDir folder;
    RunSession run{boxes, stick, clock, ScoreLocation::inFolder(folder.path())};
    GameState& state = run.state();
    ScoreList& scores = run.scores();
    QTimer& TmrRefresh = run.refreshTimer();
    VirtualBrick* brick = nullptr;

    Game()
    {
        auto made = std::make_unique<VirtualBrick>();
        brick = made.get();
        stick.brick = brick;
        state.brickLink = std::move(made);
        state.portName = brick::virtualBrickPort();
        brick->OpenPort(state.portName);
        brick->SendCommand(QStringLiteral("sent 1,3"), brick::kCommandArg2, 0);
        state.penaltyThreshold = 34;
        run.setPlayer(Player{"An", "Dorpstraat 1", "Oord"});
        QStringList entries;
        for (int i = 0; i < 500; ++i)
            entries << QStringLiteral("%1  Speler %2 Straat %2 Oord").arg(i * 7 % 900, 3, 10, QLatin1Char('0')).arg(i);
        scores.prepend(entries);
        // Back to the start for another run whenever one finishes.
        QObject::connect(&run, &RunSession::runFinished, &run, [this] {
            stick.hand.restart();
            QTimer::singleShot(0, &run, [this] { run.StartRun(); });
        });
    }
};

using Nanos = std::chrono::nanoseconds;

Nanos steadyNow()
{
    return std::chrono::steady_clock::now().time_since_epoch();
}

// Qt schedules a precise timer's next timeout one interval after the last one was due, or one
// interval after it was handled when that was later; a start schedules it one interval on.
struct Pace {
    std::vector<double> intervals;
    std::vector<double> lateness;  // ms after the tick was due
    std::vector<Nanos> due;
};

Pace pace(Game& game, int seconds)
{
    constexpr Nanos kInterval{75'000'000};
    Pace result;
    QElapsedTimer watch;
    qint64 last = -1;
    Nanos nextDue{0};
    bool started = false;
    const auto startConnection =
        QObject::connect(&game.run, &RunSession::runningChanged, &game.run, [&](bool running) {
            if (!running)
                return;
            nextDue = steadyNow() + kInterval;
            started = true;
        });
    // Runs just after the session's own tick (connected first), which takes microseconds here.
    const auto connection = QObject::connect(&game.TmrRefresh, &QTimer::timeout, &game.TmrRefresh, [&] {
        const Nanos handled = steadyNow();
        const qint64 now = watch.nsecsElapsed();
        if (last >= 0 && !started)
            result.intervals.push_back(static_cast<double>(now - last) / 1e6);
        started = false;
        last = now;
        result.due.push_back(nextDue);
        result.lateness.push_back(static_cast<double>((handled - nextDue).count()) / 1e6);
        nextDue += kInterval;
        if (nextDue < handled)
            nextDue = handled + kInterval;
    });
    QEventLoop events;
    QTimer::singleShot(seconds * 1000, &events, &QEventLoop::quit);
    watch.start();
    game.run.StartRun();
    events.exec();
    game.TmrRefresh.stop();
    QObject::disconnect(connection);
    QObject::disconnect(startConnection);
    return result;
}

void report(const char* label, const Pace& pace)
{
    const std::vector<double>& v = pace.intervals;
    const double mean = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
    std::printf("timer pace, %-22s %zu intervals: mean %.3f ms, p99 %.3f ms, worst %.3f ms\n", label,
                v.size(), mean, percentile(v, 0.99), *std::max_element(v.begin(), v.end()));
    std::printf("  lateness after the due time: median %.3f ms, p99 %.3f ms\n",
                percentile(pace.lateness, 0.5), percentile(pace.lateness, 0.99));
}

}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const QSize size(argc > 3 ? std::atoi(argv[2]) : 1920, argc > 3 ? std::atoi(argv[3]) : 1080);

    Game game;
    NoSound sound;
    QTemporaryDir settings;
    TrackWindow window(TrackWindowServices{game.run, game.stick, sound,
                                           [&game] { return static_cast<const VirtualBrick*>(game.brick); },
                                           systemSteadyClock(), settings.filePath("track.ini")});
    window.resize(size);

    report("window closed", pace(game, seconds));

    window.show();
    QCoreApplication::processEvents();
    const int drawnBefore = window.framesDrawn();
    std::vector<std::pair<Nanos, Nanos>> frames;
    QObject::connect(&window, &TrackWindow::frameDrawn, &window,
                     [&frames](Nanos start, Nanos end) { frames.emplace_back(start, end); });
    const Pace open = pace(game, seconds);
    report("window open, animating", open);
    // Which ticks a frame held up: a frame that was still drawing when the tick fell due.
    int heldUp = 0;
    double heldWorst = 0;
    for (const Nanos due : open.due) {
        for (const auto& [start, end] : frames) {
            if (start < due && end > due) {
                ++heldUp;
                heldWorst = std::max(heldWorst, static_cast<double>((end - due).count()) / 1e6);
            }
        }
    }
    std::printf("ticks that fell due while a frame was drawing: %d of %zu (longest wait for the "
                "frame %.3f ms)\n", heldUp, open.due.size(), heldWorst);
    const int drawn = window.framesDrawn() - drawnBefore;
    std::printf("frames drawn during the run: %d (%.1f per second), %d put off until after a tick\n",
                drawn, drawn / static_cast<double>(seconds), window.framesDeferred());

    // One frame's cost, back to back, in the middle of a run with a trail and marks.
    game.run.StartRun();
    game.TmrRefresh.stop();
    for (int i = 0; i < 300; ++i)
        game.run.RefreshTick();
    std::vector<double> cpu;
    std::vector<double> wall;
    QElapsedTimer watch;
    for (int i = 0; i < 600; ++i) {
        if (i % 4 == 0)
            game.run.RefreshTick();
        const double before = threadCpuMicros();
        watch.start();
        window.drawFrame();
        wall.push_back(static_cast<double>(watch.nsecsElapsed()) / 1e3);
        cpu.push_back(threadCpuMicros() - before);
    }
    std::printf("frame at %dx%d, 600 frames: CPU median %.0f us, p99 %.0f us, worst %.0f us; "
                "wall median %.0f us, p99 %.0f us\n",
                size.width(), size.height(), percentile(cpu, 0.5), percentile(cpu, 0.99),
                *std::max_element(cpu.begin(), cpu.end()), percentile(wall, 0.5), percentile(wall, 0.99));
    return 0;
}
