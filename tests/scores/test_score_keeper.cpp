#include "fakes/file_bytes.h"
#include "fakes/without_file_override.h"
#include "scores/score_backups.h"
#include "scores/score_file.h"
#include "scores/score_keeper.h"
#include "scores/score_list.h"
#include "scores/score_rescue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace korvalo;
using test::readBytes;
using test::writeBytes;

namespace {

// A list in a folder of its own and a data folder of its own (XDG_DATA_HOME) for what the keeper
// keeps beside it.
struct Fixture {
    QTemporaryDir folder;
    QTemporaryDir data;
    QString list = folder.filePath("Topscore.txt");
    QDateTime now = QDateTime::currentDateTime();
    std::unique_ptr<ScoreKeeper> keeper;

    Fixture()
    {
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        keeper = std::make_unique<ScoreKeeper>(ScoreLocation::inFolder(folder.path()), [this] { return now; });
    }
    void makeReadOnly() { ::chmod(QFile::encodeName(list).constData(), 0444); }
};

}  // namespace

class TestScoreKeeper : public QObject {
    Q_OBJECT
private slots:
    // A list the game cannot write is told at start-up, with where the runs will go instead;
    // runs an earlier game left in the rescue file are told too, until they are brought back.
    void startupNotes()
    {
        test::WithoutFileOverride noOverride;
        QVERIFY(noOverride.holds());
        Fixture f;
        QCOMPARE(f.keeper->startupNotes(), QStringList());
        writeBytes(f.list, "045  Anna\r\n");
        QCOMPARE(f.keeper->startupNotes(), QStringList());

        f.makeReadOnly();
        QStringList notes = f.keeper->startupNotes();
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes[0].startsWith("De topscorelijst is niet te schrijven: elke rit gaat naar het reddingsbestand.\n\n"
                                     "De topscorelijst " + f.list + " is niet te schrijven: Permission denied."),
                 qPrintable(notes[0]));
        QVERIFY(notes[0].contains("reddingsbestand " + rescueFileFor(f.list)));
        QVERIFY(notes[0].contains("korvalo-scores merge --into " + f.list + " " + rescueFileFor(f.list)));

        rescueEntries(f.list, {"050  Bert", "060  Cees"});
        notes = f.keeper->startupNotes();
        QCOMPARE(notes.size(), 2);
        QVERIFY2(notes[1].startsWith("2 ritten van een eerder spel staan in het reddingsbestand"), qPrintable(notes[1]));
    }

    // A run whose save failed goes to the rescue file at once, in the list's own format, and the
    // box names the file; once a save succeeds the rescue file gives the runs up again, and runs of
    // an earlier game stay in it.
    void rescue()
    {
        Fixture f;
        rescueEntries(f.list, {"070  Earlier"});
        const QString text = f.keeper->keepUnsaved("042  Jan Dorpsstraat 1 Ede", "cause X");
        QVERIFY(text.contains("cause X"));
        QVERIFY(text.contains("Deze rit is bewaard in het reddingsbestand " + rescueFileFor(f.list) + " en gaat dus niet verloren"));
        f.keeper->keepUnsaved("030  Piet Kerkweg 2 Oss", "cause X");
        QCOMPARE(readBytes(rescueFileFor(f.list)),
                 QByteArray("070  Earlier\r\n042  Jan Dorpsstraat 1 Ede\r\n030  Piet Kerkweg 2 Oss\r\n"));
        QCOMPARE(f.keeper->unsaved().size(), 2);

        const QString closing = f.keeper->closingText("cause Y");
        QVERIFY(closing.contains("2 ritten die de lijst mist, staan in het reddingsbestand"));
        QVERIFY(!closing.contains("verloren"));

        writeBytes(f.list, "042  Jan Dorpsstraat 1 Ede\r\n030  Piet Kerkweg 2 Oss\r\n");
        QVERIFY(!f.keeper->saved(ScoreList()));
        QCOMPARE(rescuedEntries(f.list), QStringList{"070  Earlier"});
        QVERIFY(f.keeper->unsaved().isEmpty());
    }

    // A line an earlier append left without its end (a kill mid-write) is ended first, so that
    // no entry is glued to it.
    void rescueAfterACutAppend()
    {
        Fixture f;
        QDir().mkpath(QFileInfo(rescueFileFor(f.list)).absolutePath());
        writeBytes(rescueFileFor(f.list), "042  Jan Dorp");
        rescueEntries(f.list, {"030  Piet"});
        QCOMPARE(rescuedEntries(f.list), (QStringList{"042  Jan Dorp", "030  Piet"}));
    }

    // Where the rescue file cannot be written either, the box lists the runs to write down, and
    // the closing box calls them lost.
    void rescueImpossible()
    {
        Fixture f;
        qputenv("XDG_DATA_HOME", f.list.toLocal8Bit() + "/not-a-folder");
        writeBytes(f.list, "");
        const QString text = f.keeper->keepUnsaved("042  Jan", "cause X");
        QVERIFY(text.contains("Ook in het reddingsbestand kan deze rit niet worden bewaard"));
        QVERIFY(text.contains("Nog nergens bewaard:\n042  Jan"));
        QVERIFY(f.keeper->closingText("cause Y").contains("deze scores gaan verloren; schrijf ze nu op:\n042  Jan"));
    }

    // Rolling backups: after the first save, then after ten runs or fifteen minutes, whichever
    // comes first; never two alike in a row; the newest ten kept.
    void rollingBackups()
    {
        Fixture f;
        const auto save = [&f](int run) {
            ScoreList list;
            list.prepend({QString::number(run) + "  run"});
            QVERIFY(!f.keeper->saved(list));
            f.keeper->waitForBackup();
        };
        save(1);
        QCOMPARE(korvalo::rollingBackups(f.list).size(), 1);
        for (int run = 2; run <= 10; ++run) {
            f.now = f.now.addSecs(30);
            save(run);
        }
        QCOMPARE(korvalo::rollingBackups(f.list).size(), 1);
        f.now = f.now.addSecs(30);
        save(11);  // the tenth run since the last backup
        QCOMPARE(korvalo::rollingBackups(f.list).size(), 2);
        QCOMPARE(readBytes(korvalo::rollingBackups(f.list).first()), QByteArray("11  run\r\n"));
        f.now = f.now.addSecs(16 * 60);
        save(12);  // fifteen minutes on
        QCOMPARE(korvalo::rollingBackups(f.list).size(), 3);

        for (int i = 0; i < 12; ++i) {
            f.now = f.now.addSecs(1);
            makeRollingBackup(f.list, QByteArray::number(100 + i), f.now);
        }
        const QStringList kept = korvalo::rollingBackups(f.list);
        QCOMPARE(kept.size(), kKeptBackups);
        QCOMPARE(readBytes(kept.first()), QByteArray("111"));
        QCOMPARE(readBytes(kept.last()), QByteArray("102"));
        QCOMPARE(makeRollingBackup(f.list, "111", f.now.addSecs(1)), QString());  // the same again
        QCOMPARE(QFileInfo(QFileInfo(kept.first()).absolutePath()).permissions() & QFileDevice::ReadOther,
                 QFileDevice::Permissions());
    }
};

QTEST_MAIN(TestScoreKeeper)
#include "test_score_keeper.moc"
