// korvalo-hall with many pages open: the real program on a list of a busy day, a WebSocket client
// per page on loopback held open for a minute while the list is saved (as at a finish) every few
// seconds. Measured: the server's memory (resident, at rest, with every client, and its peak), its
// CPU time over the hold, and how long a save takes to reach every client; every client must stay
// connected and get every update.
//
//   bench_hall [--clients 200] [--seconds 60] [--entries 5000] [--every 5]

#include "scores/score_file.h"
#include "scores/score_list.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

using namespace korvalo;

namespace {

// Milliseconds, so two minutes. This one limit covers the program's start, the first message to
// the clients, the spread of each save and the shutdown.
constexpr int kWait = 120000;

// kB of a /proc/PID/status field (VmRSS, VmHWM).
long statusKb(qint64 pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The field is passed with its colon. From "VmRSS:", a tab and "  5120 kB", cutting the name
    // and the tab and trimming leaves "5120 kB", whose first piece gives 5120. A missing field or
    // process gives -1.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}

// CPU seconds (user and system) the process has used.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The command name stands in parentheses and may itself hold spaces or a ')', so the split
    // starts after the last one. The first piece is then the state, field 3 of the line, which
    // puts user time (field 14) at index 11 and system time (field 15) at 12. Both are in clock
    // ticks: 150 and 50 at 100 ticks a second give 2.0 s.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

QString entry(QRandomGenerator& random, int score)
{
    return QStringLiteral("%1  Speler%2 van Dijk Dorpsstraat %3 1234 AB Ede")
        .arg(score, 3, 10, QLatin1Char('0'))
        .arg(random.bounded(100000))
        .arg(random.bounded(1, 300));
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // The rank is cut down to a whole number and held to the last index. With 11 values, 0.5 gives
    // 5.5 and so the sixth value, while 1.0 gives 11, held to 10, the largest.
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({{"clients", "WebSocket clients.", "n", "200"},
                       {"seconds", "How long they are held.", "s", "60"},
                       {"entries", "Entries in the list.", "n", "5000"},
                       {"every", "Seconds between saves.", "s", "5"}});
    parser.process(app);
    const int clients = parser.value("clients").toInt();
    const int seconds = parser.value("seconds").toInt();
    const int entries = parser.value("entries").toInt();
    const int every = parser.value("every").toInt();

    // Declared before the process, so it is destroyed after it. On an early return QProcess kills
    // the program first, and only then does its folder go.
    QTemporaryDir folder;
    const ScoreLocation location = ScoreLocation::namedFile(folder.filePath("Topscore.txt"));
    // A fixed seed gives the same entries on each run, which keeps figures comparable.
    QRandomGenerator random(2026);
    ScoreList list;
    QStringList start;
    for (int i = 0; i < entries; ++i)
        start << entry(random, random.bounded(20, 3000));
    list.prepend(start);
    SaveScores(list, location);

    QProcess hall;
    // Only the error output is passed through. Standard output must stay readable here, because
    // the port is taken from it.
    hall.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    hall.start(app.applicationDirPath() + "/korvalo-hall",
               {"--scores", location.path, "--listen", "127.0.0.1:0", "--title", "Bench"});
    // Port 0 lets the system pick a free one, so the first line printed serves both as the sign
    // that the program is up and as the source of the port. The wait runs the event loop, which
    // QProcess needs to take in output.
    if (!QTest::qWaitFor([&] { return hall.canReadLine(); }, kWait)) {
        std::fprintf(stderr, "korvalo-hall did not start\n");
        return 1;
    }
    const QRegularExpressionMatch port =
        QRegularExpression(QStringLiteral("127\\.0\\.0\\.1:(\\d+)/")).match(QString::fromUtf8(hall.readLine()));
    const qint64 pid = hall.processId();
    // Half a second to settle, so start-up work weighs less on the resting figure.
    QTest::qWait(500);
    const long restKb = statusKb(pid, "VmRSS:");

    // Each client counts the updates it got and when the last one came.
    struct Client {
        std::unique_ptr<QWebSocket> socket = std::make_unique<QWebSocket>();
        int messages = 0;
        qint64 lastAt = 0;
        bool lost = false;
    };
    // Sized once and never grown: the handlers below hold references to its elements, which a
    // reallocation would leave dangling.
    std::vector<Client> pages(static_cast<size_t>(clients));
    QElapsedTimer clock;
    clock.start();
    for (Client& page : pages) {
        QObject::connect(page.socket.get(), &QWebSocket::textMessageReceived, [&page, &clock](const QString&) {
            ++page.messages;
            // Taken from the same clock as savedAt, so the two can be subtracted.
            page.lastAt = clock.nsecsElapsed();
        });
        QObject::connect(page.socket.get(), &QWebSocket::disconnected, [&page] { page.lost = true; });
        page.socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port.captured(1))));
    }
    // Counts messages without reading them. The message sent on connecting is the first, which is
    // why expected starts at 1 and rises by one per save.
    const auto all = [&](int messages) {
        return std::all_of(pages.begin(), pages.end(), [&](const Client& c) { return c.messages >= messages; });
    };
    if (!QTest::qWaitFor([&] { return all(1); }, kWait)) {
        std::fprintf(stderr, "not every client was served\n");
        return 1;
    }
    const double connectMs = clock.nsecsElapsed() / 1e6;
    QTest::qWait(500);
    const long connectedKb = statusKb(pid, "VmRSS:");

    // Read after connecting and settling, so the cost of accepting the clients stays out of the
    // hold.
    const double cpuBefore = cpuSeconds(pid);
    QElapsedTimer hold;
    hold.start();
    std::vector<double> latencies;
    int expected = 1;
    int score = 10;
    while (hold.elapsed() < seconds * 1000LL) {
        // The last wait is shortened to what is left, and the check after it stops a save from
        // falling past the end. With 60 s and a save every 7 s, the last save comes at about 56 s
        // and the loop then waits only some 4 s.
        QTest::qWait(int(std::min<qint64>(every * 1000LL, seconds * 1000LL - hold.elapsed())));
        if (hold.elapsed() >= seconds * 1000LL)
            break;
        // A finish: the game's own placement and save of a new best entry.
        list.add(entry(random, score--));
        // Stamped before the save, so the latency includes writing the file. The next save waits
        // until this one has reached every page, so each latest arrival belongs to the save being
        // timed.
        const qint64 savedAt = clock.nsecsElapsed();
        SaveScores(list, location);
        ++expected;
        if (!QTest::qWaitFor([&] { return all(expected); }, kWait)) {
            std::fprintf(stderr, "an update did not reach every client\n");
            return 1;
        }
        qint64 last = 0;
        for (const Client& page : pages)
            last = std::max(last, page.lastAt);
        latencies.push_back((last - savedAt) / 1e6);
    }
    // The real length, which passes the requested one if the last update is slow to arrive. The
    // CPU percentage is worked out from it.
    const double heldSeconds = hold.elapsed() / 1000.0;
    const double cpu = cpuSeconds(pid) - cpuBefore;
    const long endKb = statusKb(pid, "VmRSS:");
    const long peakKb = statusKb(pid, "VmHWM:");
    // Counted before the sockets are closed below, since closing raises the same disconnected
    // signal.
    const long lost = std::count_if(pages.begin(), pages.end(), [](const Client& c) { return c.lost; });

    std::printf("korvalo-hall, %d WebSocket clients on loopback, %d-entry list, held %.0f s, a save every %d s\n",
                clients, entries, heldSeconds, every);
    std::printf("  all clients connected and sent the standings in   %8.0f ms\n", connectMs);
    std::printf("  resident memory at rest                            %8ld kB\n", restKb);
    std::printf("  resident memory with every client                  %8ld kB\n", connectedKb);
    std::printf("  resident memory at the end / peak                  %8ld / %ld kB\n", endKb, peakKb);
    std::printf("  CPU time over the hold (user + system)             %8.2f s (%.2f %% of one core)\n", cpu,
                100.0 * cpu / heldSeconds);
    std::printf("  saves                                              %8zu\n", latencies.size());
    std::printf("  save to the last client: median / worst            %8.1f / %.1f ms\n", percentile(latencies, 0.5),
                percentile(latencies, 1.0));
    std::printf("  clients lost                                       %8ld\n", lost);

    for (Client& page : pages)
        page.socket->close();
    hall.terminate();
    hall.waitForFinished(kWait);
    // A lost client makes the exit code 1 even though the figures were printed, so a script can
    // tell.
    return lost == 0 ? 0 : 1;
}
