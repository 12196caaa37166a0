/*
 * Builds throwaway databases from the connection text in the environment and runs the server's
 * script; the callers get text to connect with, not an open connection.
 */
#include "private_store.h"

#include "event/event_connection.h"
#include "event/event_schema.h"

#include <QProcess>
#include <QTest>

namespace korvalo::test {

QString storeConnection()
{
    return qEnvironmentVariable("KORVALO_TEST_EVENT");
}

QString freshDatabase(const char* name)
{
    QString error;
    const PgConnection admin = connectToStore(storeConnection(), &error);
    if (!admin)
        return {};
    // FORCE ends sessions still open on the old database, which would otherwise block the drop.
    // The name goes in unquoted, so it must be a plain lower-case identifier.
    const QByteArray drop = QByteArray("DROP DATABASE IF EXISTS ") + name + " WITH (FORCE)";
    const QByteArray create = QByteArray("CREATE DATABASE ") + name;
    if (!execute(admin.get(), drop.constData(), {}, &error) || !execute(admin.get(), create.constData(), {}, &error))
        return {};
    // In a keyword=value text libpq takes the last dbname, so this one wins.
    return storeConnection() + QStringLiteral(" dbname=") + QLatin1String(name);
}

QString freshStore(const char* name)
{
    const QString connection = freshDatabase(name);
    if (connection.isEmpty())
        return {};
    QString error;
    const PgConnection pg = connectToStore(connection, &error);
    if (!pg || migrateSchema(pg.get()).kind != SchemaOutcome::Kind::Created)
        return {};
    return connection;
}

void serverCommand(const QString& command)
{
    QProcess process;
    process.start(QStringLiteral("bash"), {qEnvironmentVariable("KORVALO_TEST_POSTGRES"), command,
                                           qEnvironmentVariable("KORVALO_TEST_POSTGRES_DIR")});
    // A failed check returns from this function only; the caller runs on.
    QVERIFY(process.waitForFinished(120000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
}

}  // namespace korvalo::test
