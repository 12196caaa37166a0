#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <libpq-fe.h>

#include <functional>
#include <memory>
#include <optional>

namespace korvalo {

// The operator's connection to the event store is a libpq connection text, as key=value pairs
// ("host=hal.local dbname=korvalo sslmode=verify-full") or a URI
// ("postgresql://hal.local/korvalo?sslmode=require"), or a service ("service=korvalo") from
// pg_service.conf. Its password lives in ~/.pgpass (or the service's file), never in the text.

// Why the text cannot be used: it does not parse, or it holds a password. Nothing when it is fine.
std::optional<QString> connectionProblem(const QString& connection);

// The text's parts that say where it goes (service, host, port, database, user, sslmode), for
// messages and logs; never a password.
QString connectionForLog(const QString& connection);

struct PgConnectionClose {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
struct PgResultClear {
    void operator()(PGresult* result) const { PQclear(result); }
};
using PgConnection = std::unique_ptr<PGconn, PgConnectionClose>;
using PgResult = std::unique_ptr<PGresult, PgResultClear>;

// Connects, waiting for the server (at most the text's connect_timeout, 10 s when it names none):
// for the store's threads and the operator's tool, never the game's window. Nothing, with the
// reason in error, when the text is refused or the server cannot be reached. With `cancelled`,
// the wait looks at it every 0.1 s and gives up when it says so (a thread asked to end: a game
// that closes does not wait out a connection to a server that does not answer).
PgConnection connectToStore(const QString& connection, QString* error,
                            const std::function<bool()>& cancelled = {});

// libpq's last message on the connection, one line.
QString lastError(PGconn* connection);

// A text as a statement's value: never SQL NULL, also when empty (a null QString gives a null
// QByteArray, which execute sends as NULL).
QByteArray sqlText(const QString& text);

// One statement with its values as parameters (text format; a null QByteArray is SQL NULL).
// Nothing, with the reason in error, when it fails.
PgResult execute(PGconn* connection, const char* sql, const QList<QByteArray>& values, QString* error);

}  // namespace korvalo
