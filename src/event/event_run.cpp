/*
 * Turns a run into a flat JSON object and back, for the outbox's lines. Both directions use the
 * same key constants; a changed spelling would make lines already on a stand's disk unreadable.
 * Reading is all or nothing: a missing or ill-typed field gives no run.
 */
#include "event_run.h"

#include <QJsonValue>

namespace korvalo {

namespace {

const QString kRunId = QStringLiteral("run_id");
const QString kEvent = QStringLiteral("event");
const QString kStand = QStringLiteral("stand");
const QString kStarted = QStringLiteral("started_at");
const QString kFinished = QStringLiteral("finished_at");
const QString kSeconds = QStringLiteral("seconds");
const QString kPoints = QStringLiteral("points");
const QString kScore = QStringLiteral("score");
const QString kName = QStringLiteral("name");
const QString kStreet = QStringLiteral("street");
const QString kTown = QStringLiteral("town");
const QString kEntry = QStringLiteral("entry");

}  // namespace

// Times are written in UTC with milliseconds, whatever zone the run holds them in: 14:00 at UTC+2
// ends as 12:00:00.000Z.
QJsonObject toJson(const EventRun& run)
{
    return QJsonObject{
        {kRunId, run.runId.toString(QUuid::WithoutBraces)},
        {kEvent, run.event},
        {kStand, run.stand},
        {kStarted, run.startedAt.toUTC().toString(Qt::ISODateWithMs)},
        {kFinished, run.finishedAt.toUTC().toString(Qt::ISODateWithMs)},
        {kSeconds, run.seconds},
        {kPoints, run.points},
        {kScore, run.score},
        {kName, run.name},
        {kStreet, run.street},
        {kTown, run.town},
        {kEntry, run.entry},
    };
}

std::optional<EventRun> eventRunFromJson(const QJsonObject& object)
{
    // An absent key gives an undefined value, which is no string, so one test covers both missing
    // and wrong kind. Other keys are ignored.
    for (const QString& key : {kRunId, kEvent, kStand, kStarted, kFinished, kName, kStreet, kTown, kEntry}) {
        if (!object.value(key).isString())
            return std::nullopt;
    }
    for (const QString& key : {kSeconds, kPoints, kScore}) {
        if (!object.value(key).isDouble())
            return std::nullopt;
    }
    EventRun run;
    run.runId = QUuid::fromString(object.value(kRunId).toString());
    run.event = object.value(kEvent).toString();
    run.stand = object.value(kStand).toString();
    run.startedAt = QDateTime::fromString(object.value(kStarted).toString(), Qt::ISODateWithMs);
    run.finishedAt = QDateTime::fromString(object.value(kFinished).toString(), Qt::ISODateWithMs);
    run.seconds = object.value(kSeconds).toInt();
    run.points = object.value(kPoints).toInt();
    run.score = object.value(kScore).toInt();
    run.name = object.value(kName).toString();
    run.street = object.value(kStreet).toString();
    run.town = object.value(kTown).toString();
    run.entry = object.value(kEntry).toString();
    // The checks above let any text pass; one that is no UUID or no time shows up here, as a null
    // id or an invalid time.
    if (run.runId.isNull() || !run.startedAt.isValid() || !run.finishedAt.isValid())
        return std::nullopt;
    return run;
}

}  // namespace korvalo
