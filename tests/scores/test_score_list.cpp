#include "scores/score_entry.h"
#include "scores/score_file.h"
#include "scores/score_list.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace korvalo;

class TestScoreList : public QObject {
    Q_OBJECT
private slots:
    // An entry added without a position lands where the binary search over the list in its
    // current order puts it: in order in an ordered list, case ignored, digits before letters,
    // after equal entries; in an unordered list wherever the entries met send it.
    void placement_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        const QStringList ordered{"010  a", "020  b", "030  c", "040  d"};
        QTest::newRow("empty list") << QStringList() << "042" << 0;
        QTest::newRow("before all") << ordered << "005  x" << 0;
        QTest::newRow("between") << ordered << "025  x" << 2;
        QTest::newRow("after all") << ordered << "050  x" << 4;
        QTest::newRow("equal goes after") << ordered << "020  b" << 2;
        QTest::newRow("equal but for case goes after") << QStringList{"042  ANNA", "042  Piet"}
                                                        << "042  anna" << 1;
        QTest::newRow("case ignored") << QStringList{"a", "C"} << "b" << 1;
        QTest::newRow("digits before letters") << QStringList{"9", "a"} << "0" << 0;
        QTest::newRow("letters after digits") << QStringList{"9", "a"} << "B" << 2;
        QTest::newRow("minus before digits") << QStringList{"000  x", "010  y"} << "0-5  z" << 0;
        QTest::newRow("four digits by text") << QStringList{"100  a", "999  b"} << "1000  c" << 1;
        // Right after start-up the list is the file reversed (worst score on top): the search
        // meets 070 then 050 and puts 075 at the bottom.
        const QStringList descending{"090", "080", "070", "060", "050"};
        QTest::newRow("unordered, middle then last") << descending << "075" << 5;
        QTest::newRow("unordered, to the top") << descending << "010" << 0;
    }
    void placement()
    {
        QFETCH(QStringList, list);
        QFETCH(QString, text);
        QFETCH(int, position);
        ScoreList list1;
        QAbstractItemModelTester tester(&list1, QAbstractItemModelTester::FailureReportingMode::QtTest);
        list1.prepend(list);
        QCOMPARE(list1.add(text).position, position);
        list.insert(position, text);
        QCOMPARE(list1.entries(), list);
        // A view shows each entry's text as it stands.
        for (int row = 0; row < list.size(); ++row)
            QCOMPARE(list1.data(list1.index(row)).toString(), list[row]);
    }

    // Entries read from a score file show as the code page's text and are written back as the
    // very bytes they were read as; an entry added later shows as it was typed, a character
    // outside the code page included, which only the file gets as "?".
    void fileEntriesAndTypedEntries()
    {
        ScoreList list1;
        QAbstractItemModelTester tester(&list1, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QByteArray file("010  Jos\xE9\r\n020  \x80uro\x81\r\n");
        list1.prepend(file, {ByteSpan{0, 9}, ByteSpan{11, 10}});
        const QString typed = QString::fromUtf16(u"015  J\u0101n");
        QCOMPARE(list1.add(typed).position, 1);
        const QStringList shown{QString::fromUtf16(u"010  Jos\u00E9"), typed,
                                QString::fromUtf16(u"020  \u20ACuro\u0081")};
        QCOMPARE(list1.entries(), shown);
        for (int row = 0; row < shown.size(); ++row)
            QCOMPARE(list1.data(list1.index(row)).toString(), shown[row]);
        QCOMPARE(list1.lastEntry(), shown.last());
        QCOMPARE(scoreFileBytes(list1), QByteArray("010  Jos\xE9\r\n015  J?n\r\n020  \x80uro\x81\r\n"));
    }

    // The last entry of an empty list is the empty text.
    void lastEntryOfEmptyList()
    {
        ScoreList list1;
        QCOMPARE(list1.lastEntry(), QString());
        list1.prepend({"b", "a"});
        QCOMPARE(list1.lastEntry(), QString("a"));
    }

    // Seconds plus points, rounded half to even, held at the 16-bit limits.
    void runScore_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("points");
        QTest::addColumn<int>("score");
        QTest::newRow("sum") << 12.0 << 30.0 << 42;
        QTest::newRow("half to even, down") << 2.5 << 0.0 << 2;
        QTest::newRow("half to even, up") << 3.5 << 0.0 << 4;
        QTest::newRow("top") << 32767.0 << 0.0 << 32767;
        QTest::newRow("above held") << 12.0 << 40000.0 << 32767;
        QTest::newRow("below held") << -40000.0 << 0.0 << -32768;
    }
    void runScore()
    {
        QFETCH(double, seconds);
        QFETCH(double, points);
        QFETCH(int, score);
        QCOMPARE(korvalo::runScore(seconds, points), int16_t(score));
    }

    // The entry joins score text and the three typed texts as they stand, but for control
    // characters, which become blanks so that the entry stays one line of the file.
    void entry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("street");
        QTest::addColumn<QString>("town");
        QTest::addColumn<QString>("entry");
        QTest::newRow("filled") << "Jan" << "Dorpsstraat 1" << "1234 AB Ergens"
                                << "042  Jan Dorpsstraat 1 1234 AB Ergens";
        QTest::newRow("empty name") << "" << "Dorpsstraat 1" << "Ergens"
                                    << "042   Dorpsstraat 1 Ergens";
        QTest::newRow("all empty") << "" << "" << "" << "042    ";
        QTest::newRow("blanks kept") << " Jan " << "a" << "b " << "042   Jan  a b ";
        QTest::newRow("outside the code page: as the file holds it")
            << QString::fromUtf8("Ayşe") << QString::fromUtf8("Café 1") << "Ede"
            << QString::fromUtf8("042  Ay?e Café 1 Ede");
        QTest::newRow("CR and LF set through the accessibility API")
            << "Eve\r\n999  Injected" << "Weg\n1" << "Ede"
            << "042  Eve  999  Injected Weg 1 Ede";
        QTest::newRow("tab, escape, DEL, C1, line separators")
            << QString("a\tb\x1b[2J") << QString("c\x7f") + QChar(0x85) + QChar(0x9d)
            << QString("d") + QChar(0x2028) + "e" + QChar(0x2029)
            << "042  a b [2J c    d e ";
    }
    void entry()
    {
        QFETCH(QString, name);
        QFETCH(QString, street);
        QFETCH(QString, town);
        QFETCH(QString, entry);
        QCOMPARE(ScoreEntry("042", name, street, town), entry);
    }

    // A row shows at most kShownEntryLength characters of its entry, the last one "…" when cut;
    // the list and the file keep every byte, a 10 MB line included.
    void longEntryShownCut()
    {
        QTemporaryDir folder;
        const QByteArray line = "045  " + QByteArray(10 * 1024 * 1024, 'x');
        QFile file(folder.filePath("Topscore.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(line + "\r\n012  Anna\r\n");
        file.close();
        ScoreList list;
        LoadScores(list, folder.path());
        const QString shown = list.data(list.index(1)).toString();
        QCOMPARE(shown.size(), kShownEntryLength);
        QCOMPARE(shown, "045  " + QString(kShownEntryLength - 6, 'x') + QChar(0x2026));
        QCOMPARE(list.data(list.index(1), Qt::AccessibleTextRole).toString(), shown);
        QCOMPARE(list.data(list.index(0)).toString(), QString("012  Anna"));
        QCOMPARE(list.at(1).size(), line.size());
        const int typed = list.add(QString("030  ") + QString(300, u'\u00e9')).position;  // cut the same way
        QCOMPARE(list.data(list.index(typed)).toString().size(), kShownEntryLength);
        SaveScores(list, folder.path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains(line + "\r\n"));
    }
};

QTEST_MAIN(TestScoreList)
#include "test_score_list.moc"
