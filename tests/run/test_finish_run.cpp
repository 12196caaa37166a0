#include "common/error_record.h"
#include "common/errors.h"
#include "fakes/file_bytes.h"
#include "fakes/run_rig.h"
#include "fakes/without_file_override.h"
#include "scores/score_file.h"
#include "scores/score_rescue.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

using namespace korvalo;

namespace {

const QString kCongratulation = QStringLiteral("gefeliciteerd je bent de nieuwe topscorer");
const QString kPlayer = QStringLiteral("Jan Dorpsstraat 1 1234 AB Ergens");

// A run in progress at 12 seconds and 30 points, over an empty list.
struct Fixture : korvalo::test::RunRig {
    Fixture()
    {
        run.setPlayer(Player{"Jan", "Dorpsstraat 1", "1234 AB Ergens"});
        run.StartRun();
        state.elapsedSeconds = 12;
        state.points = 30;
    }
};

}  // namespace

class TestFinishRun : public QObject {
    Q_OBJECT
private slots:
    // A finish sends "out 1,7", adds the entry, stops the timer, shows Start, writes the file,
    // which the next start-up reads back, and reports the finished run.
    void finish()
    {
        Fixture f;
        f.run.FinishRun();
        QCOMPARE(f.link->calls, QStringList{"SendCommand(out 1,7, 2, 0)"});
        QVERIFY(f.messages.shown.isEmpty());
        const QString entry = "042  " + kPlayer;
        QCOMPARE(f.scores.entries(), QStringList{entry});
        QVERIFY(!f.TmrRefresh.isActive());
        QVERIFY(f.startShown);
        QCOMPARE(f.file(), entry.toLatin1() + "\r\n");
        QCOMPARE(f.finishes, 1);
        QCOMPARE(f.finished.first().entry, entry);
        QCOMPARE(f.finished.first().score, int16_t(42));
        QCOMPARE(f.finished.first().row, 0);

        ScoreList restarted;
        LoadScores(restarted, f.folder.path());
        QCOMPARE(restarted.entries(), QStringList{entry});
    }

    // The score text from the run's seconds and points, and the congratulation when it sorts
    // before the first three characters of the last entry by character codes.
    void score_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<double>("points");
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("scoreText");
        QTest::addColumn<bool>("congratulated");
        QTest::newRow("12 + 30, empty list") << 12 << 30.0 << QStringList() << "042" << false;
        QTest::newRow("0 + 0") << 0 << 0.0 << QStringList{"001  x"} << "000" << true;
        QTest::newRow("-5 against 000") << -5 << 0.0 << QStringList{"000  x"} << "0-5" << true;
        QTest::newRow("equal: 045 against 045") << 15 << 30.0 << QStringList{"045  x"} << "045"
                                                << false;
        QTest::newRow("038 against 045") << 8 << 30.0 << QStringList{"045  x"} << "038" << true;
        QTest::newRow("1000 against 999") << 990 << 10.0 << QStringList{"999  x"} << "1000" << true;
        QTest::newRow("100 against 1000") << 90 << 10.0 << QStringList{"1000  x"} << "100" << false;
        QTest::newRow("shorter last entry, before") << 12 << 30.0 << QStringList{"05"} << "042"
                                                    << true;
        QTest::newRow("shorter last entry, prefix") << 12 << 30.0 << QStringList{"04"} << "042"
                                                    << false;
        QTest::newRow("empty last entry") << 0 << 0.0 << QStringList{""} << "000" << false;
        QTest::newRow("compares with the bottom entry")
            << 12 << 30.0 << QStringList{"010  a", "090  b"} << "042" << true;
        QTest::newRow("above the 16-bit range held") << 12 << 40000.0 << QStringList() << "32767"
                                                     << false;
    }
    void score()
    {
        QFETCH(int, seconds);
        QFETCH(double, points);
        QFETCH(QStringList, list);
        QFETCH(QString, scoreText);
        QFETCH(bool, congratulated);
        Fixture f;
        f.state.elapsedSeconds = seconds;
        f.state.points = points;
        f.scores.prepend(list);
        f.run.FinishRun();
        QCOMPARE(f.messages.shown, congratulated ? QStringList{kCongratulation} : QStringList());
        QCOMPARE(f.scores.count(), list.size() + 1);
        QVERIFY(f.scores.entries().contains(scoreText + "  " + kPlayer));
    }

    // The congratulation comes while the run is still on: before the entry, with the timer running.
    void congratulationBeforeEntry()
    {
        Fixture f;
        f.scores.prepend({"999  x"});
        int countDuringBox = -1;
        bool timerDuringBox = false;
        f.messages.onShow = [&](const QString&) {
            countDuringBox = f.scores.count();
            timerDuringBox = f.TmrRefresh.isActive();
        };
        f.run.FinishRun();
        QCOMPARE(countDuringBox, 1);
        QVERIFY(timerDuringBox);
    }

    // A failing output command ends the finish at once: the run goes on untouched.
    void outCommandFails()
    {
        Fixture f;
        f.link->fail("SendCommand(out 1,7)", errors::kTowerPortGone, "no brick");
        QVERIFY_THROWS_EXCEPTION(Failure, f.run.FinishRun());
        QCOMPARE(f.scores.count(), 0);
        QVERIFY(f.TmrRefresh.isActive());
        QVERIFY(!f.startShown);
        QVERIFY(!QFile::exists(f.folder.filePath("Topscore.txt")));
        QCOMPARE(f.finishes, 0);
    }

    // A failed save keeps the run at once in the rescue file and names it in the box, passes the
    // failure on, and ends the run with the entry in the list; the next finished run saves it too,
    // and the rescue file gives it up again.
    void saveFails()
    {
        Fixture f;
        QVERIFY(QDir().mkdir(f.folder.filePath("Topscore.txt")));
        try {
            f.run.FinishRun();
            QFAIL("no failure");
        } catch (const Failure& failure) {
            QCOMPARE(failure.record().number, errors::kScoreFileUnsaved);
        }
        QCOMPARE(f.messages.shown.size(), 1);
        const QString rescue = rescueFileFor(f.folder.filePath("Topscore.txt"));
        QVERIFY(f.messages.shown.first().startsWith("Deze rit staat in het reddingsbestand, niet in de topscorelijst.\n\n"
                                                    "De topscores konden niet worden bewaard."));
        QVERIFY(f.messages.shown.first().contains("Topscore.txt"));
        QVERIFY(f.messages.shown.first().contains("Deze rit is bewaard in het reddingsbestand " + rescue
                                                  + " en gaat dus niet verloren:\n042  " + kPlayer));
        QCOMPARE(rescuedEntries(f.folder.filePath("Topscore.txt")), QStringList{"042  " + kPlayer});
        QCOMPARE(f.scores.count(), 1);
        QVERIFY(!f.TmrRefresh.isActive());
        QVERIFY(f.startShown);
        QCOMPARE(f.finishes, 1);

        QVERIFY(QDir().rmdir(f.folder.filePath("Topscore.txt")));
        f.state.points = 0;
        f.TmrRefresh.start(75);
        f.run.FinishRun();
        QCOMPARE(f.file(), ("012  " + kPlayer + "\r\n042  " + kPlayer + "\r\n").toLatin1());
        QVERIFY(!QFileInfo::exists(rescue));
    }

    // The case: a list without write access. Every run of the game lands in the rescue
    // file (a box each time, naming it), and at the close the box says where they are instead of
    // calling them lost.
    void readOnlyListRunsRescued()
    {
        test::WithoutFileOverride noOverride;
        QVERIFY(noOverride.holds());
        Fixture f;
        const QString list = f.folder.filePath("Topscore.txt");
        test::writeBytes(list, "050  Earlier\r\n");
        ::chmod(QFile::encodeName(list).constData(), 0444);
        QVERIFY_THROWS_EXCEPTION(Failure, f.run.FinishRun());
        f.state.points = 40;
        f.TmrRefresh.start(75);
        QVERIFY_THROWS_EXCEPTION(Failure, f.run.FinishRun());
        QCOMPARE(f.messages.shown.size(), 2);
        QVERIFY(f.messages.shown.last().contains("Permission denied"));
        QCOMPARE(rescuedEntries(list), (QStringList{"042  " + kPlayer, "052  " + kPlayer}));
        QCOMPARE(test::readBytes(list), QByteArray("050  Earlier\r\n"));

        f.run.saveUnsavedScores();
        QCOMPARE(f.messages.shown.size(), 3);
        QVERIFY2(f.messages.shown.last().contains("2 ritten die de lijst mist, staan in het reddingsbestand"),
                 qPrintable(f.messages.shown.last()));
        QVERIFY(!f.messages.shown.last().contains("verloren"));
    }

    // Scores whose save failed get one more try when the game closes; once it succeeds the rescue
    // file is cleared and no box is shown.
    void unsavedScoresAtClose()
    {
        Fixture f;
        QVERIFY(QDir().mkdir(f.folder.filePath("Topscore.txt")));
        QVERIFY_THROWS_EXCEPTION(Failure, f.run.FinishRun());
        QCOMPARE(f.run.unsavedEntries(), QStringList{"042  " + kPlayer});
        QVERIFY(QDir().rmdir(f.folder.filePath("Topscore.txt")));
        f.run.saveUnsavedScores();
        QCOMPARE(f.messages.shown.size(), 1);
        QVERIFY(f.run.unsavedEntries().isEmpty());
        QCOMPARE(f.file(), ("042  " + kPlayer + "\r\n").toLatin1());
        QVERIFY(rescuedEntries(f.folder.filePath("Topscore.txt")).isEmpty());
    }

    // An entry stays one line whatever reached the name box: CR and LF become blanks.
    void controlCharactersInTheName()
    {
        Fixture f;
        f.run.setPlayer(Player{"Eve\r\n999  Injected", "Weg 1", "Ede"});
        f.run.FinishRun();
        QCOMPARE(f.file(), QByteArray("042  Eve  999  Injected Weg 1 Ede\r\n"));
    }
};

QTEST_MAIN(TestFinishRun)
#include "test_finish_run.moc"
