#include "track/ranking.h"

#include "common/number_text.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

namespace korvalo {

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Where the score ends, or -1 when the entry does not begin with a number.
qsizetype scoreEnd(const QString& entry)
{
    qsizetype i = 0;
    while (i < entry.size() && entry[i] == u'0')
        ++i;
    const qsizetype zeros = i;
    if (i < entry.size() && entry[i] == u'-')
        ++i;
    const qsizetype digitsFrom = i;
    while (i < entry.size() && isDigit(entry[i]))
        ++i;
    const bool digits = i > digitsFrom || (zeros > 0 && digitsFrom == zeros);
    if (!digits || (i < entry.size() && !entry[i].isSpace()))
        return -1;
    return i;
}

QString firstCharacter(const QString& word)
{
    // A whole character as the reader sees it: an accent or a surrogate pair stays with its letter.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = finder.toNextBoundary();
    return word.left(end > 0 ? end : 1);
}

}  // namespace

std::optional<int64_t> entryScore(const QString& entry)
{
    const qsizetype end = scoreEnd(entry);
    if (end < 0)
        return std::nullopt;
    QStringView number = QStringView(entry).left(end);
    while (number.size() > 1 && number.front() == u'0')
        number = number.mid(1);
    bool ok = false;
    const qlonglong value = number.toLongLong(&ok);
    if (ok)
        return value;
    // Far more digits than any score has: still a number, held at the nearest limit.
    return number.front() == u'-' ? std::numeric_limits<int64_t>::min()
                                  : std::numeric_limits<int64_t>::max();
}

QString shortName(const QString& entry)
{
    const qsizetype end = scoreEnd(entry);
    // Words split at any blank; no regular expression, as a full list is ranked at once.
    QStringView rest = QStringView(entry).mid(end < 0 ? 0 : end);
    QList<QStringView> words;
    qsizetype i = 0;
    while (i < rest.size() && words.size() < 2) {
        while (i < rest.size() && rest[i].isSpace())
            ++i;
        const qsizetype from = i;
        while (i < rest.size() && !rest[i].isSpace())
            ++i;
        if (i > from)
            words.append(rest.mid(from, i - from));
    }
    if (words.isEmpty())
        return {};
    if (words.size() == 1)
        return words.front().toString();
    return words[0].toString() + u' ' + firstCharacter(words[1].toString()) + u'.';
}

QList<RankedEntry> rankEntries(const QStringList& entries)
{
    QList<RankedEntry> ranking;
    for (int row = 0; row < entries.size(); ++row) {
        if (const std::optional<int64_t> score = entryScore(entries[row]))
            ranking.append(RankedEntry{0, *score, shortName(entries[row]), row});
    }
    std::stable_sort(ranking.begin(), ranking.end(), [](const RankedEntry& a, const RankedEntry& b) {
        if (a.score != b.score)
            return a.score < b.score;
        const int byName = a.name.compare(b.name, Qt::CaseInsensitive);
        if (byName != 0)
            return byName < 0;
        return a.row < b.row;
    });
    for (int i = 0; i < ranking.size(); ++i)
        ranking[i].place = i > 0 && ranking[i].score == ranking[i - 1].score ? ranking[i - 1].place
                                                                              : i + 1;
    return ranking;
}

int placeOf(int64_t score, const QList<RankedEntry>& ranking)
{
    return 1 + static_cast<int>(std::count_if(ranking.begin(), ranking.end(),
                                              [score](const RankedEntry& e) { return e.score < score; }));
}

QString placeText(int place, int total)
{
    return QStringLiteral("%1e van %2").arg(integerText(place), integerText(total));
}

}  // namespace korvalo
