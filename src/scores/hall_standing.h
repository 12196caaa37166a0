#pragma once

#include <QList>
#include <QString>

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

// The entries with a score (parseEntry) ranked best (lowest) score first; equal scores share the
// place of the first of them (1, 2, 2, 4) and keep the list's order, as the operator's tool ranks
// them. Only the best `count` and the rows asked for are named, so that a long list costs one
// pass and no text kept per entry; safe to run on another thread.
HallStanding hallStanding(const ScoreEntries& entries, int count, int newestRow = -1);
// The same with each of `rows` named with its place (in `named`), for a screen that shows more
// than one recent entry.
HallStanding hallStanding(const ScoreEntries& entries, int count, const QList<int>& rows);

}  // namespace korvalo
