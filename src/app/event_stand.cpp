#include "app/event_stand.h"

#include "app/command_line.h"
#include "event/event_connection.h"
#include "run/run_session.h"
#include "scores/score_ranking.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>

#include <cmath>

namespace korvalo {

namespace {

QString firstLine(const QString& text)
{
    return text.split(u'\n', Qt::SkipEmptyParts).value(0).trimmed();
}

}  // namespace

QString defaultEventSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Korvalo/event.conf");
}

std::optional<EventSettings> eventSettings(const CommandLine& commandLine, const QString& settingsFile,
                                           QString* error)
{
    const QSettings file(settingsFile, QSettings::IniFormat);
    const auto pick = [&file](const QString& given, const char* key) {
        return given.isEmpty() ? file.value(QLatin1String(key)).toString().trimmed() : given;
    };
    EventSettings settings;
    settings.connection = pick(commandLine.eventConnection, "connection");
    if (settings.connection.isEmpty())
        return std::nullopt;
    settings.event = pick(commandLine.eventName, "event");
    if (settings.event.isEmpty())
        settings.event = QLatin1String(kDefaultEvent);
    settings.stand = pick(commandLine.stand, "stand");
    if (settings.stand.isEmpty())
        settings.stand = QSysInfo::machineHostName();
    if (const auto problem = connectionProblem(settings.connection)) {
        if (error) {
            *error = commandLine.eventConnection.isEmpty()
                         ? QStringLiteral("%1 (in %2)").arg(*problem, settingsFile)
                         : *problem;
        }
        return std::nullopt;
    }
    return settings;
}

EventStand::EventStand(RunSession& session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
    connect(&m_sender, &EventSender::stateChanged, this, &EventStand::takeState);
    connect(&m_standings, &EventStandings::standingChanged, this, &EventStand::standingChanged);
}

bool EventStand::start(const EventSettings& settings, QString* error)
{
    if (!m_sender.start(settings, error))
        return false;
    if (!m_standings.start(settings.connection, settings.event, kBestCount, error))
        return false;
    m_settings = settings;
    // At the finish, once the run is scored (an outage's question answered), before the
    // congratulation may wait for a player: the other stands' hall screens show it at once, as
    // this stand's does. The stand's own handling of the finish is unchanged; the outbox holds the
    // run before anything is sent.
    connect(&m_session, &RunSession::runScored, this, &EventStand::send);
    for (const QString& note : m_sender.outboxNotes())
        tellOperator(QStringLiteral("Event: ") + note);
    return true;
}

void EventStand::send(const FinishedRun& finished)
{
    const Player& player = m_session.player();
    EventRun run;
    run.runId = finished.runId;
    run.startedAt = finished.startedAt;
    run.finishedAt = finished.finishedAt;
    run.seconds = finished.seconds;
    run.points = static_cast<int>(std::lround(finished.points));
    run.score = finished.score;
    run.name = finished.playerName;
    // The boxes cannot change between the finish and this: the entry was made from them.
    run.street = player.street;
    run.town = player.town;
    run.entry = finished.entry;
    QString error;
    if (!m_sender.send(run, &error)) {
        tellOperator(tr("Event: deze run is niet naar de event-server gestuurd (%1). De score "
                        "staat wel in de lijst van deze stand.")
                         .arg(error));
        return;
    }
    m_newest = Newest{run.runId, shortPlayerName(run.name), run.score};
    m_standings.followRun(run.runId);
}

void EventStand::takeState(const EventState& state)
{
    // What the operator is told of the store: a server that cannot be used (away, or without
    // the event's tables: the reason says what to do), runs that wait for it or that it refuses,
    // and that all is well again after it.
    QString line;
    if (state.kind == EventState::Kind::Unreachable && state.waiting == 0) {
        line = tr("Event: de event-server is niet te gebruiken (%1).").arg(firstLine(state.reason));
    } else if (state.kind == EventState::Kind::Unreachable) {
        line = state.waiting == 1
                   ? tr("Event: geen verbinding met de event-server; 1 run wacht in de outbox en gaat mee "
                        "zodra de server terug is.")
                   : tr("Event: geen verbinding met de event-server; %1 runs wachten in de outbox en gaan mee "
                        "zodra de server terug is.")
                         .arg(state.waiting);
    } else if (state.kind == EventState::Kind::Connected && state.waiting > 0 && !state.reason.isEmpty()) {
        line = state.waiting == 1
                   ? tr("Event: de event-server weigert runs (%1); 1 run wacht in de outbox en wordt opnieuw "
                        "geprobeerd.")
                         .arg(firstLine(state.reason))
                   : tr("Event: de event-server weigert runs (%1); %2 runs wachten in de outbox en worden opnieuw "
                        "geprobeerd.")
                         .arg(firstLine(state.reason), QString::number(state.waiting));
    } else if (m_toldTrouble && state.kind == EventState::Kind::Connected && state.waiting == 0) {
        line = tr("Event: weer verbonden, alle runs zijn bij de event-server.");
    }
    if (!line.isEmpty() && line != m_line) {
        tellOperator(line);
        m_toldTrouble = !(state.kind == EventState::Kind::Connected && state.waiting == 0);
    }
    // The server's own words, for the terminal or the journal.
    if (!state.reason.isEmpty() && state.reason != m_reason)
        qWarning().noquote() << "korvalo: event store:" << firstLine(state.reason);
    m_reason = state.reason;
    emit stateChanged(state);
}

void EventStand::tellOperator(const QString& line)
{
    // One event line under the status: a newer one replaces the last while the status is unchanged.
    StatusText& status = m_session.status();
    QString text = status.text();
    if (!m_line.isEmpty() && text.endsWith(m_line)) {
        text.chop(m_line.size());
        if (text.endsWith(u'\n'))
            text.chop(1);
    }
    m_line = line;
    status.setText(text.isEmpty() ? line : text + u'\n' + line);
}

}  // namespace korvalo
