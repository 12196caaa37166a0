#pragma once

#include "event/event_standings.h"
#include "web/standings_source.h"

namespace korvalo {

// The standings of an event in the store, over all its stands: EventStandings follows them (the
// server's NOTIFY of each run, no polling) and this gives them to the page, short names only.
// While the server cannot be reached the page keeps the last standings, marked unreadable.
class EventStandingsSource : public StandingsSource {
    Q_OBJECT
public:
    // title: the event's name for the page (empty: the event's name in the store).
    explicit EventStandingsSource(QString title, QObject* parent = nullptr);

    // Starts following the event; false, with the reason, when the connection text is refused.
    bool start(const QString& connection, const QString& event, QString* error);

    Standings standings() const override { return m_standings; }
    // Why the store cannot be read now (the server's message); empty when it can.
    QString problem() const { return m_problem; }

signals:
    void problemChanged();

private:
    void take(const EventStanding& standing);

    QString m_title;
    EventStandings m_store;
    Standings m_standings;
    QString m_problem;
};

}  // namespace korvalo
