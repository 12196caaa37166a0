#include "scores/score_ranking.h"
#include "report/score_report.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QTest>

using namespace korvalo;

namespace {

QList<RankedEntry> eventEntries(int runs)
{
    QStringList entries{"045  Anna de Vries Dorpsstraat 1 1234 AB Ede", "045  <b>Bert</b> Kerkweg 2 Oss",
                        "038  Cees Molenlaan 3 Ede", "   Dorpsstraat 9 Ede", "hand line Dorpsstraat 7",
                        "052   Schoolstraat 4 Ede"};
    for (int i = 0; i < runs; ++i)
        entries << QString("%1  Speler%2 Achternaam Laan %2 Ede").arg(60 + i % 40, 3, 10, QChar('0')).arg(i);
    return rankEntries(entries);
}

}  // namespace

class TestScoreReport : public QObject {
    Q_OBJECT
private slots:
    // The spread: bars of one round width, at most about twelve, from the lowest score's bar on.
    void spread_data()
    {
        QTest::addColumn<QList<qint64>>("scores");
        QTest::addColumn<QString>("bars");  // from-to:count ...
        QTest::newRow("one score") << QList<qint64>{45} << "45-45:1";
        QTest::newRow("narrow: one a bar") << QList<qint64>{45, 45, 47} << "45-45:2 46-46:0 47-47:1";
        QTest::newRow("tens") << QList<qint64>{45, 45, 50, 52, 120}
                              << "40-49:2 50-59:2 60-69:0 70-79:0 80-89:0 90-99:0 100-109:0 110-119:0 120-129:1";
        QTest::newRow("negative") << QList<qint64>{-12, -5, 7} << "-12--11:1 -10--9:0 -8--7:0 -6--5:1 -4--3:0 "
                                                                  "-2--1:0 0-1:0 2-3:0 4-5:0 6-7:1";
        QTest::newRow("a score held at the limit")
            << QList<qint64>{40, 32767}
            << "0-4999:1 5000-9999:0 10000-14999:0 15000-19999:0 20000-24999:0 25000-29999:0 30000-34999:1";
    }
    void spread()
    {
        QFETCH(QList<qint64>, scores);
        QFETCH(QString, bars);
        QStringList shown;
        for (const SpreadBar& bar : scoreSpread(scores))
            shown << QString("%1-%2:%3").arg(bar.from).arg(bar.to).arg(bar.count);
        QCOMPARE(shown.join(' '), bars);
    }

    // The HTML page names the event and its date, ranks short names only (no street, no text
    // that would become markup), leaves lines without a score out and carries its chart inside.
    void html()
    {
        const QByteArray page = htmlReport(eventEntries(3), ReportOptions{"Clubdag <Ede>", QDate(2026, 12, 19), 0});
        const QString text = QString::fromUtf8(page);
        QVERIFY(text.contains("<h1>Clubdag &lt;Ede&gt;</h1>"));
        QVERIFY(text.contains("zaterdag 19 december 2026"));
        QVERIFY(text.contains("Anna d."));
        QVERIFY(text.contains("&lt;b&gt;Bert&lt;/b&gt; K."));
        QVERIFY(text.contains("(geen naam)"));
        QVERIFY(text.contains("2 regels zonder score staan niet in deze uitslag."));
        for (const char* address : {"Dorpsstraat", "Kerkweg", "Molenlaan", "Schoolstraat", "1234 AB", "<b>"})
            QVERIFY2(!text.contains(address), address);
        QVERIFY(text.contains("src=\"data:image/png;base64,iVBOR"));
        // 038 first, the two 45s share place 2, the 52 with an empty name box is fourth.
        const QRegularExpression places("<td class=\"place\" align=\"center\">([^<]*)</td><td>([^<]*)</td>");
        QStringList rows;
        for (auto match = places.globalMatch(text); match.hasNext();) {
            const auto m = match.next();
            rows << m.captured(1) + " " + m.captured(2);
        }
        QCOMPARE(rows.mid(0, 4), (QStringList{"1 Cees M.", "2 Anna d.", "2 &lt;b&gt;Bert&lt;/b&gt; K.", "4 (geen naam)"}));
    }

    // --top keeps the best places, ties included; the chart still shows every score.
    void top()
    {
        const QString text = QString::fromUtf8(htmlReport(eventEntries(40), ReportOptions{"X", QDate(2026, 12, 19), 2}));
        QVERIFY(text.contains("De beste 2"));
        QVERIFY(text.contains("&lt;b&gt;Bert&lt;/b&gt; K."));
        QVERIFY(!text.contains("Speler"));
        QVERIFY(text.contains("44 ritten"));
    }

    // The PDF is A4, its pages numbered, the long ranking running over several pages.
    void pdf()
    {
        const QByteArray pdf = pdfReport(eventEntries(300), ReportOptions{"Clubdag Ede", QDate(2026, 12, 19), 0});
        QVERIFY(pdf.startsWith("%PDF-"));
        QVERIFY(pdf.contains("/MediaBox [0 0 595"));
        QVERIFY(pdf.count("/Type /Page\n") + pdf.count("/Type /Page ") + pdf.count("/Type /Page/") > 3);
    }
};

QTEST_MAIN(TestScoreReport)
#include "test_score_report.moc"
