#include "common/error_record.h"
#include "scores/score_file.h"
#include "scores/score_list.h"
#include "scores/score_location.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace korvalo;
using Kind = ScoreLocation::Kind;

Q_DECLARE_METATYPE(ScoreLocation::Kind)

class TestScoreLocation : public QObject {
    Q_OBJECT
private slots:
    // The list stays beside a program whose folder can be written, moves to the data folder for
    // one that cannot be written or is the install folder, and a named file always wins.
    void rule_data()
    {
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("program");    // "writable", "read-only" or "installed"
        QTest::addColumn<Kind>("kind");

        QTest::newRow("build tree") << QString() << "writable" << Kind::ProgramFolder;
        QTest::newRow("read-only folder") << QString() << "read-only" << Kind::DataFolder;
        QTest::newRow("install folder, writable") << QString() << "installed" << Kind::DataFolder;
        QTest::newRow("named beats writable") << "list.txt" << "writable" << Kind::NamedFile;
        QTest::newRow("named beats installed") << "list.txt" << "installed" << Kind::NamedFile;
    }
    void rule()
    {
        QFETCH(QString, named);
        QFETCH(QString, program);
        QFETCH(Kind, kind);
        QTemporaryDir root;
        const QString programFolder = root.filePath("bin");
        const QString dataFolder = root.filePath("data/Korvalo");
        QVERIFY(QDir().mkpath(programFolder));
        if (program == "read-only") {
            if (geteuid() == 0)
                QSKIP("root writes into any folder");
            QVERIFY(QFile::setPermissions(programFolder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        // The install folder reached by another spelling is still the install folder.
        const QString installed = program == "installed" ? root.filePath("bin/../bin/") : root.filePath("usr/bin");

        const ScoreLocation location = chooseScoreLocation(named, programFolder, dataFolder, installed);
        QCOMPARE(location.kind, kind);
        const QString expected = kind == Kind::ProgramFolder ? programFolder
                                 : kind == Kind::DataFolder  ? dataFolder
                                                             : QDir::current().absoluteFilePath(named);
        QCOMPARE(location.path, expected);
        QFile::setPermissions(programFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // The user's data folder does not exist before the first finished run: the list starts
    // empty, and the first save makes the folder and the file.
    void dataFolderMadeByFirstSave()
    {
        QTemporaryDir root;
        const ScoreLocation location = ScoreLocation::inFolder(root.filePath("share/Korvalo"), Kind::DataFolder);
        ScoreList list;
        LoadScores(list, location);
        QCOMPARE(list.count(), 0);
        QCOMPARE(scoreFilePath(location), root.filePath("share/Korvalo/Topscore.txt"));
        list.prepend({"042  Jan"});
        SaveScores(list, location);
        QFile file(root.filePath("share/Korvalo/Topscore.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("042  Jan\r\n"));
        QVERIFY(describeScoreLocation(location).contains(file.fileName()));
    }

    // A named file is used under exactly its name, never a look-alike beside it, and a named
    // path that is not a file stops the start-up.
    void namedFileExactly()
    {
        QTemporaryDir root;
        QFile other(root.filePath("Topscore.txt"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("001  Other\r\n");
        other.close();
        const ScoreLocation location = ScoreLocation::namedFile(root.filePath("event.txt"));
        ScoreList list;
        LoadScores(list, location);
        QCOMPARE(list.count(), 0);
        list.prepend({"042  Jan"});
        SaveScores(list, location);
        QFile saved(root.filePath("event.txt"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("042  Jan\r\n"));
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("001  Other\r\n"));

        ScoreList fromFolder;
        QVERIFY_THROWS_EXCEPTION(Failure, LoadScores(fromFolder, ScoreLocation::namedFile(root.path())));
    }
};

QTEST_GUILESS_MAIN(TestScoreLocation)
#include "test_score_location.moc"
