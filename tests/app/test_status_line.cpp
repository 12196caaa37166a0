#include "app/form1.h"
#include "common/error_record.h"
#include "common/errors.h"
#include "fakes/emulator_process.h"
#include "fakes/fake_brick_link.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_help_viewer.h"
#include "fakes/fake_joystick.h"
#include "fakes/fake_message_box.h"
#include "fakes/game_window.h"
#include "link/tower/tower_link.h"
#include "link/wire/wire_protocol.h"
#include "run/brick_check.h"
#include "run/error_report.h"
#include "run/status_text.h"
#include "sim/virtual_brick.h"
#include "tools/brick_script.h"
#include "tools/brick_server.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTextBlock>
#include <QTextLayout>

#include <functional>
#include <limits>

using namespace korvalo;
using namespace korvalo::test;

namespace {

constexpr int32_t kMinInt = std::numeric_limits<int32_t>::min();

// The failure that an operation throws; a record numbered 0 when it throws none.
ErrorRecord failureOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const Failure& failure) {
        return failure.record();
    }
    return {};
}

// The widest text a variable part of a description could take in from outside.
QString wide(int size)
{
    return QString(size, u'W');
}

QList<ErrorRecord> virtualBrickFailures()
{
    QList<ErrorRecord> records;
    VirtualBrick closed;
    records << failureOf([&] { closed.SendCommand(wide(200), 2, 0); });
    VirtualBrick brick;
    records << failureOf([&] { brick.OpenPort(wide(200)); });
    brick.OpenPort(QStringLiteral("virtual brick"));
    records << failureOf([&] { brick.QueryInfo(kMinInt); })
            << failureOf([&] { brick.SetBrickKind(std::numeric_limits<int16_t>::min()); })
            << failureOf([&] { brick.SetLinkValueA(kMinInt); })
            << failureOf([&] { brick.SetLinkValueB(kMinInt); })
            << failureOf([&] { brick.SendCommand(wide(200), 2, 0); })
            << failureOf([&] { brick.SendCommand(QStringLiteral("setv 31,2,") + wide(200), 2, 0); })
            << failureOf([&] { brick.SendCommand(QStringLiteral("setv 31,2,999999999"), 2, 0); });
    return records;
}

// The brick side of the line protocol, as the emulator answers.
QList<ErrorRecord> brickSideFailures()
{
    QList<ErrorRecord> records;
    const auto asRecord = [](const wire::Reply& reply) {
        return reply.ok ? ErrorRecord{} : ErrorRecord{reply.value, reply.text, {}};
    };
    VirtualBrick brick;
    emulator::BrickServer server(brick, QStringLiteral("virtual brick"));
    records << asRecord(server.answer(wire::Request{1, wire::Verb::Hello, 99, 0, {}}))
            << asRecord(server.answer(wire::Request{2, wire::Verb::Kind, kMinInt, 0, {}}));
    QList<wire::LineSplitter::Line> twoDrives;
    for (quint16 seq : {3, 4})
        twoDrives << wire::LineSplitter::Line{
            wire::encodeRequest(wire::Request{seq, wire::Verb::Cmd, 2, 0, QStringLiteral("setv 31,2,36")}),
            false};
    const emulator::Batch batch = server.handle(twoDrives);
    records << asRecord(wire::parseReply(batch.replies.value(0).line.trimmed(), 3).value.value_or(wire::Reply{}));
    emulator::ScriptedBrick scripted;
    records << failureOf([&] { scripted.QueryInfo(kMinInt); });
    return records;
}

// The tower link's own failures, over the emulator's pty where a brick must be there.
QList<ErrorRecord> towerFailures()
{
    QList<ErrorRecord> records;
    QTemporaryDir dir;
    {
        TowerLink link;
        records << failureOf([&] { link.QueryInfo(3); })
                << failureOf([&] { link.SendCommand(wide(200), 2, 0); })
                << failureOf([&] { link.OpenPort(dir.filePath(wide(100))); })
                << failureOf([&] { link.QueryInfo(3); });
    }
    {
        qputenv("KORVALO_BRICK_PUBLISH", dir.filePath("none.port").toLocal8Bit());
        TowerLink link;
        QString port;
        records << failureOf([&] { link.LocatePort(port); });
        qunsetenv("KORVALO_BRICK_PUBLISH");
    }
    // A slow reply on a loaded machine must not turn a scripted fault into a timeout: only the
    // dropped reply waits for the game's own timeout, whose length its description gives.
    TowerTiming patient;
    patient.replyTimeout = std::chrono::milliseconds(2000);
    const auto overEmulator = [&](const QString& script, TowerTiming timing,
                                  const std::function<void(TowerLink&)>& use) {
        EmulatorProcess emulator(script, false);
        if (!emulator.isRunning())
            return;
        TowerLink link(timing);
        const ErrorRecord opened = failureOf([&] { link.OpenPort(emulator.publishPath); });
        if (opened.number != 0)
            records << opened;
        use(link);
    };
    // Two missed replies take the link down; the call after them finds it down.
    overEmulator("drop INFO 1\ndrop INFO 2\n", TowerTiming{}, [&](TowerLink& link) {
        for (int call = 0; call < 3; ++call)
            records << failureOf([&] { link.QueryInfo(3); });
    });
    overEmulator("corrupt INFO 1\n", patient, [&](TowerLink& link) {
        records << failureOf([&] { link.QueryInfo(3); });
    });
    overEmulator("fail HELLO 1 0x8004020A Nope\n", patient, [&](TowerLink& link) {
        records << failureOf([&] { link.QueryInfo(3); });
    });
    {
        // A port that another program holds.
        EmulatorProcess emulator({}, false);
        QSerialPort holder(emulator.ptyPath);
        if (holder.open(QIODevice::ReadWrite)) {
            TowerLink link;
            records << failureOf([&] { link.OpenPort(emulator.ptyPath); });
        }
    }
    overEmulator("unplug INFO 1 20000\n", TowerTiming{}, [&](TowerLink& link) {
        // An outage as ticks meet it: every failure on the way, until the port is found gone.
        const auto seen = [&](auto match) { return std::any_of(records.begin(), records.end(), match); };
        QElapsedTimer outage;
        outage.start();
        while (outage.elapsed() < 10000
               && !seen([](const ErrorRecord& r) { return r.number == errors::kTowerPortGone; })) {
            const ErrorRecord record = failureOf([&] { link.QueryInfo(3); });
            if (!seen([&](const ErrorRecord& r) { return r.description == record.description; }))
                records << record;
            // No events between the calls: a hang-up the link noticed while idle would take it
            // down by itself, and the calls would meet "down", not the port gone.
            QThread::msleep(75);
        }
    });
    return records;
}

}  // namespace

class TestStatusLine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        installFontSubstitutes();
        m_game = std::make_unique<test::GameWindow>(
            GameServices{m_messages, [] { return std::make_unique<FakeBrickLink>(); }, m_joystick,
                         m_clock, ScoreLocation::inFolder(m_folder.path())},
            Form1Services{m_messages, m_help});
        m_form = &m_game->form;
        m_form->Form_Load();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form));
    }

    // Every error line of ours fits one line of the status box in its own font: the box is one
    // line high, and a second line would not show. Each description is made by the code that
    // raises it, with the widest arguments it could be given.
    void errorLineFitsTheStatusBox_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("helpFile");
        GameState state;
        StatusText box;
        FakeMessageBox messages;
        const QList<ErrorRecord> records =
            virtualBrickFailures() + brickSideFailures() + towerFailures()
            + QList<ErrorRecord>{failureOf([&] {
                  SelectBrickKind(BrickContext{state, &box, messages}, kMinInt);
              })};
        QSet<int32_t> numbers;
        for (const ErrorRecord& record : records) {
            QVERIFY2(record.number != 0, "an operation did not fail");
            numbers << record.number;
            QTest::addRow("%08X %s", uint32_t(record.number), qPrintable(record.description.left(30)))
                << int(record.number) << record.description << record.helpFile;
        }
        // Every number a player can meet in the status box is among them.
        for (int32_t number :
             {errors::kNoSuchPort, errors::kPortNotOpen, errors::kUnknownSelector,
              errors::kUnsupportedKind, errors::kLinkValueOutOfRange, errors::kUnknownCommand,
              errors::kMalformedCommand, errors::kBadDriveValue, errors::kTowerNoReply,
              errors::kTowerLinkDown, errors::kTowerCorruptReply, errors::kTowerCannotOpen,
              errors::kTowerPortGone, errors::kTowerNotABrick, errors::kTowerNotOpen,
              errors::kTowerUnsendable, errors::kDriveSuperseded, errors::kBadArgument,
              errors::kTowerNoneFound, errors::kScriptNoAnswer, errors::kUnknownBrickKind})
            QVERIFY2(numbers.contains(number), qPrintable(QString::number(uint32_t(number), 16)));
    }
    void errorLineFitsTheStatusBox()
    {
        QFETCH(int, number);
        QFETCH(QString, description);
        QPlainTextEdit* box = m_form->txtResult;
        const QString line = errorLine(ErrorRecord{number, description, {}});
        const int room = box->viewport()->width() - 2 * int(box->document()->documentMargin());
        const int needs = QFontMetrics(box->font()).horizontalAdvance(line);
        qInfo("%3d of %3d px: %s", needs, room, qPrintable(line));
        QVERIFY2(needs <= room, qPrintable(QStringLiteral("%1 px of %2").arg(needs).arg(room)));
        box->setPlainText(line);
        const QTextBlock block = box->document()->firstBlock();
        box->document()->documentLayout()->blockBoundingRect(block);
        QCOMPARE(block.layout()->lineCount(), 1);
    }

private:
    FakeMessageBox m_messages;
    FakeHelpViewer m_help;
    FakeJoystick m_joystick;
    FakeClock m_clock;
    QTemporaryDir m_folder;
    std::unique_ptr<test::GameWindow> m_game;
    Form1* m_form = nullptr;
};

QTEST_MAIN(TestStatusLine)
#include "test_status_line.moc"
