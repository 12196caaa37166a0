// Load and save of a full score file (32,767 entries) and 1,000 placements into the loaded list:
// median times over several rounds, and comparisons per placement against log2 of the list.

#include "scores/score_file.h"
#include "scores/score_list.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace korvalo;

namespace {

constexpr int kEntries = 32767;
constexpr int kPlacements = 1000;
constexpr int kRounds = 11;

QString randomEntry(QRandomGenerator& random)
{
    const int score = random.bounded(0, 2000);
    return QStringLiteral("%1  Speler %2 Dorpsstraat %3 1234 AB Ergenshuizen")
        .arg(score, 3, 10, QLatin1Char('0'))
        .arg(random.bounded(100000))
        .arg(random.bounded(1, 300));
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);

    // The folder to work in: the first argument (to measure a given disk), or a temporary one.
    QTemporaryDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/bench-XXXXXX")
                                  : QString());
    QRandomGenerator random(20240501);
    {
        QStringList entries;
        for (int i = 0; i < kEntries; ++i)
            entries << randomEntry(random);
        ScoreList list;
        list.prepend(entries);
        SaveScores(list, folder.path());
    }
    const qint64 fileSize = QFile(folder.filePath("Topscore.txt")).size();

    std::vector<double> loadMs, saveMs, placeMs;
    std::vector<double> comparisonsPerPlacement;
    int maxComparisons = 0;
    int finalCount = 0;
    for (int round = 0; round < kRounds; ++round) {
        ScoreList list;
        QElapsedTimer timer;
        timer.start();
        LoadScores(list, folder.path());
        loadMs.push_back(timer.nsecsElapsed() / 1e6);

        // Right after start-up the list is the file reversed; placements search it as it stands.
        long long comparisons = 0;
        timer.restart();
        for (int i = 0; i < kPlacements; ++i) {
            const Placement placement = list.add(randomEntry(random));
            comparisons += placement.comparisons;
            maxComparisons = std::max(maxComparisons, placement.comparisons);
        }
        placeMs.push_back(timer.nsecsElapsed() / 1e6);
        comparisonsPerPlacement.push_back(double(comparisons) / kPlacements);
        finalCount = list.count();

        // Save a list of the file's size, so each round writes the same amount.
        ScoreList trimmed;
        trimmed.prepend(list.entries().first(list.count() - kPlacements));
        timer.restart();
        SaveScores(trimmed, folder.path());
        saveMs.push_back(timer.nsecsElapsed() / 1e6);
    }

    std::printf("score file: %d entries, %lld bytes, %d rounds, in %s\n", kEntries,
                static_cast<long long>(fileSize), kRounds, qPrintable(folder.path()));
    std::printf("load (LoadScores):             median %8.2f ms\n", median(loadMs));
    std::printf("save (SaveScores, atomic):     median %8.2f ms\n", median(saveMs));
    std::printf("%d placements (add):         median %8.2f ms total, %.2f us each\n", kPlacements,
                median(placeMs), median(placeMs) * 1000.0 / kPlacements);
    std::printf("comparisons per placement:     mean %.2f, max %d; log2(%d) = %.2f\n",
                median(comparisonsPerPlacement), maxComparisons, finalCount,
                std::log2(double(finalCount)));

    // The same search over lists of growing size: comparisons follow log2 of the length.
    std::printf("\n%10s %14s %10s\n", "entries", "comparisons", "log2(n+1)");
    for (int n : {10, 100, 1000, 10000, 32767}) {
        QStringList entries;
        for (int i = 0; i < n; ++i)
            entries << randomEntry(random);
        long long total = 0;
        for (int i = 0; i < kPlacements; ++i)
            total += findPlacement(n, [&entries](int k) { return entries.at(k); },
                                   randomEntry(random))
                         .comparisons;
        std::printf("%10d %14.2f %10.2f\n", n, double(total) / kPlacements, std::log2(n + 1.0));
    }
    return 0;
}
