#include "track/ranking.h"

#include "common/number_text.h"
#include "scores/score_list.h"
#include "scores/score_ranking.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace korvalo {

QString shortName(const QString& entry)
{
    const ParsedEntry parsed = parseEntry(entry);
    return parsed.scored ? shortPlayerName(parsed.player) : QString();
}

QString firstName(const QString& nameBox)
{
    return nameBox.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).value(0);
}

HallStanding hallStanding(const ScoreEntries& entries, int count, int newestRow,
                          const StandingExtras& extras)
{
    const int listed = entries.count();
    const auto entryAt = [&](int row) {
        return row < listed ? entries.at(row) : extras.pending.value(row - listed);
    };
    struct Scored {
        int64_t score;
        int row;
        bool operator<(const Scored& other) const
        {
            return score != other.score ? score < other.score : row < other.row;
        }
    };
    std::vector<Scored> scored;
    const int rows = listed + static_cast<int>(extras.pending.size());
    scored.reserve(static_cast<size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        const ParsedEntry parsed = parseEntry(entryAt(row));
        if (parsed.scored)
            scored.push_back(Scored{parsed.score, row});
    }
    HallStanding standing;
    standing.total = static_cast<int>(scored.size());
    const auto named = [&](int place, const Scored& entry) {
        const QString text = entryAt(entry.row);
        const auto known = extras.names.constFind(text);
        return HallEntry{place, entry.score, known != extras.names.cend() ? *known : shortName(text),
                         entry.row};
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
        standing.newest->shared = std::count_if(scored.begin(), scored.end(), [&](const Scored& e) {
            return e.score == newest->score;
        }) > 1;
    }
    return standing;
}

QString placeText(int place, int total)
{
    return QStringLiteral("%1e van %2").arg(integerText(place), integerText(total));
}

QString finishWords(const HallEntry& entry, int total)
{
    if (entry.place == 1 && !entry.shared)
        return QStringLiteral("Nieuwe topscore!");
    return placeText(entry.place, total);
}

}  // namespace korvalo
