// The link and the emulator against peers that misbehave: how long the emulator takes to end on
// SIGTERM, idle and with a host that reads nothing; the game's memory and CPU time while a brick
// streams bytes nobody asked for, and after a brick hangs up while the game is idle.
// Figures: docs/PERFORMANCE.md.

#include "fakes/emulator_process.h"
#include "fakes/pty_peer.h"
#include "link/tower/tower_link.h"
#include "link/wire/wire_protocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace korvalo;

namespace {

qint64 statusKilobytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// CPU time of the calling thread: the GUI thread, where the link does all its work.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

void runEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// SIGTERM to exit, in ms, for an emulator that waits for a host, and for one whose host writes
// requests and reads nothing (its replies fill the pty and it stops reading).
void sigtermLatency(bool blocked, int runs)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        test::EmulatorProcess emulator({}, false);
        if (blocked) {
            const int host = ::open(emulator.ptyPath.toLocal8Bit().constData(),
                                    O_RDWR | O_NOCTTY | O_NONBLOCK);
            int refused = 0;
            for (quint16 seq = 1; refused < 20; ++seq) {
                const QByteArray line =
                    wire::encodeRequest(wire::Request{seq, wire::Verb::Info, 3, 0, {}}) + '\n';
                if (::write(host, line.constData(), size_t(line.size())) > 0) {
                    refused = 0;
                } else {
                    ++refused;
                    QThread::msleep(5);
                }
            }
            QThread::msleep(50);
            QElapsedTimer stopping;
            stopping.start();
            emulator.stop();
            ms.push_back(stopping.nsecsElapsed() / 1e6);
            ::close(host);
        } else {
            QElapsedTimer stopping;
            stopping.start();
            emulator.stop();
            ms.push_back(stopping.nsecsElapsed() / 1e6);
        }
    }
    std::sort(ms.begin(), ms.end());
    std::printf("SIGTERM to exit, %-24s n=%zu  median %6.2f ms  max %6.2f ms\n",
                blocked ? "host reads nothing:" : "waiting for a host:", ms.size(), ms[ms.size() / 2],
                ms.back());
}

void streaming(int seconds)
{
    test::PtyPeer peer;
    TowerLink link;
    link.OpenPort(peer.path);
    runEventLoop(300);
    const qint64 before = statusKilobytes("VmRSS:");
    const double cpuBefore = threadCpuMs();
    peer.streaming = true;
    qint64 largest = before;
    for (int i = 0; i < seconds * 10; ++i) {
        runEventLoop(100);
        largest = std::max(largest, statusKilobytes("VmRSS:"));
    }
    peer.streaming = false;
    const double cpu = threadCpuMs() - cpuBefore;
    std::printf("streaming peer, %d s: %lld bytes sent, %lld thrown away; resident %lld -> %lld kB "
                "(largest %lld kB); GUI thread CPU %.1f ms (%.2f %%)\n",
                seconds, static_cast<long long>(peer.streamed.load()),
                static_cast<long long>(link.discardedBytes()), static_cast<long long>(before),
                static_cast<long long>(statusKilobytes("VmRSS:")), static_cast<long long>(largest), cpu,
                cpu / (seconds * 10.0));
}

void hangUp(int seconds)
{
    auto peer = std::make_unique<test::PtyPeer>();
    TowerLink link;
    link.OpenPort(peer->path);
    runEventLoop(300);
    peer->hangUp();
    const double cpuBefore = threadCpuMs();
    runEventLoop(seconds * 1000);
    const double cpu = threadCpuMs() - cpuBefore;
    std::printf("hung-up peer, %d s idle after: GUI thread CPU %.1f ms (%.3f %%)\n", seconds, cpu,
                cpu / (seconds * 10.0));
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    sigtermLatency(false, 20);
    sigtermLatency(true, 20);
    streaming(seconds);
    hangUp(seconds);
    return 0;
}
