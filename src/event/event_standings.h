#pragma once

#include "reconnect_policy.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QThread>
#include <QUuid>

namespace korvalo {

// One row of the event's standings: short name only ("Anna d."), never street or town.
struct EventStandingEntry {
    int place = 0;       // ties share one (1, 2, 2, 4)
    int score = 0;
    QString name;
    QString stand;
    bool shared = false; // another run has the same score
    friend bool operator==(const EventStandingEntry&, const EventStandingEntry&) = default;
};

// One of the event's newest finishes, with its place among all its runs.
struct EventRecentRun {
    EventStandingEntry entry;
    QDateTime finishedAt;
    int bestIndex = -1;  // where the run stands in EventStanding::best; -1 when it is not there
    friend bool operator==(const EventRecentRun&, const EventRecentRun&) = default;
};

// The event's standings over all its stands.
struct EventStanding {
    QList<EventStandingEntry> best;  // the best runs, at most as many as asked for
    int total = 0;                   // runs in the event
    QUuid followed;                  // the run followRun named
    int followedPlace = 0;           // its place; 0 while the store does not have it
    bool live = false;               // false: the server cannot be reached (reason), what shows is the last known
    QString reason;
    QList<EventRecentRun> newest;    // the newest finishes, newest first, as many as asked for (imported runs have no finish)
    friend bool operator==(const EventStanding&, const EventStanding&) = default;
};

// "3e van 214, alle stands".
QString eventPlaceText(int place, int total);

class StandingsWorker;

// The event's standings, kept up to date by the server: a connection of its own on a thread of
// its own LISTENs on the runs' channel, its socket watched (no polling); each insert's NOTIFY
// for this event makes it ask for the standings again (once for a burst). A lost connection is
// made again (ReconnectTiming: after 0.25 s, doubling to 5 s) and the standings asked for at once, so nothing
// that happened meanwhile is missed. Made and used on the GUI thread; standingChanged arrives
// there.
class EventStandings : public QObject {
    Q_OBJECT
public:
    explicit EventStandings(ReconnectTiming timing = {}, QObject* parent = nullptr);
    ~EventStandings() override;

    // Starts following the event's best `count`. False, with the reason, when the connection
    // text is refused. Call once.
    // With newestCount, the standings carry as many of the newest finishes.
    bool start(const QString& connection, const QString& event, int count, QString* error, int newestCount = 0);
    // The next standings give this run's place among all stands (the stand's newest finish).
    void followRun(const QUuid& runId);

    EventStanding standing() const { return m_standing; }

signals:
    void standingChanged(const korvalo::EventStanding& standing);

private:
    void take(const korvalo::EventStanding& standing);

    ReconnectTiming m_timing;
    QThread m_thread;
    StandingsWorker* m_worker = nullptr;
    EventStanding m_standing;
};

}  // namespace korvalo

Q_DECLARE_METATYPE(korvalo::EventStanding)
