#include "web/standings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace korvalo {

namespace {

QJsonValue isoTime(const QDateTime& time)
{
    if (!time.isValid())
        return QJsonValue::Null;
    // With its offset, so that a reader elsewhere knows the hall's local time.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

QJsonObject entryObject(const HallEntry& entry)
{
    return QJsonObject{{QStringLiteral("place"), entry.place},
                       {QStringLiteral("name"), entry.name},
                       {QStringLiteral("score"), qint64(entry.score)}};
}

}  // namespace

QByteArray standingsJson(const Standings& standings)
{
    const int newestRow = standings.newest.isEmpty() ? -1 : standings.newest.front().entry.row;
    QJsonArray best;
    for (const HallEntry& entry : standings.best) {
        QJsonObject object = entryObject(entry);
        object.insert(QStringLiteral("newest"), entry.row >= 0 && entry.row == newestRow);
        best.append(object);
    }
    QJsonArray newest;
    for (const RecentFinish& finish : standings.newest) {
        QJsonObject object = entryObject(finish.entry);
        object.insert(QStringLiteral("at"), isoTime(finish.at));
        newest.append(object);
    }
    const QJsonObject root{
        {QStringLiteral("event"),
         standings.event.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(standings.event)},
        {QStringLiteral("runs"), standings.runs},
        {QStringLiteral("updated"), isoTime(standings.updated)},
        {QStringLiteral("readable"), standings.readable},
        {QStringLiteral("best"), best},
        {QStringLiteral("newest"), newest},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

}  // namespace korvalo
