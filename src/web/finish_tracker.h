#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <vector>

namespace korvalo {

class ScoreEntries;

// Which entries of a list that is read again and again are new finishes. A list file holds no
// times: the game adds one entry per finish and changes no other, so an entry counts as a finish
// when it comes with every entry of the last reading still there. A reading that lacks entries is
// an edit (anonymised, emptied for a new event, an entry removed, or a save read half-way), and
// what it adds is no finish; an entry seen once is not a finish when it comes back. Finishes leave
// the newest as soon as their entry leaves the list.
class FinishTracker {
public:
    struct Finish {
        int row = -1;  // in the entries last given to update()
        QDateTime at;  // when it was seen
    };

    // The list as just read. The first reading has no finishes.
    void update(const ScoreEntries& entries, const QDateTime& now);

    // The newest finishes still in the list, newest first; at most `count`.
    QList<Finish> newest(int count) const;

private:
    struct Seen {
        QString entry;
        QDateTime at;
    };

    // Entries by a hash of their text, each with how often it stands in the list: a long list
    // costs a number per entry, not its text. The text of a finish itself is kept to check it.
    QHash<size_t, int> m_counts;  // in the last reading
    QHash<size_t, int> m_most;    // the most of each entry any reading held
    QList<Seen> m_finishes;       // newest first
    QList<Finish> m_present;      // m_finishes found in the last reading
    bool m_first = true;
};

}  // namespace korvalo
