/*
 * Exercises the functions that take a score list's text lines apart, rank them, shorten them for
 * privacy, tag them with a stand and choose a cell separator. Qt Test runs each slot ending in
 * _data first, then the slot of the same base name once per row, which fetches its columns by
 * name. The ranking and stand checks have no table and run once. No state passes between slots, so
 * their order does not matter.
 */
#include "scores/score_ranking.h"

#include <QTest>

using namespace korvalo;

class TestScoreRanking : public QObject {
    Q_OBJECT
private slots:
    // An entry has a score only in the form the game writes: score text, two blanks, player.
    void parse_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("scored");
        QTest::addColumn<qint64>("score");
        QTest::addColumn<QString>("player");
        QTest::newRow("three digits") << "045  Anna de Vries" << true << qint64(45) << "Anna de Vries";
        QTest::newRow("zeros in front") << "007  Eva" << true << qint64(7) << "Eva";
        // The zero in front of the minus sign is padding: "0-5" reads as -5, not as 0 or as text.
        QTest::newRow("negative, one digit") << "0-5  Bert" << true << qint64(-5) << "Bert";
        QTest::newRow("negative, two digits") << "-12  Nacht" << true << qint64(-12) << "Nacht";
        QTest::newRow("four digits") << "1234  Dirk" << true << qint64(1234) << "Dirk";
        QTest::newRow("16-bit limit") << "-32768  Min" << true << qint64(-32768) << "Min";
        // Only the first two of the four blanks separate score from player; the other two are the
        // player, so nothing is trimmed.
        QTest::newRow("empty fields") << "042    " << true << qint64(42) << "  ";
        QTest::newRow("name begins with a blank") << "042   Jan" << true << qint64(42) << " Jan";
        QTest::newRow("one blank") << "042 Jan" << false << qint64(0) << "";
        QTest::newRow("score alone") << "042" << false << qint64(0) << "";
        QTest::newRow("blank in front") << " 042  Jan" << false << qint64(0) << "";
        QTest::newRow("text") << "hand line" << false << qint64(0) << "";
        QTest::newRow("empty") << "" << false << qint64(0) << "";
        QTest::newRow("holds a line feed") << "045  A\n046  B" << false << qint64(0) << "";
        // Twenty nines exceed the qint64 maximum of 9223372036854775807, and such a number makes
        // the entry unscored instead of wrapping or being held at the limit.
        QTest::newRow("beyond 64 bits") << "99999999999999999999  X" << false << qint64(0) << "";
    }
    void parse()
    {
        QFETCH(QString, entry);
        QFETCH(bool, scored);
        QFETCH(qint64, score);
        QFETCH(QString, player);
        const ParsedEntry parsed = parseEntry(entry);
        QCOMPARE(parsed.scored, scored);
        // An unscored entry must still give score 0 and an empty player. A real score can be 0
        // too, so only the scored flag tells them apart.
        QCOMPARE(parsed.score, score);
        QCOMPARE(parsed.player, player);
    }

    // Lowest first, equal scores share a place and keep their order, unscored entries last.
    void ranking()
    {
        const QList<RankedEntry> ranked =
            rankEntries({"045  b", "x", "0-5  a", "045  c", "1234  e", "045  d", "", "999  f"});
        QStringList order;
        QList<int> ranks;
        for (const RankedEntry& r : ranked) {
            order << r.entry;
            ranks << r.rank;
        }
        // Ordering goes by number, not text: 999 comes before 1234, though "1234" sorts first as
        // text. The unscored "x" and "" keep their input order.
        QCOMPARE(order, (QStringList{"0-5  a", "045  b", "045  c", "045  d", "999  f", "1234  e", "x", ""}));
        // The three entries of 45 share place 2 and use up places 2 to 4, so 999 gets 5. Rank 0
        // marks an entry without a score.
        QCOMPARE(ranks, (QList<int>{1, 2, 2, 2, 5, 6, 0, 0}));
    }

    // First word and the next word's initial; blanks of any kind and number between words.
    void anonymise_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("anonymised");
        QTest::newRow("example") << "045  Anna de Vries Dorpsstraat 1 1234 AB Ede" << "045  Anna d.";
        QTest::newRow("one word") << "045  Anna" << "045  Anna";
        // Shortening twice changes nothing: the second word "d." gives the initial d and a point
        // again.
        QTest::newRow("already anonymous") << "045  Anna d." << "045  Anna d.";
        QTest::newRow("tab and double blank") << "0-5  Jan\t \tKlaas 3" << "0-5  Jan K.";
        QTest::newRow("all fields empty") << "042    " << "042  ";
        // The third blank shows that the name field was empty, so the first word would be the
        // street; only the score and its two blanks remain.
        QTest::newRow("empty name box keeps no street") << "042   Dorpsstraat 1 1234 AB Ede" << "042  ";
        QTest::newRow("Windows-1252 initial") << QString::fromUtf8("1234  Zoë Élan") << QString::fromUtf8("1234  Zoë É.");
        QTest::newRow("empty name box: the street is no name") << "045   Dorpsstraat 1 1234 AB Ede" << "045  ";
        QTest::newRow("stand kept") << "045  Anna de Vries\tstand: Hal 1" << "045  Anna d.\tstand: Hal 1";
        QTest::newRow("no score: cannot be done") << "Jan Dorpsstraat 1" << "<none>";
        // The cut word is 63 letters plus the ellipsis, 64 characters in all, and the next word's
        // initial still follows.
        QTest::newRow("a first word longer than a name is cut")
            << "001  " + QString(100000, 'x') + " y" << "001  " + QString(63, 'x') + QChar(0x2026) + " y.";
    }
    void anonymise()
    {
        QFETCH(QString, entry);
        QFETCH(QString, anonymised);
        // An entry without a score gives an empty optional, which the placeholder text makes
        // comparable with the table.
        QCOMPARE(anonymisedEntry(entry).value_or("<none>"), anonymised);
    }

    // A merged list's entry names its stand after a tab; the stand is no part of the player, and
    // an entry that names one keeps it.
    void stands()
    {
        // The line feed in the stand becomes a blank, so the tagged entry stays one line.
        const QString tagged = withStand("045  Anna de Vries", "Hal\n1");
        QCOMPARE(tagged, QString("045  Anna de Vries\tstand: Hal 1"));
        const ParsedEntry parsed = parseEntry(tagged);
        QVERIFY(parsed.scored);
        QCOMPARE(parsed.player, QString("Anna de Vries"));
        QCOMPARE(parsed.stand, QString("Hal 1"));
        QCOMPARE(withStand(tagged, "Tent"), tagged);
        QCOMPARE(withStand("045  Anna", "  "), QString("045  Anna"));
        // Text after a tab counts as a stand only with the "stand: " label.
        QCOMPARE(parseEntry("045  Anna\tBeach").stand, QString());
    }

    // Spreadsheets of a locale with a decimal comma take ";" between cells.
    void spreadsheetSeparator_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("separator");
        QTest::newRow("nl") << "nl_NL" << ";";
        QTest::newRow("de") << "de_DE" << ";";
        QTest::newRow("fr") << "fr_FR" << ";";
        QTest::newRow("en") << "en_US" << ",";
        QTest::newRow("C") << "C" << ",";
    }
    void spreadsheetSeparator()
    {
        QFETCH(QString, locale);
        QFETCH(QString, separator);
        // The namespace is needed here: inside the class the plain name finds this slot, which
        // takes no arguments.
        QCOMPARE(QString(korvalo::spreadsheetSeparator(QLocale(locale))), separator);
    }
};

QTEST_MAIN(TestScoreRanking)
#include "test_score_ranking.moc"
