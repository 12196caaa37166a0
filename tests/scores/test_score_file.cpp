#include "common/error_record.h"
#include "common/errors.h"
#include "fakes/file_bytes.h"
#include "scores/code_page.h"
#include "scores/score_file.h"
#include "scores/score_list.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace korvalo;

namespace {

using test::readBytes;
using test::writeBytes;

QStringList entries(const ScoreList& list)
{
    return list.entries();
}

// Every byte but CR, which always ends a line.
QByteArray allBytesButCr()
{
    QByteArray bytes;
    for (int b = 0; b < 256; ++b) {
        if (b != '\r')
            bytes += static_cast<char>(b);
    }
    return bytes;
}

}  // namespace

class TestScoreFile : public QObject {
    Q_OBJECT
private slots:
    // The code page maps the bytes 0x80-0x9F to their characters, keeps a stand-in for the five
    // without one, and writes "?" for one character it lacks.
    void codePage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << QString("042  Jan") << QByteArray("042  Jan");
        QTest::newRow("euro, quotes, dash")
            << QString::fromUtf16(u"\u20AC\u201C\u2013\u0178") << QByteArray("\x80\x93\x96\x9F");
        QTest::newRow("latin-1 half") << QString::fromUtf16(u"\u00A0\u00E9\u00FF") << QByteArray("\xA0\xE9\xFF");
        QTest::newRow("five without a character")
            << QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D") << QByteArray("\x81\x8D\x8F\x90\x9D");
    }
    void codePage()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(decodeWindows1252(bytes), text);
        QCOMPARE(encodeWindows1252(text), bytes);
    }

    // Characters outside the code page are written as one "?" each.
    void codePageLacks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("latin extended") << QString::fromUtf16(u"J\u0101n") << QByteArray("J?n");
        QTest::newRow("C1 control with no byte") << QString::fromUtf16(u"\u0080") << QByteArray("?");
        QTest::newRow("outside the BMP") << QString::fromUtf8("a\xF0\x9F\x98\x80z") << QByteArray("a?z");
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + u'x' << QByteArray("?x");
    }
    void codePageLacks()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(encodeWindows1252(text), bytes);
    }

    // Reading a file gives its lines bottom-up; writing the list back gives the lines top-down
    // with CR LF after each, so a load and a save reverse the file and nothing else.
    void loadAndSave_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("empty file") << QByteArray() << QStringList() << QByteArray();
        QTest::newRow("A B C") << QByteArray("A\r\nB\r\nC\r\n") << QStringList{"C", "B", "A"}
                               << QByteArray("C\r\nB\r\nA\r\n");
        QTest::newRow("no line end at the end") << QByteArray("A\r\nB") << QStringList{"B", "A"}
                                                << QByteArray("B\r\nA\r\n");
        QTest::newRow("empty line inside") << QByteArray("A\r\n\r\nB\r\n")
                                           << QStringList{"B", "", "A"}
                                           << QByteArray("B\r\n\r\nA\r\n");
        QTest::newRow("trailing empty line") << QByteArray("A\r\n\r\n") << QStringList{"", "A"}
                                             << QByteArray("\r\nA\r\n");
        QTest::newRow("CR alone ends a line") << QByteArray("A\rB\r\r\n") << QStringList{"", "B", "A"}
                                              << QByteArray("\r\nB\r\nA\r\n");
        QTest::newRow("LF only: one entry") << QByteArray("A\nB\n") << QStringList{"A\nB\n"}
                                            << QByteArray("A\nB\n\r\n");
        QTest::newRow("LF CR") << QByteArray("A\n\rB") << QStringList{"B", "A\n"}
                               << QByteArray("B\r\nA\n\r\n");
        QTest::newRow("blanks kept") << QByteArray("  042  Jan  \r\n\t\r\n") << QStringList{"\t", "  042  Jan  "}
                                     << QByteArray("\t\r\n  042  Jan  \r\n");
        QTest::newRow("every byte but CR") << allBytesButCr() + "\r\n"
                                           << QStringList{decodeWindows1252(allBytesButCr())}
                                           << allBytesButCr() + "\r\n";
        // More than the writer's buffer holds: the file goes out in several pieces.
        QByteArray many;
        QByteArray manyReversed;
        QStringList manyList;
        for (int i = 0; i < 5000; ++i) {
            const QByteArray line = QByteArray::number(i).rightJustified(4, '0') + "  Speler \xE9 "
                                    + QByteArray(i % 40, 'x');
            many += line + "\r\n";
            manyReversed.prepend(line + "\r\n");
            manyList.prepend(decodeWindows1252(line));
        }
        QTest::newRow("5000 lines") << many << manyList << manyReversed;
        // A line longer than the whole buffer, between short ones.
        const QByteArray longLine = "001  " + QByteArray(100000, 'y');
        QTest::newRow("a line longer than the buffer")
            << QByteArray("A\r\n" + longLine + "\r\nB\r\n")
            << QStringList{"B", QString::fromLatin1(longLine), "A"}
            << QByteArray("B\r\n" + longLine + "\r\nA\r\n");
    }
    void loadAndSave()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, list);
        QFETCH(QByteArray, written);
        QTemporaryDir folder;
        writeBytes(folder.filePath("Topscore.txt"), file);
        ScoreList list1;
        LoadScores(list1, folder.path());
        QCOMPARE(entries(list1), list);
        SaveScores(list1, folder.path());
        QCOMPARE(readBytes(folder.filePath("Topscore.txt")), written);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"Topscore.txt"});
    }

    // The bytes without a character come back as the same bytes.
    void highBytesRoundTrip()
    {
        QByteArray bytes;
        for (int b = 0x80; b <= 0xFF; ++b)
            bytes += static_cast<char>(b);
        QCOMPARE(encodeWindows1252(decodeWindows1252(bytes)), bytes);
    }

    // A file named in any case is the one read and rewritten, and keeps its name on disk.
    void nameInAnyCase_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"topscore.txt", "Topscore.txt", "TOPSCORE.TXT", "tOpScOrE.tXt"})
            QTest::newRow(name) << QString(name);
    }
    void nameInAnyCase()
    {
        QFETCH(QString, name);
        QTemporaryDir folder;
        writeBytes(folder.filePath(name), "A\r\n");
        ScoreList list1;
        LoadScores(list1, folder.path());
        QCOMPARE(entries(list1), QStringList{"A"});
        list1.prepend({"B"});
        SaveScores(list1, folder.path());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{name});
        QCOMPARE(readBytes(folder.filePath(name)), QByteArray("B\r\nA\r\n"));
    }

    // Of two names that differ only in case, the first by character codes is read and rewritten,
    // and the other is left alone.
    void twoNamesDifferingInCase()
    {
        QTemporaryDir folder;
        writeBytes(folder.filePath("topscore.txt"), "lower\r\n");
        writeBytes(folder.filePath("Topscore.txt"), "upper\r\n");
        ScoreList list1;
        LoadScores(list1, folder.path());
        QCOMPARE(entries(list1), QStringList{"upper"});
        list1.prepend({"new"});
        SaveScores(list1, folder.path());
        QCOMPARE(readBytes(folder.filePath("Topscore.txt")), QByteArray("new\r\nupper\r\n"));
        QCOMPARE(readBytes(folder.filePath("topscore.txt")), QByteArray("lower\r\n"));
    }

    // A first start has no file: the list stays empty, and the first save creates "Topscore.txt"
    // of exactly one line.
    void missingFile()
    {
        QTemporaryDir folder;
        ScoreList list1;
        LoadScores(list1, folder.path());
        QCOMPARE(list1.count(), 0);
        list1.prepend({"042  Jan"});
        SaveScores(list1, folder.path());
        QCOMPARE(readBytes(folder.filePath("Topscore.txt")), QByteArray("042  Jan\r\n"));
    }

    // Something at the score file's place that is not a plain file ends start-up, and the list
    // stays empty.
    void unreadableFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder of that name") << QString("folder");
        QTest::newRow("dangling link") << QString("link");
    }
    void unreadableFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir folder;
        const QString path = folder.filePath("TopScore.txt");
        if (kind == "folder")
            QVERIFY(QDir().mkdir(path));
        else
            QVERIFY(QFile::link(folder.filePath("gone"), path));
        ScoreList list1;
        try {
            LoadScores(list1, folder.path());
            QFAIL("no failure");
        } catch (const Failure& failure) {
            QCOMPARE(failure.record().number, errors::kScoreFileNotAList);
            QVERIFY(failure.record().description.contains("TopScore.txt"));
        }
        QCOMPARE(list1.count(), 0);
    }

    // A save whose temporary file fails part-way (here: the file-size limit) fails, leaves the
    // old file whole and leaves no temporary file behind.
    void interruptedSave()
    {
        QTemporaryDir folder;
        const QByteArray old = "030  Piet\r\n020  Kees\r\n";
        writeBytes(folder.filePath("Topscore.txt"), old);
        ScoreList list1;
        LoadScores(list1, folder.path());
        for (int i = 0; i < 2000; ++i)
            list1.prepend({QString("%1  a long enough entry to pass the limit").arg(i)});

        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        bool failed = false;
        int32_t number = 0;
        try {
            SaveScores(list1, folder.path());
        } catch (const Failure& failure) {
            failed = true;
            number = failure.record().number;
        }
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QVERIFY(failed);
        QCOMPARE(number, errors::kScoreFileUnsaved);
        QCOMPARE(readBytes(folder.filePath("Topscore.txt")), old);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Topscore.txt"});
    }
};

QTEST_MAIN(TestScoreFile)
#include "test_score_file.moc"
