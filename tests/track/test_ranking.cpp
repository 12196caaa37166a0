#include "track/devices_line.h"
#include "scores/score_entry.h"
#include "scores/score_list.h"
#include "scores/score_ranking.h"
#include "track/ranking.h"

#include <QTest>

using namespace korvalo;

Q_DECLARE_METATYPE(std::optional<int64_t>)

// The standing of a list holding the entries in this order.
HallStanding standingOf(const QStringList& entries, int count = 100, int newestRow = -1)
{
    ScoreList list;
    list.prepend(entries);
    return hallStanding(list.snapshot(), count, newestRow);
}

class TestRanking : public QObject {
    Q_OBJECT
private slots:
    // An entry counts only in the game's form: the score text as the game writes it, two blanks,
    // the player text; the operator's tool reads the list by the same rule.
    void entryScore_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<std::optional<int64_t>>("score");
        const std::optional<int64_t> none;
        QTest::newRow("padded") << "045  Anna de Vries" << std::optional<int64_t>(45);
        QTest::newRow("zero") << "000  Bas" << std::optional<int64_t>(0);
        QTest::newRow("negative as written, 0-5") << "0-5  Cor" << std::optional<int64_t>(-5);
        QTest::newRow("negative, three digits") << "-42  Dirk" << std::optional<int64_t>(-42);
        QTest::newRow("negative, four characters") << "-123  Eva" << std::optional<int64_t>(-123);
        QTest::newRow("four digits") << "1234  Fien" << std::optional<int64_t>(1234);
        QTest::newRow("five digits") << "32767  Gijs" << std::optional<int64_t>(32767);
        QTest::newRow("score alone") << "045" << none;
        QTest::newRow("tab after") << "045\tHan" << none;
        QTest::newRow("one blank after") << "045 Han" << none;
        QTest::newRow("too many digits") << "99999999999999999999  Ida" << none;
        QTest::newRow("name first") << "Anna 045" << none;
        QTest::newRow("leading blank") << " 045  Anna" << none;
        QTest::newRow("digits then letters") << "45abc  Anna" << none;
        QTest::newRow("minus alone") << "-  Anna" << none;
        QTest::newRow("zero then minus alone") << "0-  Anna" << none;
        QTest::newRow("empty") << "" << none;
        QTest::newRow("other digits") << QString::fromUtf8("\u0664\u0665  Anna") << none;
    }
    void entryScore()
    {
        QFETCH(QString, entry);
        QFETCH(std::optional<int64_t>, score);
        const ParsedEntry parsed = parseEntry(entry);
        QCOMPARE(parsed.scored ? std::optional<int64_t>(parsed.score) : std::nullopt, score);
        QCOMPARE(standingOf({entry}).total, score ? 1 : 0);
    }

    // The hall sees the first word and one initial, never more of the entry.
    void shortName_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("name");
        QTest::newRow("full entry") << "045  Anna de Vries Dorpsstraat 1 1234 AB Ede" << "Anna d.";
        QTest::newRow("one word") << "045  Anna" << "Anna";
        QTest::newRow("two words") << "045  Piet Jansen" << "Piet J.";
        QTest::newRow("inner blanks") << "045  Jan     Smit  Laan 3" << "Jan S.";
        // A blank first: the name box may have been empty, and the first word the street.
        QTest::newRow("leading blanks: nothing shown") << "045      Jan     Smit  Laan 3" << "";
        QTest::newRow("tabs") << "045  Jan\tSmit" << "Jan S.";
        QTest::newRow("nothing after the score") << "045  " << "";
        QTest::newRow("score alone") << "045" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("accented initial") << QString::fromUtf8("045  Élodie Ñúñez") << QString::fromUtf8("Élodie Ñ.");
        QTest::newRow("combining accent stays with its letter")
            << QString::fromUtf8("045  Jo e\u0301mile") << QString::fromUtf8("Jo e\u0301.");
        QTest::newRow("character beyond 16 bits") << QString::fromUtf8("045  Anna \U0001D49Cx y")
                                                   << QString::fromUtf8("Anna \U0001D49C.");
        QTest::newRow("street number next") << "045  Mo 12 Kade" << "Mo 1.";
        QTest::newRow("negative score") << "0-5  Eva Bos" << "Eva B.";
    }
    void shortName()
    {
        QFETCH(QString, entry);
        QFETCH(QString, name);
        QCOMPARE(korvalo::shortName(entry), name);
    }

    // Lowest first; equal scores share the place of the first and keep the list's order; entries
    // without a score are left out.
    void ranking()
    {
        const QStringList entries = {"050  Cor c", "045  Anna a", "abc  no score", "050  Bea b",
                                     "1234  Dirk d", "0-5  Eva e", "-42  Fien f", "", "050  bas x"};
        const QList<HallEntry> expected = {
            {1, -42, "Fien f.", 6}, {2, -5, "Eva e.", 5}, {3, 45, "Anna a.", 1},
            {4, 50, "Cor c.", 0},   {4, 50, "Bea b.", 3}, {4, 50, "bas x.", 8},
            {7, 1234, "Dirk d.", 4},
        };
        QCOMPARE(standingOf(entries).best, expected);
        QCOMPARE(standingOf(entries).total, 7);
        // Only the best are named; the places stay those of the whole list.
        QCOMPARE(standingOf(entries, 5).best, expected.mid(0, 5));
        QVERIFY(standingOf({}).best.isEmpty());
        QVERIFY(standingOf({"no", " 12 x"}).best.isEmpty());
    }

    // Equal names with equal scores keep the list's order, so the table does not flip.
    void tiesWithEqualNamesKeepListOrder()
    {
        const QList<HallEntry> ranked = standingOf({"050  An Oord", "050  An Oord", "050  An Oord"}).best;
        QCOMPARE(ranked.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(ranked[i].row, i);
            QCOMPARE(ranked[i].place, 1);
        }
    }

    // A finished run's place counts the better scores only; ties take the shared place. The newest
    // entry is named wherever it ranks.
    void placeOfScore_data()
    {
        QTest::addColumn<int>("score");
        QTest::addColumn<int>("place");
        QTest::newRow("best") << -100 << 1;
        QTest::newRow("shares the best") << -42 << 1;
        QTest::newRow("ties with 50") << 50 << 4;
        QTest::newRow("between") << 60 << 7;
        QTest::newRow("last") << 5000 << 8;
    }
    void placeOfScore()
    {
        QFETCH(int, score);
        QFETCH(int, place);
        const QString newest = scoreText(static_cast<int16_t>(score)) + QStringLiteral("  Nieuw Lid");
        const HallStanding standing =
            standingOf({"050  Cor c", "045  Anna a", "050  Bea b", "1234  Dirk d", "0-5  Eva e",
                        "-42  Fien f", "050  bas x", newest},
                       2, 7);
        QVERIFY(standing.newest);
        QCOMPARE(standing.newest->place, place);
        QCOMPARE(standing.newest->name, QStringLiteral("Nieuw L."));
        QCOMPARE(standing.total, 8);
        QCOMPARE(placeText(3, 57), QStringLiteral("3e van 57"));
        QCOMPARE(finishWords(*standing.newest, 8),
                 score == -100 ? QStringLiteral("Nieuwe topscore!") : placeText(place, 8));
        // The same entry not yet in the list ranks the same; a name known from the name box wins.
        ScoreList list;
        list.prepend({"050  Cor c", "045  Anna a", "050  Bea b", "1234  Dirk d", "0-5  Eva e",
                      "-42  Fien f", "050  bas x"});
        StandingExtras extras{{newest}, {{newest, QStringLiteral("Nieuw")}}};
        const HallStanding pending = hallStanding(list.snapshot(), 2, 7, extras);
        QCOMPARE(pending.newest->place, place);
        QCOMPARE(pending.newest->name, QStringLiteral("Nieuw"));
        QCOMPARE(pending.total, 8);
    }

    // Several rows named at once each take their place in the whole list, in the order asked;
    // rows without a score and rows outside the list are left out.
    void severalRowsNamed()
    {
        ScoreList list;
        list.prepend({"050  Cor c", "hand line", "045  Anna a", "1234  Dirk d", "045  Bea b"});
        const HallStanding standing = hallStanding(list.snapshot(), 1, QList<int>{3, 1, 4, 9, 0});
        const QList<HallEntry> named = {{4, 1234, "Dirk d.", 3}, {1, 45, "Bea b.", 4}, {3, 50, "Cor c.", 0}};
        QCOMPARE(standing.named, named);
        QCOMPARE(standing.best, (QList<HallEntry>{{1, 45, "Anna a.", 2}}));
        QVERIFY(!standing.newest);
    }

    void devicesLine_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("virtualBrick");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("stick");
        QTest::addColumn<bool>("sound");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QString>("line");
        const QString dot = QStringLiteral("  \u00b7  ");
        QTest::newRow("virtual, keys alone, sound")
            << "virtual brick" << true << 5 << "" << "" << true << false
            << "virtuele brick" + dot + "toetsenbord" + dot + "geluid aan (M)";
        QTest::newRow("tower with kind, pad and keys, muted")
            << "/dev/ttyUSB0" << false << 6 << "" << "Gamepad F310" << true << true
            << "brick op /dev/ttyUSB0, type 6" + dot + "Gamepad F310 en toetsenbord" + dot
                   + "geluid uit (M)";
        QTest::newRow("tower before the check, no sound device")
            << "/dev/ttyACM1" << false << 0 << "" << "  " << false << false
            << "brick op /dev/ttyACM1" + dot + "toetsenbord" + dot + "geen geluid";
        QTest::newRow("still looking")
            << "" << false << 0 << "" << "Stick" << true << false
            << "brick wordt gezocht" + dot + "Stick en toetsenbord" + dot + "geluid aan (M)";
        QTest::newRow("a brick with the link's note")
            << "/dev/ttyUSB0" << false << 5 << "The brick sent 2048 bytes nobody asked for" << "" << true
            << false
            << "brick op /dev/ttyUSB0, type 5 (The brick sent 2048 bytes nobody asked for)" + dot
                   + "toetsenbord" + dot + "geluid aan (M)";
        // On the virtual brick the note says why it stands in, naming it: it takes the brick's place.
        QTest::newRow("virtual brick standing in")
            << "virtual brick" << true << 5 << "Virtuele brick, geen robot: /dev/ttyACM0 antwoordt niet"
            << "" << true << false
            << "Virtuele brick, geen robot: /dev/ttyACM0 antwoordt niet" + dot + "toetsenbord" + dot
                   + "geluid aan (M)";
    }
    void devicesLine()
    {
        QFETCH(QString, port);
        QFETCH(bool, virtualBrick);
        QFETCH(int, kind);
        QFETCH(QString, note);
        QFETCH(QString, stick);
        QFETCH(bool, sound);
        QFETCH(bool, muted);
        QFETCH(QString, line);
        QCOMPARE(korvalo::devicesLine(DevicesState{port, virtualBrick, kind, note, stick, sound, muted}),
                 line);
        // A brick that does not answer says so after its name, in the warning colour.
        if (!virtualBrick && !port.isEmpty()) {
            const DevicesState down{port, virtualBrick, kind, note, stick, sound, muted, true};
            QVERIFY(down.warns());
            QVERIFY2(korvalo::devicesLine(down).contains(port + (kind > 0 ? ", type " + QString::number(kind) : "")
                                                + ": geen verbinding"),
                     qPrintable(korvalo::devicesLine(down)));
        }
    }
};

QTEST_APPLESS_MAIN(TestRanking)
#include "test_ranking.moc"
