#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace korvalo {

// One entry of the ranking: its place (ties share one), score, shortened name and row in the list.
struct RankedEntry {
    int place = 0;
    int64_t score = 0;
    QString name;
    int row = -1;
    friend bool operator==(const RankedEntry&, const RankedEntry&) = default;
};

// The number an entry begins with: digits, optionally "0"s and a minus before them (the score
// text of -5 is "0-5"), ended by a blank or the end of the text. Nothing when the text does not
// begin with a number.
std::optional<int64_t> entryScore(const QString& entry);

// The name as the hall may see it: the first word after the score and the initial of the next
// word ("045  Anna de Vries Dorpsstraat 1" gives "Anna d."). An entry does not mark where the
// name ends, so no more than that is ever shown.
QString shortName(const QString& entry);

// The entries that begin with a number, best (lowest) score first; equal scores share the place
// of the first of them (1, 2, 2, 4) and are ordered by name, then by their order in the list.
QList<RankedEntry> rankEntries(const QStringList& entries);

// The place a score takes among the ranked entries: one more than the number of better scores.
int placeOf(int64_t score, const QList<RankedEntry>& ranking);

// "3e van 57".
QString placeText(int place, int total);

}  // namespace korvalo
