/*
 * Handles the korvalo-scores work that goes to the event store: creating or upgrading its tables,
 * importing score lists, erasing or anonymising runs, and reading an event's runs for other
 * commands. The public event() and change() check the command line first and return usage() on a
 * mistake, so a malformed command never opens a connection. Except for init, which migrates the
 * schema itself, the work goes through openStore(), which refuses a store whose schema is not
 * current. Helpers that can fail print the reason and set the caller's exitCode, so a caller that
 * gets nothing back returns that code without a second message.
 */
#include "store_commands.h"

#include "event/event_schema.h"
#include "scores/score_entry.h"
#include "scores/score_file.h"
#include "scores/score_lock.h"
#include "scores/score_ranking.h"

#include <QFileInfo>
#include <QSysInfo>

#include <memory>
#include <vector>

namespace korvalo {

StoreCommands::StoreCommands(QIODevice& out, QIODevice& err) : ScoreCommand(out, err) {}

int StoreCommands::event(const CommandLine& line)
{
    if (line.isSet(line.scoresOption))
        return usage(QStringLiteral("event works on the event store, not on --scores"));
    // A copy, because the line is const and the subcommand is taken off the front below, leaving
    // only the lists.
    QStringList args = line.args;
    const QString what = args.value(0);
    if (what != QStringLiteral("init") && what != QStringLiteral("import"))
        return usage(QStringLiteral("event takes a command: init or import"));
    args.removeFirst();
    // event's store: --event CONNECTION, as ever, or --store CONNECTION as the other commands take it.
    if (line.isSet(line.eventOption) == line.isSet(line.storeOption))
        return usage(QStringLiteral("event %1 needs --event CONNECTION (or --store CONNECTION)").arg(what));
    const QString connection = line.value(line.isSet(line.eventOption) ? line.eventOption : line.storeOption);
    if (const auto problem = connectionProblem(connection))
        return usage(*problem);
    if (what == QStringLiteral("init")) {
        if (!args.isEmpty() || line.isSet(line.standOption))
            return usage(QStringLiteral("event init takes no lists and no --stand"));
        return eventInit(connection, line.eventName);
    }
    if (args.isEmpty())
        return usage(QStringLiteral("event import needs at least one LIST"));
    if (line.eventName.isEmpty())
        return usage(QStringLiteral("event import needs --name EVENT, the event the runs belong to"));
    // No --stand falls back to this machine's host name, one serves every list, and otherwise the
    // counts must match: with 3 lists, 1 or 3 stands pass and 2 are refused.
    const QStringList stands = line.values(line.standOption);
    if (stands.size() > 1 && stands.size() != args.size())
        return usage(QStringLiteral("event import takes one --stand, or one for each LIST (%1 for %2)")
                         .arg(stands.size())
                         .arg(args.size()));
    QStringList standNames;
    for (qsizetype i = 0; i < args.size(); ++i) {
        // Control characters are blanked before trimming, and the test for an empty name comes
        // last, so a name of nothing but spaces is refused too.
        const QString stand = blankControls(stands.isEmpty() ? QSysInfo::machineHostName()
                                                             : stands.value(stands.size() == 1 ? 0 : i))
                                  .trimmed();
        if (stand.isEmpty())
            return usage(QStringLiteral("--stand needs a stand's name"));
        standNames << stand;
    }
    return eventImport(connection, line.eventName, args, standNames);
}

// Serves both remove and anonymise. The caller must have filled line.store, which is dereferenced
// here without a test.
int StoreCommands::change(const CommandLine& line)
{
    if (const auto bad = noArguments(line))
        return *bad;
    if (line.isSet(line.playerOption) && line.isSet(line.entryOption))
        return usage(QStringLiteral("%1 takes --player TEXT or --entry TEXT, not both").arg(line.command));
    const RunSelection which{QString(), line.value(line.playerOption), line.value(line.entryOption)};
    // Only remove insists on a player or an entry; anonymise with neither goes on with an empty
    // selection.
    if (line.command == QStringLiteral("remove") && which.player.isEmpty() && which.entry.isEmpty())
        return usage(QStringLiteral("remove --store needs --player TEXT or --entry TEXT"));
    return changeStore(*line.store, which, line.command == QStringLiteral("remove"));
}

// The one path that may create or upgrade tables. The event name is optional: when it is empty the
// schema is still brought up to date and no event is added.
int StoreCommands::eventInit(const QString& connection, const QString& event)
{
    const QString where = connectionForLog(connection);
    QString error;
    const PgConnection pg = connectToStore(connection, &error);
    if (!pg) {
        warn(QStringLiteral("cannot reach the event store (%1): %2").arg(where, error));
        return kFailed;
    }
    const SchemaOutcome outcome = migrateSchema(pg.get());
    switch (outcome.kind) {
    case SchemaOutcome::Kind::Created:
        say(QStringLiteral("Made the event store's tables (version %1) at %2.").arg(outcome.to).arg(where));
        break;
    case SchemaOutcome::Kind::Upgraded:
        say(QStringLiteral("Brought the event store at %1 from version %2 to %3.").arg(where).arg(outcome.from).arg(outcome.to));
        break;
    case SchemaOutcome::Kind::Current:
        say(QStringLiteral("The event store at %1 is up to date (version %2).").arg(where).arg(outcome.to));
        break;
    // A store with a newer schema is treated like a failed migration: the command stops before it
    // tries to add the event.
    case SchemaOutcome::Kind::Newer:
    case SchemaOutcome::Kind::Failed:
        warn(QStringLiteral("%1: %2").arg(where, outcome.error));
        return kFailed;
    }
    if (!event.isEmpty()) {
        if (!ensureEvent(pg.get(), event, QString(), &error)) {
            warn(QStringLiteral("cannot add the event %1: %2").arg(event, error));
            return kFailed;
        }
        say(QStringLiteral("The event \"%1\" is in the store.").arg(event));
    }
    return kDone;
}

// Writes exitCode only on failure, so callers start it at kDone. The schema is checked here but
// not migrated.
PgConnection StoreCommands::openStore(const QString& connection, int& exitCode)
{
    QString error;
    PgConnection pg = connectToStore(connection, &error);
    if (!pg) {
        warn(QStringLiteral("cannot reach the event store (%1): %2").arg(connectionForLog(connection), error));
        exitCode = kFailed;
        return nullptr;
    }
    if (!schemaIsCurrent(pg.get(), &error)) {
        warn(QStringLiteral("%1: %2").arg(connectionForLog(connection), error));
        exitCode = kFailed;
        return nullptr;
    }
    return pg;
}

std::optional<QString> StoreCommands::storeEvent(PGconn* pg, const CommandLine::Store& store, int& exitCode)
{
    QString error;
    std::optional<QString> event = chooseEvent(pg, store.event, &error);
    if (!event) {
        warn(error);
        exitCode = kFailed;
    }
    return event;
}

// The connection lasts only for this call; the caller gets the event name that storeEvent()
// settled on together with its runs.
std::optional<StoreCommands::StoreRuns> StoreCommands::storeRuns(const CommandLine::Store& store, int& exitCode)
{
    const PgConnection pg = openStore(store.connection, exitCode);
    // A failed connection skips the event lookup, so the single test below covers both failures,
    // each already reported and with exitCode set.
    const std::optional<QString> event = pg ? storeEvent(pg.get(), store, exitCode) : std::nullopt;
    if (!event)
        return std::nullopt;
    QString error;
    std::optional<EventEntries> runs = eventEntries(pg.get(), *event, &error);
    if (!runs) {
        warn(error);
        exitCode = kFailed;
        return std::nullopt;
    }
    return StoreRuns{*event, std::move(*runs)};
}

int StoreCommands::changeStore(const CommandLine::Store& store, const RunSelection& selection, bool remove)
{
    int exitCode = kDone;
    const PgConnection pg = openStore(store.connection, exitCode);
    if (!pg)
        return exitCode;
    // Without --name an erasure reaches every event in the store.
    RunSelection which = selection;
    // storeEvent() is called only for a given name, because an empty which.event is what stands
    // for the whole store in the messages below.
    if (!store.event.isEmpty()) {
        const std::optional<QString> event = storeEvent(pg.get(), store, exitCode);
        if (!event)
            return exitCode;
        which.event = *event;
    }
    QString error;
    const std::optional<ChangedRuns> changed = remove ? removeRuns(pg.get(), which, &error)
                                                      : anonymiseRuns(pg.get(), which, &error);
    if (!changed) {
        warn(QStringLiteral("nothing was changed in the event store: %1").arg(error));
        return kFailed;
    }
    // At most one of the two is set, since change() refuses both; with neither, the text is empty
    // and the message reads "No run in ...".
    const QString whose = !which.player.isEmpty() ? QStringLiteral(" of %1").arg(quoted(which.player))
                          : !which.entry.isEmpty() ? QStringLiteral(" with the entry %1").arg(quoted(which.entry))
                                                   : QString();
    const QString where = which.event.isEmpty() ? QStringLiteral("the event store")
                                                : QStringLiteral("the event \"%1\"").arg(visibleText(which.event));
    const QString runs = changed->runs == 1 ? QStringLiteral("1 run") : QStringLiteral("%1 runs").arg(changed->runs);
    // Told before the return for zero runs, so a name that matched nothing still brings up the
    // longer names that start with it.
    for (const QString& alike : changed->alike)
        warn(QStringLiteral("an imported run's player is %1, which starts with that name (a list does not "
                            "mark where a name ends): if it is the same player, %2 --player with that text")
                 .arg(quoted(alike), remove ? QStringLiteral("remove") : QStringLiteral("anonymise")));
    // Finding nothing to change is not a failure: the exit code stays kDone.
    if (changed->runs == 0) {
        say(QStringLiteral("No run%1 in %2 to %3.").arg(whose, where, remove ? QStringLiteral("remove")
                                                                            : QStringLiteral("anonymise")));
        return kDone;
    }
    QStringList stands;
    for (const QString& stand : changed->stands)
        stands << visibleText(stand);
    // One arg() call with all the texts replaces the markers in a single pass, so a "%1" inside a
    // player's or stand's name is not taken for a marker.
    say(QStringLiteral("%1%2 %3 in %4 (%5: %6).")
            .arg(runs, whose, remove ? QStringLiteral("removed") : QStringLiteral("anonymised"), where,
                 changed->stands.size() == 1 ? QStringLiteral("stand") : QStringLiteral("stands"),
                 stands.join(QStringLiteral(", "))));
    if (remove)
        say(QStringLiteral("Each stand's own list still holds its entries: korvalo-scores remove on each, "
                           "or anonymise."));
    return kDone;
}

// files and stands run in parallel: stands[i] belongs to files[i], so both must have the same
// length, as event() ensures.
int StoreCommands::eventImport(const QString& connection, const QString& event, const QStringList& files,
                               const QStringList& stands)
{
    int exitCode = kDone;
    const PgConnection pg = openStore(connection, exitCode);
    if (!pg)
        return exitCode;
    QList<EventRun> runs;
    // Declared outside the loop so that the lock on each list is kept until the function returns,
    // after the import has finished.
    std::vector<std::unique_ptr<ScoreLock>> held;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString path = scoreFileAt(files[i]);
        // Adds an empty slot for lockedList() to fill with this list's lock.
        held.emplace_back();
        const std::optional<QByteArray> bytes = lockedList(path, false, held.back(), exitCode);
        // Nothing has been written yet, as importRuns() comes after the loop: if the second of
        // three lists fails, the first is not imported either.
        if (!bytes)
            return exitCode;
        QList<qsizetype> skipped;
        // The file's name, not its folder, makes the runs' ids: a copy of the file elsewhere
        // brings the same runs.
        runs += importedRuns(scoreEntries(*bytes), QFileInfo(path).fileName(), event, stands[i], &skipped);
        // Skipped lines are only warned about; the other runs go in and the exit code does not
        // change.
        for (const qsizetype line : skipped)
            warn(QStringLiteral("%1 line %2 has no score in the game's form and is not imported")
                     .arg(native(path))
                     .arg(line));
    }
    QString error;
    const std::optional<ImportOutcome> outcome = importRuns(pg.get(), runs, &error);
    if (!outcome) {
        warn(QStringLiteral("nothing was imported: %1").arg(error));
        return kFailed;
    }
    const auto runsText = [](int n) { return n == 1 ? QStringLiteral("1 run") : QStringLiteral("%1 runs").arg(n); };
    // With 3 runs added and 1 present this reads "3 runs imported into the event ...; 1 run the
    // store had already."; with none present the last part is dropped.
    say(QStringLiteral("%1 imported into the event \"%2\"%3.")
            .arg(runsText(outcome->added), visibleText(event),
                 outcome->present ? QStringLiteral("; %1 the store had already").arg(runsText(outcome->present))
                                  : QString()));
    return kDone;
}

}  // namespace korvalo
