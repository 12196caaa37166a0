#include "scores/score_file.h"
#include "scores/score_list.h"
#include "web/file_standings_source.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace korvalo;

namespace {

constexpr int kWait = 60000;  // generous: a busy machine only makes things later

const QStringList kEvent = {"045  Anna de Vries Dorpsstraat 12 1234 AB Ede",
                            "0-5  Bert Brug Kerkweg 3 5678 CD Oss",
                            "050   Lindelaan 7 9999 ZZ Tiel",  // the name box left empty
                            "hand line"};

QStringList names(const QList<HallEntry>& entries)
{
    QStringList out;
    for (const HallEntry& entry : entries)
        out << QStringLiteral("%1 %2 %3").arg(entry.place).arg(entry.name).arg(entry.score);
    return out;
}

// The game's own save of a list holding these entries.
void save(const QStringList& entries, const ScoreLocation& location)
{
    ScoreList list;
    list.prepend(entries);
    SaveScores(list, location);
}

}  // namespace

class TestFileStandingsSource : public QObject {
    Q_OBJECT
private slots:
    // The standings follow the game's saves: the first reading has the best and no newest; each
    // save that adds an entry shows it as the newest, placed among all. Nothing of an address is
    // ever in them.
    void followsTheGamesSaves()
    {
        QTemporaryDir folder;
        const ScoreLocation location = ScoreLocation::namedFile(folder.filePath("event.txt"));
        save(kEvent, location);
        FileStandingsSource source(location, QStringLiteral("Open dag"));
        QSignalSpy changed(&source, &StandingsSource::changed);
        source.refresh();
        QCOMPARE(names(source.standings().best), (QStringList{"1 Bert B. -5", "2 Anna d. 45", "3  50"}));
        QCOMPARE(source.standings().runs, 3);
        QCOMPARE(source.standings().event, QStringLiteral("Open dag"));
        QVERIFY(source.standings().newest.isEmpty());
        QVERIFY(source.standings().readable);
        QVERIFY(source.problem().isEmpty());

        save(QStringList{"030  Cor Dijk Laan 1 1111 AA Ede"} + kEvent, location);
        QTRY_COMPARE_WITH_TIMEOUT(source.standings().runs, 4, kWait);
        QCOMPARE(source.standings().newest.size(), 1);
        QCOMPARE(source.standings().newest.front().entry.name, QStringLiteral("Cor D."));
        QCOMPARE(source.standings().newest.front().entry.place, 2);
        save(QStringList{"099  Do Eik"} + QStringList{"030  Cor Dijk Laan 1 1111 AA Ede"} + kEvent, location);
        QTRY_COMPARE_WITH_TIMEOUT(source.standings().runs, 5, kWait);
        QCOMPARE(names({source.standings().newest[0].entry, source.standings().newest[1].entry}),
                 (QStringList{"5 Do E. 99", "2 Cor D. 30"}));
        QVERIFY(changed.size() >= 3);

        const QByteArray json = standingsJson(source.standings());
        for (const char* private_ : {"Vries", "Dorpsstraat", "Kerkweg", "Lindelaan", "Laan", "AB", "Ede",
                                     "Oss", "Tiel", "1234", "hand line"})
            QVERIFY2(!json.contains(private_), private_);
    }

    // A list that is not there yet (a first start, a data folder not made) gives empty standings,
    // and its first save is followed.
    void aListThatComesLater()
    {
        QTemporaryDir folder;
        const ScoreLocation location = ScoreLocation::inFolder(folder.filePath("Korvalo"), ScoreLocation::Kind::DataFolder);
        FileStandingsSource source(location, {});
        source.refresh();
        QVERIFY(source.problem().isEmpty());
        QCOMPARE(source.standings().runs, 0);
        QCOMPARE(QDir::cleanPath(source.filePath()), QDir::cleanPath(folder.filePath("Korvalo/Topscore.txt")));
        save({"045  Anna"}, location);  // makes the folder
        QTRY_COMPARE_WITH_TIMEOUT(source.standings().runs, 1, kWait);
        QCOMPARE(source.standings().newest.size(), 1);
    }

    // Saves that write into the file (where a rename would lose its second name) and saves
    // through a link to another folder are followed as well.
    void inPlaceAndLinkedLists()
    {
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir("real"));
        const QString target = folder.filePath("real/Topscore.txt");
        save({"045  Anna"}, ScoreLocation::namedFile(target));
        QVERIFY(::link(QFile::encodeName(target).constData(), QFile::encodeName(folder.filePath("second-name")).constData()) == 0);
        QVERIFY(QFile::link(target, folder.filePath("list.txt")));
        const ScoreLocation location = ScoreLocation::namedFile(folder.filePath("list.txt"));
        FileStandingsSource source(location, {});
        source.refresh();
        QCOMPARE(source.standings().runs, 1);
        save({"045  Anna", "030  Bas"}, location);
        QTRY_COMPARE_WITH_TIMEOUT(source.standings().runs, 2, kWait);
        QCOMPARE(source.standings().best.front().name, QStringLiteral("Bas"));
        save({"045  Anna", "030  Bas", "020  Cor"}, ScoreLocation::namedFile(target));
        QTRY_COMPARE_WITH_TIMEOUT(source.standings().runs, 3, kWait);
        QCOMPARE(QFileInfo(target).fileName(), QStringLiteral("Topscore.txt"));
    }

    // A list that cannot be read is told once, the page keeps its last standings marked as such,
    // and all is well again once it can be read.
    void unreadableList()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("Topscore.txt");
        const ScoreLocation location = ScoreLocation::namedFile(path);
        save({"045  Anna", "030  Bas"}, location);
        FileStandingsSource source(location, {});
        QSignalSpy problems(&source, &FileStandingsSource::problemChanged);
        source.refresh();
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir(folder.path()).mkdir("Topscore.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(!source.standings().readable, kWait);
        QVERIFY2(source.problem().contains(QDir::toNativeSeparators(path)), qPrintable(source.problem()));
        QCOMPARE(problems.size(), 1);
        QCOMPARE(source.standings().runs, 2);
        QVERIFY(standingsJson(source.standings()).contains("\"readable\":false"));

        QVERIFY(QDir(folder.path()).rmdir("Topscore.txt"));
        save({"045  Anna", "030  Bas", "020  Cor"}, location);
        QTRY_VERIFY_WITH_TIMEOUT(source.standings().readable, kWait);
        QCOMPARE(source.standings().runs, 3);
        QVERIFY(source.problem().isEmpty());
        QCOMPARE(problems.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestFileStandingsSource)
#include "test_file_standings_source.moc"
