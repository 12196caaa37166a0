#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace korvalo {

// One row of the hall's table: its place (ties share one), score, shortened name and row in the list.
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

// The entries with a score (parseEntry), best (lowest) score first; equal scores share the place
// of the first of them (1, 2, 2, 4) and keep the list's order. The operator's tool ranks alike.
QList<HallEntry> hallRanking(const QStringList& entries);

// The place a score takes among the ranked entries: one more than the number of better scores.
int placeOf(int64_t score, const QList<HallEntry>& ranking);

// "3e van 57".
QString placeText(int place, int total);

}  // namespace korvalo
