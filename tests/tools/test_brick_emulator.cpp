/*
 * Exercises the brick emulator's logic inside the test process, with no pty or child process.
 * Script text is parsed into a brick that gives scripted answers and a plan of faults; the server
 * takes batches of request lines, consults both and returns reply lines, log lines and any unplug.
 * Polls and fault counts advance with each call, so the order of calls within a test matters and
 * every test builds its own objects.
 */
#include "common/errors.h"
#include "tools/brick_script.h"
#include "tools/brick_server.h"

#include <QTest>

using namespace korvalo;
using namespace korvalo::emulator;

namespace {

// The encoded line carries its checksum but no line end, because these lines reach the server
// already split.
QByteArray requestLine(quint16 seq, wire::Verb verb, int32_t a, int32_t b = 0, const QString& text = {})
{
    return wire::encodeRequest(wire::Request{seq, verb, a, b, text});
}

// Puts raw lines in the form the line splitter delivers, so that one handle() call sees them as a
// single batch, as if read at once.
QList<wire::LineSplitter::Line> lines(const QList<QByteArray>& bytes)
{
    QList<wire::LineSplitter::Line> result;
    for (const QByteArray& b : bytes)
        result.append({b, false});
    return result;
}

// Dereferences the parse result unchecked, so use it only for replies that must be intact. A
// deliberately corrupted one has to go through parseReply itself, as faultsShapeReplies does.
wire::Reply replyOf(const Outgoing& out)
{
    return *wire::parseReply(out.line.trimmed()).value;
}

// Must stay the same text as the quoted command in the scripts below, since faults keyed by
// command text are matched against it.
const QByteArray kPoll = "poll 0,21";

}  // namespace

class TestBrickEmulator : public QObject {
    Q_OBJECT
private slots:
    // The script fixes kind, status and the poll sequence; each value repeats, the last is held.
    void scriptAnswers()
    {
        QString error;
        auto script = parseScript("# a run\nkind 7\nstatus 4   # not ready\ninfo 9 -2\n"
                                  "poll 50 x2\npoll 130\n",
                                  error);
        QVERIFY2(script, qPrintable(error));
        ScriptedBrick& brick = script->brick;
        // The kind line answers selector 6 and the status line selector 3, while an info line
        // names its selector itself.
        QCOMPARE(brick.QueryInfo(6), 7);
        QCOMPARE(brick.QueryInfo(3), 4);
        QCOMPARE(brick.QueryInfo(9), -2);
        // The script gives selector 1 no value, and the query throws instead of returning a
        // default.
        QVERIFY_THROWS_EXCEPTION(Failure, brick.QueryInfo(1));
        QList<int32_t> polls;
        // One call more than the three scripted values (50, 50, 130), so the fourth shows the last
        // one being held.
        for (int i = 0; i < 4; ++i)
            polls << brick.SendCommand(kPoll, 2, 0);
        QCOMPARE(polls, QList<int32_t>({50, 50, 130, 130}));
        QCOMPARE(brick.SendCommand("setv 31,2,36", 2, 0), 0);
    }

    void rejectsBadScripts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // The valid first line makes the expected number 2, which shows that the error points at
        // the faulty line and not just at the start.
        QTest::newRow("unknown keyword") << "kind 5\nwobble 3" << "line 2: unknown keyword wobble";
        QTest::newRow("kind without number") << "kind five" << "line 1: kind takes one number";
        QTest::newRow("poll repeat zero") << "poll 5 x0" << "line 1: poll takes a value and optionally xN (N from 1)";
        QTest::newRow("unknown verb") << "drop POLL 1"
                                      << "line 1: target must be one of HELLO, INFO, CMD, KIND, LINKA, "
                                         "LINKB or a quoted command text";
        QTest::newRow("call zero") << "drop CMD 0" << "line 1: the call number counts from 1";
        QTest::newRow("fail without description") << "fail CMD 1 0x80040150"
                                                  << "line 1: fail needs an error number and a description";
        QTest::newRow("delay without time") << "delay \"poll 0,21\" 1" << "line 1: delay needs a time in milliseconds";
        QTest::newRow("open quote") << "drop \"poll 0,21 1" << "line 1: unmatched quote";
        const QString pollForm = "poll takes a value and optionally xN (N from 1)";
        QTest::newRow("poll repeat without x") << "poll 5 7" << "line 1: " + pollForm;
        QTest::newRow("poll repeat capital X") << "kind 5\npoll 5 X3" << "line 2: " + pollForm;
        QTest::newRow("poll repeat with junk") << "poll 5 x3y" << "line 1: " + pollForm;
        // Hex is refused in a repeat count, although the error number of a fail line is written in
        // hex.
        QTest::newRow("poll repeat in hex") << "poll 5 x0x3" << "line 1: " + pollForm;
        QTest::newRow("number with junk") << "kind 5x" << "line 1: kind takes one number";
        QTest::newRow("number with a plus") << "status +1" << "line 1: status takes one number";
        QTest::newRow("quoted keyword") << "\"kind\" 5" << "line 1: only a command text may be quoted";
        QTest::newRow("quoted number") << "info 9 \"-2\"" << "line 1: only a command text may be quoted";
        QTest::newRow("quote inside a word") << "drop CMD\"x 1" << "line 1: a quote inside a word";
        QTest::newRow("quote glued to a word")
            << "drop \"poll 0,21\"5" << "line 1: a quoted text must stand as a word of its own";
        QTest::newRow("empty command text") << "drop \"\" 1" << "line 1: a command text cannot be empty";
    }
    // A script with a mistake is refused with the line that holds it, never half applied.
    void rejectsBadScripts()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QString got;
        QVERIFY(!parseScript(text, got));
        QCOMPARE(got, error);
    }

    // Faults hit exactly the Nth call of their verb or of their command text.
    void faultsCountCalls()
    {
        QString error;
        auto script = parseScript("fail \"poll 0,21\" 2 0x80040150 Sensor lost\n"
                                  "corrupt CMD 4\nunplug INFO 1 300\n",
                                  error);
        QVERIFY2(script, qPrintable(error));
        FaultPlan& plan = script->faults;
        const wire::Request poll{1, wire::Verb::Cmd, 2, 0, kPoll};
        const wire::Request drive{1, wire::Verb::Cmd, 2, 0, "setv 31,2,36"};
        // Each call to next() counts the request under its verb and also under its command text,
        // so these calls cannot be reordered or repeated without shifting the faults.
        QVERIFY(!plan.next(poll).failure);                         // CMD 1, poll 1
        QVERIFY(!plan.next(drive).failure);                        // CMD 2
        const Planned second = plan.next(poll);                    // CMD 3, poll 2
        // The error number has its top bit set and does not fit a positive int32_t, so the
        // expected value is cast to the same negative number.
        QCOMPARE(second.failure->number, int32_t(0x80040150u));
        QCOMPARE(second.failure->description, QStringLiteral("Sensor lost"));
        // This is only the second drive command, but polls count as CMD too, which makes it the
        // fourth.
        QCOMPARE(plan.next(drive).fault, FaultKind::Corrupt);      // CMD 4
        QCOMPARE(plan.next(poll).fault, FaultKind::None);          // CMD 5, poll 3
        // Verbs are counted apart: after five CMD calls this is still the first INFO.
        const Planned info = plan.next(wire::Request{1, wire::Verb::Info, 3, 0, {}});
        QCOMPARE(info.fault, FaultKind::Unplug);
        QCOMPARE(info.ms, 300);
    }

    // Drive commands read at once are not queued: only the last is carried out, each request still
    // gets its one reply, and a garbled line is logged but never answered.
    void latestDriveWins()
    {
        ScriptedBrick brick;
        BrickServer server(brick, "test");
        const Batch batch = server.handle(lines({
            requestLine(1, wire::Verb::Cmd, 2, 0, "setv 31,2,51"),
            QByteArray("2 CMD 2 0 setv 31,2,49*0000"),
            requestLine(3, wire::Verb::Cmd, 2, 0, "setv 31,2,36"),
            requestLine(4, wire::Verb::Cmd, 2, 0, kPoll),
        }));
        QCOMPARE(batch.log, QStringList({"CMD 2 0 setv 31,2,51", "? controlesom klopt niet",
                                         "CMD 2 0 setv 31,2,36", "CMD 2 0 poll 0,21"}));
        QCOMPARE(batch.replies.size(), 3);
        // Request 1 loses to request 3 despite the garbled line between them, and is answered with
        // a failure. The poll that follows is not a drive command, so it does not supersede
        // request 3.
        QCOMPARE(replyOf(batch.replies[0]),
                 (wire::Reply{1, false, errors::kDriveSuperseded, "Drive command superseded by a later one"}));
        QCOMPARE(replyOf(batch.replies[1]), (wire::Reply{3, true, 0, {}}));
        // No script was loaded, so 50 is the value a default brick gives for a poll.
        QCOMPARE(replyOf(batch.replies[2]), (wire::Reply{4, true, 50, {}}));
    }

    // The greeting names the protocol version and who answers; another version is refused.
    void greets()
    {
        ScriptedBrick brick;
        BrickServer server(brick, "korvalo-brick script");
        // The first argument of HELLO is the host's protocol version, and the reply's value gives
        // the brick's.
        QCOMPARE(server.answer(wire::Request{5, wire::Verb::Hello, 2, 0, {}}),
                 (wire::Reply{5, true, 2, "korvalo-brick script"}));
        QVERIFY(!server.answer(wire::Request{6, wire::Verb::Hello, 1, 0, {}}).ok);
    }

    // Scripted faults shape the reply: corrupted replies fail their checksum, an unplug swallows
    // the request and everything after it.
    void faultsShapeReplies()
    {
        QString error;
        // The two faults count differently: corrupt counts only polls and hits request 1, while
        // unplug counts every CMD, so poll, out and poll make request 3 the third.
        auto script = parseScript("poll 150\ncorrupt \"poll 0,21\" 1\nunplug CMD 3 200\n", error);
        QVERIFY(script);
        // The server is handed a pointer to the script's fault plan, so the script has to outlive
        // it.
        BrickServer server(script->brick, "test", &script->faults);
        const Batch batch = server.handle(lines({
            requestLine(1, wire::Verb::Cmd, 2, 0, kPoll),
            requestLine(2, wire::Verb::Cmd, 2, 0, "out 1,7"),
            requestLine(3, wire::Verb::Cmd, 2, 0, kPoll),
            requestLine(4, wire::Verb::Info, 3),
        }));
        // Only requests 1 and 2 are answered; a corrupted reply is still sent and counts here.
        QCOMPARE(batch.replies.size(), 2);
        QCOMPARE(wire::parseReply(batch.replies[0].line.trimmed()).error, wire::LineError::BadChecksum);
        QVERIFY(batch.unplug);
        QCOMPARE(batch.unplugMs, 200);
        // The request that triggers the unplug is still logged, but the INFO after it is not.
        QCOMPARE(batch.log.size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestBrickEmulator)
#include "test_brick_emulator.moc"
