#include "common/error_record.h"
#include "fakes/fake_brick_link.h"
#include "fakes/fake_message_box.h"
#include "run/finish_run.h"
#include "scores/score_file.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace korvalo;
using korvalo::test::FakeBrickLink;
using korvalo::test::FakeMessageBox;

namespace {

const QString kCongratulation = QStringLiteral("gefeliciteerd je bent de nieuwe topscorer");

// The controls of a window in the middle of a run, over an empty program folder.
struct Fixture {
    QTemporaryDir folder;
    QLabel LblTijd{"12"};
    QLabel LblPunt{"30"};
    QLineEdit Text3{"Jan"};
    QLineEdit Text4{"Dorpsstraat 1"};
    QLineEdit Text5{"1234 AB Ergens"};
    QListWidget List1;
    QTimer TmrRefresh;
    QPushButton CmdStart{"Start"};
    FakeBrickLink link;
    FakeMessageBox messages;

    Fixture()
    {
        TmrRefresh.start(75);
        CmdStart.hide();
    }
    void finish()
    {
        FinishRun(FinishControls{&LblTijd, &LblPunt, &Text3, &Text4, &Text5, &List1, &TmrRefresh,
                                 &CmdStart},
                  link, messages, folder.path());
    }
    QStringList entries() const
    {
        QStringList texts;
        for (int i = 0; i < List1.count(); ++i)
            texts << List1.item(i)->text();
        return texts;
    }
    QByteArray file() const
    {
        QFile f(folder.filePath("Topscore.txt"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
};

}  // namespace

class TestFinishRun : public QObject {
    Q_OBJECT
private slots:
    // A finish sends "out 1,7", adds the entry, stops the timer, shows Start and writes the file,
    // which the next start-up reads back.
    void finish()
    {
        Fixture f;
        f.finish();
        QCOMPARE(f.link.calls, QStringList{"SendCommand(out 1,7, 2, 0)"});
        QVERIFY(f.messages.shown.isEmpty());
        const QString entry = "042  Jan Dorpsstraat 1 1234 AB Ergens";
        QCOMPARE(f.entries(), QStringList{entry});
        QVERIFY(!f.TmrRefresh.isActive());
        QVERIFY(!f.CmdStart.isHidden());
        QCOMPARE(f.file(), entry.toLatin1() + "\r\n");

        QListWidget restarted;
        LoadScores(&restarted, f.folder.path());
        QCOMPARE(restarted.count(), 1);
        QCOMPARE(restarted.item(0)->text(), entry);
    }

    // The score text from the two captions, and the congratulation when it sorts before the
    // first three characters of the last entry by character codes.
    void score_data()
    {
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<QString>("points");
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("scoreText");
        QTest::addColumn<bool>("congratulated");
        QTest::newRow("12 + 30, empty list") << "12" << "30" << QStringList() << "042" << false;
        QTest::newRow("0 + 0") << "0" << "0" << QStringList{"001  x"} << "000" << true;
        QTest::newRow("-5 against 000") << "-5" << "0" << QStringList{"000  x"} << "0-5" << true;
        QTest::newRow("equal: 045 against 045") << "15" << "30" << QStringList{"045  x"} << "045"
                                                << false;
        QTest::newRow("038 against 045") << "8" << "30" << QStringList{"045  x"} << "038" << true;
        QTest::newRow("1000 against 999") << "990" << "10" << QStringList{"999  x"} << "1000" << true;
        QTest::newRow("100 against 1000") << "90" << "10" << QStringList{"1000  x"} << "100" << false;
        QTest::newRow("shorter last entry, before") << "12" << "30" << QStringList{"05"} << "042"
                                                    << true;
        QTest::newRow("shorter last entry, prefix") << "12" << "30" << QStringList{"04"} << "042"
                                                    << false;
        QTest::newRow("empty last entry") << "0" << "0" << QStringList{""} << "000" << false;
        QTest::newRow("compares with the bottom entry")
            << "12" << "30" << QStringList{"010  a", "090  b"} << "042" << true;
        QTest::newRow("lenient captions") << " 1 2abc" << "2.5" << QStringList() << "014" << false;
        QTest::newRow("half to even") << "3.5" << "0" << QStringList() << "004" << false;
        QTest::newRow("above the 16-bit range held") << "12" << "40000" << QStringList() << "32767"
                                                     << false;
        QTest::newRow("below the 16-bit range held") << "-40000" << "0" << QStringList() << "-32768"
                                                     << false;
    }
    void score()
    {
        QFETCH(QString, seconds);
        QFETCH(QString, points);
        QFETCH(QStringList, list);
        QFETCH(QString, scoreText);
        QFETCH(bool, congratulated);
        Fixture f;
        f.LblTijd.setText(seconds);
        f.LblPunt.setText(points);
        f.List1.addItems(list);
        f.finish();
        QCOMPARE(f.messages.shown, congratulated ? QStringList{kCongratulation} : QStringList());
        QCOMPARE(f.List1.count(), list.size() + 1);
        QVERIFY(f.entries().contains(scoreText + "  Jan Dorpsstraat 1 1234 AB Ergens"));
    }

    // The congratulation comes while the run is still on: before the entry, with the timer running.
    void congratulationBeforeEntry()
    {
        Fixture f;
        f.List1.addItem("999  x");
        int countDuringBox = -1;
        bool timerDuringBox = false;
        f.messages.onShow = [&](const QString&) {
            countDuringBox = f.List1.count();
            timerDuringBox = f.TmrRefresh.isActive();
        };
        f.finish();
        QCOMPARE(countDuringBox, 1);
        QVERIFY(timerDuringBox);
    }

    // A failing output command ends the finish at once: the run goes on untouched.
    void outCommandFails()
    {
        Fixture f;
        f.link.fail("SendCommand(out 1,7)", static_cast<int32_t>(0x80040205u), "no brick");
        QVERIFY_THROWS_EXCEPTION(Failure, f.finish());
        QCOMPARE(f.List1.count(), 0);
        QVERIFY(f.TmrRefresh.isActive());
        QVERIFY(f.CmdStart.isHidden());
        QVERIFY(!QFile::exists(f.folder.filePath("Topscore.txt")));
    }

    // A failed save tells the operator, passes the failure on, and ends the run with the entry in
    // the list; the next finished run saves it too.
    void saveFails()
    {
        Fixture f;
        QVERIFY(QDir().mkdir(f.folder.filePath("Topscore.txt")));
        try {
            f.finish();
            QFAIL("no failure");
        } catch (const Failure& failure) {
            QCOMPARE(failure.record().number, errors::kScoreFileUnsaved);
        }
        QCOMPARE(f.messages.shown.size(), 1);
        QVERIFY(f.messages.shown.first().startsWith("The top scores could not be saved."));
        QVERIFY(f.messages.shown.first().contains("Topscore.txt"));
        QCOMPARE(f.List1.count(), 1);
        QVERIFY(!f.TmrRefresh.isActive());
        QVERIFY(!f.CmdStart.isHidden());

        QVERIFY(QDir().rmdir(f.folder.filePath("Topscore.txt")));
        f.LblPunt.setText("0");
        f.TmrRefresh.start(75);
        f.finish();
        QCOMPARE(f.file(), QByteArray("012  Jan Dorpsstraat 1 1234 AB Ergens\r\n"
                                      "042  Jan Dorpsstraat 1 1234 AB Ergens\r\n"));
    }
};

QTEST_MAIN(TestFinishRun)
#include "test_finish_run.moc"
