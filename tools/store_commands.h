#pragma once

#include "score_command.h"

#include "command_line.h"

#include "event/event_admin.h"
#include "event/event_connection.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace korvalo {

// korvalo-scores on the event store: event init and event import, and an erasure or an
// anonymisation of runs (remove and anonymise with --store).
class StoreCommands : public ScoreCommand {
public:
    StoreCommands(QIODevice& out, QIODevice& err);

    int event(const CommandLine& line);
    // remove or anonymise with --store.
    int change(const CommandLine& line);

    // The event's runs as entries, and the event's name; nothing, with the reason told and the
    // exit code set (for list, export and report on the store).
    struct StoreRuns {
        QString event;
        EventEntries runs;
    };
    std::optional<StoreRuns> storeRuns(const CommandLine::Store& store, int& exitCode);

private:
    int eventInit(const QString& connection, const QString& event);
    int eventImport(const QString& connection, const QString& event, const QStringList& files,
                    const QStringList& stands);
    int changeStore(const CommandLine::Store& store, const RunSelection& which, bool remove);

    // Connects to the store and finds the event; nothing, with the reason told and the exit code set.
    PgConnection openStore(const QString& connection, int& exitCode);
    std::optional<QString> storeEvent(PGconn* pg, const CommandLine::Store& store, int& exitCode);
};

}  // namespace korvalo
