// korvalo-scores on a large list (100,000 entries unless given): wall time and CPU time (user plus
// system) of each command, the program's start included, median over several rounds; beside them
// the game's own load and save of that list (a save is written aside, flushed and renamed, keeping
// owner and mode). On a shared machine the CPU time is the steadier figure.
//
//   bench_score_tool [entries] [folder]

#include "scores/score_file.h"
#include "scores/score_list.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <sys/resource.h>
#include <time.h>

using namespace korvalo;

namespace {

constexpr int kRounds = 7;

QString randomEntry(QRandomGenerator& random)
{
    // Scores as the game writes them, negative ones and four digits among them, with Windows-1252
    // letters in some names.
    const int score = random.bounded(-20, 3000);
    const QString text = score < 0 && score > -10 ? QStringLiteral("0%1").arg(score)
                                                  : QStringLiteral("%1").arg(score, 3, 10, QLatin1Char('0'));
    return QStringLiteral("%1  %2 van der Berg Dorpsstraat %3 1234 AB Ergenshuizen")
        .arg(text, random.bounded(4) == 0 ? QString::fromUtf8("Désiré") : QStringLiteral("Anna"))
        .arg(random.bounded(1, 300));
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// CPU time of this process and of its finished children, in ms.
double cpuMs()
{
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(self.ru_utime) + ms(self.ru_stime) + ms(children.ru_utime) + ms(children.ru_stime);
}

struct Timing {
    double wallMs;
    double cpuMs;
};

Timing timed(const std::function<void()>& work)
{
    QElapsedTimer timer;
    const double cpu = cpuMs();
    timer.start();
    work();
    return {timer.nsecsElapsed() / 1e6, cpuMs() - cpu};
}

void runTool(const QStringList& arguments)
{
    QProcess tool;
    tool.setStandardOutputFile(QProcess::nullDevice());
    // A data folder of the benchmark's own: anonymise goes through the data folder's copies.
    static const QTemporaryDir data;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    tool.setProcessEnvironment(environment);
    tool.start(QCoreApplication::applicationDirPath() + QStringLiteral("/korvalo-scores"), arguments);
    if (!tool.waitForFinished(120000) || tool.exitCode() != 0) {
        std::fprintf(stderr, "korvalo-scores %s failed: %s\n", qPrintable(arguments.join(u' ')),
                     tool.readAllStandardError().constData());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int entries = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir folder(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/bench-XXXXXX")
                                  : QString());
    const QString list = folder.filePath(QStringLiteral("Topscore.txt"));
    const QString other = folder.filePath(QStringLiteral("stand2.txt"));

    QRandomGenerator random(20261215);
    QStringList lines;
    for (int i = 0; i < entries; ++i)
        lines << randomEntry(random);
    const QByteArray bytes = scoreFileBytes(lines);
    auto writeList = [&](const QString& path) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    };
    writeList(list);
    writeList(other);
    std::printf("%d entries, %.1f MB\n", entries, bytes.size() / 1e6);

    struct Measure {
        const char* what;
        std::function<void()> work;
    };
    const std::vector<Measure> measures = {
        {"game: LoadScores", [&] { ScoreList l; LoadScores(l, folder.path()); }},
        {"game: SaveScores", [&] {
             static ScoreList l;
             if (l.count() == 0)
                 LoadScores(l, folder.path());
             SaveScores(l, folder.path());
         }},
        {"korvalo-scores list", [&] { runTool({"--scores", list, "list"}); }},
        {"korvalo-scores export --csv", [&] { runTool({"--scores", list, "export", "--csv"}); }},
        {"korvalo-scores export --json", [&] { runTool({"--scores", list, "export", "--json"}); }},
        {"korvalo-scores export --csv FILE", [&] {
             runTool({"--scores", list, "export", "--csv", folder.filePath("out.csv")});
         }},
        {"korvalo-scores merge (2 lists)", [&] {
             runTool({"merge", "-o", folder.filePath("all.txt"), list, other});
         }},
        {"korvalo-scores anonymise", [&] {
             writeList(list);
             runTool({"--scores", list, "anonymise"});
         }},
        {"korvalo-scores new-event", [&] {
             writeList(list);
             runTool({"--scores", list, "new-event"});
         }},
        {"korvalo-scores --help (start-up alone)", [&] { runTool({"--help"}); }},
    };
    for (const Measure& measure : measures) {
        std::vector<double> ms;
        std::vector<double> cpu;
        for (int round = 0; round < kRounds; ++round) {
            const Timing timing = timed(measure.work);
            ms.push_back(timing.wallMs);
            cpu.push_back(timing.cpuMs);
        }
        // Copies of earlier rounds would pile up.
        for (const QString& name : QDir(folder.path()).entryList({QStringLiteral("Topscore-*")}, QDir::Files))
            QFile::remove(folder.filePath(name));
        std::printf("%-40s wall median %7.1f ms  best %7.1f ms   cpu median %7.1f ms\n", measure.what,
                    median(ms), *std::min_element(ms.begin(), ms.end()), median(cpu));
    }
    return 0;
}
