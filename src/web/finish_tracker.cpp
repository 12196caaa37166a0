#include "web/finish_tracker.h"

#include "scores/score_list.h"

namespace korvalo {

namespace {

// Kept beyond what a page shows, so that finishes removed from the list leave older ones to show.
constexpr qsizetype kKept = 50;

}  // namespace

void FinishTracker::update(const ScoreEntries& entries, const QDateTime& now)
{
    std::vector<size_t> rowHashes(static_cast<size_t>(entries.count()));
    QHash<size_t, int> counts;
    counts.reserve(entries.count());
    for (int row = 0; row < entries.count(); ++row) {
        rowHashes[size_t(row)] = qHash(entries.at(row));
        ++counts[rowHashes[size_t(row)]];
    }

    bool edited = false;
    for (auto it = m_counts.cbegin(); it != m_counts.cend() && !edited; ++it)
        edited = counts.value(it.key()) < it.value();

    // Rows whose entry stands more often than ever before; one finish for each time more.
    QList<Seen> added;
    QHash<size_t, int> pending;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        int& most = m_most[it.key()];
        if (!m_first && !edited && it.value() > most)
            pending.insert(it.key(), it.value() - most);
        most = std::max(most, it.value());
    }
    for (int row = 0; row < entries.count() && !pending.isEmpty(); ++row) {
        const auto wanted = pending.find(rowHashes[size_t(row)]);
        if (wanted == pending.end())
            continue;
        added.append(Seen{entries.at(row), now});
        if (--*wanted == 0)
            pending.erase(wanted);
    }
    m_finishes = added + m_finishes;
    if (m_finishes.size() > kKept)
        m_finishes.resize(kKept);
    m_counts = std::move(counts);
    m_first = false;

    // Each finish takes a row of its own that holds its text, newest first.
    m_present.clear();
    std::vector<bool> taken(rowHashes.size(), false);
    for (const Seen& finish : std::as_const(m_finishes)) {
        const size_t hash = qHash(finish.entry);
        for (size_t row = 0; row < rowHashes.size(); ++row) {
            if (!taken[row] && rowHashes[row] == hash && entries.at(int(row)) == finish.entry) {
                taken[row] = true;
                m_present.append(Finish{int(row), finish.at});
                break;
            }
        }
    }
}

QList<FinishTracker::Finish> FinishTracker::newest(int count) const
{
    return m_present.mid(0, count);
}

}  // namespace korvalo
