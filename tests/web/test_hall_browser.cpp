#include "app/form1.h"
#include "app/text_box.h"
#include "fakes/emulator_process.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_help_viewer.h"
#include "fakes/fake_joystick.h"
#include "fakes/fake_message_box.h"
#include "fakes/fake_steady_clock.h"
#include "headless_browser.h"
#include "run/brick_factory.h"
#include "scores/score_file.h"
#include "scores/score_list.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace korvalo;
using korvalo::test::HeadlessBrowser;

namespace {

constexpr int kWait = 60000;  // generous: a busy machine only makes things later

// A day's list as the game keeps it: whole addresses, one name box left empty, a line added by
// hand, and two equal scores.
const QByteArray kList = "045  Anna de Vries Dorpsstraat 12 1234 AB Ede\r\n"
                         "0-5  Bert Brug Kerkweg 3 5678 CD Oss\r\n"
                         "050   Lindelaan 7 9999 ZZ Tiel\r\n"
                         "007  Eva Kade Havenstraat 7 2222 EF Urk\r\n"
                         "120  Jo Jansen Markt 1 3333 GH Zeist\r\n"
                         "088  Karin Smit Molenweg 4 4444 IJ Epe\r\n"
                         "061  Lars Bakker Dijk 2 5555 KL Putten\r\n"
                         "045  Mila Visser Stationsweg 9 6666 MN Baarn\r\n"
                         "200  Noor Peters Hoofdstraat 5 7777 OP Ermelo\r\n"
                         "033  Olaf de Jong Kanaal 8 8888 QR Harderwijk\r\n"
                         "150  Pim Mulder Brink 6 9999 ST Elburg\r\n"
                         "hand line: not a run\r\n"
                         "099  Ruud Bos Veld 3 1212 UV Nunspeet\r\n";

// The best ten as the page must show them: equal scores share a place and keep the list's order
// (the file's last line first).
const QStringList kBestTen = {"1.|Bert B.|-5", "2.|Eva K.|7",    "3.|Olaf d.|33",  "4.|Mila V.|45",  "4.|Anna d.|45",
                              "6.|\u2014|50",  "7.|Lars B.|61",  "8.|Karin S.|88", "9.|Ruud B.|99", "10.|Jo J.|120"};

// Words of the addresses: none may reach the page.
const QStringList kPrivate = {"Vries", "Dorpsstraat", "Kerkweg", "Lindelaan", "Havenstraat", "Ede", "Oss",
                              "Tiel", "Baarn", "Harderwijk", "1234", "hand line"};

// The rows of the page's table as "place|name|score", once it has `rows` of them and `ready`
// holds; the page is waited for, never polled from here.
const char* const kRowsScript = R"(
new Promise((resolve, reject) => {
  const end = Date.now() + %1;
  const rows = () => [...document.querySelectorAll('#best tbody tr')]
      .map((row) => [...row.cells].map((cell) => cell.textContent).join('|'));
  (function check() {
    if (rows().length > 0 && (%2)) return resolve(rows());
    if (Date.now() > end) return reject(new Error('the page did not show it: ' + rows().join(', ')));
    setTimeout(check, 20);
  })();
}))";

}  // namespace

class TestHallBrowser : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    QProcess m_hall;
    QString m_url;
    HeadlessBrowser m_browser;

    QString listPath() const { return m_folder.filePath(QStringLiteral("Topscore.txt")); }

    // korvalo-hall on the folder's list; the page's address from its start-up line.
    bool startHall(quint16 port = 0)
    {
        m_hall.start(QStringLiteral(KORVALO_HALL_PATH),
                     {"--scores", m_folder.path(), "--listen", QStringLiteral("127.0.0.1:%1").arg(port), "--title",
                      "Open dag Techniek"});
        if (!QTest::qWaitFor([&] { return m_hall.canReadLine() || m_hall.state() == QProcess::NotRunning; }, kWait))
            return false;
        const QRegularExpressionMatch url =
            QRegularExpression(QStringLiteral("are on (http://\\S+)")).match(QString::fromUtf8(m_hall.readLine()));
        m_url = url.captured(1);
        return url.hasMatch();
    }

    void stopHall()
    {
        m_hall.terminate();
        m_hall.waitForFinished(kWait);
    }

    // The best ten once `ready` (a script) holds.
    QStringList rowsWhen(const QString& ready)
    {
        const QJsonValue rows = m_browser.evaluate(QString::fromLatin1(kRowsScript).arg(kWait).arg(ready));
        QStringList out;
        for (const QJsonValue& row : rows.toArray())
            out << row.toString();
        if (rows.isUndefined())
            qWarning("%s", qPrintable(m_browser.why()));
        return out;
    }

    QString text(const QString& selector)
    {
        return m_browser.evaluate(QStringLiteral("document.querySelector('%1').textContent").arg(selector)).toString();
    }

    // The game's own end of a run on the list: the entry placed by the list's rule, the whole
    // list saved as the game saves it.
    void finishInTheGame(const QString& entry)
    {
        const ScoreLocation location = ScoreLocation::inFolder(m_folder.path());
        ScoreList list;
        LoadScores(list, location);
        list.add(entry);
        SaveScores(list, location);
    }

private slots:
    void initTestCase()
    {
        QFile list(listPath());
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(kList);
        list.close();
        QVERIFY(startHall());
        // Without a browser the page is untested: that fails, it does not skip.
        QVERIFY2(m_browser.start(), qPrintable(m_browser.why()));
        // A browser in a Dutch hall; left to itself, this one asks for its system's English.
        QVERIFY2(m_browser.setLanguages(QStringLiteral("nl-NL,nl;q=0.9")), qPrintable(m_browser.why()));
    }

    void cleanupTestCase() { stopHall(); }

    // The page shows the right ten in order, with short names only, the runs and the event's
    // name, in Dutch; everything it loads comes from korvalo-hall itself.
    void showsTheBestTen()
    {
        QVERIFY2(m_browser.setViewport(1920, 1080, false), qPrintable(m_browser.why()));
        QVERIFY2(m_browser.open(m_url), qPrintable(m_browser.why()));
        QCOMPARE(rowsWhen(QStringLiteral("true")), kBestTen);
        QCOMPARE(text(QStringLiteral("#runs")), QStringLiteral("12 ritten"));
        QCOMPARE(text(QStringLiteral("#event")), QStringLiteral("Open dag Techniek"));
        QCOMPARE(text(QStringLiteral("#best-title")), QStringLiteral("Top 10 (lager is beter)"));
        QCOMPARE(text(QStringLiteral("#newest-empty")), QStringLiteral("Nog geen nieuwe finish"));
        QCOMPARE(m_browser.evaluate(QStringLiteral("document.documentElement.lang")).toString(), QStringLiteral("nl"));
        QVERIFY(text(QStringLiteral("#status")).startsWith(QStringLiteral("Live")));

        const QString page = m_browser.evaluate(QStringLiteral("document.documentElement.outerHTML")).toString();
        for (const QString& word : kPrivate)
            QVERIFY2(!page.contains(word), qPrintable(word));
        const QUrl origin(m_url);
        QVERIFY(m_browser.requested.contains(QStringLiteral("ws://%1:%2/ws").arg(origin.host()).arg(origin.port())));
        for (const QString& url : std::as_const(m_browser.requested)) {
            const QUrl asked(url);
            QVERIFY2(asked.host() == origin.host() && asked.port() == origin.port(), qPrintable(url));
        }
    }

    // A save of the list reaches the open page by itself: no reload, the new entry in its place
    // and first among the newest.
    void aSaveUpdatesThePage()
    {
        QVERIFY(m_browser.evaluate(QStringLiteral("window.unchanged = 'yes'")).isString());
        QElapsedTimer sinceSave;
        sinceSave.start();
        finishInTheGame(QStringLiteral("002  Sam Groen Laan 1 1111 AA Ede"));
        const QStringList rows = rowsWhen(QStringLiteral("rows()[1] === '2.|Sam G.|2'"));
        qInfo("the page showed the save %lld ms after it", qlonglong(sinceSave.elapsed()));
        QCOMPARE(rows.mid(0, 3), (QStringList{"1.|Bert B.|-5", "2.|Sam G.|2", "3.|Eva K.|7"}));
        QCOMPARE(rows.size(), 10);
        QCOMPARE(m_browser.evaluate(QStringLiteral("window.unchanged")).toString(), QStringLiteral("yes"));
        QCOMPARE(m_browser.evaluate(QStringLiteral("document.querySelector('#best tbody tr.newest').rowIndex")).toInt(), 2);
        QCOMPARE(text(QStringLiteral("#newest li .name")), QStringLiteral("Sam G."));
        QCOMPARE(text(QStringLiteral("#newest li .place")), QStringLiteral("2e van 13"));
        QCOMPARE(text(QStringLiteral("#runs")), QStringLiteral("13 ritten"));
    }

    // Large type on a projector with all ten in sight, one column on a phone, nothing wider than
    // the screen; the pictures are kept to be looked at.
    void projectorAndPhone_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<int>("smallestRowText");  // px
        QTest::newRow("projector 1920x1080") << 1920 << 1080 << false << 48;
        QTest::newRow("phone 390x844") << 390 << 844 << true << 18;
    }
    void projectorAndPhone()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, phone);
        QFETCH(int, smallestRowText);
        QVERIFY2(m_browser.setViewport(width, height, phone), qPrintable(m_browser.why()));
        QVERIFY2(m_browser.open(m_url), qPrintable(m_browser.why()));
        QCOMPARE(rowsWhen(QStringLiteral("true")).size(), 10);
        QCOMPARE(m_browser.evaluate(QStringLiteral("innerWidth")).toInt(), width);
        QVERIFY(m_browser.evaluate(QStringLiteral("document.documentElement.scrollWidth <= innerWidth")).toBool());
        const double rowText = m_browser.evaluate(
            QStringLiteral("parseFloat(getComputedStyle(document.querySelector('#best td.name')).fontSize)")).toDouble();
        QVERIFY2(rowText >= smallestRowText, qPrintable(QString::number(rowText)));
        // The tenth row is on the screen without scrolling (a phone's newest may follow below).
        QVERIFY(m_browser.evaluate(
            QStringLiteral("document.querySelector('#best tbody tr:last-child').getBoundingClientRect().bottom <= innerHeight")).toBool());
        const bool oneColumn = m_browser.evaluate(QStringLiteral(
            "document.querySelector('#newest-section').getBoundingClientRect().top >= "
            "document.querySelector('#best').getBoundingClientRect().bottom")).toBool();
        QCOMPARE(oneColumn, phone);
        QVERIFY(QDir().mkpath(QStringLiteral(KORVALO_HALL_SCREENS)));
        const QString shot = QStringLiteral(KORVALO_HALL_SCREENS "/hall-%1x%2.png").arg(width).arg(height);
        QVERIFY2(m_browser.screenshot(shot), qPrintable(m_browser.why()));
        qInfo("screenshot: %s", qPrintable(shot));
    }

    // A list that cannot be read is said on the page, which keeps its last standings.
    void unreadableListIsSaid()
    {
        QVERIFY(m_browser.setViewport(1920, 1080, false));
        QVERIFY(m_browser.open(m_url));
        QCOMPARE(rowsWhen(QStringLiteral("true")).size(), 10);
        const QString saved = m_folder.filePath(QStringLiteral("kept.txt"));
        QVERIFY(QFile::rename(listPath(), saved));
        QVERIFY(QDir(m_folder.path()).mkdir(QStringLiteral("Topscore.txt")));
        QCOMPARE(rowsWhen(QStringLiteral("document.querySelector('#status').className === 'problem'")).size(), 10);
        QVERIFY(text(QStringLiteral("#status")).startsWith(QStringLiteral("De lijst kan nu niet gelezen worden")));
        QVERIFY(QDir(m_folder.path()).rmdir(QStringLiteral("Topscore.txt")));
        QVERIFY(QFile::rename(saved, listPath()));
        rowsWhen(QStringLiteral("document.querySelector('#status').className === ''"));
        QVERIFY(text(QStringLiteral("#status")).startsWith(QStringLiteral("Live")));
    }

    // A browser that asks for English gets the page in English.
    void englishForAnEnglishBrowser()
    {
        QVERIFY2(m_browser.setLanguages(QStringLiteral("en-GB,en;q=0.9")), qPrintable(m_browser.why()));
        QVERIFY(m_browser.open(m_url));
        rowsWhen(QStringLiteral("true"));
        QCOMPARE(m_browser.evaluate(QStringLiteral("navigator.language")).toString(), QStringLiteral("en-GB"));
        QCOMPARE(m_browser.evaluate(QStringLiteral("document.documentElement.lang")).toString(), QStringLiteral("en"));
        QCOMPARE(text(QStringLiteral("#best-title")), QStringLiteral("Top 10 (lower is better)"));
        QCOMPARE(text(QStringLiteral("#runs")), QStringLiteral("13 runs"));
        QCOMPARE(text(QStringLiteral("#newest-title")), QStringLiteral("Latest finishes"));
        QVERIFY(m_browser.setLanguages(QStringLiteral("nl-NL,nl;q=0.9")));
    }

    // The real game finishing a run on the list (over the emulator program) shows on the page.
    void aFinishOfTheGame()
    {
        QVERIFY(m_browser.open(m_url));
        rowsWhen(QStringLiteral("true"));
        korvalo::test::EmulatorProcess emulator("poll 50 x3\npoll 20\npoll 130\n");
        QVERIFY(emulator.isRunning());
        const QString publish = emulator.publishPath;
        korvalo::test::FakeMessageBox messages;
        korvalo::test::FakeHelpViewer help;
        korvalo::test::FakeClock clock;
        auto steady = std::make_shared<korvalo::test::FakeSteadyClock>();
        korvalo::test::FakeJoystick stick;
        stick.reading = {32728, 0, true};
        stick.onRead = [&](JoystickReading&) {  // each tick a second on the clocks
            clock.now = clock.now.addSecs(1);
            steady->time += std::chrono::seconds(1);
        };
        // On a loaded machine the emulator may be slow to answer.
        const TowerTiming patient{std::chrono::milliseconds(1000), std::chrono::milliseconds(50),
                                  std::chrono::milliseconds(500), std::chrono::milliseconds(3000)};
        GameServices services{messages, [&] { return createBrickLink(patient, publish); }, stick, clock,
                              ScoreLocation::inFolder(m_folder.path())};
        services.steadyClock = steady;
        Game game(services);
        Form1 form(game, Form1Services{messages, help});
        form.Form_Load();
        form.show();
        QTRY_COMPARE_WITH_TIMEOUT(form.state().penaltyThreshold, int16_t(34), kWait);
        form.Text3->setText(QStringLiteral("Tess"));
        form.Text4->setText(QStringLiteral("Dorpstraat 1"));
        form.Text5->setText(QStringLiteral("Oord"));
        QTest::mouseClick(form.CmdStart, Qt::LeftButton);
        form.TmrRefresh->stop();  // the test runs the ticks itself
        for (int tick = 0; tick < 10 && form.CmdStart->isHidden(); ++tick)
            QMetaObject::invokeMethod(form.TmrRefresh, "timeout");
        QVERIFY2(!form.CmdStart->isHidden(), "the run did not finish");

        const QStringList rows = rowsWhen(QStringLiteral("document.querySelector('#newest li .name').textContent === 'Tess D.'"));
        QVERIFY2(rows.contains(QStringLiteral("4.|Tess D.|15")), qPrintable(rows.join(u' ')));
        QCOMPARE(text(QStringLiteral("#runs")), QStringLiteral("14 ritten"));
        QVERIFY(!m_browser.evaluate(QStringLiteral("document.body.textContent")).toString().contains(QStringLiteral("Dorpstraat")));
        QVERIFY(emulator.stop());
    }

    // korvalo-hall gone: the page says so and keeps trying; back on its address, the page is live
    // again by itself.
    void serverGoneAndBack()
    {
        QVERIFY(m_browser.open(m_url));
        rowsWhen(QStringLiteral("true"));
        const quint16 port = QUrl(m_url).port();
        stopHall();
        rowsWhen(QStringLiteral("document.querySelector('#status').className === 'problem'"));
        QVERIFY(text(QStringLiteral("#status")).startsWith(QStringLiteral("Geen verbinding met de server")));
        QVERIFY(startHall(port));
        rowsWhen(QStringLiteral("document.querySelector('#status').className === ''"));
        QVERIFY(text(QStringLiteral("#status")).startsWith(QStringLiteral("Live")));
    }
};

QTEST_MAIN(TestHallBrowser)
#include "test_hall_browser.moc"
