/*
 * Tests the text lines exchanged with the brick: how requests and replies are encoded, which lines
 * the parsers take, and how a byte stream is split into lines. The encoding cases compare against
 * fixed bytes, while the parsing tables build payloads by hand and add a correct checksum, so that
 * a refusal comes from the rule under test and not from a bad sum. Each parsing row names the
 * exact error, which also pins the order in which the parser's checks report. Accepted requests
 * are encoded and parsed again, tying the two directions together.
 */
#include "link/wire/wire_protocol.h"

#include <QTest>

using namespace korvalo::wire;

// QTest keeps table cells in QVariants, so these types are declared as metatypes, at global scope
// and ahead of the addColumn and QFETCH calls that use them.
Q_DECLARE_METATYPE(korvalo::wire::Request)
Q_DECLARE_METATYPE(korvalo::wire::Reply)
Q_DECLARE_METATYPE(korvalo::wire::LineError)

namespace {

// A payload with its correct checksum appended.
QByteArray line(const QByteArray& payload)
{
    // The star is not part of the summed bytes. Nothing here checks the payload, so a malformed
    // one still gets a matching checksum.
    return payload + '*' + checksum(payload);
}

// The same line with one byte changed after the checksum was taken, as line noise would.
QByteArray flipped(const QByteArray& payload, int at, char to)
{
    // The checksum must be taken before the byte changes, or it would match the changed payload.
    // The index counts from 0: in "7 OK 42" position 5 is the 4, so writing 3 there gives "7 OK
    // 32" under the old sum.
    QByteArray bytes = line(payload);
    bytes[at] = to;
    return bytes;
}

}  // namespace

// QTest runs a test slot once for each row of the slot with the same name plus _data. The cases
// share no members, so they do not depend on each other's order.
class TestWireProtocol : public QObject {
    Q_OBJECT
private slots:
    // The documented examples: the checksum is CRC-16/CCITT-FALSE of the payload as four hex digits.
    void encodesDocumentedLines()
    {
        QCOMPARE(crc16("123456789"), quint16(0x29B1));  // the algorithm's published check value
        QCOMPARE(checksum("h"), QByteArray("0C5E"));     // leading zero kept
        QCOMPARE(encodeRequest(Request{12, Verb::Cmd, 2, 0, "poll 0,21"}),
                 QByteArray("12 CMD 2 0 poll 0,21*6670"));
        // HELLO carries one argument, so the request's second number, 0 here, is not written. CMD
        // above writes both numbers.
        QCOMPARE(encodeRequest(Request{1, Verb::Hello, 2, 0, {}}), QByteArray("1 HELLO 2*81ED"));
        QCOMPARE(encodeReply(Reply{12, true, 57, {}}), QByteArray("12 OK 57*0257"));
        QCOMPARE(encodeReply(Reply{1, true, 2, "korvalo-brick virtual"}),
                 QByteArray("1 OK 2 korvalo-brick virtual*440E"));
        // An error number goes out as the hex digits of its 32 bits, without a sign, although the
        // field is a signed int32 and this value is negative in it.
        QCOMPARE(encodeReply(Reply{7, false, int32_t(0x80040201u), "No reply"}),
                 QByteArray("7 ERR 80040201 No reply*810F"));
        // What the parser would refuse is never sent: unsafe bytes, blanks at the ends, no text.
        QCOMPARE(encodeReply(Reply{2, false, 1, "caf\u00e9\nx"}), line("2 ERR 1 caf??x"));
        QCOMPARE(encodeReply(Reply{2, true, 0, "  note "}), line("2 OK 0 note"));
        // A note of nothing but blanks disappears together with the blank that would separate it,
        // since "2 OK 0 " would be refused for its trailing blank.
        QCOMPARE(encodeReply(Reply{2, true, 0, " "}), line("2 OK 0"));
        // The parser refuses an error without a description, so the encoder fills in a text. The
        // number is not padded: 0xFF is written as FF.
        QCOMPARE(encodeReply(Reply{2, false, 0xFF, {}}), line("2 ERR FF No description"));
        // The description has 98 + 1 + 200 = 299 characters, more than fits. The blank in the
        // middle catches a cut that falls back to a word boundary, as the line would then be
        // shorter than the limit.
        const QByteArray cut = encodeReply(Reply{2, false, 1, QString(98, 'a') + ' ' + QString(200, 'b')});
        // The limit includes the star and the checksum, so the text has to be cut before the sum
        // is taken over it.
        QCOMPARE(cut.size(), kMaxLineLength);
        QVERIFY(parseReply(cut).value);
        // The three blanks sit where the cut is expected to fall. A cut that left one of them at
        // the end would make a line the parser refuses, so blanks have to be trimmed after cutting
        // as well as before.
        const QByteArray cutAtBlank = encodeReply(Reply{2, false, 1, QString(186, 'a') + "   b"});
        QVERIFY(parseReply(cutAtBlank).value);
    }

    // Line noise of one or two flipped bits anywhere in a line never yields a line that is taken.
    void rejectsEveryOneAndTwoBitFlip()
    {
        // The samples vary in length and form: a bare value, a note, the largest sequence number,
        // an error and a long negative value.
        const QList<QByteArray> replies = {
            encodeReply(Reply{12, true, 57, {}}),
            encodeReply(Reply{1, true, 2, "korvalo-brick virtual"}),
            encodeReply(Reply{65535, true, 157, {}}),
            encodeReply(Reply{7, false, int32_t(0x80040106u), "Unknown command"}),
            encodeReply(Reply{40, true, -2147483647, {}}),
        };
        const QList<QByteArray> requests = {
            encodeRequest(Request{12, Verb::Cmd, 2, 0, "poll 0,21"}),
            encodeRequest(Request{9, Verb::Cmd, 2, 0, "setv 31,2,51"}),
            encodeRequest(Request{1, Verb::Hello, 2, 0, {}}),
            encodeRequest(Request{300, Verb::LinkA, 2400, 0, {}}),
        };
        // Any value counts as taken, even one equal to the original. Replies are parsed without an
        // expected sequence number, so a flip in that field has to be caught by the line itself
        // and not by a mismatch.
        auto taken = [](const QByteArray& bytes, bool reply) {
            return reply ? parseReply(bytes).value.has_value() : parseRequest(bytes).value.has_value();
        };
        for (bool reply : {true, false}) {
            for (const QByteArray& original : reply ? replies : requests) {
                // The untouched line must be accepted first, or the refusals below would prove
                // nothing.
                QVERIFY(taken(original, reply));
                // The star and the checksum digits are flipped too. "12 OK 57*0257" has 13 bytes,
                // so 104 single flips and 104 * 103 / 2 = 5356 pairs.
                const int bits = int(original.size()) * 8;
                for (int i = 0; i < bits; ++i) {
                    QByteArray once = original;
                    // Bit i lies in byte i / 8 at position i % 8: bit 10 is bit 2 of byte 1.
                    once[i / 8] = char(once[i / 8] ^ (1 << (i % 8)));
                    QVERIFY2(!taken(once, reply), once.constData());
                    // Starting above i tries each pair once and never flips the same bit back,
                    // which would restore the valid original.
                    for (int j = i + 1; j < bits; ++j) {
                        QByteArray twice = once;
                        twice[j / 8] = char(twice[j / 8] ^ (1 << (j % 8)));
                        QVERIFY2(!taken(twice, reply), twice.constData());
                    }
                }
            }
        }
    }

    void parsesReplies_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("expectedSeq");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<LineError>("error");
        // Fills the reply column of rows that expect an error; the test does not compare it there.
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
        QTest::newRow("small error number") << line("9 ERR FF x") << 9 << Reply{9, false, 255, "x"}
                                            << LineError::None;
        // The CR is added after the checksum, so it has to be stripped before the line is read.
        QTest::newRow("CR LF") << line("7 OK 42") + "\r" << 7 << Reply{7, true, 42, {}}
                               << LineError::None;
        QTest::newRow("CR CR LF") << line("7 OK 42") + "\r\r" << 7 << Reply{7, true, 42, {}}
                                  << LineError::None;
        QTest::newRow("zero") << line("0 OK 0") << 0 << Reply{0, true, 0, {}} << LineError::None;
        // The digits are the right ones for this payload except for their case, so the refusal is
        // about form: only upper-case hex counts as a checksum.
        QTest::newRow("lower-case checksum") << QByteArray("1 OK 2 korvalo-brick virtual*440e") << 1
                                             << none << LineError::NoChecksum;
        QTest::newRow("two-digit checksum") << QByteArray("12 OK 57*05") << 12 << none
                                            << LineError::NoChecksum;
        // Read as a number, 07 would match the expected 7. Only the strict spelling refuses it,
        // which leaves one way to write each number.
        QTest::newRow("leading zero in sequence") << line("07 OK 42") << 7 << none
                                                  << LineError::Malformed;
        QTest::newRow("leading zero in value") << line("7 OK 042") << 7 << none
                                               << LineError::Malformed;
        QTest::newRow("minus zero") << line("7 OK -0") << 7 << none << LineError::Malformed;
        QTest::newRow("plus sign") << line("7 OK +4") << 7 << none << LineError::Malformed;
        QTest::newRow("trailing blank") << line("7 OK 42 ") << 7 << none << LineError::Malformed;
        QTest::newRow("note with trailing blank") << line("7 OK 42 a ") << 7 << none
                                                  << LineError::Malformed;
        QTest::newRow("two blanks before note") << line("7 OK 42  a") << 7 << none
                                                << LineError::Malformed;
        QTest::newRow("error without description") << line("9 ERR 80040150") << 9 << none
                                                   << LineError::Malformed;
        QTest::newRow("error with empty description") << line("9 ERR 80040150 ") << 9 << none
                                                      << LineError::Malformed;
        QTest::newRow("lower-case error number") << line("9 ERR 8004015a x") << 9 << none
                                                 << LineError::Malformed;
        QTest::newRow("leading zero in error number") << line("9 ERR 0FF x") << 9 << none
                                                      << LineError::Malformed;
        QTest::newRow("blank") << QByteArray("") << 1 << none << LineError::Empty;
        QTest::newRow("lone CR") << QByteArray("\r") << 1 << none << LineError::Empty;
        QTest::newRow("value digit corrupted") << flipped("7 OK 42", 5, '3') << 7 << none
                                               << LineError::BadChecksum;
        QTest::newRow("checksum corrupted") << QByteArray("12 OK 57*0258") << 12 << none
                                            << LineError::BadChecksum;
        // The line itself is valid; it answers request 7 while 8 is awaited.
        QTest::newRow("stale sequence") << line("7 OK 42") << 8 << none << LineError::WrongSequence;
        QTest::newRow("truncated before star") << QByteArray("7 OK 4") << 7 << none
                                               << LineError::NoChecksum;
        QTest::newRow("truncated checksum") << line("7 OK 42").chopped(1) << 7 << none
                                            << LineError::NoChecksum;
        QTest::newRow("checksum not hex") << QByteArray("7 OK 42*G123") << 7 << none
                                          << LineError::NoChecksum;
        // 7 + 200 characters of payload and 5 of checksum make 212 bytes, with a correct sum, so
        // length alone decides.
        QTest::newRow("too long") << line("7 OK 1 " + QByteArray(200, 'a')) << 7 << none
                                  << LineError::TooLong;
        // The explicit size 2 keeps the NUL, which would otherwise end the literal. The sum does
        // not cover these two bytes either, so the row also shows that a bad character is reported
        // ahead of a bad checksum.
        QTest::newRow("NUL and high bytes") << QByteArray("\0\xff", 2) + line("7 OK 42") << 7 << none
                                            << LineError::BadCharacter;
        QTest::newRow("CR inside") << line("7 OK\r42") << 7 << none << LineError::BadCharacter;
        QTest::newRow("unknown kind") << line("7 YES 42") << 7 << none << LineError::Malformed;
        QTest::newRow("no value") << line("7 OK") << 7 << none << LineError::Malformed;
        // One more than the largest int32, 2147483647; it must be refused rather than wrap to a
        // negative value.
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
        // A value is present exactly when there is no error, so a caller may test either one.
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
        QTest::newRow("hello") << line("1 HELLO 2") << Request{1, Verb::Hello, 2, 0, {}}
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
        // The text may hold a star itself, so the checksum is what follows the last star in the
        // line.
        QTest::newRow("text with star") << line("8 CMD 2 0 a*b") << Request{8, Verb::Cmd, 2, 0, "a*b"}
                                        << LineError::None;
        // One blank separates the text from the arguments and everything after it belongs to the
        // text, blanks at the ends included. Notes in replies are stricter.
        QTest::newRow("text with blanks kept") << line("8 CMD 2 0  a  b ")
                                               << Request{8, Verb::Cmd, 2, 0, " a  b "} << LineError::None;
        QTest::newRow("negative argument") << line("8 CMD -1 0 x") << Request{8, Verb::Cmd, -1, 0, "x"}
                                           << LineError::None;
        QTest::newRow("no selector") << line("4 INFO") << none << LineError::Malformed;
        QTest::newRow("trailing blank") << line("4 INFO 6 ") << none << LineError::Malformed;
        QTest::newRow("two blanks") << line("4 INFO  6") << none << LineError::Malformed;
        QTest::newRow("leading zero in sequence") << line("04 INFO 6") << none << LineError::Malformed;
        QTest::newRow("leading zero in argument") << line("4 LINKA 02400") << none
                                                  << LineError::Malformed;
        QTest::newRow("leading zero in command argument") << line("4 CMD 02 0 x") << none
                                                          << LineError::Malformed;
        QTest::newRow("extra argument") << line("4 INFO 6 7") << none << LineError::Malformed;
        QTest::newRow("unknown verb") << line("4 JUMP 1") << none << LineError::Malformed;
        QTest::newRow("lower-case verb") << line("4 info 6") << none << LineError::Malformed;
        QTest::newRow("command without text") << line("4 CMD 2 0") << none << LineError::Malformed;
        // The line is 10 + 121 + 5 = 136 bytes and is reported as Malformed, not TooLong: command
        // text has a limit of its own, below that of the line.
        QTest::newRow("command text too long") << line("4 CMD 2 0 " + QByteArray(121, 'x')) << none
                                               << LineError::Malformed;
        // Position 21 is the last digit, so 36 becomes 35: still a well-formed command, which only
        // the checksum can tell from the one sent.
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
            // Encoding must lose nothing the parser accepted, such as the outer blanks of a
            // command text.
            QCOMPARE(parseRequest(encodeRequest(request)).value, parsed.value);
        }
    }

    // A stream cut anywhere gives whole lines; an endless line is flagged once and the next is whole.
    void splitsStreams()
    {
        // One splitter serves the whole test, as it carries the unfinished end of one feed into
        // the next.
        LineSplitter splitter;
        QCOMPARE(splitter.feed("1 OK 2*00\r\n3 O").size(), 1);
        const auto lines = splitter.feed("K 4*00\n");
        QCOMPARE(lines.size(), 1);
        // "3 O" from the first feed and "K 4*00" from the second are joined. The two-digit
        // checksum passes because splitting does not look at it; that is left to the parsers.
        QCOMPARE(lines[0].bytes, QByteArray("3 OK 4*00"));

        // Neither half has a line end. Together they make 300 bytes, past the limit, yet nothing
        // is reported until the newline arrives.
        QVERIFY(splitter.feed(QByteArray(150, 'x')).isEmpty());
        QVERIFY(splitter.feed(QByteArray(150, 'x')).isEmpty());
        const auto after = splitter.feed("yyy\n5 OK 6*00\n");
        // The newline after "yyy" ends the overlong line, which comes out as a single flagged
        // entry, and splitting resumes with the very next byte.
        QCOMPARE(after.size(), 2);
        QVERIFY(after[0].tooLong);
        // The content of an overlong line is dropped, so the flag is what tells it from a blank
        // line.
        QVERIFY(after[0].bytes.isEmpty());
        QCOMPARE(after[1].bytes, QByteArray("5 OK 6*00"));
        QVERIFY(!after[1].tooLong);
    }
};

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestWireProtocol)
#include "test_wire_protocol.moc"
