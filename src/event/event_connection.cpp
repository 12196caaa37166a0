#include "event_connection.h"

#include <QDeadlineTimer>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <vector>

#include <poll.h>

namespace korvalo {

namespace {

struct OptionsFree {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using Options = std::unique_ptr<PQconninfoOption, OptionsFree>;

Options parse(const QString& connection, QString* error)
{
    char* message = nullptr;
    Options options(PQconninfoParse(connection.toUtf8().constData(), &message));
    if (!options) {
        if (error)
            *error = message ? QString::fromUtf8(message).trimmed() : QStringLiteral("out of memory");
    }
    PQfreemem(message);
    return options;
}

}  // namespace

std::optional<QString> connectionProblem(const QString& connection)
{
    if (connection.trimmed().isEmpty())
        return QStringLiteral("the event store's connection is empty");
    QString parseError;
    const Options options = parse(connection, &parseError);
    if (!options)
        // Not libpq's words: they may quote a piece of the text, which may be a password.
        return QStringLiteral("the event store's connection cannot be read: write it as key=value pairs "
                              "(host=... dbname=...) or as a postgresql:// address");
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
        if (qstrcmp(option->keyword, "password") == 0 && option->val) {
            return QStringLiteral(
                "the event store's connection holds a password; it is refused there: keep the "
                "password in ~/.pgpass (mode 0600) or name a service of pg_service.conf "
                "(service=NAME) whose password is in ~/.pgpass");
        }
    }
    return std::nullopt;
}

QString connectionForLog(const QString& connection)
{
    const Options options = parse(connection, nullptr);
    if (!options)
        return QStringLiteral("(a connection that cannot be read)");
    QStringList parts;
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
        static const QList<QByteArray> shown{"service", "host", "hostaddr", "port", "dbname", "user", "sslmode"};
        if (option->val && *option->val && shown.contains(QByteArray(option->keyword)))
            parts.append(QStringLiteral("%1=%2").arg(QString::fromUtf8(option->keyword), QString::fromUtf8(option->val)));
    }
    return parts.isEmpty() ? QStringLiteral("(libpq's defaults)") : parts.join(u' ');
}

namespace {

// libpq's non-blocking connect, its socket waited on in slices so that `cancelled` is heard. The
// deadline is the connection's own connect_timeout, which libpq leaves to the caller here.
PgConnection connectAsking(const char* const* keywords, const char* const* values,
                           const std::function<bool()>& cancelled, QString* error)
{
    PgConnection pg(PQconnectStartParams(keywords, values, 1));
    if (!pg || PQstatus(pg.get()) == CONNECTION_BAD) {
        if (error)
            *error = pg ? lastError(pg.get()) : QStringLiteral("out of memory");
        return nullptr;
    }
    int timeoutSeconds = 10;
    const Options options(PQconninfo(pg.get()));
    for (const PQconninfoOption* option = options.get(); option && option->keyword; ++option) {
        if (qstrcmp(option->keyword, "connect_timeout") == 0 && option->val && *option->val)
            timeoutSeconds = QByteArray(option->val).toInt();
    }
    // As libpq counts it: none or 0 waits for ever, and less than 2 s is 2 s.
    const QDeadlineTimer deadline = timeoutSeconds > 0 ? QDeadlineTimer(std::max(timeoutSeconds, 2) * 1000)
                                                       : QDeadlineTimer(QDeadlineTimer::Forever);
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK) {
        if (state == PGRES_POLLING_FAILED) {
            if (error)
                *error = lastError(pg.get());
            return nullptr;
        }
        if (cancelled()) {
            if (error)
                *error = QStringLiteral("the connection was given up");
            return nullptr;
        }
        if (deadline.hasExpired()) {
            if (error)
                *error = QStringLiteral("the server did not answer within %1 s").arg(timeoutSeconds);
            return nullptr;
        }
        pollfd wait{PQsocket(pg.get()), short(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const int ready = ::poll(&wait, 1, int(std::min<qint64>(100, std::max<qint64>(0, deadline.remainingTime()))));
        if (ready != 0)  // ready, or a signal: ask libpq how far it got
            state = PQconnectPoll(pg.get());
    }
    return pg;
}

}  // namespace

PgConnection connectToStore(const QString& connection, QString* error, const std::function<bool()>& cancelled)
{
    if (const auto problem = connectionProblem(connection)) {
        if (error)
            *error = *problem;
        return nullptr;
    }
    // The operator's text is expanded in dbname's place, so its own connect_timeout or
    // application_name wins over these.
    const QByteArray text = connection.toUtf8();
    // A server that stops answering (a cable pulled) is noticed within seconds, not minutes.
    // A statement that waits (a lock an administrator's open transaction holds) gives up after
    // 15 s, so a stand's thread, and a game that closes, are never held for ever.
    const char* keywords[] = {"connect_timeout", "application_name", "keepalives_idle", "keepalives_interval",
                              "keepalives_count", "tcp_user_timeout", "options", "dbname", nullptr};
    const char* values[] = {"10", "korvalo", "10", "5", "3", "20000", "-c statement_timeout=15000",
                            text.constData(), nullptr};
    PgConnection pg = cancelled ? connectAsking(keywords, values, cancelled, error)
                                : PgConnection(PQconnectdbParams(keywords, values, 1));
    if (!pg)
        return nullptr;
    if (PQstatus(pg.get()) != CONNECTION_OK) {
        if (error)
            *error = lastError(pg.get());
        return nullptr;
    }
    // The server's notices ("already exists, skipping") are not for the operator; its errors
    // come back with each statement.
    PQsetNoticeProcessor(pg.get(), [](void*, const char*) {}, nullptr);
    return pg;
}

QString lastError(PGconn* connection)
{
    QString message = QString::fromUtf8(PQerrorMessage(connection)).simplified();
    return message.isEmpty() ? QStringLiteral("the connection was lost") : message;
}

QByteArray sqlText(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    return bytes.isNull() ? QByteArray("", 0) : bytes;
}

PgResult execute(PGconn* connection, const char* sql, const QList<QByteArray>& values, QString* error)
{
    std::vector<const char*> pointers;
    pointers.reserve(values.size());
    for (const QByteArray& value : values)
        pointers.push_back(value.isNull() ? nullptr : value.constData());
    PgResult result(PQexecParams(connection, sql, int(pointers.size()), nullptr, pointers.data(), nullptr,
                                 nullptr, 0));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        if (error) {
            const char* message = result ? PQresultErrorMessage(result.get()) : nullptr;
            *error = message && *message ? QString::fromUtf8(message).simplified() : lastError(connection);
        }
        return nullptr;
    }
    return result;
}

}  // namespace korvalo
