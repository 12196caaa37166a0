#include "app/form1.h"
#include "app/help_viewer.h"
#include "app/text_box.h"
#include "app/brick_factory.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_message_box.h"
#include "run/joystick.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace korvalo;
using korvalo::test::FakeClock;
using korvalo::test::FakeMessageBox;

namespace {

struct NoHelp : HelpViewer {
    void showHelp(const QString&, int16_t) override {}
};

// The stick held forward; each reading moves the clock on by a second, so the run's seconds show.
class ForwardStick : public Joystick {
public:
    explicit ForwardStick(FakeClock& clock) : m_clock(clock) {}
    JoystickReading read() override
    {
        m_clock.now = m_clock.now.addSecs(1);
        return JoystickReading{32728, 0, true};
    }

private:
    FakeClock& m_clock;
};

}  // namespace

class TestTowerGameEndToEnd : public QObject {
    Q_OBJECT
private slots:
    // The whole game against the emulator program over a pty: it finds the emulator, a run with
    // a scripted stick reaches the finish the script reports, and the entry is listed and saved.
    void runOverThePtyEndsInASavedEntry()
    {
        QTemporaryDir folder;
        const QString publish = folder.filePath("brick.port");
        const QString log = folder.filePath("brick.log");
        const QString script = folder.filePath("run.script");
        QFile scriptFile(script);
        QVERIFY(scriptFile.open(QIODevice::WriteOnly));
        scriptFile.write("poll 50 x3\npoll 20\npoll 130\n");
        scriptFile.close();
        QProcess emulator;
        emulator.start(QStringLiteral(KORVALO_BRICK_PATH),
                       {"--publish", publish, "--log", log, "--script", script});
        const auto stopEmulator = qScopeGuard([&] {
            if (emulator.state() != QProcess::NotRunning) {
                emulator.kill();
                emulator.waitForFinished(2000);
            }
        });
        QVERIFY(emulator.waitForReadyRead(5000));
        qputenv("KORVALO_BRICK_PUBLISH", publish.toLocal8Bit());

        FakeMessageBox messages;
        NoHelp help;
        FakeClock clock;
        ForwardStick stick(clock);
        {
            Form1 form(Form1Services{messages, help, [] { return createBrickLink(); }, stick, clock,
                                     folder.path()});
            form.Form_Load();
            form.show();
            QTRY_COMPARE(form.state().penaltyThreshold, int16_t(34));
            QCOMPARE(form.state().portName, publish);
            form.Text3->setText("An");
            form.Text4->setText("Dorpstraat 1");
            form.Text5->setText("Oord");
            QTest::mouseClick(form.CmdStart, Qt::LeftButton);
            form.TmrRefresh->stop();  // the test runs the ticks itself
            for (int tick = 0; tick < 10 && form.CmdStart->isHidden(); ++tick)
                QMetaObject::invokeMethod(form.TmrRefresh, "timeout");
            QVERIFY2(!form.CmdStart->isHidden(), "the run did not finish");
            // 5 seconds and 10 points for the 20; the finish tick's own penalty (130 - 101 = 29)
            // comes after the score is taken.
            QCOMPARE(form.List1->count(), 1);
            QCOMPARE(form.List1->item(0)->text(), QStringLiteral("015  An Dorpstraat 1 Oord"));
        }
        qunsetenv("KORVALO_BRICK_PUBLISH");
        QFile saved(folder.filePath("Topscore.txt"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("015  An Dorpstraat 1 Oord\r\n"));

        QFile logFile(log);
        QVERIFY(logFile.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(logFile.readAll()).split('\n', Qt::SkipEmptyParts);
        QStringList run;
        for (int tick = 0; tick < 5; ++tick)
            run << "CMD 2 0 setv 31,2,51" << "CMD 2 0 poll 0,21";
        run << "CMD 2 0 out 1,7";
        QCOMPARE(lines.mid(lines.size() - run.size()), run);

        emulator.terminate();
        QVERIFY(emulator.waitForFinished(5000));
        QCOMPARE(emulator.exitCode(), 0);
        QVERIFY(!QFile::exists(publish));
    }
};

QTEST_MAIN(TestTowerGameEndToEnd)
#include "test_tower_game_e2e.moc"
