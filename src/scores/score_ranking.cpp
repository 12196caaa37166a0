#include "scores/score_ranking.h"

#include "scores/score_entry.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace korvalo {

namespace {

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

const QString kStandMark = QStringLiteral("\tstand: ");

void appendCsvCell(QString& out, QStringView text)
{
    out += u'"';
    if (!text.isEmpty()) {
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

}  // namespace

QString visibleText(const QString& text)
{
    if (std::none_of(text.cbegin(), text.cend(), [](QChar ch) { return isControl(ch.unicode()); }))
        return text;
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        if (isControl(ch.unicode()))
            out += QStringLiteral("\\x%1").arg(int(ch.unicode()), 2, 16, QLatin1Char('0'));
        else
            out += ch;
    }
    return out;
}

namespace {

QString visible(const QString& text)
{
    return visibleText(text);
}

}  // namespace

std::pair<QString, QString> splitStand(const QString& entry)
{
    const qsizetype mark = entry.lastIndexOf(kStandMark);
    if (mark < 0 || mark + kStandMark.size() == entry.size())
        return {entry, QString()};
    const QString stand = entry.mid(mark + kStandMark.size());
    if (stand.contains(u'\t') || stand.contains(u'\n'))
        return {entry, QString()};
    return {entry.left(mark), stand};
}

QString withStand(const QString& entry, const QString& stand)
{
    const QString name = blankControls(stand).trimmed();
    if (name.isEmpty() || !splitStand(entry).second.isEmpty())
        return entry;
    return entry + kStandMark + name;
}

ParsedEntry parseEntry(const QString& fullEntry)
{
    // The score text the game writes is the score in decimal with "0"s put in front up to three
    // characters: "007", "0-5", "-12", "1234". At most 18 digits keep any score within 64 bits.
    ParsedEntry parsed;
    const auto [entry, stand] = splitStand(fullEntry);
    const qsizetype size = entry.size();
    qsizetype pos = 0;
    while (pos < size && entry[pos] == u'0')
        ++pos;
    const qsizetype zeros = pos;
    const bool negative = pos < size && entry[pos] == u'-';
    if (negative)
        ++pos;
    const qsizetype digitsFrom = pos;
    while (pos < size && entry[pos] >= u'0' && entry[pos] <= u'9')
        ++pos;
    const qsizetype digits = pos - digitsFrom;
    if ((negative ? digits == 0 : zeros + digits == 0) || digits > 18)
        return parsed;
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
    parsed.stand = stand;
    return parsed;
}

QList<RankedEntry> rankEntries(const QStringList& entries)
{
    QList<RankedEntry> ranked;
    ranked.reserve(entries.size());
    for (int row = 0; row < entries.size(); ++row)
        ranked.append({entries[row], parseEntry(entries[row]), 0, row});
    std::stable_sort(ranked.begin(), ranked.end(), [](const RankedEntry& a, const RankedEntry& b) {
        if (a.parsed.scored != b.parsed.scored)
            return a.parsed.scored;
        return a.parsed.scored && a.parsed.score < b.parsed.score;
    });
    for (qsizetype i = 0; i < ranked.size() && ranked[i].parsed.scored; ++i) {
        const bool tie = i > 0 && ranked[i - 1].parsed.score == ranked[i].parsed.score;
        ranked[i].rank = tie ? ranked[i - 1].rank : static_cast<int>(i + 1);
    }
    return ranked;
}

QString shortPlayerName(QStringView player)
{
    // The name box was empty: what follows is the street.
    if (!player.isEmpty() && player.front().isSpace())
        return {};
    QList<QStringView> words;
    qsizetype i = 0;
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
    // A first word longer than any name (a line no run made) is cut, so that no screen or page
    // lays out megabytes.
    QString first = words.front().toString();
    if (first.size() > kLongestShortName) {
        qsizetype keep = kLongestShortName - 1;
        if (first[keep - 1].isHighSurrogate())
            --keep;
        first = first.left(keep) + QChar(0x2026);
    }
    if (words.size() == 1)
        return first;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, words[1].left(8).toString());
    const qsizetype end = finder.toNextBoundary();
    return first + u' ' + words[1].left(end > 0 ? end : 1).toString() + u'.';
}

std::optional<QString> anonymisedEntry(const QString& entry)
{
    const ParsedEntry parsed = parseEntry(entry);
    if (!parsed.scored)
        return std::nullopt;
    const QString anonymous = parsed.scoreText + QStringLiteral("  ") + shortPlayerName(parsed.player);
    return parsed.stand.isEmpty() ? anonymous : withStand(anonymous, parsed.stand);
}

QChar spreadsheetSeparator(const QLocale& locale)
{
    return locale.decimalPoint() == QStringLiteral(",") ? u';' : u',';
}

QByteArray csvExport(const QList<RankedEntry>& ranked, const CsvStyle& style)
{
    const QChar sep = style.separator;
    const QString end = style.crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString out = QStringLiteral("rank%1score%1player%1stand%1entry").arg(sep) + end;
    out.reserve(textSize(ranked) + ranked.size() * 24);
    for (const RankedEntry& r : ranked) {
        if (r.parsed.scored) {
            out += QString::number(r.rank);
            out += sep;
            out += QString::number(r.parsed.score);
            out += sep;
            appendCsvCell(out, r.parsed.player);
        } else {
            out += sep;
            out += sep;
        }
        out += sep;
        if (const QString stand = splitStand(r.entry).second; !stand.isEmpty())
            appendCsvCell(out, stand);
        out += sep;
        appendCsvCell(out, r.entry);
        out += end;
    }
    QByteArray bytes = out.toUtf8();
    if (style.byteOrderMark)
        bytes.prepend("\xEF\xBB\xBF");
    return bytes;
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
        out += QStringLiteral(", \"stand\": ");
        if (const QString stand = splitStand(r.entry).second; !stand.isEmpty())
            appendJsonString(out, stand);
        else
            out += QStringLiteral("null");
        out += QStringLiteral(", \"entry\": ");
        appendJsonString(out, r.entry);
        out += i + 1 < ranked.size() ? QStringLiteral("},\n") : QStringLiteral("}\n");
    }
    out += QStringLiteral("]\n");
    return out.toUtf8();
}

QString rankingText(const QList<RankedEntry>& ranked, bool lineNumbers)
{
    qsizetype lineWidth = 4;
    qsizetype rankWidth = 4;
    qsizetype scoreWidth = 5;
    qsizetype standWidth = 0;
    for (const RankedEntry& r : ranked) {
        lineWidth = std::max(lineWidth, QString::number(r.row + 1).size());
        rankWidth = std::max(rankWidth, QString::number(r.rank).size());
        scoreWidth = std::max(scoreWidth, QString::number(r.parsed.score).size());
        if (!r.parsed.stand.isEmpty())
            standWidth = std::max({standWidth, qsizetype(5), visible(r.parsed.stand).size()});
    }
    const auto row = [&](const QString& line, const QString& rank, const QString& score,
                         const QString& stand, const QString& player) {
        QString text;
        if (lineNumbers)
            text += line.rightJustified(lineWidth) + QStringLiteral("  ");
        text += rank.rightJustified(rankWidth) + QStringLiteral("  ") + score.rightJustified(scoreWidth)
                + QStringLiteral("  ");
        if (standWidth > 0)
            text += stand.leftJustified(standWidth) + QStringLiteral("  ");
        return text + player + u'\n';
    };
    QString out = row(QStringLiteral("Line"), QStringLiteral("Rank"), QStringLiteral("Score"),
                      QStringLiteral("Stand"), QStringLiteral("Player"));
    out.reserve(out.size() + textSize(ranked) + ranked.size() * (lineWidth + rankWidth + scoreWidth + 8));
    for (const RankedEntry& r : ranked) {
        if (r.entry.isEmpty())
            continue;
        const bool scored = r.parsed.scored;
        out += row(QString::number(r.row + 1), scored ? QString::number(r.rank) : QStringLiteral("-"),
                   scored ? QString::number(r.parsed.score) : QStringLiteral("-"), visible(r.parsed.stand),
                   visible(scored ? r.parsed.player : r.entry));
    }
    return out;
}

}  // namespace korvalo
