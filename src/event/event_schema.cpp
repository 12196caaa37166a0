/*
 * Brings a PostgreSQL event store to the schema this program knows, and checks whether it is
 * there. A migration's place in kMigrations is its version; migrateSchema runs the ones the store
 * lacks and records them in schema_version, while schemaIsCurrent only reads that record. In the
 * finished schema one trigger skips an insert whose run id is in removed_runs, and the one that
 * notifies fires after the insert, so a skipped run notifies nobody. ensureEvent adds the rows
 * that the foreign key of runs refers to, so they must be there before a run is inserted.
 */
#include "event_schema.h"

#include "event_connection.h"

#include <array>

namespace korvalo {

namespace {

// Once applied, a migration is never changed: a change is a new migration at the end.
constexpr std::array<const char*, 3> kMigrations{
    R"sql(
CREATE TABLE events (
    name text PRIMARY KEY,
    created_at timestamptz NOT NULL DEFAULT now()
);
CREATE TABLE stands (
    event text NOT NULL REFERENCES events (name) ON UPDATE CASCADE,
    name text NOT NULL,
    first_seen timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (event, name)
);
CREATE TABLE runs (
    run_id uuid PRIMARY KEY,
    event text NOT NULL,
    stand text NOT NULL,
    started_at timestamptz NOT NULL,
    finished_at timestamptz NOT NULL,
    seconds integer NOT NULL,
    points integer NOT NULL,
    score integer NOT NULL,
    name text NOT NULL,
    street text NOT NULL,
    town text NOT NULL,
    entry text NOT NULL,
    received_at timestamptz NOT NULL DEFAULT now(),
    FOREIGN KEY (event, stand) REFERENCES stands (event, name) ON UPDATE CASCADE
);
CREATE INDEX runs_by_event_score ON runs (event, score, finished_at);
CREATE FUNCTION korvalo_notify_run() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_notify('korvalo_runs', NEW.event);
    RETURN NEW;
END
$$;
CREATE TRIGGER runs_notify AFTER INSERT ON runs FOR EACH ROW EXECUTE FUNCTION korvalo_notify_run();
)sql",
    // 2: runs imported from a stand's list file from before the store: the list holds no times.
    R"sql(
ALTER TABLE runs
    ALTER COLUMN started_at DROP NOT NULL,
    ALTER COLUMN finished_at DROP NOT NULL,
    ALTER COLUMN seconds DROP NOT NULL,
    ALTER COLUMN points DROP NOT NULL,
    ADD COLUMN imported boolean NOT NULL DEFAULT false,
    ADD CONSTRAINT runs_timed_unless_imported
        CHECK (imported OR (started_at IS NOT NULL AND finished_at IS NOT NULL
                            AND seconds IS NOT NULL AND points IS NOT NULL));
)sql",
    // 3: a removed run stays removed. A stand that was away when a player's runs were erased
    // sends them again from its outbox; their ids are kept here and such an insert is skipped.
    R"sql(
CREATE TABLE removed_runs (
    run_id uuid PRIMARY KEY,
    removed_at timestamptz NOT NULL DEFAULT now()
);
CREATE FUNCTION korvalo_skip_removed_run() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF EXISTS (SELECT 1 FROM removed_runs WHERE run_id = NEW.run_id) THEN
        RETURN NULL;
    END IF;
    RETURN NEW;
END
$$;
CREATE TRIGGER runs_skip_removed BEFORE INSERT ON runs FOR EACH ROW EXECUTE FUNCTION korvalo_skip_removed_run();
)sql",
};

// pg_advisory_xact_lock's key: the schema's migrations, whoever runs them.
constexpr const char* kLockKey = "21232879536320879";  // any fixed number

// PQexec takes several statements in one text, which the migrations need; it stops at the first
// that fails. A null result counts as a failure too, and its reason can then only come from the
// connection.
bool run(PGconn* connection, const char* sql, QString* error)
{
    PgResult result(PQexec(connection, sql));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return true;
    if (error) {
        const char* message = result ? PQresultErrorMessage(result.get()) : nullptr;
        *error = message && *message ? QString::fromUtf8(message).simplified() : lastError(connection);
    }
    return false;
}

// The version recorded; 0 without a schema_version table; -1 on an error.
int storedVersion(PGconn* connection, QString* error)
{
    // to_regclass gives NULL for a missing table where a plain SELECT would fail, so a store
    // without a schema can be told from a failed query.
    const PgResult table = execute(connection, "SELECT to_regclass('schema_version') IS NOT NULL", {}, error);
    if (!table)
        return -1;
    if (QByteArray(PQgetvalue(table.get(), 0, 0)) != "t")
        return 0;
    // max over an empty table is NULL, which coalesce turns into 0. migrateSchema meets this on a
    // new store, where it has just created the table.
    const PgResult version = execute(connection, "SELECT coalesce(max(version), 0) FROM schema_version", {}, error);
    return version ? QByteArray(PQgetvalue(version.get(), 0, 0)).toInt() : -1;
}

QString newerText(int found, int known)
{
    return QStringLiteral("the event store's schema is version %1, newer than this program knows (%2): "
                          "use the newer Korvalo that made it")
        .arg(found)
        .arg(known);
}

}  // namespace

std::span<const char* const> eventMigrations()
{
    return kMigrations;
}

// Three migrations make version 3. Adding a fourth makes a store at 3 an older one until
// migrateSchema has run on it.
int eventSchemaVersion()
{
    return int(kMigrations.size());
}

SchemaOutcome migrateSchema(PGconn* connection, std::span<const char* const> migrations)
{
    SchemaOutcome outcome;
    const int known = int(migrations.size());
    // The ROLLBACK passes no error, so the first reason is kept. It also undoes the migrations
    // that had already run in this call.
    const auto fail = [&](const QString& why) {
        run(connection, "ROLLBACK", nullptr);
        outcome.kind = SchemaOutcome::Kind::Failed;
        outcome.error = why;
        return outcome;
    };
    QString error;
    if (!run(connection, "BEGIN", &error))
        return fail(error);
    // The lock comes before the version is read: a second program waits here until the first
    // commits, then finds the new version and has nothing left to apply. COMMIT or ROLLBACK
    // releases it.
    if (!execute(connection, "SELECT pg_advisory_xact_lock($1::bigint)", {QByteArray(kLockKey)}, &error)
        || !run(connection,
                "CREATE TABLE IF NOT EXISTS schema_version ("
                " version integer PRIMARY KEY, applied_at timestamptz NOT NULL DEFAULT now())",
                &error))
        return fail(error);
    const int found = storedVersion(connection, &error);
    if (found < 0)
        return fail(error);
    outcome.from = found;
    if (found > known) {
        run(connection, "ROLLBACK", nullptr);
        outcome.kind = SchemaOutcome::Kind::Newer;
        outcome.to = found;
        outcome.error = newerText(found, known);
        return outcome;
    }
    // Version n stands at index n - 1. With 1 found and 3 known, this runs migrations[1] and
    // migrations[2] and records 2 and 3, each in the same transaction as its migration.
    for (int version = found + 1; version <= known; ++version) {
        if (!run(connection, migrations[version - 1], &error))
            return fail(QStringLiteral("migration %1: %2").arg(version).arg(error));
        if (!execute(connection, "INSERT INTO schema_version (version) VALUES ($1)", {QByteArray::number(version)}, &error))
            return fail(error);
    }
    if (!run(connection, "COMMIT", &error))
        return fail(error);
    outcome.to = known;
    // With 3 known, 3 found is Current, 0 is Created, 1 or 2 is Upgraded. Set after the COMMIT, so
    // a commit that fails is reported as Failed.
    outcome.kind = found == known ? SchemaOutcome::Kind::Current
                   : found == 0   ? SchemaOutcome::Kind::Created
                                  : SchemaOutcome::Kind::Upgraded;
    return outcome;
}

bool schemaIsCurrent(PGconn* connection, QString* error)
{
    const int known = eventSchemaVersion();
    const int found = storedVersion(connection, error);
    // A negative version means the query failed, and error already holds the reason.
    if (found < 0)
        return false;
    if (found == known)
        return true;
    if (error) {
        *error = found == 0   ? QStringLiteral("the event store has no schema yet: run korvalo-scores event init")
                 : found < known ? QStringLiteral("the event store's schema is version %1, older than this program's (%2): "
                                                  "run korvalo-scores event init")
                                       .arg(found)
                                       .arg(known)
                                 : newerText(found, known);
    }
    return false;
}

bool ensureEvent(PGconn* connection, const QString& event, const QString& stand, QString* error)
{
    // The event goes first, because stands.event refers to it. ON CONFLICT DO NOTHING makes a
    // repeat succeed, also when two stands add the same name at once.
    if (!execute(connection, "INSERT INTO events (name) VALUES ($1) ON CONFLICT DO NOTHING", {event.toUtf8()}, error))
        return false;
    if (stand.isEmpty())
        return true;
    // A statement of its own: unless the caller has a transaction open, the event stays when
    // adding the stand fails.
    return bool(execute(connection, "INSERT INTO stands (event, name) VALUES ($1, $2) ON CONFLICT DO NOTHING",
                        {event.toUtf8(), stand.toUtf8()}, error));
}

}  // namespace korvalo
