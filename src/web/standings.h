#pragma once

#include "scores/hall_standing.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace korvalo {

// A finish as the hall's page shows it: its entry ranked in the whole list, and when it came.
struct RecentFinish {
    HallEntry entry;
    QDateTime at;
    friend bool operator==(const RecentFinish&, const RecentFinish&) = default;
};

// What the hall's page shows. Short names only: no entry's text, street or town is ever here.
struct Standings {
    QString event;               // the event's name; empty when none was given
    int runs = 0;                // entries with a score
    QList<HallEntry> best;       // the best ten, best first
    QList<RecentFinish> newest;  // the newest finishes, newest first
    QDateTime updated;           // when the standings last changed
    bool readable = true;        // false: the list cannot be read now, and this is its last standing
    friend bool operator==(const Standings&, const Standings&) = default;
};

constexpr int kBestCount = 10;
constexpr int kNewestCount = 5;

// The standings as UTF-8 JSON, for the page and /api/standings (docs/operator.md):
// {"event", "runs", "updated", "readable", "best": [{"place", "name", "score", "newest"}],
//  "newest": [{"place", "name", "score", "at"}]}; times in ISO 8601 with the UTC offset.
QByteArray standingsJson(const Standings& standings);

}  // namespace korvalo
