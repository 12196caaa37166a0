/*
 * Ranks score entries for display, lowest score first. A single pass parses the list and then the
 * pending entries into small score-and-row pairs; texts are fetched again only for the rows that
 * get a name. The overload for several rows does the ranking, and the one for a single newest row
 * calls it and then looks for a tie.
 */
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

HallStanding hallStanding(const ScoreEntries& entries, int count, const QList<int>& rows,
                          const StandingExtras& extras)
{
    const int listed = entries.count();
    // Rows run on from the list into the pending entries: with 5 listed and 2 pending, rows 5 and
    // 6 are the pending ones.
    const auto entryAt = [&](int row) {
        return row < listed ? entries.at(row) : extras.pending.value(row - listed);
    };
    struct Scored {
        int64_t score;
        int row;
        // The row breaks ties because std::partial_sort does not keep the order of equal elements.
        bool operator<(const Scored& other) const
        {
            return score != other.score ? score < other.score : row < other.row;
        }
    };
    std::vector<Scored> scored;
    const int total = listed + static_cast<int>(extras.pending.size());
    scored.reserve(static_cast<size_t>(total));
    for (int row = 0; row < total; ++row) {
        const ParsedEntry parsed = parseEntry(entryAt(row));
        if (parsed.scored)
            scored.push_back(Scored{parsed.score, row});
    }
    HallStanding standing;
    standing.total = static_cast<int>(scored.size());
    const auto named = [&](int place, const Scored& entry) {
        const QString text = entryAt(entry.row);
        // Looked up by the full entry text; without a match the name is derived from the entry
        // itself.
        const auto known = extras.names.constFind(text);
        return HallEntry{place, entry.score, known != extras.names.cend() ? *known : shortName(text),
                         entry.row};
    };
    // The places of the rows asked for, before the partial sort moves the entries about.
    for (const int wanted : rows) {
        const auto entry = std::find_if(scored.begin(), scored.end(),
                                        [wanted](const Scored& e) { return e.row == wanted; });
        // A row without a score, or outside the list such as -1, is left out, so named can be
        // shorter than rows.
        if (entry == scored.end())
            continue;
        // The place is one more than the number of strictly lower scores: among 30, 40, 40, 50
        // both 40s get 2 and the 50 gets 4.
        const int better = static_cast<int>(std::count_if(
            scored.begin(), scored.end(), [&](const Scored& e) { return e.score < entry->score; }));
        standing.named.append(named(better + 1, *entry));
    }
    // A negative count becomes 0 and a count beyond the scored entries becomes their number, which
    // keeps the end iterator in range.
    const auto end = scored.begin() + std::min<ptrdiff_t>(std::max(count, 0), scored.size());
    std::partial_sort(scored.begin(), end, scored.end());
    int place = 0;
    for (auto it = scored.begin(); it != end; ++it) {
        // A new score takes its position as its place, while an equal one keeps the place before
        // it, which agrees with the counting above.
        if (it == scored.begin() || it->score != (it - 1)->score)
            place = static_cast<int>(it - scored.begin()) + 1;
        standing.best.append(named(place, *it));
    }
    return standing;
}

HallStanding hallStanding(const ScoreEntries& entries, int count, int newestRow,
                          const StandingExtras& extras)
{
    HallStanding standing = hallStanding(entries, count, QList<int>{newestRow}, extras);
    if (standing.named.isEmpty())
        return standing;
    // Moved out rather than copied, so named comes back empty from this overload.
    standing.newest = standing.named.takeFirst();
    // Whether another entry has the same score: the hall calls a shared best no new top score.
    const int64_t score = standing.newest->score;
    const int listed = entries.count();
    int same = 0;
    // The newest entry matches itself once, so only a second match means a shared score, and the
    // search can stop there.
    for (int row = 0; row < listed + static_cast<int>(extras.pending.size()) && same < 2; ++row) {
        const ParsedEntry parsed =
            parseEntry(row < listed ? entries.at(row) : extras.pending.value(row - listed));
        same += parsed.scored && parsed.score == score;
    }
    standing.newest->shared = same > 1;
    return standing;
}

}  // namespace korvalo
