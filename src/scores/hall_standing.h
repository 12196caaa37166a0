#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace korvalo {

class ScoreEntries;

// One row of a standings table: its place (ties share one), score, shortened name and row in the
// list.
struct HallEntry {
    int place = 0;
    int64_t score = 0;
    QString name;
    int row = -1;
    bool shared = false;  // another entry has the same score
    friend bool operator==(const HallEntry&, const HallEntry&) = default;
};

// The name as the hall may see it: the player text's first word and the next word's initial
// (shortPlayerName); empty for an entry without a score.
QString shortName(const QString& entry);

// What a hall's table shows of a list.
struct HallStanding {
    QList<HallEntry> best;           // the best entries, at most as many as asked for
    std::optional<HallEntry> newest; // the newest entry, when it has a score
    QList<HallEntry> named;          // the further rows asked for that have a score, in that order
    int total = 0;                   // entries with a score
};

// What the ranking takes beyond the list.
struct StandingExtras {
    // Entries not in the list yet (a finish whose entry the list is about to take), ranked as if
    // they followed its last entry: the first one's row is the list's count.
    QStringList pending;
    // Short names by entry, for runs finished in this session: taken from the name box alone, so
    // that the street never lends its initial to a one-word name.
    QHash<QString, QString> names;
};

// The entries with a score (parseEntry) ranked best (lowest) score first; equal scores share the
// place of the first of them (1, 2, 2, 4) and keep the list's order, as the operator's tool ranks
// them. Only the best `count` and the rows asked for are named, so that a long list costs one
// pass and no text kept per entry; safe to run on another thread.
HallStanding hallStanding(const ScoreEntries& entries, int count, int newestRow = -1,
                          const StandingExtras& extras = {});
// The same with each of `rows` named with its place (in `named`), for a screen that shows more
// than one recent entry.
HallStanding hallStanding(const ScoreEntries& entries, int count, const QList<int>& rows,
                          const StandingExtras& extras = {});

}  // namespace korvalo
