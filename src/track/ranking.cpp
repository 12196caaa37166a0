#include "track/ranking.h"

#include "common/number_text.h"
#include "scores/score_ranking.h"

#include <algorithm>

namespace korvalo {

QString shortName(const QString& entry)
{
    const ParsedEntry parsed = parseEntry(entry);
    return parsed.scored ? shortPlayerName(parsed.player) : QString();
}

QList<HallEntry> hallRanking(const QStringList& entries)
{
    QList<HallEntry> hall;
    for (const RankedEntry& ranked : rankEntries(entries)) {
        if (!ranked.parsed.scored)
            break;  // the entries without a score come last
        hall.append(HallEntry{ranked.rank, ranked.parsed.score, shortPlayerName(ranked.parsed.player),
                              ranked.row});
    }
    return hall;
}

int placeOf(int64_t score, const QList<HallEntry>& ranking)
{
    return 1 + static_cast<int>(std::count_if(ranking.begin(), ranking.end(),
                                              [score](const HallEntry& e) { return e.score < score; }));
}

QString placeText(int place, int total)
{
    return QStringLiteral("%1e van %2").arg(integerText(place), integerText(total));
}

}  // namespace korvalo
