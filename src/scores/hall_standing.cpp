#include "scores/hall_standing.h"

#include "scores/score_list.h"
#include "scores/score_ranking.h"

#include <algorithm>
#include <vector>

namespace korvalo {

QString shortName(const QString& entry)
{
    const ParsedEntry parsed = parseEntry(entry);
    return parsed.scored ? shortPlayerName(parsed.player) : QString();
}

HallStanding hallStanding(const ScoreEntries& entries, int count, const QList<int>& rows)
{
    struct Scored {
        int64_t score;
        int row;
        bool operator<(const Scored& other) const
        {
            return score != other.score ? score < other.score : row < other.row;
        }
    };
    std::vector<Scored> scored;
    scored.reserve(static_cast<size_t>(entries.count()));
    for (int row = 0; row < entries.count(); ++row) {
        const ParsedEntry parsed = parseEntry(entries.at(row));
        if (parsed.scored)
            scored.push_back(Scored{parsed.score, row});
    }
    HallStanding standing;
    standing.total = static_cast<int>(scored.size());
    const auto named = [&](int place, const Scored& entry) {
        return HallEntry{place, entry.score, shortName(entries.at(entry.row)), entry.row};
    };
    // The places of the rows asked for, before the partial sort moves the entries about.
    for (const int wanted : rows) {
        const auto entry = std::find_if(scored.begin(), scored.end(),
                                        [wanted](const Scored& e) { return e.row == wanted; });
        if (entry == scored.end())
            continue;
        const int better = static_cast<int>(std::count_if(
            scored.begin(), scored.end(), [&](const Scored& e) { return e.score < entry->score; }));
        standing.named.append(named(better + 1, *entry));
    }
    const auto end = scored.begin() + std::min<ptrdiff_t>(std::max(count, 0), scored.size());
    std::partial_sort(scored.begin(), end, scored.end());
    int place = 0;
    for (auto it = scored.begin(); it != end; ++it) {
        if (it == scored.begin() || it->score != (it - 1)->score)
            place = static_cast<int>(it - scored.begin()) + 1;
        standing.best.append(named(place, *it));
    }
    return standing;
}

HallStanding hallStanding(const ScoreEntries& entries, int count, int newestRow)
{
    HallStanding standing = hallStanding(entries, count, QList<int>{newestRow});
    if (!standing.named.isEmpty())
        standing.newest = standing.named.takeFirst();
    return standing;
}

}  // namespace korvalo
