#include "common/error_record.h"
#include "common/errors.h"
#include "fakes/file_bytes.h"
#include "fakes/without_file_override.h"
#include "scores/score_file.h"
#include "scores/score_list.h"
#include "scores/score_writer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace korvalo;

namespace {

using test::readBytes;
using test::writeBytes;

struct stat statOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The name an in-place save gives the backup it makes before writing these bytes.
QString backupName(const QByteArray& newBytes)
{
    return "Topscore.txt.save-backup-"
           + QCryptographicHash::hash(newBytes, QCryptographicHash::Sha256).toHex().left(16);
}

}  // namespace

class TestScoreWriter : public QObject {
    Q_OBJECT
private slots:
    // The game's first save creates the file readable by its owner only; later saves keep the
    // mode the file has, and replace it atomically.
    void modes()
    {
        QTemporaryDir folder;
        ScoreList list;
        list.prepend({"042  Jan"});
        SaveScores(list, folder.path());
        const QString path = folder.filePath("Topscore.txt");
        QCOMPARE(statOf(path).st_mode & 07777, mode_t(0600));

        ::chmod(QFile::encodeName(path).constData(), 0664);
        const ino_t first = statOf(path).st_ino;
        list.prepend({"030  Piet"});
        SaveScores(list, folder.path());
        QCOMPARE(statOf(path).st_mode & 07777, mode_t(0664));
        QVERIFY(statOf(path).st_ino != first);
        QCOMPARE(readBytes(path), QByteArray("030  Piet\r\n042  Jan\r\n"));
        QCOMPARE(filesIn(folder.path()), QStringList{"Topscore.txt"});
    }

    // A file with a second name (a hard link) is written in place, so both names keep sharing
    // it; the backup made before is gone afterwards.
    void hardLinkWrittenInPlace()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("Topscore.txt");
        const QString other = folder.filePath("stand.txt");
        writeBytes(path, "old\r\n");
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()) == 0);
        const SaveOutcome outcome = writeKeepingFile(path, "new\r\nlonger\r\n");
        QCOMPARE(outcome.way, SaveWay::InPlace);
        QVERIFY(outcome.why.contains("harde links"));
        QCOMPARE(readBytes(other), QByteArray("new\r\nlonger\r\n"));
        writeKeepingFile(path, "short");
        QCOMPARE(readBytes(other), QByteArray("short"));
        QCOMPARE(filesIn(folder.path()), (QStringList{"Topscore.txt", "stand.txt"}));
    }

    // A save through a link writes the file it points to and leaves the link.
    void linkKept()
    {
        QTemporaryDir folder;
        QDir(folder.path()).mkdir("real");
        writeBytes(folder.filePath("real/scores.txt"), "A\r\n");
        QVERIFY(QFile::link(folder.filePath("real/scores.txt"), folder.filePath("Topscore.txt")));
        ScoreList list;
        LoadScores(list, folder.path());
        list.prepend({"B"});
        SaveScores(list, folder.path());
        QVERIFY(QFileInfo(folder.filePath("Topscore.txt")).isSymLink());
        QCOMPARE(readBytes(folder.filePath("real/scores.txt")), QByteArray("B\r\nA\r\n"));
        QCOMPARE(filesIn(folder.filePath("real")), QStringList{"scores.txt"});
    }

    // A file without write access stays as it is, as writing into it would have left it.
    void readOnlyFileNotReplaced()
    {
        test::WithoutFileOverride noOverride;
        QVERIFY(noOverride.holds());
        QTemporaryDir folder;
        const QString path = folder.filePath("Topscore.txt");
        writeBytes(path, "A\r\n");
        ::chmod(QFile::encodeName(path).constData(), 0444);
        try {
            writeKeepingFile(path, "B\r\n");
            QFAIL("no failure");
        } catch (const Failure& failure) {
            QCOMPARE(failure.record().number, errors::kScoreFileUnsaved);
            QVERIFY2(failure.record().description.endsWith("Permission denied"),
                     qPrintable(failure.record().description));
        }
        QCOMPARE(readBytes(path), QByteArray("A\r\n"));
    }

    // At the next start, temporary files of saves cut off before their rename are removed, and
    // files that merely look alike are not.
    void temporaryFilesRemoved()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("Topscore.txt");
        writeBytes(path, "A\r\n");
        for (const char* name : {"Topscore.txt.tmp-Ab3dE9", "Topscore.txt.tmp-zzzzzz", "Topscore.txt.tmp-abc",
                                 "Topscore.txt.backup", "Other.txt.tmp-Ab3dE9"})
            writeBytes(folder.filePath(name), "B\r\n");
        const SaveRecovery recovery = recoverInterruptedSave(path);
        QCOMPARE(recovery.removed.size(), 2);
        QVERIFY(recovery.restoredFrom.isEmpty());
        QCOMPARE(filesIn(folder.path()), (QStringList{"Other.txt.tmp-Ab3dE9", "Topscore.txt",
                                                      "Topscore.txt.backup", "Topscore.txt.tmp-abc"}));
        QCOMPARE(readBytes(path), QByteArray("A\r\n"));
    }

    // Recovery after an in-place save that was cut off trusts a copy only where the save's
    // journal proves it whole: a list that holds the old or the new bytes stays, a half-written
    // one gets the proven backup back (and is kept in a copy), and a copy nothing proves never
    // replaces the list but is kept aside for the operator to compare.
    void recoveryByJournal_data()
    {
        QTest::addColumn<QString>("journal");    // none, whole, cut
        QTest::addColumn<QByteArray>("backup");  // "" for none
        QTest::addColumn<QByteArray>("list");    // the list as the cut-off save left it
        QTest::addColumn<QByteArray>("after");   // the list after recovery
        QTest::addColumn<QString>("aside");      // the copy kept beside it: "", interrupted, unproven
        const QByteArray old = "030  Piet\r\n020  Kees\r\n";
        const QByteArray fresh = "030  Piet\r\n025  Anna\r\n020  Kees\r\n";
        const QByteArray half = fresh.left(16) + old.mid(16);
        QTest::newRow("journal, write finished") << "whole" << old << fresh << fresh << "";
        QTest::newRow("journal, nothing written yet") << "whole" << old << old << old << "";
        QTest::newRow("journal, cut mid-write") << "whole" << old << half << old << "interrupted";
        QTest::newRow("journal, cut after the write, backup gone") << "whole" << QByteArray() << fresh << fresh << "";
        QTest::newRow("journal, backup damaged") << "whole" << old.left(10) << half << half << "unproven";
        QTest::newRow("journal cut off: list untouched") << "cut" << old << old << old << "";
        QTest::newRow("no journal, backup cut off") << "none" << old.left(10) << old << old << "";
        QTest::newRow("no journal, backup not in the list") << "none" << QByteArray("999  Other\r\n") << old
                                                              << old << "unproven";
        QTest::newRow("no journal, list is what its save wrote") << "none" << old << fresh << fresh << "";
    }
    void recoveryByJournal()
    {
        QFETCH(QString, journal);
        QFETCH(QByteArray, backup);
        QFETCH(QByteArray, list);
        QFETCH(QByteArray, after);
        QFETCH(QString, aside);
        const QByteArray old = "030  Piet\r\n020  Kees\r\n";
        const QByteArray fresh = "030  Piet\r\n025  Anna\r\n020  Kees\r\n";
        QTemporaryDir folder;
        const QString path = folder.filePath("Topscore.txt");
        writeBytes(path, list);
        if (!backup.isEmpty())
            writeBytes(folder.filePath(backupName(fresh)), backup);
        const QByteArray record = saveJournal(path, backupName(fresh), old, fresh);
        if (journal != "none")
            writeBytes(path + ".save-journal", journal == "whole" ? record : record.left(record.size() / 2));

        const SaveRecovery recovery = recoverInterruptedSave(path);
        QCOMPARE(readBytes(path), after);
        QCOMPARE(!recovery.restoredFrom.isEmpty(), aside == "interrupted");
        QCOMPARE(recovery.undecided.size(), aside == "unproven" ? 1 : 0);
        QVERIFY2(recovery.problems.isEmpty(), qPrintable(recovery.problems.join('\n')));
        QStringList expected{"Topscore.txt"};
        if (!aside.isEmpty()) {
            const QStringList copies = filesIn(folder.path()).filter("-" + aside + ".txt");
            QCOMPARE(copies.size(), 1);
            QCOMPARE(readBytes(folder.filePath(copies[0])), aside == "interrupted" ? list : backup);
            expected.prepend(copies[0]);
        }
        QCOMPARE(filesIn(folder.path()), expected);
        // A second look finds nothing left to do.
        const SaveRecovery again = recoverInterruptedSave(path);
        QVERIFY(again.removed.isEmpty() && again.undecided.isEmpty() && again.restoredFrom.isEmpty());
    }

    // The reproduction of a cut backup beside an intact list: a 5,000-entry list and a backup
    // cut at 131,072 bytes with no journal. The list stays whole either way: a backup whose bytes
    // are all in the list goes, any other is kept aside.
    void cutBackupNeverReplacesAnIntactList_data()
    {
        QTest::addColumn<bool>("prefix");
        QTest::newRow("backup is the list's start") << true;
        QTest::newRow("backup is another list's start") << false;
    }
    void cutBackupNeverReplacesAnIntactList()
    {
        QFETCH(bool, prefix);
        QTemporaryDir folder;
        const QString path = folder.filePath("Topscore.txt");
        QByteArray intact;
        QByteArray other;
        for (int i = 0; i < 5000; ++i) {
            intact += QString("%1  Speler %2 Dorpsstraat %2 1234 AB Ede\r\n").arg(i % 500, 3, 10, QChar('0')).arg(i).toLatin1();
            other += QString("%1  Ander %2 Kerkweg %2 9999 ZZ Oss\r\n").arg(i % 300, 3, 10, QChar('0')).arg(i).toLatin1();
        }
        writeBytes(path, intact);
        const QString cut = folder.filePath("Topscore.txt.save-backup-0123456789abcdef");
        writeBytes(cut, (prefix ? intact : other).left(131072));

        const SaveRecovery recovery = recoverInterruptedSave(path);
        QCOMPARE(readBytes(path), intact);
        QVERIFY(recovery.restoredFrom.isEmpty());
        QVERIFY(!QFileInfo::exists(cut));
        QCOMPARE(recovery.kept.size(), prefix ? 0 : 1);
        QCOMPARE(recovery.undecided.size(), prefix ? 0 : 1);
        if (!prefix) {
            QCOMPARE(readBytes(recovery.kept[0]), other.left(131072));
            QVERIFY2(recovery.undecided[0].contains("De lijst is gelaten zoals hij was"), qPrintable(recovery.undecided[0]));
        }
    }

    // An in-place save refuses to run over the journal of an earlier save nobody recovered: its
    // backup may be the only whole copy of the list.
    void inPlaceSaveWaitsForRecovery()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("Topscore.txt");
        const QString other = folder.filePath("stand.txt");
        writeBytes(path, "old\r\n");
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()) == 0);
        writeBytes(path + ".save-journal", "korvalo save journal 1\n");
        QVERIFY_THROWS_EXCEPTION(Failure, writeKeepingFile(path, "new\r\n"));
        QCOMPARE(readBytes(path), QByteArray("old\r\n"));
    }
};

QTEST_MAIN(TestScoreWriter)
#include "test_score_writer.moc"
