/*
 * Turns requests and replies into single text lines that end in '*' and four hex digits, and reads
 * such lines back strictly. The encoders build a payload, take crc16 over it and append the
 * digits; the parsers run checkLine first, which verifies the line and strips the checksum, then
 * cut the payload into fields at single blanks. Numbers are accepted in one spelling only, so
 * encoder and parser must change together. LineSplitter comes before the parsers: it gathers
 * received bytes into lines and is the one part that keeps state between calls.
 */
#include "link/wire/wire_protocol.h"

#include <QCoreApplication>

#include <charconv>
#include <limits>

namespace korvalo::wire {

namespace {

// Its words for the operator, in Dutch; i18n/ holds their English.
struct Words {
    // The translations are filed under the context TowerLink, so another name here would lose
    // them.
    Q_DECLARE_TR_FUNCTIONS(TowerLink)
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Upper case only: the one form a sender writes.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Works in 64 bits, so the ten digits parseInt32 allows cannot overflow: 9999999999 still fits and
// the caller checks the range. A lone '-' is refused, as nothing is left once the sign is off.
std::optional<int64_t> parseDecimal(QByteArrayView field, int maxDigits)
{
    bool negative = false;
    if (!field.isEmpty() && field[0] == '-') {
        negative = true;
        field = field.sliced(1);
    }
    if (field.isEmpty() || field.size() > maxDigits)
        return std::nullopt;
    // No leading zeros and no "-0": every number has exactly one spelling.
    if (field[0] == '0' && (field.size() > 1 || negative))
        return std::nullopt;
    int64_t value = 0;
    for (char c : field) {
        if (!isDigit(c))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

std::optional<int32_t> parseInt32(QByteArrayView field)
{
    const auto value = parseDecimal(field, 10);
    if (!value || *value < std::numeric_limits<int32_t>::min()
        || *value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(*value);
}

std::optional<quint16> parseSeq(QByteArrayView field)
{
    // Needed because parseDecimal takes a sign and the check below has no lower bound: -5 would
    // pass it and be cast to 65531.
    if (!field.isEmpty() && field[0] == '-')
        return std::nullopt;
    const auto value = parseDecimal(field, 5);
    if (!value || *value > 65535)
        return std::nullopt;
    return static_cast<quint16>(*value);
}

// Splits off the next blank-separated field; rest keeps what follows the single blank.
QByteArrayView nextField(QByteArrayView& rest)
{
    // Two blanks in a row give an empty field, which the number parsers refuse. A blank at the
    // very end leaves rest just as empty as no blank at all, so a caller that must tell these
    // apart has to look for the blank itself.
    const qsizetype blank = rest.indexOf(' ');
    if (blank < 0) {
        const QByteArrayView field = rest;
        rest = {};
        return field;
    }
    const QByteArrayView field = rest.first(blank);
    rest = rest.sliced(blank + 1);
    return field;
}

// The common checks of every line: length, bytes, checksum. Leaves the payload before '*'.
LineError checkLine(QByteArrayView& line)
{
    while (!line.isEmpty() && line.back() == '\r')
        line.chop(1);
    if (line.isEmpty())
        return LineError::Empty;
    if (line.size() > kMaxLineLength)
        return LineError::TooLong;
    for (char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7e)
            return LineError::BadCharacter;
    }
    // The last '*' counts, since a text may hold others; it must stand exactly five from the end,
    // for itself and four digits.
    const qsizetype star = line.lastIndexOf('*');
    if (star < 0 || line.size() - star != 5)
        return LineError::NoChecksum;
    quint16 sent = 0;
    for (char c : line.sliced(star + 1)) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return LineError::NoChecksum;
        sent = static_cast<quint16>(sent << 4 | digit);
    }
    // The caller's view is cut before the comparison, so it is shortened even when BadChecksum
    // comes back. A line "*FFFF" passes with an empty payload, as crc16 of nothing is its start
    // value; the parsers then find no seq and answer Malformed.
    line = line.first(star);
    if (crc16(line) != sent)
        return LineError::BadChecksum;
    return LineError::None;
}

// A note or description: at least one character, no blank at either end (a blank there would be
// a second spelling of the same line).
bool isFreeText(QByteArrayView text)
{
    return !text.isEmpty() && text.front() != ' ' && text.back() != ' ';
}

// What encodeReply sends as a note or description.
QByteArray freeText(const QString& text)
{
    // wireSafe goes first, so a tab or line end at either end has already become '?' and stays;
    // only blanks are trimmed. Text that is all blanks comes out empty.
    return wireSafe(text).toLatin1().trimmed();
}

QByteArray withChecksum(const QByteArray& payload)
{
    return payload + '*' + checksum(payload);
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Must agree with verbFromName and verbName: a verb added here alone would be sent but turned down
// by parseRequest.
const char* verbText(Verb verb)
{
    switch (verb) {
    case Verb::Hello: return "HELLO";
    case Verb::Info: return "INFO";
    case Verb::Cmd: return "CMD";
    case Verb::Kind: return "KIND";
    case Verb::LinkA: return "LINKA";
    case Verb::LinkB: return "LINKB";
    }
    return "";
}

// Four upper-case hex digits, leading zeros kept: the checksum's one spelling.
void appendHex4(QByteArray& out, quint16 value)
{
    for (int shift = 12; shift >= 0; shift -= 4)
        out += kHexDigits[(value >> shift) & 0x0f];
}

void appendNumber(QByteArray& out, int64_t value)
{
    // An int64_t takes at most 20 characters with its sign, so to_chars cannot run out of room. It
    // writes no terminating zero; the length comes from result.ptr.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr - digits);
}

std::optional<Verb> verbFromName(QByteArrayView name)
{
    if (name == "HELLO") return Verb::Hello;
    if (name == "INFO") return Verb::Info;
    if (name == "CMD") return Verb::Cmd;
    if (name == "KIND") return Verb::Kind;
    if (name == "LINKA") return Verb::LinkA;
    if (name == "LINKB") return Verb::LinkB;
    return std::nullopt;
}

}  // namespace

QString verbName(Verb verb)
{
    switch (verb) {
    case Verb::Hello: return QStringLiteral("HELLO");
    case Verb::Info: return QStringLiteral("INFO");
    case Verb::Cmd: return QStringLiteral("CMD");
    case Verb::Kind: return QStringLiteral("KIND");
    case Verb::LinkA: return QStringLiteral("LINKA");
    case Verb::LinkB: return QStringLiteral("LINKB");
    }
    return {};
}

QString lineErrorText(LineError error)
{
    switch (error) {
    case LineError::None: return Words::tr("geen fout");
    case LineError::Empty: return Words::tr("lege regel");
    case LineError::TooLong: return Words::tr("regel te lang");
    case LineError::BadCharacter: return Words::tr("byte buiten afdrukbaar ASCII");
    case LineError::NoChecksum: return Words::tr("geen controlesom");
    case LineError::BadChecksum: return Words::tr("controlesom klopt niet");
    case LineError::Malformed: return Words::tr("velden kloppen niet");
    case LineError::WrongSequence: return Words::tr("antwoord op een ander verzoek");
    }
    return {};
}

// CRC-16 with polynomial 0x1021 and start value 0xFFFF, highest bit first, nothing inverted at the
// end: "123456789" gives 29B1. Both ends must use this same variant.
quint16 crc16(QByteArrayView bytes)
{
    quint16 crc = 0xFFFF;
    for (char c : bytes) {
        crc ^= static_cast<quint16>(static_cast<unsigned char>(c) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<quint16>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

QByteArray checksum(QByteArrayView payload)
{
    QByteArray digits;
    digits.reserve(4);
    appendHex4(digits, crc16(payload));
    return digits;
}

// Seq 7, Cmd, 1, -2 and "x" give "7 CMD 1 -2 x" plus the checksum. Neither length nor control
// characters are checked here; parseRequest refuses a command that is empty, longer than
// kMaxCommandLength or not printable, so the caller has to keep to that.
QByteArray encodeRequest(const Request& request)
{
    // Built in place in one allocation, with room for the terminator the caller adds: this runs
    // twice a tick.
    QByteArray line;
    // The longest line around the text is a CMD: seq 5, verb 3, two signed numbers of 11, four
    // blanks, '*' with four digits and one terminator, 40 in all.
    line.reserve(40 + (request.verb == Verb::Cmd ? request.text.size() : 0));
    appendNumber(line, request.seq);
    line += ' ';
    line += verbText(request.verb);
    line += ' ';
    appendNumber(line, request.a);
    if (request.verb == Verb::Cmd) {
        line += ' ';
        appendNumber(line, request.b);
        line += ' ';
        // As QString::toLatin1: a unit outside Latin-1 becomes '?'.
        for (const QChar c : request.text)
            line += c.unicode() <= 0xff ? static_cast<char>(c.unicode()) : '?';
    }
    // Taken before '*' goes on, because checkLine computes it over what stands in front of the
    // '*'.
    const quint16 crc = crc16(line);
    line += '*';
    appendHex4(line, crc);
    return line;
}

QByteArray encodeReply(const Reply& reply)
{
    QByteArray payload = QByteArray::number(reply.seq);
    QByteArray text = freeText(reply.text);
    if (reply.ok) {
        payload += " OK " + QByteArray::number(reply.value);
    } else {
        // The value travels as its unsigned bit pattern without padding: 10 is sent as A, -1 as
        // FFFFFFFF. Upper case is required, as hexDigit knows no other.
        payload += " ERR " + QByteArray::number(static_cast<quint32>(reply.value), 16).toUpper();
        // parseReply insists on a description after ERR, while a note after OK may be missing.
        if (text.isEmpty())
            text = "No description";
    }
    if (!text.isEmpty())
        payload += ' ' + text;
    // The description is cut rather than the line rejected by the other side.
    const int room = kMaxLineLength - 5;
    if (payload.size() > room) {
        payload.truncate(room);
        // The cut may fall just behind a blank, and parseReply refuses a text that ends in one.
        while (payload.endsWith(' '))
            payload.chop(1);
    }
    return withChecksum(payload);
}

QString describeRequest(const Request& request)
{
    QString line = verbName(request.verb) + ' ' + QString::number(request.a);
    if (request.verb == Verb::Cmd)
        line += ' ' + QString::number(request.b) + ' ' + request.text;
    return line;
}

Parsed<Request> parseRequest(QByteArrayView line)
{
    if (const LineError error = checkLine(line); error != LineError::None)
        return {std::nullopt, error};
    Request request;
    QByteArrayView rest = line;
    const auto seq = parseSeq(nextField(rest));
    const auto verb = verbFromName(nextField(rest));
    if (!seq || !verb)
        return {std::nullopt, LineError::Malformed};
    request.seq = *seq;
    request.verb = *verb;
    if (*verb == Verb::Cmd) {
        const auto a = parseInt32(nextField(rest));
        const auto b = parseInt32(nextField(rest));
        // The command is all that is left, blanks included, and is not split further.
        if (!a || !b || rest.isEmpty() || rest.size() > kMaxCommandLength)
            return {std::nullopt, LineError::Malformed};
        request.a = *a;
        request.b = *b;
        request.text = QString::fromLatin1(rest);
    } else {
        // The other verbs carry one number and nothing after it: "3 KIND 1 2" is Malformed.
        const auto a = rest.contains(' ') ? std::nullopt : parseInt32(rest);
        if (!a)
            return {std::nullopt, LineError::Malformed};
        request.a = *a;
    }
    return {request, LineError::None};
}

Parsed<Reply> parseReply(QByteArrayView line, std::optional<quint16> expectedSeq)
{
    if (const LineError error = checkLine(line); error != LineError::None)
        return {std::nullopt, error};
    Reply reply;
    QByteArrayView rest = line;
    const auto seq = parseSeq(nextField(rest));
    const QByteArrayView kind = nextField(rest);
    if (!seq)
        return {std::nullopt, LineError::Malformed};
    reply.seq = *seq;
    if (kind == "OK") {
        // nextField would not do here: "OK 5" and "OK 5 " would look alike, and the second must be
        // refused as a note that is empty.
        const qsizetype blank = rest.indexOf(' ');
        const auto value = parseInt32(blank < 0 ? rest : rest.first(blank));
        // A blank after the value is followed by a note.
        if (!value || (blank >= 0 && !isFreeText(rest.sliced(blank + 1))))
            return {std::nullopt, LineError::Malformed};
        reply.ok = true;
        reply.value = *value;
        rest = blank < 0 ? QByteArrayView() : rest.sliced(blank + 1);
    } else if (kind == "ERR") {
        const QByteArrayView number = nextField(rest);
        // Eight hex digits fill the 32 bits of the value exactly, so the shifts below lose
        // nothing. A single 0 is a number, but 0A is a second spelling of A.
        if (number.isEmpty() || number.size() > 8 || (number[0] == '0' && number.size() > 1)
            || !isFreeText(rest))
            return {std::nullopt, LineError::Malformed};
        quint32 bits = 0;
        for (char c : number) {
            const int digit = hexDigit(c);
            if (digit < 0)
                return {std::nullopt, LineError::Malformed};
            bits = bits << 4 | static_cast<quint32>(digit);
        }
        reply.ok = false;
        reply.value = static_cast<int32_t>(bits);
    } else {
        return {std::nullopt, LineError::Malformed};
    }
    reply.text = QString::fromLatin1(rest);
    // Compared last, so WrongSequence means a sound reply that belongs to another request. Without
    // an expectedSeq, a reply with any seq is accepted.
    if (expectedSeq && *expectedSeq != reply.seq)
        return {std::nullopt, LineError::WrongSequence};
    return {reply, LineError::None};
}

// Works on UTF-16 units and keeps the length: a character outside the basic plane becomes two '?'.
QString wireSafe(const QString& text)
{
    QString safe = text;
    for (QChar& c : safe) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            c = QLatin1Char('?');
    }
    return safe;
}

// Returns the lines completed by this data, without their LF but with any CR, which checkLine
// strips. An unfinished tail waits in m_pending for the next call; empty lines are returned too.
QList<LineSplitter::Line> LineSplitter::feed(QByteArrayView data)
{
    QList<Line> lines;
    while (!data.isEmpty()) {
        const qsizetype newline = data.indexOf('\n');
        const QByteArrayView part = newline < 0 ? data : data.first(newline);
        if (!m_overflow) {
            m_pending.append(part);
            // Room for CRs before the LF: they do not count against the line.
            if (m_pending.size() > kMaxLineLength + 2) {
                // The text is dropped but the state lasts until the next LF, so an overlong line
                // is reported once, empty and flagged, and its tail is not taken for a line of its
                // own.
                m_pending.clear();
                m_overflow = true;
            }
        }
        if (newline < 0)
            break;
        if (m_overflow)
            lines.append(Line{{}, true, m_fragment});
        else
            lines.append(Line{m_pending, false, m_fragment});
        m_pending.clear();
        m_overflow = false;
        // Only the first line ended after resync carries the mark.
        m_fragment = false;
        data = data.sliced(newline + 1);
    }
    return lines;
}

void LineSplitter::clear()
{
    m_pending.clear();
    m_overflow = false;
    m_fragment = false;
}

// For a reader that may have come in mid-line: the next line to end is marked as a possible
// fragment. The mark is set after clear, which would wipe it.
void LineSplitter::resync()
{
    clear();
    m_fragment = true;
}

}  // namespace korvalo::wire
