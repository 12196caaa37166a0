#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <cstdint>
#include <optional>

// The line protocol between a link and a brick, whatever carries the bytes (docs/tower-protocol.md).
// Pure: no I/O.
namespace korvalo::wire {

constexpr int kProtocolVersion = 2;
// Bytes of a line before its terminator; anything longer is rejected whole.
constexpr int kMaxLineLength = 200;
// Longest command text a CMD request may carry.
constexpr int kMaxCommandLength = 120;

enum class Verb { Hello, Info, Cmd, Kind, LinkA, LinkB };

struct Request {
    quint16 seq = 0;
    Verb verb = Verb::Hello;
    int32_t a = 0;  // HELLO version, INFO selector, KIND kind, LINKA/LINKB value, CMD second argument
    int32_t b = 0;  // CMD third argument
    QString text;   // CMD command text
    bool operator==(const Request&) const = default;
};

// OK carries the 32-bit result (and an optional note); ERR the error number and its description.
struct Reply {
    quint16 seq = 0;
    bool ok = true;
    int32_t value = 0;  // the result, or the error number
    QString text;       // the note, or the description
    bool operator==(const Reply&) const = default;
};

enum class LineError {
    None,
    Empty,          // a blank line: ignored, never an error to report
    TooLong,
    BadCharacter,   // a byte outside printable ASCII
    NoChecksum,
    BadChecksum,
    Malformed,      // checksum fine, fields not
    WrongSequence,  // a reply to another request: stale
};

template <typename T>
struct Parsed {
    std::optional<T> value;
    LineError error = LineError::None;
};

QString verbName(Verb verb);
QString lineErrorText(LineError error);

// CRC-16/CCITT-FALSE (polynomial 0x1021, initial value 0xFFFF, no reflection, no final XOR).
quint16 crc16(QByteArrayView bytes);
// The checksum field of a line: crc16 of the payload as four upper-case hex digits.
QByteArray checksum(QByteArrayView payload);

// Lines without their terminator; the caller appends '\n'. A reply's note or description is made
// wire-safe and trimmed, so that what is sent is the one canonical form the parsers accept.
QByteArray encodeRequest(const Request& request);
QByteArray encodeReply(const Reply& reply);

// The request as a log line: verb and arguments, no sequence number, no checksum.
QString describeRequest(const Request& request);

// A line as received, terminator removed (trailing CRs are tolerated). Only the canonical form is
// accepted: numbers without leading zeros, upper-case hex, no blank beyond the single separators,
// an ERR with its description; so a corrupted line cannot pass as another valid one.
Parsed<Request> parseRequest(QByteArrayView line);
// expectedSeq set: a well-formed reply to another request is rejected as WrongSequence.
Parsed<Reply> parseReply(QByteArrayView line, std::optional<quint16> expectedSeq = std::nullopt);

// A text that can travel in a line: printable ASCII only, others replaced by '?'.
QString wireSafe(const QString& text);

// Cuts a byte stream into lines at '\n'. A line that grows past kMaxLineLength is returned as
// an over-long marker (tooLong set) and the rest of it, up to its terminator, is dropped.
class LineSplitter {
public:
    struct Line {
        QByteArray bytes;
        bool tooLong = false;
        // The rest of a line whose start was thrown away (resync): no line of its own unless it
        // happens to be whole.
        bool fragment = false;
    };
    QList<Line> feed(QByteArrayView data);
    void clear();
    // What comes up to the next LF may be the rest of a line whose start was thrown away.
    void resync();
    bool hasPending() const { return !m_pending.isEmpty() || m_overflow; }

private:
    QByteArray m_pending;
    bool m_overflow = false;
    bool m_fragment = false;
};

}  // namespace korvalo::wire
