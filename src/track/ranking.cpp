#include "track/ranking.h"

#include "common/number_text.h"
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

HallStanding hallStanding(const ScoreEntries& entries, int count, int newestRow)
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
    const auto end = scored.begin() + std::min<ptrdiff_t>(std::max(count, 0), scored.size());
    std::partial_sort(scored.begin(), end, scored.end());
    int place = 0;
    for (auto it = scored.begin(); it != end; ++it) {
        if (it == scored.begin() || it->score != (it - 1)->score)
            place = static_cast<int>(it - scored.begin()) + 1;
        standing.best.append(named(place, *it));
    }
    const auto newest = std::find_if(scored.begin(), scored.end(),
                                     [newestRow](const Scored& e) { return e.row == newestRow; });
    if (newest != scored.end()) {
        const int better = static_cast<int>(std::count_if(
            scored.begin(), scored.end(), [&](const Scored& e) { return e.score < newest->score; }));
        standing.newest = named(better + 1, *newest);
    }
    return standing;
}

QString placeText(int place, int total)
{
    return QStringLiteral("%1e van %2").arg(integerText(place), integerText(total));
}

}  // namespace korvalo
