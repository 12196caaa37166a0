#include "common/errors.h"
#include "link/brick_vocabulary.h"
#include "board/board_process.h"
#include "link/tower/tower_link.h"
#include "sim/virtual_brick.h"
#include "link/wire/wire_protocol.h"
#include "common/error_record.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <functional>
#include <memory>

using namespace korvalo;
using korvalo::test::BoardProcess;

namespace {

using Event = BoardProcess::Event;

// A call's outcome: its value, or the number of its failure.
struct Outcome {
    bool failed = false;
    int32_t value = 0;
    bool operator==(const Outcome&) const = default;
};

Outcome outcomeOf(const std::function<int32_t()>& call)
{
    try {
        return {false, call()};
    } catch (const Failure& failure) {
        return {true, failure.record().number};
    }
}

char* toString(const Outcome& outcome)
{
    return qstrdup(outcome.failed ? qPrintable(QStringLiteral("error %1").arg(quint32(outcome.value), 0, 16))
                                  : qPrintable(QStringLiteral("value %1").arg(outcome.value)));
}

struct Call {
    const char* name;
    std::function<int32_t(BrickLink&)> run;
};

int32_t command(BrickLink& brick, const char* text, int a = 2)
{
    return brick.SendCommand(QString::fromLatin1(text), a, 0);
}

// Every request the game makes, and the faults it could meet, with what the virtual brick does.
const QList<Call>& calls()
{
    static const QList<Call> list = {
        {"info brick kind", [](BrickLink& b) { return b.QueryInfo(6); }},
        {"info link status", [](BrickLink& b) { return b.QueryInfo(3); }},
        {"info unknown selector", [](BrickLink& b) { return b.QueryInfo(9); }},
        {"kind 5", [](BrickLink& b) { b.SetBrickKind(5); return 0; }},
        {"kind 7", [](BrickLink& b) { b.SetBrickKind(7); return 0; }},
        {"kind 9", [](BrickLink& b) { b.SetBrickKind(9); return 0; }},
        {"link b 2400", [](BrickLink& b) { b.SetLinkValueB(2400); return 0; }},
        {"link a 2400", [](BrickLink& b) { b.SetLinkValueA(2400); return 0; }},
        {"link a 0", [](BrickLink& b) { b.SetLinkValueA(0); return 0; }},
        {"link b 65536", [](BrickLink& b) { b.SetLinkValueB(65536); return 0; }},
        {"sound 25", [](BrickLink& b) { return command(b, "sound 25", 0); }},
        {"sound 3", [](BrickLink& b) { return command(b, "sound 3", 0); }},
        {"sent 0,1", [](BrickLink& b) { return command(b, "sent 0,1"); }},
        {"sent 1,3", [](BrickLink& b) { return command(b, "sent 1,3"); }},
        {"sent 2,1", [](BrickLink& b) { return command(b, "sent 2,1"); }},
        {"senm 0,1,0", [](BrickLink& b) { return command(b, "senm 0,1,0"); }},
        {"senm 1,4,0", [](BrickLink& b) { return command(b, "senm 1,4,0"); }},
        {"senm 2,1,0", [](BrickLink& b) { return command(b, "senm 2,1,0"); }},
        {"unknown sensor set-up", [](BrickLink& b) { return command(b, "sent 9,9"); }},
        {"drive", [](BrickLink& b) { return command(b, "setv 31,2,51"); }},
        {"drive without value", [](BrickLink& b) { return command(b, "setv 31,2,"); }},
        {"drive value not decimal", [](BrickLink& b) { return command(b, "setv 31,2,5x"); }},
        {"drive value of 10 digits", [](BrickLink& b) { return command(b, "setv 31,2,1234567890"); }},
        {"drive value no code makes", [](BrickLink& b) { return command(b, "setv 31,2,37"); }},
        {"drive value too large", [](BrickLink& b) { return command(b, "setv 31,2,999999999"); }},
        {"end of run", [](BrickLink& b) { return command(b, "out 1,7"); }},
        {"unknown command", [](BrickLink& b) { return command(b, "jump 1"); }},
        {"prefix of a command", [](BrickLink& b) { return command(b, "poll 0,2"); }},
        {"command with more", [](BrickLink& b) { return command(b, "poll 0,210"); }},
    };
    return list;
}

// The board's serial line opened directly, for lines the tower link would never send.
class RawLine {
public:
    explicit RawLine(const QString& pty) : m_fd(::open(pty.toLocal8Bit().constData(), O_RDWR | O_NOCTTY)) {}
    ~RawLine()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }
    void write(const QByteArray& bytes) { QCOMPARE(::write(m_fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size())); }
    // Whatever arrives within the time.
    QByteArray read(int ms)
    {
        QByteArray got;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            pollfd fd{m_fd, POLLIN, 0};
            if (::poll(&fd, 1, int(ms - timer.elapsed())) <= 0)
                break;
            char buffer[256];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, n);
        }
        return got;
    }
    // One reply line, waiting at most the time.
    QByteArray readLine(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (!m_buffer.contains('\n') && timer.elapsed() < ms)
            m_buffer += read(20);
        const qsizetype newline = m_buffer.indexOf('\n');
        if (newline < 0)
            return {};
        const QByteArray line = m_buffer.left(newline);
        m_buffer.remove(0, newline + 1);
        return line;
    }

private:
    int m_fd = -1;
    QByteArray m_buffer;
};

// The board runs in simulated time kept to the wall clock in another process and answers the
// game's requests in 2.7 to 4.3 ms of it, nearly all line time (docs/PERFORMANCE.md). At the game's
// own 60 ms most runs pass, but on a machine busy with other work (a load of 11 on 2 cores) the
// board process was held up past 60 ms in most runs: the wall clock, not the firmware, decides.
// So the link waits for replies with time to spare, and the search is the game's own (3 s for a
// published port); the reply times themselves are bench_board's to measure.
const TowerTiming kBoardTiming{.replyTimeout = std::chrono::milliseconds(2000)};

// How long a raw line waits for a reply that must come: only a failing test waits it out.
constexpr int kLinePatienceMs = 10000;

QByteArray request(const QByteArray& payload)
{
    return payload + '*' + wire::checksum(payload) + '\n';
}

}  // namespace

class TestBoardLink : public QObject {
    Q_OBJECT

    std::unique_ptr<BoardProcess> m_board;
    std::unique_ptr<TowerLink> m_link;

    // The light sensor at a voltage, long enough for the firmware's mean to take it.
    void setVolts(BoardProcess& board, int millivolts)
    {
        QVERIFY(board.command("volts " + QByteArray::number(millivolts)));
        QVERIFY(board.command("wait 40"));
    }

    int32_t poll(BrickLink& link) { return link.SendCommand(QStringLiteral("poll 0,21"), 2, 0); }

    std::unique_ptr<TowerLink> openLink(BoardProcess& board, const TowerTiming& timing = kBoardTiming)
    {
        auto link = std::make_unique<TowerLink>(timing);
        link->OpenPort(board.publishPath);
        return link;
    }

private slots:
    void initTestCase()
    {
        const QString missing = korvalo::test::boardMissingReason();
        if (!missing.isEmpty())
            QFAIL(qPrintable(QStringLiteral("No simulated board: %1").arg(missing)));
        m_board = std::make_unique<BoardProcess>();
        QVERIFY2(m_board->started(), "korvalo-board did not start");
        m_link = openLink(*m_board);
        QCOMPARE(m_link->QueryInfo(brick::kSelectorLinkStatus), brick::kStatusReady);  // the link is up
    }

    void cleanupTestCase()
    {
        m_link.reset();
        m_board.reset();
    }

    // The greeting names protocol version 2 and the firmware; the probe the game makes finds it.
    void greets()
    {
        m_link->ClosePort();
        const auto found = probeTowers({m_board->publishPath}, kBoardTiming.search.patient);
        m_board->pump(100);
        QVERIFY2(found == m_board->publishPath, qPrintable(m_board->log().right(400)));
        RawLine raw(m_board->ptyPath);
        QVERIFY(raw.isOpen());
        raw.write(request("1 HELLO 2"));
        QCOMPARE(raw.readLine(kLinePatienceMs), QByteArray("1 OK 2 korvalo-avr 1.0*9203"));
        raw.write(request("2 HELLO 1"));
        const auto refused = wire::parseReply(raw.readLine(kLinePatienceMs), 2);
        QVERIFY(refused.value);
        QCOMPARE(refused.value->value, errors::kBadArgument);
        m_link = openLink(*m_board);
        QCOMPARE(m_link->QueryInfo(brick::kSelectorLinkStatus), brick::kStatusReady);  // the link is up
    }

    void answersAsTheVirtualBrick_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < calls().size(); ++i)
            QTest::newRow(calls()[i].name) << i;
    }
    // Every request the game makes gets what the virtual brick would answer, errors and their
    // numbers included (docs/errors.md).
    void answersAsTheVirtualBrick()
    {
        QFETCH(int, index);
        VirtualBrick virtualBrick;
        virtualBrick.OpenPort(brick::virtualBrickPort());
        const Call& call = calls()[index];
        const Outcome expected = outcomeOf([&] { return call.run(virtualBrick); });
        if (expected.failed) {
            m_link->ClosePort();
            const auto reopen = qScopeGuard([this] { m_link = openLink(*m_board); });
            const auto patient = openLink(*m_board, kBoardTiming);
            QCOMPARE(outcomeOf([&] { return call.run(*patient); }), expected);
            QCOMPARE(patient->QueryInfo(brick::kSelectorLinkStatus), brick::kStatusReady);  // the link is up
            return;
        }
        QCOMPARE(outcomeOf([&] { return call.run(*m_link); }), expected);
        QCOMPARE(m_link->QueryInfo(brick::kSelectorLinkStatus), brick::kStatusReady);  // the link is up
    }

    void drivesTheMotorPins_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("pins");  // left IN1 IN2 and duty, right IN1 IN2 and duty
        QTest::newRow("33 right wheel back") << 33 << QByteArray("00 0 01 200");
        QTest::newRow("34 left wheel back") << 34 << QByteArray("01 200 00 0");
        QTest::newRow("35 both back") << 35 << QByteArray("01 200 01 200");
        QTest::newRow("36 stop") << 36 << QByteArray("00 0 00 0");
        QTest::newRow("49 right wheel forward") << 49 << QByteArray("00 0 10 200");
        QTest::newRow("50 left wheel forward") << 50 << QByteArray("10 200 00 0");
        QTest::newRow("51 both forward") << 51 << QByteArray("10 200 10 200");
        QTest::newRow("52 stop") << 52 << QByteArray("00 0 00 0");
    }
    // The drive value decodes to the motor driver's pins as the game encodes it (motor code 1 is
    // the right wheel only, 2 the left only, 3 both, 4 stop; direction 2 forward, 0 backward).
    void drivesTheMotorPins()
    {
        QFETCH(int, value);
        QFETCH(QByteArray, pins);
        // Read from the board's record of its pins as they changed, not from their state a moment
        // later: a machine that holds the test up for 300 ms lets the brick's fail-safe stop them.
        const int before = value == 35 ? 51 : 35;
        m_board->pump();
        qsizetype from = m_board->events().size();
        m_link->SendCommand(QStringLiteral("setv 31,2,%1").arg(before), 2, 0);
        const auto moved = m_board->waitFor("motors", from, [&](const auto& e) { return e.text() != pins; });
        QVERIFY(moved);
        from = moved->index + 1;
        QCOMPARE(m_link->SendCommand(QStringLiteral("setv 31,2,%1").arg(value), 2, 0), 0);
        QVERIFY2(m_board->waitFor("motors", from, [&](const auto& e) { return e.text() == pins; }),
                 qPrintable(m_board->log().right(400)));
        m_link->SendCommand(QStringLiteral("out 1,7"), 2, 0);
    }

    void pollsThePercentage_data()
    {
        QTest::addColumn<int>("millivolts");
        QTest::addColumn<int>("reading");
        // Uncalibrated: 1.0 V is the dark level (20), 3.0 V the light one (60).
        QTest::newRow("no light") << 0 << 0;
        QTest::newRow("dark floor") << 1000 << 20;
        QTest::newRow("between") << 2000 << 40;
        QTest::newRow("light track") << 3000 << 60;
        QTest::newRow("just below the finish") << 3800 << 76;
    }
    // The poll answers the light sensor's voltage as a percentage through the calibration.
    void pollsThePercentage()
    {
        QFETCH(int, millivolts);
        QFETCH(int, reading);
        setVolts(*m_board, millivolts);
        QCOMPARE(poll(*m_link), reading);
    }

    // A strip of bright tape seen for a few samples is the finish: every poll answers the reading
    // plus 101 and the LED is lit until the end command; a glint of a sample or two is no finish.
    void finishesAndResets()
    {
        setVolts(*m_board, 3000);
        QVERIFY(m_board->command("pulse 4500 8"));
        QVERIFY(m_board->command("wait 40"));
        QCOMPARE(poll(*m_link), 60);

        const qsizetype from = m_board->events().size();
        setVolts(*m_board, 4500);
        QVERIFY(m_board->waitFor("led", from, [](const Event& e) { return e.text() == "1"; }));
        QCOMPARE(poll(*m_link), 90 + 101);
        setVolts(*m_board, 3000);
        QCOMPARE(poll(*m_link), 60 + 101);
        QCOMPARE(poll(*m_link), 60 + 101);
        setVolts(*m_board, 0);
        QCOMPARE(poll(*m_link), 1 + 101);  // never 101 itself: the game takes only more as the finish

        QCOMPARE(m_link->SendCommand(QStringLiteral("out 1,7"), 2, 0), 0);
        setVolts(*m_board, 3000);
        QCOMPARE(poll(*m_link), 60);
        QCOMPARE(m_board->waitFor("led", from, [](const Event& e) { return e.text() == "0"; }).has_value(), true);
    }

    void finishCountsOnlyACrossing_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("after the end command") << false;
        QTest::newRow("after a reset") << true;
    }
    // Only a crossing is a finish: after the end command, or a reset, with the sensor still on
    // the tape, no finish is seen however long it stays there; once the sensor has seen the track,
    // the tape is a finish again.
    void finishCountsOnlyACrossing()
    {
        QFETCH(bool, restart);
        auto ledOn = [](const Event& e) { return e.text() == "1"; };
        setVolts(*m_board, 3000);
        qsizetype from = m_board->events().size();
        setVolts(*m_board, 4500);
        QVERIFY(m_board->waitFor("led", from, ledOn));
        QCOMPARE(poll(*m_link), 90 + 101);

        from = m_board->events().size();
        if (restart) {
            QVERIFY(m_board->command("hang"));
            QVERIFY(m_board->waitFor("reset", from));
        } else {
            QCOMPARE(m_link->SendCommand(QStringLiteral("out 1,7"), 2, 0), 0);
        }
        // Five times the time the tape takes to count as the finish.
        QVERIFY(m_board->command("wait 100"));
        QCOMPARE(poll(*m_link), 90);
        QVERIFY2(!m_board->waitFor("led", from, ledOn, 0), qPrintable(m_board->log().right(600)));

        setVolts(*m_board, 3000);
        from = m_board->events().size();
        setVolts(*m_board, 4500);
        QVERIFY(m_board->waitFor("led", from, ledOn));
        QCOMPARE(poll(*m_link), 90 + 101);
        QCOMPARE(m_link->SendCommand(QStringLiteral("out 1,7"), 2, 0), 0);
        setVolts(*m_board, 3000);
    }

    void ringKeepsCountAfterAnOverflow_data()
    {
        QTest::addColumn<int>("firstSeq");
        // The sequence numbers' width moves the line ends against the ring's slots.
        QTest::newRow("two digits") << 10;
        QTest::newRow("three digits") << 100;
    }
    // A burst whose replies are far longer than its requests fills the receive ring while the
    // firmware waits to send; lines that do not fit are dropped whole, and afterwards nothing is
    // left over: a drive is answered and carried out at once, as before the burst.
    void ringKeepsCountAfterAnOverflow()
    {
        QFETCH(int, firstSeq);
        m_link->ClosePort();
        const auto reopen = qScopeGuard([this] { m_link = openLink(*m_board); });
        RawLine raw(m_board->ptyPath);
        QByteArray burst;
        constexpr int kBurst = 12;
        for (int seq = firstSeq; seq < firstSeq + kBurst; ++seq)
            burst += request(QByteArray::number(seq) + " INFO 9");
        raw.write(burst);
        // Until the board has read the burst and sent what it answers.
        qsizetype next = m_board->events().size();
        for (int line = 0; line < kBurst; ++line) {
            const auto rx = m_board->waitFor("rx", next);
            QVERIFY(rx);
            next = rx->index + 1;
        }
        QVERIFY(m_board->command("wait 100"));
        const QByteArray answered = raw.read(100);
        const QList<QByteArray> replies = answered.split('\n').mid(0, answered.count('\n'));
        QVERIFY2(replies.size() < kBurst, "the burst did not overflow the ring");
        for (const QByteArray& reply : replies) {
            const auto parsed = wire::parseReply(reply);
            QVERIFY2(parsed.value && parsed.value->value == errors::kUnknownSelector, reply.constData());
        }

        const QByteArray seq = QByteArray::number(firstSeq + kBurst);
        raw.write(request(seq + " CMD 2 0 setv 31,2,51"));
        QCOMPARE(raw.readLine(kLinePatienceMs), request(seq + " OK 0").trimmed());
        QCOMPARE(m_board->motors(), QByteArray("10 200 10 200"));
        raw.write(request(seq + "1 CMD 2 0 out 1,7"));
        QCOMPARE(raw.readLine(kLinePatienceMs), request(seq + "1 OK 0").trimmed());
    }

    // A board that resets when its port is opened (korvalo-board --reset-on-open): for the boot
    // loader's 1.5 s after each open it takes in nothing and sends nothing, so a greeting then is
    // lost; then the firmware starts, sends its banner once, and answers the greeting. Closing the
    // port and opening it again at once resets it again, as on the real board.
    void resetsOnOpen()
    {
        BoardProcess board({"--reset-on-open"});
        QVERIFY(board.started());
        for (int open = 0; open < 2; ++open) {
            const qsizetype from = board.events().size();
            RawLine raw(board.ptyPath);
            QVERIFY(raw.isOpen());
            raw.write(request("1 HELLO 2"));
            const auto opened = board.waitFor("open", from);
            QVERIFY(opened);
            if (open > 0)
                QVERIFY(board.waitFor("close", from, [&](const Event& e) { return e.index < opened->index; }, 0));
            const auto reset = board.waitFor("reset", from);
            QVERIFY(reset);
            QCOMPARE(reset->us, opened->us);
            const auto boot = board.waitFor("boot", from, {}, kLinePatienceMs);
            QVERIFY(boot);
            // The boot loader's time is simulated time; the board looks at it every 0.1 ms.
            QVERIFY2(boot->us - opened->us >= 1500000 && boot->us - opened->us <= 1501000,
                     qPrintable(QString::number(boot->us - opened->us)));
            for (qsizetype i = opened->index; i < boot->index; ++i) {
                const QByteArray& kind = board.events()[i].kind;
                QVERIFY2(kind != "rx" && kind != "tx", qPrintable(board.log().right(600)));
            }
            QCOMPARE(raw.readLine(kLinePatienceMs), QByteArray("0 OK 2 korvalo-avr 1.0*FFDB"));
            raw.write(request("2 HELLO 2"));
            QCOMPARE(raw.readLine(kLinePatienceMs), request("2 OK 2 korvalo-avr 1.0").trimmed());
            QCOMPARE(raw.read(100), QByteArray());
        }
    }

    // Both sounds the brick check asks for play their tunes on the buzzer.
    void beeps()
    {
        qsizetype from = m_board->events().size();
        m_link->SendCommand(QStringLiteral("sound 25"), 0, 0);
        QList<QByteArray> tones;
        for (auto tone = m_board->waitFor("tone", from); tone; tone = m_board->waitFor("tone", from)) {
            from = tone->index + 1;
            tones << tone->text();
            if (tone->text() == "0")
                break;
        }
        QCOMPARE(tones, QList<QByteArray>({"523", "659", "784", "0"}));

        from = m_board->events().size();
        m_link->SendCommand(QStringLiteral("sound 3"), 0, 0);
        const auto on = m_board->waitFor("tone", from);
        QVERIFY(on);
        QCOMPARE(on->text(), QByteArray("1000"));
        const auto off = m_board->waitFor("tone", from, [](const Event& e) { return e.text() == "0"; });
        QVERIFY(off);
        // Outputs are stamped to within a few microseconds of their change, but on a busy host the
        // board's pacing may slip a little: 200 ms give or take 2.
        QVERIFY2(off->us - on->us >= 198000 && off->us - on->us <= 202000,
                 qPrintable(QString::number(off->us - on->us)));
    }

    // In simulated time: the motors stop 300 ms after the last drive command, not before, and
    // drive commands every 75 ms keep them running.
    void failSafeStopsTheMotors()
    {
        m_link->SendCommand(QStringLiteral("setv 31,2,36"), 2, 0);
        const qsizetype from = m_board->events().size();
        m_link->SendCommand(QStringLiteral("setv 31,2,51"), 2, 0);
        const auto running = m_board->waitFor("motors", from, [](const Event& e) { return e.text() == "10 200 10 200"; });
        QVERIFY(running);
        const auto stopped = m_board->waitFor("motors", from, [](const Event& e) { return e.text() == "00 0 00 0"; });
        QVERIFY(stopped);
        // Outputs are stamped to within a few microseconds of their change, but on a busy host the
        // board's pacing may slip a little: 300 ms give or take 5.
        QVERIFY2(stopped->us - running->us >= 295000 && stopped->us - running->us <= 305000,
                 qPrintable(QString::number(stopped->us - running->us)));

        const qsizetype again = m_board->events().size();
        m_link->SendCommand(QStringLiteral("setv 31,2,51"), 2, 0);
        for (int tick = 0; tick < 6; ++tick) {
            QVERIFY(m_board->command("wait 75"));
            m_link->SendCommand(QStringLiteral("setv 31,2,51"), 2, 0);
        }
        const auto stop = m_board->waitFor("motors", again, [](const Event& e) { return e.text() == "00 0 00 0"; });
        QVERIFY(stop);
        // The stop came 300 ms of simulated time after the line before it, never sooner: on a
        // machine busy enough to hold the test up between two drives, the fail-safe rightly fires.
        const Event* lastLine = nullptr;
        for (qsizetype i = again; i < stop->index; ++i) {
            if (m_board->events().at(i).kind == "rx")
                lastLine = &m_board->events().at(i);
        }
        QVERIFY(lastLine);
        QVERIFY2(stop->us - lastLine->us >= 295000, qPrintable(QString::number(stop->us - lastLine->us)));
    }

    // Back-to-back drive commands are not queued: each is answered, the last one drives.
    void drivesAreNotQueued()
    {
        m_link->ClosePort();
        RawLine raw(m_board->ptyPath);
        raw.write(request("1 CMD 2 0 setv 31,2,51") + request("2 CMD 2 0 setv 31,2,33"));
        const auto first = wire::parseReply(raw.readLine(kLinePatienceMs), 1);
        const auto second = wire::parseReply(raw.readLine(kLinePatienceMs), 2);
        QVERIFY(first.value && second.value);
        QVERIFY(first.value->ok || first.value->value == errors::kDriveSuperseded);
        QCOMPARE(*second.value, (wire::Reply{2, true, 0, {}}));
        QCOMPARE(m_board->motors(), QByteArray("00 0 01 200"));
        m_link = openLink(*m_board);
    }

    void hostileLinesDoNothingButStop_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("reply");  // empty: none
        QByteArray flipped = request("5 CMD 2 0 setv 31,2,49");
        flipped[19] = char(flipped[19] ^ 0x04);
        QByteArray twoFlips = request("5 CMD 2 0 poll 0,21");
        twoFlips[3] = char(twoFlips[3] ^ 0x01);
        twoFlips[12] = char(twoFlips[12] ^ 0x01);
        QTest::newRow("one bit flipped") << flipped << QByteArray();
        QTest::newRow("two bits flipped") << twoFlips << QByteArray();
        QTest::newRow("no checksum") << QByteArray("5 INFO 6\n") << QByteArray();
        QTest::newRow("old two-digit checksum") << QByteArray("5 INFO 6*2A\n") << QByteArray();
        QTest::newRow("lower-case checksum") << request("5 CMD 2 0 jump").toLower() << QByteArray();
        QTest::newRow("leading zero") << request("05 INFO 6") << QByteArray();
        QTest::newRow("trailing blank") << request("5 INFO 6 ") << QByteArray();
        QTest::newRow("byte above ASCII") << request("5 CMD 2 0 poll\xe9 0,21") << QByteArray();
        QTest::newRow("NUL") << request(QByteArray("5 INFO\0 6", 9)) << QByteArray();
        QTest::newRow("CR inside") << request("5 INFO\r6") << QByteArray();
        QTest::newRow("over-long") << request("5 CMD 2 0 " + QByteArray(189, 'a')) << QByteArray();
        QTest::newRow("endless junk") << QByteArray(2000, 'x') + '\n' << QByteArray();
        QTest::newRow("command text too long") << request("5 CMD 2 0 " + QByteArray(121, 'a')) << QByteArray();
        QTest::newRow("unknown command") << request("5 CMD 2 0 rm -rf /")
                                         << QByteArray("5 ERR 80040106 The brick does not know this command");
        QTest::newRow("unknown selector") << request("5 INFO 99")
                                          << QByteArray("5 ERR 80040103 No information for this selector (only 3 and 6)");
    }
    // A line that is not a canonical, checksummed request is never acted on and never answered; a
    // well-formed one the brick does not know gets its error. Either way the motors stop, and the
    // next good line is read as if nothing had happened.
    void hostileLinesDoNothingButStop()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, reply);
        m_link->ClosePort();
        RawLine raw(m_board->ptyPath);
        raw.write(request("4 CMD 2 0 setv 31,2,51"));
        QCOMPARE(raw.readLine(kLinePatienceMs), request("4 OK 0").trimmed());
        QCOMPARE(m_board->motors(), QByteArray("10 200 10 200"));

        const qsizetype from = m_board->events().size();
        raw.write(line);
        if (reply.isEmpty()) {
            // Silence from the moment the line has reached the board until it has surely read it.
            QVERIFY(m_board->waitFor("rx", from));
            QVERIFY(m_board->command("wait 20"));
            QCOMPARE(raw.read(50), QByteArray());
        } else {
            QCOMPARE(raw.readLine(kLinePatienceMs), request(reply).trimmed());
        }
        QCOMPARE(m_board->motors(), QByteArray("00 0 00 0"));

        raw.write(request("6 INFO 6"));
        QCOMPARE(raw.readLine(kLinePatienceMs), request("6 OK 5").trimmed());
        m_link = openLink(*m_board);
    }

    void calibrates_data()
    {
        QTest::addColumn<bool>("falling");
        QTest::newRow("output rises with more light") << false;
        QTest::newRow("output falls with more light") << true;
    }
    // Levels taken by command or by the button are stored in EEPROM: they survive a reset, and
    // levels too close together are refused, leaving the calibration as it was. A sensor whose
    // output falls with more light calibrates as well as one whose output rises: the falling one
    // here sees each surface at the rising one's voltage mirrored about 2.5 V, and reads the same.
    void calibrates()
    {
        QFETCH(bool, falling);
        const auto volts = [falling](int millivolts) { return falling ? 5000 - millivolts : millivolts; };
        const auto steps = [&](int millivolts) { return volts(millivolts) * 1023 / 5000; };
        BoardProcess board;
        QVERIFY(board.started());
        auto link = openLink(board);
        setVolts(board, volts(1500));
        QCOMPARE(link->SendCommand(QStringLiteral("cal dark"), 2, 0), steps(1500));
        setVolts(board, volts(3500));
        QCOMPARE(link->SendCommand(QStringLiteral("cal light"), 2, 0), steps(3500));
        QCOMPARE(poll(*link), 60);
        setVolts(board, volts(2500));
        QCOMPARE(poll(*link), 40);
        setVolts(board, volts(4800));  // the finish tape
        QCOMPARE(poll(*link), 86 + 101);
        QCOMPARE(link->SendCommand(QStringLiteral("out 1,7"), 2, 0), 0);
        setVolts(board, volts(1500));
        QCOMPARE(poll(*link), 20);
        link->ClosePort();
        {
            const auto patient = openLink(board, kBoardTiming);
            try {
                patient->SendCommand(QStringLiteral("cal light"), 2, 0);
                QFAIL("light at the dark level was taken");
            } catch (const Failure& failure) {
                QCOMPARE(failure.record().number, errors::kCalibrationRefused);
                QCOMPARE(failure.record().description,
                         QStringLiteral("Calibration refused: dark and light read less than 40 ADC steps "
                                        "apart; the levels stay as they were"));
            }
        }
        link = openLink(board);
        QCOMPARE(poll(*link), 20);

        // The button: first press the dark level, second the light one; the light one too close
        // to the dark one is refused with a long low tone.
        auto press = [&] {
            QVERIFY(board.command("button 1"));
            QVERIFY(board.command("wait 60"));
            QVERIFY(board.command("button 0"));
            QVERIFY(board.command("wait 60"));
        };
        auto toneAfter = [&](qsizetype from, const QByteArray& hz) {
            return board.waitFor("tone", from, [&](const Event& e) { return e.text() == hz; }).has_value();
        };
        qsizetype from = board.events().size();
        setVolts(board, volts(1000));
        press();
        QVERIFY(toneAfter(from, "1600"));
        setVolts(board, volts(1100));
        from = board.events().size();
        press();
        QVERIFY(toneAfter(from, "300"));
        QCOMPARE(poll(*link), 12);  // through the levels taken by command, which still hold

        from = board.events().size();
        setVolts(board, volts(1000));
        press();
        QVERIFY(toneAfter(from, "1600"));
        setVolts(board, volts(3000));
        from = board.events().size();
        press();
        QVERIFY(toneAfter(from, "2000"));
        QCOMPARE(poll(*link), 60);
        setVolts(board, volts(1000));
        QCOMPARE(poll(*link), 20);

        from = board.events().size();
        QVERIFY(board.command("hang"));
        QVERIFY(board.waitFor("reset", from));
        setVolts(board, volts(3000));
        QCOMPARE(poll(*link), 60);
    }

    // A board that hangs with its motors running is reset by the watchdog, which stops them; the
    // firmware then answers again.
    void watchdogResetsAHungBoard()
    {
        BoardProcess board;
        QVERIFY(board.started());
        auto link = openLink(board);
        const qsizetype from = board.events().size();
        link->SendCommand(QStringLiteral("setv 31,2,51"), 2, 0);
        const auto hung = board.command("hang");
        QVERIFY(hung);
        const auto reset = board.waitFor("reset", from);
        QVERIFY(reset);
        QVERIFY2(reset->us - hung->us >= 100000 && reset->us - hung->us <= 200000,
                 qPrintable(QString::number(reset->us - hung->us)));
        const auto stop = board.waitFor("motors", from, [](const Event& e) { return e.text() == "00 0 00 0"; });
        QVERIFY(stop);
        QVERIFY2(stop->us >= reset->us, "the motors stopped before the reset: not the watchdog's doing");
        // A request that came while the chip was starting again would be lost, as on a real board.
        QVERIFY(board.command("wait 20"));
        QCOMPARE(link->QueryInfo(6), 5);
    }
};

QTEST_GUILESS_MAIN(TestBoardLink)
#include "test_board_link.moc"
