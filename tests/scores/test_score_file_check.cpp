#include "common/error_record.h"
#include "common/errors.h"
#include "fakes/file_bytes.h"
#include "fakes/without_file_override.h"
#include "scores/score_file.h"
#include "scores/score_file_check.h"
#include "scores/score_list.h"
#include "scores/score_lock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace korvalo;
using test::writeBytes;

namespace {

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Makes what a row names at path: a plain file, a named pipe, a folder, a link to nothing, a
// sparse file over the limit, or nothing.
void make(const QString& kind, const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (kind == "list")
        writeBytes(path, "045  Anna\r\n");
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    else if (kind == "folder")
        QVERIFY(QDir().mkdir(path));
    else if (kind == "dangling link")
        QVERIFY(QFile::link(path + ".gone", path));
    else if (kind == "too large") {
        writeBytes(path, "x");
        QCOMPARE(::truncate(native.constData(), kMaxScoreFileBytes + 1024 * 1024), 0);
    }
}

}  // namespace

class TestScoreFileCheck : public QObject {
    Q_OBJECT
private slots:
    // Whatever is at the list's place gets a clear answer at once, before any lock or read: a
    // named pipe is never opened for a read that would wait for a writer, nothing but a plain
    // file gets a lock file beside it, and a file over the limit is not read.
    void anyFileAClearAnswer_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("check");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("said");
        using K = ScoreFileCheck::Kind;
        QTest::newRow("plain file") << "list" << int(K::List) << 0 << "";
        QTest::newRow("nothing there") << "none" << int(K::Missing) << 0 << "";
        QTest::newRow("named pipe") << "fifo" << int(K::NotAFile) << errors::kScoreFileNotAList
                                    << "is een named pipe (FIFO), geen gewoon bestand";
        QTest::newRow("folder") << "folder" << int(K::NotAFile) << errors::kScoreFileNotAList << "is een map";
        QTest::newRow("link to nothing") << "dangling link" << int(K::NotAFile) << errors::kScoreFileNotAList
                                         << "is een link naar niets";
        QTest::newRow("over the size limit") << "too large" << int(K::TooLarge) << errors::kScoreFileTooLarge
                                             << "is 33.0 MB, meer dan de 32.0 MB die een lijst mag hebben";
    }
    void anyFileAClearAnswer()
    {
        QFETCH(QString, kind);
        QFETCH(int, check);
        QFETCH(int, error);
        QFETCH(QString, said);
        QTemporaryDir folder;
        const QString path = folder.filePath("Topscore.txt");
        make(kind, path);

        const ScoreFileCheck found = checkScoreFile(path);
        QCOMPARE(int(found.kind), check);
        QVERIFY2(found.problemText().contains(said), qPrintable(found.problemText()));
        if (error) {
            try {
                readCheckedScoreFile(path);
                QFAIL("read");
            } catch (const Failure& failure) {
                QCOMPARE(failure.record().number, error);
            }
            // The game's load meets the same answer, and the list stays empty.
            ScoreList list;
            QVERIFY_THROWS_EXCEPTION(Failure, LoadScores(list, ScoreLocation::namedFile(path)));
            QCOMPARE(list.count(), 0);
        }
        const QStringList before = filesIn(folder.path());
        ScoreLock lock(path);
        const ScoreLock::State state = lock.acquire();
        // (A link to nothing is locked where it points: a save would make the file there.)
        if (kind == "fifo" || kind == "folder") {
            QCOMPARE(state, ScoreLock::State::Unlockable);
            QCOMPARE(filesIn(folder.path()), before);  // no lock file beside it
        }
    }

    // A device is refused without being opened (opening some devices starts them).
    void deviceRefused()
    {
        const ScoreFileCheck found = checkScoreFile("/dev/null");
        QCOMPARE(found.kind, ScoreFileCheck::Kind::NotAFile);
        QVERIFY(found.problemText().contains("is een tekenapparaat"));
    }

    // A path too long for the system is named as the cause, never taken for a missing list
    // (which would show an existing list as empty and then say it cannot be created).
    void pathTooLong_data()
    {
        QTest::addColumn<QString>("tail");
        QTest::newRow("one name too long") << QString(300, 'n');
        QTest::newRow("the whole path too long") << QString(40, 'd') + QString("/" + QString(200, 'p')).repeated(25);
    }
    void pathTooLong()
    {
        QFETCH(QString, tail);
        QTemporaryDir folder;
        const QString path = folder.filePath(tail + "/Topscore.txt");
        const ScoreFileCheck found = checkScoreFile(path);
        QCOMPARE(found.kind, ScoreFileCheck::Kind::Unreachable);
        QVERIFY2(found.problemText().contains("het pad is te lang voor het systeem (File name too long"),
                 qPrintable(found.problemText()));
        try {
            requireUsableScoreFile(path);
            QFAIL("taken");
        } catch (const Failure& failure) {
            QCOMPARE(failure.record().number, errors::kScoreFileUnreadable);
        }
    }

    // A list the game cannot write is found by looking alone: a file without write access, a
    // folder that takes no new file; nothing is created or changed.
    void writeProblem()
    {
        test::WithoutFileOverride noOverride;
        QVERIFY(noOverride.holds());
        QTemporaryDir folder;
        const QString path = folder.filePath("Topscore.txt");
        QCOMPARE(scoreFileWriteProblem(path), QString());
        writeBytes(path, "045  Anna\r\n");
        QCOMPARE(scoreFileWriteProblem(path), QString());
        ::chmod(QFile::encodeName(path).constData(), 0444);
        QCOMPARE(scoreFileWriteProblem(path), QString("Permission denied"));
        QVERIFY(QFile::remove(path));
        ::chmod(QFile::encodeName(folder.path()).constData(), 0555);
        QVERIFY(scoreFileWriteProblem(path).startsWith("in ") && scoreFileWriteProblem(path).contains("kan geen nieuw bestand worden gemaakt"));
        ::chmod(QFile::encodeName(folder.path()).constData(), 0755);
        QCOMPARE(filesIn(folder.path()), QStringList());
    }
};

QTEST_MAIN(TestScoreFileCheck)
#include "test_score_file_check.moc"
