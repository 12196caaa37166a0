#include "web/event_standings_source.h"

namespace korvalo {

namespace {

HallEntry hallEntry(const EventStandingEntry& entry, int row)
{
    return HallEntry{entry.place, entry.score, entry.name, row, entry.shared};
}

}  // namespace

EventStandingsSource::EventStandingsSource(QString title, QObject* parent)
    : StandingsSource(parent), m_title(std::move(title))
{
    connect(&m_store, &EventStandings::standingChanged, this, &EventStandingsSource::take);
}

bool EventStandingsSource::start(const QString& connection, const QString& event, QString* error)
{
    if (m_title.isEmpty())
        m_title = event;
    m_standings.event = m_title;
    m_standings.readable = false;  // until the server has answered
    return m_store.start(connection, event, kBestCount, error, kNewestCount);
}

void EventStandingsSource::take(const EventStanding& standing)
{
    if (standing.reason != m_problem) {
        m_problem = standing.reason;
        emit problemChanged();
    }
    Standings next;
    next.event = m_title;
    next.runs = standing.total;
    next.readable = standing.live;
    // A run's row is its place in best, or one past it when it is not there: the page marks the
    // newest finish in the best ten by its row.
    for (qsizetype i = 0; i < standing.best.size(); ++i)
        next.best.append(hallEntry(standing.best[i], int(i)));
    for (qsizetype i = 0; i < standing.newest.size(); ++i) {
        const EventRecentRun& run = standing.newest[i];
        const int row = run.bestIndex >= 0 ? run.bestIndex : int(standing.best.size() + i);
        next.newest.append(RecentFinish{hallEntry(run.entry, row), run.finishedAt.toLocalTime()});
    }
    next.updated = m_standings.updated;
    if (next != m_standings) {
        if (next.best != m_standings.best || next.newest != m_standings.newest || next.runs != m_standings.runs)
            next.updated = QDateTime::currentDateTime();
        m_standings = next;
        emit changed();
    }
}

}  // namespace korvalo
