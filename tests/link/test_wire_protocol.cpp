#include "link/tower/wire_protocol.h"

#include <QTest>

using namespace korvalo::wire;

Q_DECLARE_METATYPE(korvalo::wire::Request)
Q_DECLARE_METATYPE(korvalo::wire::Reply)
Q_DECLARE_METATYPE(korvalo::wire::LineError)

namespace {

// A payload with its correct checksum appended.
QByteArray line(const QByteArray& payload)
{
    return payload + '*' + checksum(payload);
}

// The same line with one byte changed after the checksum was taken, as line noise would.
QByteArray flipped(const QByteArray& payload, int at, char to)
{
    QByteArray bytes = line(payload);
    bytes[at] = to;
    return bytes;
}

}  // namespace

class TestWireProtocol : public QObject {
    Q_OBJECT
private slots:
    // The documented examples: the checksum is the XOR of the payload bytes as two hex digits.
    void encodesDocumentedLines()
    {
        QCOMPARE(encodeRequest(Request{12, Verb::Cmd, 2, 0, "poll 0,21"}),
                 QByteArray("12 CMD 2 0 poll 0,21*6B"));
        QCOMPARE(encodeRequest(Request{1, Verb::Hello, 1, 0, {}}), QByteArray("1 HELLO 1*42"));
        QCOMPARE(encodeReply(Reply{12, true, 57, {}}), QByteArray("12 OK 57*05"));
        QCOMPARE(encodeReply(Reply{7, false, int32_t(0x80040201u), "No reply"}),
                 QByteArray("7 ERR 80040201 No reply*2E"));
        // A description the other side could not take is made safe, not sent raw.
        QCOMPARE(encodeReply(Reply{2, false, 1, "caf\u00e9\nx"}), line("2 ERR 1 caf??x"));
    }

    void parsesReplies_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("expectedSeq");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<LineError>("error");
        const Reply none;
        QTest::newRow("value") << line("7 OK 42") << 7 << Reply{7, true, 42, {}} << LineError::None;
        QTest::newRow("negative") << line("7 OK -5") << 7 << Reply{7, true, -5, {}} << LineError::None;
        QTest::newRow("int32 min") << line("7 OK -2147483648") << 7
                                   << Reply{7, true, INT32_MIN, {}} << LineError::None;
        QTest::newRow("note") << line("1 OK 1 korvalo-brick virtual") << 1
                              << Reply{1, true, 1, "korvalo-brick virtual"} << LineError::None;
        QTest::newRow("error") << line("9 ERR 80040150 Motor stalled") << 9
                               << Reply{9, false, int32_t(0x80040150u), "Motor stalled"}
                               << LineError::None;
        QTest::newRow("small error number") << line("9 ERR ff x") << 9 << Reply{9, false, 255, "x"}
                                            << LineError::None;
        QTest::newRow("CR LF") << line("7 OK 42") + "\r" << 7 << Reply{7, true, 42, {}}
                               << LineError::None;
        QTest::newRow("CR CR LF") << line("7 OK 42") + "\r\r" << 7 << Reply{7, true, 42, {}}
                                  << LineError::None;
        QTest::newRow("lower-case checksum") << QByteArray("1 OK 1 korvalo-brick virtual*5b") << 1
                                               << Reply{1, true, 1, "korvalo-brick virtual"}
                                               << LineError::None;
        QTest::newRow("blank") << QByteArray("") << 1 << none << LineError::Empty;
        QTest::newRow("lone CR") << QByteArray("\r") << 1 << none << LineError::Empty;
        QTest::newRow("value digit corrupted") << flipped("7 OK 42", 5, '3') << 7 << none
                                               << LineError::BadChecksum;
        QTest::newRow("checksum corrupted") << QByteArray("12 OK 57*06") << 12 << none
                                            << LineError::BadChecksum;
        QTest::newRow("stale sequence") << line("7 OK 42") << 8 << none << LineError::WrongSequence;
        QTest::newRow("truncated before star") << QByteArray("7 OK 4") << 7 << none
                                               << LineError::NoChecksum;
        QTest::newRow("truncated checksum") << line("7 OK 42").chopped(1) << 7 << none
                                            << LineError::NoChecksum;
        QTest::newRow("checksum not hex") << QByteArray("7 OK 42*G1") << 7 << none
                                          << LineError::NoChecksum;
        QTest::newRow("too long") << line("7 OK 1 " + QByteArray(200, 'a')) << 7 << none
                                  << LineError::TooLong;
        QTest::newRow("NUL and high bytes") << QByteArray("\0\xff", 2) + line("7 OK 42") << 7 << none
                                            << LineError::BadCharacter;
        QTest::newRow("CR inside") << line("7 OK\r42") << 7 << none << LineError::BadCharacter;
        QTest::newRow("unknown kind") << line("7 YES 42") << 7 << none << LineError::Malformed;
        QTest::newRow("no value") << line("7 OK") << 7 << none << LineError::Malformed;
        QTest::newRow("value beyond 32 bits") << line("7 OK 2147483648") << 7 << none
                                              << LineError::Malformed;
        QTest::newRow("value not a number") << line("7 OK 4x") << 7 << none << LineError::Malformed;
        QTest::newRow("sequence beyond 16 bits") << line("70000 OK 1") << 7 << none
                                                 << LineError::Malformed;
        QTest::newRow("error number of 9 digits") << line("7 ERR 180040150 x") << 7 << none
                                                  << LineError::Malformed;
    }
    // Only a whole, well-formed, checksummed reply to this very request is ever taken as a value.
    void parsesReplies()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, expectedSeq);
        QFETCH(Reply, reply);
        QFETCH(LineError, error);
        const auto parsed = parseReply(bytes, quint16(expectedSeq));
        QCOMPARE(parsed.error, error);
        QCOMPARE(parsed.value.has_value(), error == LineError::None);
        if (parsed.value)
            QCOMPARE(*parsed.value, reply);
    }

    void parsesRequests_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Request>("request");
        QTest::addColumn<LineError>("error");
        const Request none;
        QTest::newRow("hello") << line("1 HELLO 1") << Request{1, Verb::Hello, 1, 0, {}}
                               << LineError::None;
        QTest::newRow("info") << line("4 INFO 6") << Request{4, Verb::Info, 6, 0, {}}
                              << LineError::None;
        QTest::newRow("kind") << line("5 KIND 5") << Request{5, Verb::Kind, 5, 0, {}}
                              << LineError::None;
        QTest::newRow("link b") << line("6 LINKB 2400") << Request{6, Verb::LinkB, 2400, 0, {}}
                                << LineError::None;
        QTest::newRow("link a") << line("7 LINKA 2400") << Request{7, Verb::LinkA, 2400, 0, {}}
                                << LineError::None;
        QTest::newRow("drive") << line("65535 CMD 2 0 setv 31,2,36")
                               << Request{65535, Verb::Cmd, 2, 0, "setv 31,2,36"} << LineError::None;
        QTest::newRow("beep, CR LF") << line("8 CMD 0 0 sound 25") + "\r"
                                     << Request{8, Verb::Cmd, 0, 0, "sound 25"} << LineError::None;
        QTest::newRow("text with star") << line("8 CMD 2 0 a*b") << Request{8, Verb::Cmd, 2, 0, "a*b"}
                                        << LineError::None;
        QTest::newRow("no selector") << line("4 INFO") << none << LineError::Malformed;
        QTest::newRow("extra argument") << line("4 INFO 6 7") << none << LineError::Malformed;
        QTest::newRow("unknown verb") << line("4 JUMP 1") << none << LineError::Malformed;
        QTest::newRow("lower-case verb") << line("4 info 6") << none << LineError::Malformed;
        QTest::newRow("command without text") << line("4 CMD 2 0") << none << LineError::Malformed;
        QTest::newRow("command text too long") << line("4 CMD 2 0 " + QByteArray(121, 'x')) << none
                                               << LineError::Malformed;
        QTest::newRow("drive value corrupted") << flipped("9 CMD 2 0 setv 31,2,36", 21, '5') << none
                                               << LineError::BadChecksum;
        QTest::newRow("tab") << line("4\tINFO 6") << none << LineError::BadCharacter;
    }
    // The brick acts on no request that is not exactly what the host sent.
    void parsesRequests()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Request, request);
        QFETCH(LineError, error);
        const auto parsed = parseRequest(bytes);
        QCOMPARE(parsed.error, error);
        if (error == LineError::None) {
            QVERIFY(parsed.value);
            QCOMPARE(*parsed.value, request);
            QCOMPARE(parseRequest(encodeRequest(request)).value, parsed.value);
        }
    }

    // A stream cut anywhere gives whole lines; an endless line is flagged once and the next is whole.
    void splitsStreams()
    {
        LineSplitter splitter;
        QCOMPARE(splitter.feed("1 OK 2*00\r\n3 O").size(), 1);
        const auto lines = splitter.feed("K 4*00\n");
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].bytes, QByteArray("3 OK 4*00"));

        QVERIFY(splitter.feed(QByteArray(150, 'x')).isEmpty());
        QVERIFY(splitter.feed(QByteArray(150, 'x')).isEmpty());
        const auto after = splitter.feed("yyy\n5 OK 6*00\n");
        QCOMPARE(after.size(), 2);
        QVERIFY(after[0].tooLong);
        QVERIFY(after[0].bytes.isEmpty());
        QCOMPARE(after[1].bytes, QByteArray("5 OK 6*00"));
        QVERIFY(!after[1].tooLong);
    }
};

QTEST_GUILESS_MAIN(TestWireProtocol)
#include "test_wire_protocol.moc"
