#pragma once

#include <QString>

namespace korvalo::test {

// The private PostgreSQL that CTest starts for these tests (scripts/test-postgres.sh), as the
// tests' environment names it.

// Conditions, not sleeps: long enough for a busy machine and a server restart.
constexpr int kStoreWait = 60000;

// The connection text of the server's test database (KORVALO_TEST_EVENT); empty outside ctest.
QString storeConnection();

// A new, empty database of that name (dropped first if a test left one); its connection text, or
// empty when the server would not make it.
QString freshDatabase(const char* name);

// A new database of that name with the event store's tables, as `event init` makes them; its
// connection text, or empty.
QString freshStore(const char* name);

// Runs the server's script with "stop" or "start": an outage the honest way. A failure is the
// test's (QVERIFY).
void serverCommand(const QString& command);

}  // namespace korvalo::test
