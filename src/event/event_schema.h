#pragma once

#include <QString>

#include <libpq-fe.h>

#include <span>

namespace korvalo {

// The event store's tables (the schema_version table records each migration applied):
//   events (name, created_at)
//   stands (event, name, first_seen)
//   runs   (run_id, event, stand, started_at, finished_at, seconds, points, score, name,
//           street, town, entry, received_at, imported)
// A run imported from a list file (imported) has no times, seconds or points: the list holds none.
// An insert into runs notifies the channel kEventChannel with the event's name.
inline constexpr const char* kEventChannel = "korvalo_runs";

// The migrations this program knows, oldest first: the schema's version is their count.
std::span<const char* const> eventMigrations();
int eventSchemaVersion();

struct SchemaOutcome {
    enum class Kind {
        Created,   // there was no schema
        Upgraded,  // an older schema was brought up to date
        Current,   // nothing to do
        Newer,     // the store is newer than this program: left as it is
        Failed,
    } kind = Kind::Failed;
    int from = 0;  // the version found (0: none)
    int to = 0;    // the version the store has now
    QString error; // Failed: why; Newer: what to do
};

// Creates the schema or applies the migrations it lacks, in one transaction that holds an
// advisory lock, so that two stands or tools doing it at once do it once.
SchemaOutcome migrateSchema(PGconn* connection, std::span<const char* const> migrations = eventMigrations());

// Whether the store's schema is the one this program writes; false, with what to do in error,
// when there is none, an older one or a newer one.
bool schemaIsCurrent(PGconn* connection, QString* error);

// Adds the event (and the stand, when one is given) unless the store knows it already.
bool ensureEvent(PGconn* connection, const QString& event, const QString& stand, QString* error);

}  // namespace korvalo
