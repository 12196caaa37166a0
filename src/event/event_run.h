#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace korvalo {

// One finished run as the event store keeps it. The stand makes the run id at the finish; the
// store takes a run id once, so a run sent twice is kept once.
struct EventRun {
    QUuid runId;
    QString event;
    QString stand;
    QDateTime startedAt;
    QDateTime finishedAt;
    int seconds = 0;
    int points = 0;
    int score = 0;
    QString name;    // the player's three texts, in full
    QString street;
    QString town;
    QString entry;   // the entry exactly as the stand's list holds it

    friend bool operator==(const EventRun&, const EventRun&) = default;
};

// A run as one JSON object (the outbox's line), and back; nothing for an object that lacks a
// field or holds one of the wrong kind.
QJsonObject toJson(const EventRun& run);
std::optional<EventRun> eventRunFromJson(const QJsonObject& object);

}  // namespace korvalo
