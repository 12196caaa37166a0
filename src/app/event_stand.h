#pragma once

#include "event/event_sender.h"
#include "event/event_standings.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace korvalo {

struct CommandLine;
struct FinishedRun;
class RunSession;

// The game's event settings: the command line's --event, --event-name and --stand over the keys
// connection, event and stand of the settings file (~/.config/Korvalo/event.conf unless a file
// is named); the event defaults to kDefaultEvent, the stand to the host name. Nothing, and no
// error, when neither names a connection: the game keeps its own list only. Nothing, with the
// reason, when the connection holds a password or cannot be read.
inline constexpr const char* kDefaultEvent = "korvalo";
std::optional<EventSettings> eventSettings(const CommandLine& commandLine, const QString& settingsFile,
                                           QString* error);
// The settings file the game reads when the command line names none.
QString defaultEventSettingsFile();

// This stand's part in an event: each finish, after the stand's own list has it, goes to the
// event store (EventSender: outbox first, the network on its own thread), and the event's
// standings follow the store (EventStandings). A run the outbox refuses, and a server that is
// away while runs wait, are told in the status box under its text.
class EventStand : public QObject {
    Q_OBJECT
public:
    static constexpr int kBestCount = 10;

    explicit EventStand(RunSession& session, QObject* parent = nullptr);

    // Starts sending and following the standings; false, with the reason, when it cannot.
    bool start(const EventSettings& settings, QString* error);

    const EventSettings& settings() const { return m_settings; }
    EventState state() const { return m_sender.state(); }
    EventStanding standing() const { return m_standings.standing(); }
    // This stand's newest finish as sent: its short name and score (none before the first).
    struct Newest {
        QUuid runId;
        QString name;
        int score = 0;
    };
    const std::optional<Newest>& newest() const { return m_newest; }

signals:
    void stateChanged(const korvalo::EventState& state);
    void standingChanged(const korvalo::EventStanding& standing);

private:
    void send(const FinishedRun& finished);
    void takeState(const EventState& state);
    void tellOperator(const QString& line);

    RunSession& m_session;
    EventSettings m_settings;
    EventSender m_sender;
    EventStandings m_standings;
    QString m_line;    // the event's line under the status (empty: none yet)
    QString m_reason;  // the store's last reason, as the terminal was told it
    bool m_toldTrouble = false;  // the status box says the store has trouble
    std::optional<Newest> m_newest;
};

}  // namespace korvalo
