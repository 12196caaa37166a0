#include "common/error_record.h"
#include "common/errors.h"
#include "fakes/file_bytes.h"
#include "fakes/without_file_override.h"
#include "scores/score_file.h"
#include "scores/score_list.h"
#include "scores/score_writer.h"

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
