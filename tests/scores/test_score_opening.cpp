#include "common/error_record.h"
#include "common/errors.h"
#include "fakes/file_bytes.h"
#include "scores/score_opening.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace korvalo;
using test::writeBytes;

class TestScoreOpening : public QObject {
    Q_OBJECT
private slots:
    // Each step runs only when the one before lets it: a path that is no list gets no lock file
    // beside it, a cut-off save is finished only under the lock (never while another program
    // may be saving), and the game's folder is made only where asked. require() refuses what
    // the game cannot start on, and passes a list that takes no lock.
    void steps_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("makeFolder");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<ScoreLock::State>("state");
        QTest::addColumn<bool>("recovered");
        QTest::addColumn<int>("failure");  // 0: require() passes

        QTest::newRow("a free list") << "list" << false << true << ScoreLock::State::Locked << true << 0;
        QTest::newRow("held by another program")
            << "held" << false << true << ScoreLock::State::HeldElsewhere << false << int(errors::kScoreListInUse);
        QTest::newRow("a folder at the list's place")
            << "folder" << false << false << ScoreLock::State::Unlocked << false << int(errors::kScoreFileNotAList);
        QTest::newRow("its folder not there")
            << "no folder" << false << true << ScoreLock::State::Unlockable << false << 0;
        QTest::newRow("its folder made") << "no folder" << true << true << ScoreLock::State::Locked << true << 0;
    }
    void steps()
    {
        QFETCH(QString, situation);
        QFETCH(bool, makeFolder);
        QFETCH(bool, usable);
        QFETCH(ScoreLock::State, state);
        QFETCH(bool, recovered);
        QFETCH(int, failure);

        QTemporaryDir dir;
        const QString folder = situation == "no folder" ? dir.filePath("data/Korvalo") : dir.path();
        const QString list = folder + "/Topscore.txt";
        // What a save cut off before its rename leaves beside the list.
        const QString leftover = list + ".tmp-a1B2c3";
        std::unique_ptr<ScoreLock> other;
        if (situation == "folder") {
            QVERIFY(QDir().mkdir(list));
        } else if (situation != "no folder") {
            writeBytes(list, "045  Anna\r\n");
            writeBytes(leftover, "045  An");
        }
        if (situation == "held") {
            other = std::make_unique<ScoreLock>(list);
            QCOMPARE(other->acquire(), ScoreLock::State::Locked);
        }

        const ScoreOpening opening =
            openScoreFile(list, makeFolder ? ScoreOpening::Folder::Make : ScoreOpening::Folder::AsItIs);
        QCOMPARE(opening.usable(), usable);
        QCOMPARE(opening.lockState(), state);
        QCOMPARE(opening.locked(), state == ScoreLock::State::Locked);
        QCOMPARE(opening.recovery.has_value(), recovered);
        QCOMPARE(QDir(folder).exists(), situation != "no folder" || makeFolder);
        if (!usable)
            QVERIFY(!QFile::exists(list + ".lock"));
        if (situation == "list" || situation == "held") {
            QCOMPARE(QFile::exists(leftover), !recovered);
            if (recovered)
                QCOMPARE(opening.recovery->removed, QStringList{leftover});
        }
        try {
            opening.require();
            QCOMPARE(failure, 0);
        } catch (const Failure& caught) {
            QCOMPARE(caught.record().number, failure);
            QVERIFY(!caught.record().description.isEmpty());
        }
    }
};

QTEST_MAIN(TestScoreOpening)
#include "test_score_opening.moc"
