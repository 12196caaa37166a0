/*
 * Turns score entries into a ranking and writes that ranking out in three forms. parseEntry splits
 * one entry into score and player; rankEntries runs it on each entry, sorts the results and
 * numbers them. csvExport, jsonExport and rankingText take that list as it stands: they neither
 * parse nor sort, and print the stored ranks, so the list has to come from rankEntries first.
 * anonymisedEntry works on a single entry, through parseEntry and shortPlayerName. Nothing is kept
 * between calls.
 */
#include "scores/score_ranking.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace korvalo {

namespace {

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Copies the text in runs that end at a quote and doubles that quote: for a"b the quote is at 1,
// so a" is copied, a second " added, and the rest taken from 2, giving "a""b".
void appendCsvCell(QString& out, QStringView text)
{
    out += u'"';
    if (!text.isEmpty()) {
        // A leading ' is marked as well, or the texts =1 and '=1 would both come out as '=1 and
        // could not be told apart when read back.
        const QChar first = text.front();
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t'
            || first == u'\r' || first == u'\'')
            out += u'\'';
    }
    qsizetype from = 0;
    for (qsizetype quote = text.indexOf(u'"'); quote >= 0; quote = text.indexOf(u'"', from)) {
        out += text.sliced(from, quote + 1 - from);
        out += u'"';
        from = quote + 1;
    }
    out += text.sliced(from);
    out += u'"';
}

// Counts UTF-16 units before escaping. It serves only to reserve room, so a result that grows
// longer through escapes is still right.
qsizetype textSize(const QList<RankedEntry>& ranked)
{
    qsizetype size = 0;
    for (const RankedEntry& r : ranked)
        size += r.entry.size() + r.parsed.player.size();
    return size;
}

void appendJsonString(QString& out, const QString& text)
{
    out += u'"';
    // Works unit by unit: both halves of a surrogate pair reach the default case and are appended
    // in turn, so the pair stays whole.
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        default:
            // C1 controls too, and the two JavaScript line ends, so that no reader and no
            // terminal takes them for anything but text.
            if (isControl(c) || c == 0x2028 || c == 0x2029)
                out += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
            else
                out += ch;
        }
    }
    out += u'"';
}

QString visible(const QString& text)
{
    if (std::none_of(text.cbegin(), text.cend(), [](QChar ch) { return isControl(ch.unicode()); }))
        return text;
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        // Two hex digits are enough, as isControl accepts nothing above 0x9F; an escape character
        // (0x1B) becomes \x1b.
        if (isControl(ch.unicode()))
            out += QStringLiteral("\\x%1").arg(int(ch.unicode()), 2, 16, QLatin1Char('0'));
        else
            out += ch;
    }
    return out;
}

}  // namespace

// Walks once from the left with pos: zeros, an optional minus, digits, two blanks. Each early
// return hands back the untouched default, so scored is false and the other fields are empty or 0.
ParsedEntry parseEntry(const QString& entry)
{
    // The score text the game writes is the score in decimal with "0"s put in front up to three
    // characters: "007", "0-5", "-12", "1234". At most 18 digits keep any score within 64 bits.
    ParsedEntry parsed;
    const qsizetype size = entry.size();
    qsizetype pos = 0;
    while (pos < size && entry[pos] == u'0')
        ++pos;
    // The padding is counted apart from the digits because it may stand before the minus: "0-5"
    // has one zero, a minus and one digit, and scores -5.
    const qsizetype zeros = pos;
    const bool negative = pos < size && entry[pos] == u'-';
    if (negative)
        ++pos;
    const qsizetype digitsFrom = pos;
    while (pos < size && entry[pos] >= u'0' && entry[pos] <= u'9')
        ++pos;
    const qsizetype digits = pos - digitsFrom;
    // After a minus a digit must follow. Without one, zeros alone will do: "000" has zeros 3 and
    // digits 0, and scores 0. Zeros in front do not count towards the 18.
    if ((negative ? digits == 0 : zeros + digits == 0) || digits > 18)
        return parsed;
    // The length is tested first, so that neither index runs past the end. A third blank is not
    // skipped; it becomes the first character of the player text, which shortPlayerName relies on.
    if (pos + 2 > size || entry[pos] != u' ' || entry[pos + 1] != u' ')
        return parsed;
    if (entry.indexOf(u'\n', pos) >= 0)
        return parsed;  // lines joined by a file with LF line ends: not one entry of the game
    parsed.scored = true;
    parsed.scoreText = entry.left(pos);
    parsed.score = digits == 0 ? 0 : QStringView(entry).sliced(digitsFrom, digits).toLongLong();
    if (negative)
        parsed.score = -parsed.score;
    parsed.player = entry.mid(pos + 2);
    return parsed;
}

QList<RankedEntry> rankEntries(const QStringList& entries)
{
    QList<RankedEntry> ranked;
    ranked.reserve(entries.size());
    // The row is noted before the sort moves anything, so that a ranked entry can be traced back
    // to its place in the input.
    for (int row = 0; row < entries.size(); ++row)
        ranked.append({entries[row], parseEntry(entries[row]), 0, row});
    // Two entries without a score compare as equal, so the stable sort leaves them in input order;
    // so do equal scores.
    std::stable_sort(ranked.begin(), ranked.end(), [](const RankedEntry& a, const RankedEntry& b) {
        if (a.parsed.scored != b.parsed.scored)
            return a.parsed.scored;
        return a.parsed.scored && a.parsed.score < b.parsed.score;
    });
    // Entries without a score are all at the end by now, so the loop can stop at the first one,
    // and they keep rank 0.
    for (qsizetype i = 0; i < ranked.size() && ranked[i].parsed.scored; ++i) {
        const bool tie = i > 0 && ranked[i - 1].parsed.score == ranked[i].parsed.score;
        // A tie copies the rank before it; any other entry takes its position. Scores 10, 20, 20,
        // 30 get 1, 2, 2, and then 4 from i = 3.
        ranked[i].rank = tie ? ranked[i - 1].rank : static_cast<int>(i + 1);
    }
    return ranked;
}

QString shortPlayerName(QStringView player)
{
    // The game joins the name, the street and the town with single blanks, so a player text that
    // starts with a blank had an empty name box, and its first word is the street.
    if (player.isEmpty() || player.front().isSpace())
        return {};
    QList<QStringView> words;
    qsizetype i = 0;
    // Stops after two words, so nothing beyond the second can reach the result.
    while (i < player.size() && words.size() < 2) {
        while (i < player.size() && player[i].isSpace())
            ++i;
        const qsizetype from = i;
        while (i < player.size() && !player[i].isSpace())
            ++i;
        if (i > from)
            words.append(player.sliced(from, i - from));
    }
    if (words.isEmpty())
        return {};
    if (words.size() == 1)
        return words.front().toString();
    // The finder runs on the second word alone, so the boundary it returns is also the length of
    // the initial.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, words[1].toString());
    const qsizetype end = finder.toNextBoundary();
    return words[0].toString() + u' ' + words[1].left(end > 0 ? end : 1).toString() + u'.';
}

std::optional<QString> anonymisedEntry(const QString& entry)
{
    const ParsedEntry parsed = parseEntry(entry);
    if (!parsed.scored)
        return std::nullopt;
    // Uses the score text and not the number, so the padding survives. The result is again a valid
    // entry: "045  Anna d." put through once more stays the same.
    return parsed.scoreText + QStringLiteral("  ") + shortPlayerName(parsed.player);
}

QByteArray csvExport(const QList<RankedEntry>& ranked)
{
    QString out = QStringLiteral("rank,score,player,entry\n");
    out.reserve(textSize(ranked) + ranked.size() * 24);
    for (const RankedEntry& r : ranked) {
        if (r.parsed.scored) {
            out += QString::number(r.rank);
            out += u',';
            out += QString::number(r.parsed.score);
            out += u',';
            appendCsvCell(out, r.parsed.player);
            out += u',';
        } else {
            // Three empty cells for rank, score and player, so that the entry still lands in the
            // fourth column.
            out += QStringLiteral(",,,");
        }
        appendCsvCell(out, r.entry);
        out += u'\n';
    }
    return out.toUtf8();
}

QByteArray jsonExport(const QList<RankedEntry>& ranked)
{
    if (ranked.isEmpty())
        return "[]\n";
    QString out = QStringLiteral("[\n");
    out.reserve(textSize(ranked) + ranked.size() * 64);
    for (qsizetype i = 0; i < ranked.size(); ++i) {
        const RankedEntry& r = ranked[i];
        out += QStringLiteral("  {\"rank\": ");
        if (r.parsed.scored) {
            out += QString::number(r.rank) + QStringLiteral(", \"score\": ")
                   + QString::number(r.parsed.score) + QStringLiteral(", \"player\": ");
            appendJsonString(out, r.parsed.player);
        } else {
            out += QStringLiteral("null, \"score\": null, \"player\": null");
        }
        out += QStringLiteral(", \"entry\": ");
        appendJsonString(out, r.entry);
        // JSON allows no comma after the last object, so only the earlier ones get one.
        out += i + 1 < ranked.size() ? QStringLiteral("},\n") : QStringLiteral("}\n");
    }
    out += QStringLiteral("]\n");
    return out.toUtf8();
}

QString rankingText(const QList<RankedEntry>& ranked)
{
    // The widths start at the lengths of the headings "Rank" and "Score" and grow with the longest
    // number.
    qsizetype rankWidth = 4;
    qsizetype scoreWidth = 5;
    for (const RankedEntry& r : ranked) {
        // An entry without a score counts here as 0, one character wide, just like the "-" printed
        // for it.
        rankWidth = std::max(rankWidth, QString::number(r.rank).size());
        scoreWidth = std::max(scoreWidth, QString::number(r.parsed.score).size());
    }
    QString out = QStringLiteral("%1  %2  %3\n")
                      .arg(QStringLiteral("Rank"), rankWidth)
                      .arg(QStringLiteral("Score"), scoreWidth)
                      .arg(QStringLiteral("Player"));
    // The 5 is the two gaps of two blanks and the line feed in each row.
    out.reserve(out.size() + textSize(ranked) + ranked.size() * (rankWidth + scoreWidth + 5));
    for (const RankedEntry& r : ranked) {
        const QString rank = r.parsed.scored ? QString::number(r.rank) : QStringLiteral("-");
        const QString score = r.parsed.scored ? QString::number(r.parsed.score) : QStringLiteral("-");
        out += rank.rightJustified(rankWidth);
        out += QStringLiteral("  ");
        out += score.rightJustified(scoreWidth);
        out += QStringLiteral("  ");
        // An entry without a score is shown whole. Line feeds in it become \x0a, so each entry
        // takes one row.
        out += visible(r.parsed.scored ? r.parsed.player : r.entry);
        out += u'\n';
    }
    return out;
}

}  // namespace korvalo
